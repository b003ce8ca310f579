/*
 * Builds a column of checkable buttons from a fixed table and ties each to a panel page by its
 * key. A click goes through OnCommand, which shows the page and then refreshes the main bar; that
 * refresh comes back to update_ui, which sets the checks from the creation page's current key. The
 * checks therefore follow the page on show, not the last click.
 */
#include "editor/shell/bars/funcstrip.h"

#include <QVBoxLayout>

#include "editor/panels/pages/creator.h"
#include "editor/panels/pages/pages.h"
#include "editor/shell/app/app.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/world/world.h"
#include "outside/lfui/buttonst.h"
#include "platform/ui/ui.h"

namespace {

// Control ids and places of the buttons by page key.
struct StripButton {
  int key;
  int control_id;
  // Steps of 15 under buttons 14 high leave a gap of one unit: the first spans 3 to 17, the next
  // starts at 18.
  int y;  // dialog units
};
const StripButton kStrip[] = {
    {PAGE_MODEL, 3456, 3},  {PAGE_CAMERA, 3462, 18},    {PAGE_SKYBOX, 3457, 33},      {PAGE_FOG, 3458, 48},
    {PAGE_SUN, 3461, 63},   {PAGE_COLLISION, 3459, 78}, {PAGE_UI_DESIGNER, 3460, 93},
};

}  // namespace

CDlgToolbarFunc::CDlgToolbarFunc(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("dlg_394"));
  const QSize button = platform::ui::dlu(14, 14);
  m_button_width = button.width();
  auto* inner = new QWidget;
  inner->setMinimumSize(button.width(), platform::ui::dlu_y(195));
  for (const StripButton& s : kStrip) {
    auto* b = new CButtonST(inner);
    b->setObjectName(QStringLiteral("ctl_%1").arg(s.control_id));
    b->setCheckable(true);
    b->setFlat(true);
    b->setGeometry(0, platform::ui::dlu_y(s.y), button.width(), button.height());
    m_buttons[s.key] = {s.control_id, b};
    const int id = s.control_id;
    connect(b, &QAbstractButton::clicked, this, [this, id]() { OnCommand(id); });
  }
  // Icons and tips come from the page records.
  for (const PanelPage& r : g_panel_pages) {
    // A record without a button is skipped, so the page table may hold more pages than the strip
    // offers.
    auto it = m_buttons.find(r.upper_id);
    if (it != m_buttons.end()) it->second.button->init_with_icon_and_tooltip(r.icon_id, r.name, 0);
  }
  m_scroll = new CScrollWnd(this);
  m_scroll->set_page(inner);
  // A scroll bar would take its room from a strip that may be just as wide as its buttons.
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_scroll);
}

CDlgToolbarFunc::~CDlgToolbarFunc() = default;

void CDlgToolbarFunc::update_ui(int) {
  // Stays 0 while the frame, the bar or the creation page does not exist yet.
  int cur = 0;
  if (g_mainframe && g_mainframe->GetMainBar() && g_mainframe->GetMainBar()->GetCreator())
    cur = g_mainframe->GetMainBar()->GetCreator()->GetCurKey();
  for (const PanelPage& r : g_panel_pages) {
    auto it = m_buttons.find(r.upper_id);
    if (it != m_buttons.end()) it->second.button->SetCheck(r.upper_id == cur ? 1 : 0, 1);
  }
}

bool CDlgToolbarFunc::OnCommand(int control_id) {
  for (const auto& [key, entry] : m_buttons) {
    if (entry.control_id != control_id) continue;
    ShowPanelPage(key);
    // A checkable button toggles itself when clicked, so a click on the current page's button
    // would uncheck it; the refresh sets the checks again.
    if (g_mainframe && g_mainframe->GetMainBar()) g_mainframe->GetMainBar()->Refresh(1);
    return true;
  }
  return false;
}

CButtonST* CDlgToolbarFunc::GetButton(int key) const {
  auto it = m_buttons.find(key);
  return it == m_buttons.end() ? nullptr : it->second.button;
}

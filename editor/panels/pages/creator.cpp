#include "editor/panels/pages/creator.h"

#include <QFrame>
#include <QLabel>
#include <QResizeEvent>

#include <algorithm>

#include "editor/panels/pages/pages.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/iconcombo.h"
#include "platform/ui/fittexts.h"
#include "platform/ui/plaintext.h"

CDlgCreator::CDlgCreator(QWidget* parent)
    : CChildDlg(parent),
      m_type(platform::ui::plain_label(QStringLiteral("类型:"), this)),
      m_combo(new CIconComboBox(this)),
      m_line(new QFrame(this)) {
  setObjectName(QStringLiteral("dlg_creator"));
  m_combo->setObjectName(QStringLiteral("ctl_3243"));
  m_combo->set_icon_size(20, 20);
  m_line->setFrameShape(QFrame::HLine);
  m_line->setFrameShadow(QFrame::Sunken);
  m_pages.Init();
  connect(m_combo, &CIconComboBox::sel_changed, this, [this](CIconComboBox*, int) { on_sel_change(); });
}

CDlgCreator::~CDlgCreator() = default;

void CDlgCreator::init_3d_envment_once(CBaseWorld* world) {
  CChildDlg::init_3d_envment_once(world);
  if (!g_panel_pages.empty()) ShowModePage(g_panel_pages.front().upper_id);
}

void CDlgCreator::update_ui(int flags) {
  m_pages.UpdateUiAll(flags);
  // Without a current mode the index is -1: no entry.
  m_combo->setCurrentIndex(CPageSwitcher::IndexOf(m_pages.GetPages(), m_pages.GetCurKey()));
}

void CDlgCreator::FillModes() {
  for (const PanelPage& r : g_panel_pages) AddModePage(r.upper_id, r.upper, r.name, r.icon_id);
}

void CDlgCreator::AddModePage(int key, CChildDlg* page, const std::string& name, int icon_id) {
  m_combo->add_item(name, key, icon_id);
  m_pages.AddPage(static_cast<unsigned>(key), page);
  layout_pages();
}

int CDlgCreator::ShowModePage(int key) {
  const int index = CPageSwitcher::IndexOf(m_pages.GetPages(), static_cast<unsigned>(key));
  if (index < 0) return -1;
  m_combo->setCurrentIndex(index);
  layout_pages();
  m_pages.ShowPage(static_cast<unsigned>(key));
  return index;
}

void CDlgCreator::ClearModes() {
  m_combo->clear();
  m_pages.Init();
}

QRect CDlgCreator::GetPageRect() const {
  return QRect(0, kPagesTop, width(), std::max(0, height() - kPagesTop));
}

void CDlgCreator::resizeEvent(QResizeEvent* e) {
  CChildDlg::resizeEvent(e);
  const int w = width();
  // The caption takes more than its place's width where its text needs
  // it, and more than its height, beside the list's middle, where the
  // font's line does.
  const int type_h = std::max(22, platform::ui::height_for_text(m_type));
  m_type->setGeometry(6, std::max(0, 6 + (28 - type_h) / 2 - 1), std::max(36, m_type->sizeHint().width()), type_h);
  const int combo_x = m_type->geometry().right() + 3;
  m_combo->setGeometry(combo_x, 6, std::max(0, w - combo_x - 6), 28);
  m_line->setGeometry(4, 38, std::max(0, w - 8), 2);
  layout_pages();
}

void CDlgCreator::on_sel_change() {
  if (m_combo->currentIndex() < 0) return;
  const int before = GetCurKey();
  ShowModePage(m_combo->get_sel_data());
  // The function strip and the rest of the panel show the mode chosen
  // here, as they do for a mode chosen on the strip.
  if (m_world && GetCurKey() != before) m_world->update_ui(1);
}

void CDlgCreator::layout_pages() {
  const QRect r = GetPageRect();
  CPageSwitcher::MoveAll(m_pages.GetPages(), r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

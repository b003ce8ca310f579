#include "editor/panels/panelprop/panelprop.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>

#include <algorithm>

#include "editor/panels/pages/mtlrollup.h"
#include "editor/panels/panelprop/panelevents.h"
#include "editor/panels/panelprop/panelnavi.h"
#include "editor/panels/panelprop/panelpick.h"
#include "editor/panels/panelprop/panelpos.h"
#include "editor/panels/panelprop/paneltexture.h"
#include "editor/panels/panelprop/paneltransp.h"
#include "editor/shell/bars/rolluppages.h"
#include "outside/lf3d/uiscene.h"
#include "outside/lfcom/cursorman.h"
#include "outside/lfui/iconcombo.h"
#include "platform/ui/fittexts.h"
#include "platform/ui/plaintext.h"

namespace {

constexpr int kRollupIcon = 298;

void add_page(CMtlRollup* rollup, CChildDlg* page, const char* caption) {
  page->show();
  rollup->insert_page(caption, 0, page, -1, 1, kRollupIcon);
}

}  // namespace

CDlgPanelProp::CDlgPanelProp(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("dlg_%1").arg(kTemplate));
  // The caption and the combo take more than their places' widths where
  // their texts need it, and the row more than its 22 pixels where the
  // font is taller; the rollup starts below it.
  auto* label = platform::ui::plain_label(QStringLiteral("类型："), this);
  m_type = new CIconComboBox(this);
  m_type->setObjectName(QStringLiteral("ctl_3526"));
  m_type->set_icon_size(16, 16);
  m_type->resize(140, 22);
  // The list is filled anew for each panel: it is as wide as the widest
  // name of a type needs, 140 pixels at least.
  for (int type : {PANEL_PICTURE, PANEL_BUTTON, PANEL_SWITCH, PANEL_NAVIMAP, PANEL_WORK, PANEL_3DAREA})
    AddPanelType(type, 402);
  const int type_w = std::max(140, platform::ui::combo_width_for(m_type));
  m_type->clear();
  const int row_h = std::max(22, platform::ui::height_for_text(m_type));
  const int label_h = std::max(18, platform::ui::height_for_text(label));
  label->setGeometry(4, 4 + (row_h - label_h) / 2, std::max(40, label->sizeHint().width()), label_h);
  m_type->setGeometry(label->geometry().right() + 3, 4, type_w, row_h);
  m_frame = new QFrame(this);
  m_frame->setObjectName(QStringLiteral("ctl_1193"));
  m_frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  m_frame->setGeometry(0, 4 + row_h + 6, 200, 200);

  m_rollup = new CMtlRollup(this);
  m_rollup->setObjectName(QStringLiteral("panel_rollup"));
  m_rollup->set_cursors(gCursorMan.get(CCursorMan::CUR_ROLLUP_HOVER), gCursorMan.get(CCursorMan::CUR_ROLLUP_DRAG));
  add_page(m_rollup, new CDlgPanelProp1(m_rollup), "位置");
  add_page(m_rollup, new CDlgPanelProp2(m_rollup), "贴图");
  add_page(m_rollup, new CDlgPanelTransp(m_rollup), "透明");
  add_page(m_rollup, new CDlgPanelProp3(m_rollup), "动作");
  add_page(m_rollup, new CDlgPanelNavi(m_rollup), "导航");
  m_rollup->expand_all_pages(1);
  m_rollup->show();

  connect(m_type, &CIconComboBox::sel_changed, this, [this](CIconComboBox*, int) { OnPanelTypeChanged(); });
  LayoutPanelPropHost();
}

// The rollup, a child, goes with the page and deletes its pages.
CDlgPanelProp::~CDlgPanelProp() = default;

void CDlgPanelProp::init_3d_envment_once(CBaseWorld* world) {
  CChildDlg::init_3d_envment_once(world);
  RollupInitPagesOnce(m_rollup, world);
}

void CDlgPanelProp::update_ui(int flags) {
  IPanel* panel = panelprop::the_panel(m_world);
  if (!panel) return;
  // Refilling the combo must not take the focus from a field being typed in.
  const QPointer<QWidget> focus = QApplication::focusWidget();
  FillPanelTypeCombo(panel->panel_type);
  m_type->set_sel_by_data(panel->panel_type);
  RollupUpdatePages(m_rollup, flags);
  if (focus && QApplication::focusWidget() != focus) focus->setFocus();
}

void CDlgPanelProp::FillPanelTypeCombo(int type) {
  m_type->clear();
  m_type->set_icon_size(16, 16);
  switch (type) {
    case PANEL_PICTURE:
    case PANEL_BUTTON:
    case PANEL_SWITCH:
    case PANEL_NAVIMAP:
      AddPanelType(PANEL_PICTURE, 412);
      AddPanelType(PANEL_BUTTON, 413);
      AddPanelType(PANEL_SWITCH, 414);
      AddPanelType(PANEL_NAVIMAP, 417);
      break;
    case PANEL_WORK:
    case PANEL_3DAREA:
      AddPanelType(type, 402);
      break;
    default:
      break;
  }
}

void CDlgPanelProp::AddPanelType(int type, int icon) {
  m_type->add_item(IPanel::get_panel_type_name(type), type, icon);
}

void CDlgPanelProp::OnPanelTypeChanged() {
  IPanel* panel = panelprop::the_panel(m_world);
  const int type = m_type->get_sel_data();
  if (!panel || m_type->currentIndex() < 0) return;
  if (type != panel->panel_type) {
    panel->panel_type = type;
    // The views show the new type at their next redraw.
    panelprop::panel_page_changed(this, m_world, false);
    return;
  }
  update_ui(1);
}

void CDlgPanelProp::LayoutPanelPropHost() {
  if (!m_frame) return;
  const QRect client = rect();
  const int top = m_frame->geometry().top();
  m_frame->setGeometry(0, top, client.width(), client.height() - top);
  const QRect f = m_frame->geometry();
  if (m_rollup) m_rollup->setGeometry(f.left() + 2, f.top() + 4, f.width() - 4, f.height() - 8);
}

void CDlgPanelProp::resizeEvent(QResizeEvent* e) {
  CChildDlg::resizeEvent(e);
  LayoutPanelPropHost();
}

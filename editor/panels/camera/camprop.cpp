/*
 * Builds one rollup of property pages per camera type up front and shows the one that suits the
 * selected camera. A refresh reads the camera's type and switches the combo, the caption and the
 * rollup to it. A choice in the combo runs the other way: after a confirmation it converts the
 * camera, then refreshes this panel, the world and the views. The types are consecutive numbers
 * starting at CAM_DEFAULT and the combo leaves that first one out, so a type is its combo index
 * plus one.
 */
#include "editor/panels/camera/camprop.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QResizeEvent>

#include <algorithm>

#include "editor/panels/camera/cambasic.h"
#include "editor/panels/camera/camorbit.h"
#include "editor/panels/camera/camortho.h"
#include "editor/panels/camera/camspeed.h"
#include "editor/panels/camera/camwalk.h"
#include "editor/panels/camera/selcam.h"
#include "editor/panels/pages/mtlrollup.h"
#include "editor/shell/bars/rolluppages.h"
#include "outside/lfcom/cursorman.h"
#include "outside/lfui/iconcombo.h"
#include "platform/ui/fittexts.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"

namespace {

constexpr int kRollupIcon = 298;

// Page needs a constructor that takes the parent widget alone.
template <class Page>
void add_page(CMtlRollup* rollup, const char* caption) {
  auto* page = new Page(rollup);
  page->show();
  rollup->insert_page(caption, 0, page, -1, 1, kRollupIcon);
}

// The pages of each camera type, in rollup order.
CMtlRollup* make_rollup(QWidget* host, int type) {
  // The type that matches none of the three tests below gets just the two common pages.
  auto* r = new CMtlRollup(host);
  r->setObjectName(QStringLiteral("cam_rollup_%1").arg(type));
  r->set_cursors(gCursorMan.get(CCursorMan::CUR_ROLLUP_HOVER), gCursorMan.get(CCursorMan::CUR_ROLLUP_DRAG));
  add_page<CDlgCamComProp>(r, "基本参数");
  add_page<CDlgCamComProp2>(r, "移动速度");
  if (type == CAM_DEFAULT) add_page<CDlgCamDefault>(r, "正交投影");
  if (type == CAM_WALK) add_page<CDlgCamWalk>(r, "形状、碰撞");
  if (type == CAM_ORBIT) add_page<CDlgCamObserver>(r, "旋转参数");
  r->expand_all_pages(1);
  return r;
}

}  // namespace

CDlgCamProp::CDlgCamProp(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("dlg_%1").arg(kTemplate));
  // The caption, the combo and the text take more than their places'
  // widths where their texts need it, and the row more than its 22 pixels
  // where the font is taller; the rollups start below it.
  m_combo_label = platform::ui::plain_label(QStringLiteral("相机类型:"), this);
  m_combo = new CIconComboBox(this);
  m_combo->setObjectName(QStringLiteral("ctl_3301"));
  m_combo->set_icon_size(16, 16);
  // Adding in type order puts type t at index t - 1, which update_ui and type_chosen rely on.
  for (int t = CAM_WALK; t <= CAM_ORBIT; ++t)
    m_combo->add_item(ICamObj::get_cam_type_name(t), t, t == CAM_WALK ? 237 : (t == CAM_HEIGHT ? 238 : 379));
  // Comes after the entries, which the size hint depends on, and before the geometry call below,
  // which reads this width back.
  m_combo->resize(std::max(120, m_combo->sizeHint().width()), 22);
  const int row_h = std::max(22, platform::ui::height_for_text(m_combo));
  const int label_h = std::max(18, platform::ui::height_for_text(m_combo_label));
  // Centres the caption in the row: a row of 30 with a label of 18 gives y = 4 + 6 = 10.
  m_combo_label->setGeometry(4, 4 + (row_h - label_h) / 2, std::max(60, m_combo_label->sizeHint().width()), label_h);
  // QRect::right() is the last pixel inside: a caption 60 wide covers 4 to 63, so the combo starts
  // at 66.
  m_combo->setGeometry(m_combo_label->geometry().right() + 3, 4, m_combo->width(), row_h);
  m_combo->hide();
  m_default_text = platform::ui::plain_label(QStringLiteral("默认相机（绕选择物旋转）"), this);
  m_default_text->setObjectName(QStringLiteral("ctl_3336"));
  m_default_text->setGeometry(4, m_combo_label->y(), std::max(200, m_default_text->sizeHint().width()), label_h);
  m_default_text->hide();
  m_marker = new QFrame(this);
  m_marker->setObjectName(QStringLiteral("ctl_1193"));
  m_marker->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // Of this geometry only the top lasts, since PlaceRollups replaces the rest. A row of 22 puts it
  // at 32.
  m_marker->setGeometry(0, 4 + row_h + 6, 200, 200);
  for (int t = CAM_DEFAULT; t <= CAM_ORBIT; ++t) m_switcher.AddPage(t, make_rollup(this, t));
  connect(m_combo, &CIconComboBox::sel_changed, this, [this](CIconComboBox*, int index) { type_chosen(index); });
  PlaceRollups();
}

// The rollups are children of this widget. They go here because m_switcher is destroyed before the
// QWidget base deletes the remaining children.
CDlgCamProp::~CDlgCamProp() { m_switcher.DestroyAll(); }

// The cast holds because the constructor puts nothing but the results of make_rollup into the
// switcher.
CMtlRollup* CDlgCamProp::GetRollup(int type) const {
  const int i = m_switcher.IndexOf(type);
  return i < 0 ? nullptr : static_cast<CMtlRollup*>(m_switcher.GetWindow(i));
}

void CDlgCamProp::init_3d_envment_once(CBaseWorld* world) {
  CChildDlg::init_3d_envment_once(world);
  // The hidden rollups are initialised too, so update_ui can switch to another type later without
  // an init step.
  for (int t = CAM_DEFAULT; t <= CAM_ORBIT; ++t) RollupInitPagesOnce(GetRollup(t), world);
}

void CDlgCamProp::update_ui(int flags) {
  // Remembered first, because hiding the combo or switching rollups below can take the keyboard
  // focus away; the last line gives it back.
  QWidget* focus = QApplication::focusWidget();
  ICamObj* cam = campage::selected_camera(m_world);
  if (!cam) return;
  const int type = cam->get_cam_type();
  if (type != CAM_DEFAULT) m_combo->setCurrentIndex(type - 1);
  m_combo->setVisible(type != CAM_DEFAULT);
  m_combo_label->setVisible(type != CAM_DEFAULT);
  m_default_text->setVisible(type == CAM_DEFAULT);
  m_switcher.ShowPage(type);
  if (CMtlRollup* r = GetRollup(type)) RollupUpdatePages(r, flags);
  if (focus && QApplication::focusWidget() != focus) focus->setFocus();
}

void CDlgCamProp::PlaceRollups() {
  if (!m_marker) return;
  const QRect client = rect();
  const int top = m_marker->geometry().top();
  // QRect::bottom() is inclusive, hence the + 1: a client 400 high has bottom 399, and a top of 32
  // leaves a height of 368.
  m_marker->setGeometry(client.left(), top, client.width(), client.bottom() + 1 - top);
  const QRect r = m_marker->geometry();
  m_switcher.MoveAll(r.left() + 2, r.top() + 4, r.left() + r.width() - 2, r.top() + r.height() - 4);
}

void CDlgCamProp::resizeEvent(QResizeEvent* e) {
  CChildDlg::resizeEvent(e);
  PlaceRollups();
}

void CDlgCamProp::type_chosen(int index) {
  ICamObj* cam = campage::selected_camera(m_world);
  if (!cam || index < 0) return;
  const int new_type = index + 1;
  // Read before the conversion, because the height transfer below must know which field the old
  // type used.
  const int old_type = cam->get_cam_type();
  if (new_type == old_type) return;
  if (platform::ui::message_box("这将会转换相机的模式，是否继续?", "", platform::ui::Buttons::YesNo,
                                platform::ui::Icon::Question) != platform::ui::Answer::Yes) {
    // The combo already shows the refused choice; the refresh sets it back to the camera's real
    // type.
    update_ui(1);
    return;
  }
  cam->set_cam_type(m_world->get_device(), new_type);
  // The camera keeps its height: the body height of a walking camera is the
  // height parameter of the other two types.
  const float height = old_type == CAM_WALK ? cam->body_height : cam->height_param;
  (new_type == CAM_WALK ? cam->body_height : cam->height_param) = height;
  // Follows the height assignment, so the camera takes in the carried height as well as the new
  // type.
  cam->on_driven_data_changed();
  m_world->cam_scene.add_modify_flag(SCENE_CAM);
  m_world->create_proper_mt_from_active_view();
  m_world->update_ui(1);
  update_ui(1);
  m_world->update_all_views();
}

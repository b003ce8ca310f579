/*
 * Ties together the scene's camera list, the world's selection and the active view. A click on a
 * row sets the selection, and the switch and reorder actions then take their camera from that
 * selection, not from the row. Creating a camera runs the other way: it is added to the scene and
 * selected first, then the list is refilled and marks it. The rows hold plain pointers to cameras
 * owned by the scene, so a change to the scene's list must be followed by update_ui with bit 4
 * set.
 */
#include "editor/panels/camera/campanel.h"

#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "editor/panels/camera/camlist.h"
#include "editor/panels/camera/camname.h"
#include "editor/panels/camera/selcam.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/strinput.h"
#include "outside/lfui/buttonst.h"
#include "platform/ui/ui.h"
#include "platform/ui/wraplayout.h"

namespace {

CButtonST* make_button(QWidget* parent, int id, const char* text) {
  auto* b = new CButtonST(QString::fromUtf8(text), parent);
  b->setObjectName(QStringLiteral("ctl_%1").arg(id));
  return b;
}

}  // namespace

CDlgCamera::CDlgCamera(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("dlg_%1").arg(kTemplate));
  auto* box = new QVBoxLayout(this);

  // The group's buttons stand two by two where the page is wide enough for
  // their captions, else one below the other.
  auto* create = new QGroupBox(QStringLiteral("创建定点相机"), this);
  create->setObjectName(QStringLiteral("create_group"));
  auto* cl = new platform::ui::WrapLayout(create);
  cl->set_columns(2);
  const struct {
    int id, icon;
    const char* text;
  } creators[] = {{3260, 237, "行走相机"}, {3261, 238, "飞行相机"}, {3263, 379, "绕物旋转相机"}};
  for (const auto& c : creators) {
    CButtonST* b = make_button(create, c.id, c.text);
    // A click leaves a checkable button pressed; create_clicked releases it when the creation has
    // ended, whether it succeeded or not.
    b->setCheckable(true);
    b->init_with_icon(c.icon, 0);
    cl->addWidget(b);
    // The flying camera is a walking camera that does not walk.
    const int type = c.id == 3263 ? CAM_ORBIT : CAM_WALK;
    const int walking = c.id == 3261 ? 0 : 1;
    // The button, type and walking flag are captured by value because these loop variables are
    // gone by the time of a click.
    connect(b, &QPushButton::clicked, this, [this, b, type, walking] { create_clicked(b, type, walking); });
  }
  m_record = make_button(create, 3262, "创建动画相机...");
  m_record->setCheckable(true);
  cl->addWidget(m_record);
  box->addWidget(create);

  auto* cams = new QGroupBox(QStringLiteral("已有相机列表"), this);
  auto* ll = new QVBoxLayout(cams);
  m_list = new CCamReportList(cams);
  m_list->setObjectName(QStringLiteral("ctl_1053"));
  m_list->setMinimumHeight(160);
  ll->addWidget(m_list);
  m_apply = make_button(cams, 1110, "应用到视图");
  m_apply->setFlat(true);
  m_apply->init_with_icon(360, 0);
  ll->addWidget(m_apply);
  auto* order = new platform::ui::WrapLayout();
  order->set_columns(2);
  ll->addLayout(order);
  const struct {
    int id;
    const char* text;
  } moves[] = {{MOVE_UP, "上移一层"}, {MOVE_DOWN, "下移一层"}, {MOVE_TOP, "置于顶部"}, {MOVE_BOTTOM, "置于底部"}};
  for (const auto& m : moves) {
    CButtonST* b = make_button(cams, m.id, m.text);
    order->addWidget(b);
    const int move = m.id;
    connect(b, &QPushButton::clicked, this, [this, move] {
      MoveSelectedCamera(move);
      // -1 has every bit set, bit 4 included, so the rows are refilled in the new order.
      update_ui(-1);
    });
  }
  m_pick_view = make_button(cams, 1111, "pick view's ca");
  m_pick_view->setFlat(true);
  m_pick_view->init_with_icon(184, 0);
  m_pick_view->hide();
  box->addWidget(cams);
  auto* common = new QGroupBox(QStringLiteral(" Common Setting "), this);
  common->hide();
  box->addStretch(1);

  connect(m_record, &QPushButton::clicked, this, &CDlgCamera::tell_how_to_record);
  connect(m_apply, &QPushButton::clicked, this, &CDlgCamera::apply_to_view);
  connect(m_pick_view, &QPushButton::clicked, this, &CDlgCamera::pick_view_camera);
  connect(m_list, &CReportList::item_clicked, this, [this](CReportList*, int) { list_clicked(); });
  connect(m_list, &CReportList::item_double_clicked, this, [this](CReportList*, int) { list_double_clicked(); });
}

void CDlgCamera::init_3d_envment_once(CBaseWorld* world) {
  CChildDlg::init_3d_envment_once(world);
  m_list->set_world(world);
}

void CDlgCamera::update_ui(int flags) {
  if (!m_world) return;
  if (flags & 4) {
    std::vector<ICamObj*> cams;
    for (const auto& c : m_world->cam_scene.cams) cams.push_back(c.get());
    m_list->refill_list(cams);
  }
  m_list->refresh_all_item_caption();
  // The list binds camera pointers: the selection's cameras are looked up
  // as such.
  std::vector<ICamObj*> selected;
  for (IVisItem* item : m_world->selection.get_list())
    if (auto* cam = dynamic_cast<ICamObj*>(item)) selected.push_back(cam);
  m_list->selecte_items_by_ptr_binded(selected, 1);
  m_apply->setEnabled(campage::selected_camera(m_world) != nullptr);
  CVport* view = m_world->get_active_view();
  const ICamObj* looked = view ? view->get_def_cam_obj().get() : nullptr;
  // A view on its own default camera has no placed camera to pick.
  m_pick_view->setEnabled(looked && looked->get_cam_type() != CAM_DEFAULT);
}

// Takes the camera out of the list and puts it back beside a neighbour or at an end. Returns 0 and
// changes nothing without a selected camera, with fewer than two entries, for an unknown id, or
// when the camera already stands at the end it would move towards.
int CDlgCamera::MoveSelectedCamera(int move) {
  ICamObj* cam = campage::selected_camera(m_world);
  if (!cam) return 0;
  auto& list = m_world->cam_scene.cams;
  const auto is_cam = [cam](const CMyComPtr<ICamObj>& c) { return c.get() == cam; };
  const auto first = std::find_if(list.begin(), list.end(), is_cam);
  if (list.size() < 2 || first == list.end()) return 0;
  // base() of a reverse iterator points one past the element found, hence the - 1. Should the
  // camera be listed more than once, its first entry decides the upper limit and its last the
  // lower one.
  const auto last = std::find_if(list.rbegin(), list.rend(), is_cam).base() - 1;
  const bool at_top = first == list.begin();
  const bool at_bottom = last == list.end() - 1;
  if (((move == MOVE_UP || move == MOVE_TOP) && at_top) || ((move == MOVE_DOWN || move == MOVE_BOTTOM) && at_bottom) ||
      (move != MOVE_UP && move != MOVE_DOWN && move != MOVE_TOP && move != MOVE_BOTTOM))
    return 0;
  // The neighbour it moves past, found again once the camera is out.
  ICamObj* before = move == MOVE_UP ? (first - 1)->get() : nullptr;
  // Kept as a pointer to the camera, not as an iterator, because the erase below invalidates
  // iterators. The checks above guarantee that this neighbour exists.
  ICamObj* after = move == MOVE_DOWN ? (last + 1)->get() : nullptr;
  // Holds a reference while the camera is out of the list, so that the erase cannot release the
  // last one.
  CMyComPtr<ICamObj> keep = *first;
  list.erase(std::remove_if(list.begin(), list.end(), is_cam), list.end());
  // MOVE_BOTTOM keeps this end position. In A B C D, moving B down remembers C, leaves A C D and
  // inserts after C: A C B D. Moving C up remembers B, leaves A B D and inserts before B, with the
  // same result.
  auto at = list.end();
  if (move == MOVE_TOP) at = list.begin();
  if (before) at = std::find_if(list.begin(), list.end(), [before](const CMyComPtr<ICamObj>& c) { return c.get() == before; });
  if (after) at = std::find_if(list.begin(), list.end(), [after](const CMyComPtr<ICamObj>& c) { return c.get() == after; }) + 1;
  list.insert(at, keep);
  // The order is saved with the scene.
  m_world->cam_scene.add_modify_flag(SCENE_CAM);
  return 1;
}

void CDlgCamera::list_clicked() {
  std::vector<IVisItem*> items;
  // The bound pointer is a void*, so it must be cast back to ICamObj first; the conversion to the
  // IVisItem base then follows by itself.
  for (void* p : m_list->get_ptr_binded_from_selected_items()) items.push_back(static_cast<ICamObj*>(p));
  if (m_world && m_world->selection.set_by_list(items, 1)) {
    m_world->update_all_views();
    m_world->update_ui(2);  // the property tab follows the selection
  }
}

void CDlgCamera::list_double_clicked() {
  // The row under the mouse only decides whether to go on; the camera switched to is the selected
  // one.
  if (!m_world || m_list->get_item_index_under_mouse().miss != 0) return;
  ICamObj* cam = campage::selected_camera(m_world);
  if (!cam) return;
  m_world->api_switch_cam(cam);
  m_world->update_all_views();
}

void CDlgCamera::apply_to_view() {
  ICamObj* cam = campage::selected_camera(m_world);
  if (!cam) return;
  m_world->api_switch_cam(cam);
  m_world->update_all_views();
  m_world->update_ui(1);
}

void CDlgCamera::pick_view_camera() {
  CVport* view = m_world ? m_world->get_active_view() : nullptr;
  ICamObj* looked = view ? view->get_def_cam_obj().get() : nullptr;
  if (!looked || looked->get_cam_type() == CAM_DEFAULT) {
    platform::ui::message_box("当前视图没有使用相机!");
    return;
  }
  if (m_world->selection.set_item(looked, 1)) {
    m_world->update_all_views();
    m_world->update_ui(2);
  }
}

void CDlgCamera::tell_how_to_record() {
  platform::ui::message_box("请按F5运行，然后按F11，开始录制相机动画！");
  // Nothing is recorded here, so the button is released once the message has been shown.
  m_record->SetCheck(0);
}

// All refusals come before the name is asked for, and the camera is made only after the name is
// accepted, so leaving early at any point leaves the scene as it was.
ICamObj* CDlgCamera::CreateCameraAtView(int type) {
  CVport* view = m_world ? m_world->get_active_view() : nullptr;
  // Without an active view there is no place to create the camera at.
  ICamObj* looking = view ? view->get_def_cam_obj().get() : nullptr;
  if (!looking) return nullptr;
  if (looking->get_cam_type() != CAM_DEFAULT) {
    platform::ui::message_box("无法在同一位置创建两个相机，请先按 P 键以退出该相机！");
    return nullptr;
  }
  if (looking->cam.is_ortho_project()) {
    platform::ui::message_box("不能在正交视图下创建相机，请先将视图相机调整为透视投影模式（快捷键 P）！");
    return nullptr;
  }
  const int pos = looking->get_cam_position();
  // This also stops the flying camera, which is created as CAM_WALK; an orbiting one may still be
  // created from the top or below.
  if ((pos == CAMPOS_TOP || pos == CAMPOS_BOTTOM) && type == CAM_WALK) {
    platform::ui::message_box("顶视或俯视图模式下，无法创建行走相机。");
    return nullptr;
  }
  // The name offered is one no camera has; a name the user gives that a
  // camera has is refused with the reason and asked for again, so the
  // camera gets the very name the user confirmed.
  std::string name = lf3common::get_unused_obj_name("Camera", m_world->cam_scene.cams);
  for (;;) {
    // A refused name stays in name and is offered again in the next round, so the user can amend
    // it.
    const std::string offered = name;
    PopDlgStrInput(this, "Camera name", offered, name);
    if (name.empty()) return nullptr;
    // The null stands for a camera not yet in the scene, so the name is checked against those of
    // all the scene's cameras.
    if (camname::names_free(m_world, {{nullptr, name}}, this)) break;
  }

  CMyComPtr<ICamObj> cam = ICamObj::create_simple(m_world, name, looking->cam);
  cam->set_cam_type(m_world->get_device(), type);
  // A height in proportion to the scene: a tenth of its average edge (an
  // empty scene counts as edges of 1).
  const float height = 0.1f * m_world->get_world_box_exclude(SCENE_SKYBOX, SCENE_UI, 0, 0).get_average_len();
  // The type decides which field takes the height. With an average edge of 50 it is 5: body_height
  // for a walking camera, height_param for CAM_HEIGHT and CAM_ORBIT.
  if (type == CAM_WALK)
    cam->body_height = height;
  else if (type == CAM_HEIGHT || type == CAM_ORBIT)
    cam->height_param = height;
  cam->on_driven_data_changed();
  // The camera joins the scene before it is selected and before update_ui(-1), which rebuilds the
  // rows from this list and then marks the selected ones.
  m_world->cam_scene.cams.push_back(cam);
  m_world->cam_scene.add_modify_flag(SCENE_CAM);

  cam->adjust_camobj_to_prop_position();
  m_world->selection.set_item(cam.get(), 1);
  view->force_to_zoom_object();
  m_world->update_all_views();
  update_ui(-1);
  ShowPropertyTab();
  // The property tab takes the new selection: its camera's rollup.
  m_world->update_ui(2);
  return cam.get();
}

void CDlgCamera::create_clicked(CButtonST* button, int type, int walking) {
  ICamObj* cam = CreateCameraAtView(type);
  if (cam && !walking) {
    // CreateCameraAtView has already refreshed the pages with the flag as it was, so they need
    // another refresh after this change.
    cam->walking = 0;
    m_world->update_ui(1);
  }
  button->SetCheck(0);
}

/*
 * Edits the body height, movement mode and collision of the last selected camera. The handlers
 * that change the camera write its fields, finish with the shared edit step and call update_ui,
 * which reads everything back and derives from the walking and collision flags which controls are
 * enabled. The dependency between the two flags is therefore spread over two places: walk_clicked
 * sets it in the data and update_ui shows it. The button for editing collision leaves the camera
 * alone and opens another page.
 */
#include "editor/panels/camera/camwalk.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cfloat>

#include "editor/panels/camera/selcam.h"
#include "editor/panels/pages/pages.h"
#include "editor/shell/app/app.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/world/world.h"
#include "outside/lfui/superedit.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/wraplayout.h"

CDlgCamWalk::CDlgCamWalk(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("dlg_%1").arg(kTemplate));
  auto* box = new QVBoxLayout(this);
  // The rollup frames the page: narrow margins leave the boxes the room
  // their fields need (the height field's widest value at a large font).
  box->setContentsMargins(4, 4, 4, 4);
  auto* shape = new QGroupBox(QStringLiteral("人体形状"), this);
  // The field goes below its caption where the page is too narrow for both.
  auto* sl = new platform::ui::WrapLayout(shape);
  m_height = new CSuperEdit(shape);
  m_height->setObjectName(QStringLiteral("ctl_3281"));
  sl->addWidget(platform::ui::plain_label(QStringLiteral("身高"), shape));
  sl->addWidget(m_height);
  box->addWidget(shape);

  auto* mode = new QGroupBox(QStringLiteral("模式"), this);
  auto* ml = new QVBoxLayout(mode);
  // Both radio buttons have the same parent, which makes Qt treat them as mutually exclusive.
  m_walk = new QRadioButton(QStringLiteral("行走 (具有重力)"), mode);
  m_walk->setObjectName(QStringLiteral("ctl_3539"));
  m_fly = new QRadioButton(QStringLiteral("飞行"), mode);
  m_fly->setObjectName(QStringLiteral("ctl_3538"));
  ml->addWidget(m_walk);
  ml->addWidget(m_fly);
  box->addWidget(mode);

  auto* hint = platform::ui::plain_label(QStringLiteral("提示:对于行走相机，碰撞检测默认就是开启的"), this);
  hint->setWordWrap(true);
  box->addWidget(hint);
  m_collision = new QCheckBox(QStringLiteral("开启碰撞检测"), this);
  m_collision->setObjectName(QStringLiteral("ctl_3537"));
  m_edit_collision = new QPushButton(QStringLiteral("编辑碰撞场景"), this);
  m_edit_collision->setObjectName(QStringLiteral("ctl_3334"));
  m_to_ground = new QPushButton(QStringLiteral("相机自动落地"), this);
  m_to_ground->setObjectName(QStringLiteral("ctl_3332"));
  box->addWidget(m_collision);
  box->addWidget(m_edit_collision);
  box->addWidget(m_to_ground);
  box->addStretch(1);

  connect(m_height, &CSuperEdit::value_entered, this, &CDlgCamWalk::height_changed);
  connect(m_height, &CSuperEdit::value_changing, this, &CDlgCamWalk::height_changed);
  // Qt emits clicked for a user's click but not for setChecked, so update_ui can set the buttons
  // without running these handlers.
  connect(m_walk, &QRadioButton::clicked, this, [this] { walk_clicked(1); });
  connect(m_fly, &QRadioButton::clicked, this, [this] { walk_clicked(0); });
  connect(m_collision, &QCheckBox::clicked, this, &CDlgCamWalk::collision_clicked);
  connect(m_edit_collision, &QPushButton::clicked, this, &CDlgCamWalk::edit_collision_clicked);
  connect(m_to_ground, &QPushButton::clicked, this, &CDlgCamWalk::to_ground_clicked);
}

void CDlgCamWalk::init_3d_envment_once(CBaseWorld* world) {
  CChildDlg::init_3d_envment_once(world);
  // The range starts above zero, so a camera without any body height lies outside it.
  m_height->set_range(0.01f, 1e6f, 1.0f);
}

void CDlgCamWalk::update_ui(int) {
  ICamObj* cam = campage::selected_camera(m_world);
  // With no camera selected the controls keep what they last showed.
  if (!cam) return;
  // The unit may have changed since the last refresh.
  m_height->set_format_string(m_world->unit.get_fmt_string("%.2f (unit)", 1).c_str());
  m_height->set_pos(cam->body_height);
  m_walk->setChecked(cam->walking != 0);
  m_fly->setChecked(cam->walking == 0);
  m_collision->setChecked(cam->collision != 0);
  // A walking camera has collision on through walk_clicked, so the box can be changed only while
  // flying.
  m_collision->setEnabled(cam->walking == 0);
  // This button and the next follow the collision flag, not the mode: a flying camera with
  // collision on has both.
  m_edit_collision->setEnabled(cam->collision != 0);
  m_to_ground->setEnabled(cam->collision != 0);
}

void CDlgCamWalk::height_changed() {
  ICamObj* cam = campage::selected_camera(m_world);
  if (!cam) return;
  // The feet stay where they stand: eye and target move by the change.
  const VEC down0(0.0f, cam->body_height, 0.0f);
  // Must be taken before body_height changes, as it records where the feet stood with the old
  // height.
  const VEC foot0 = cam->cam.get_eye_pos() - down0;
  cam->body_height = m_height->get_pos();
  cam->on_driven_data_changed();
  // The eye is read again, so d holds only the movement still missing. Example: eye at 170, height
  // 170, feet at 0. The height becomes 180; if the eye is still at 170 the feet come out at -10, d
  // is +10 and the eye ends at 180.
  const VEC foot1 = cam->cam.get_eye_pos() - VEC(0.0f, cam->body_height, 0.0f);
  const VEC d = foot0 - foot1;
  // Eye and target move by the same d, which keeps the viewing direction and distance.
  cam->cam.set_view_params(cam->cam.get_eye_pos() + d, cam->cam.get_target_pos() + d, VEC(FLT_MAX, FLT_MAX, FLT_MAX));
  campage::camera_edited(m_world, cam);
  update_ui(1);
}

void CDlgCamWalk::walk_clicked(int walking) {
  ICamObj* cam = campage::selected_camera(m_world);
  if (!cam) return;
  cam->walking = walking;
  // Switching to flying leaves the collision flag as it is; it stays on until the user clears the
  // box.
  if (walking) cam->collision = 1;
  campage::camera_edited(m_world, cam);
  m_world->update_ui(1);
  update_ui(1);
}

void CDlgCamWalk::collision_clicked() {
  ICamObj* cam = campage::selected_camera(m_world);
  if (!cam) return;
  cam->collision = m_collision->isChecked() ? 1 : 0;
  campage::camera_edited(m_world, cam);
  m_world->update_ui(1);
  update_ui(1);
}

void CDlgCamWalk::edit_collision_clicked() {
  ShowPanelPage(PAGE_COLLISION);
  // Without a main frame or a main bar just the refresh is skipped.
  if (g_mainframe && g_mainframe->GetMainBar()) g_mainframe->GetMainBar()->Refresh(1);
}

void CDlgCamWalk::to_ground_clicked() {
  ICamObj* cam = campage::selected_camera(m_world);
  if (!cam) return;
  // Moves the camera itself, so the shared edit step has to come after it for the views to show
  // the new place.
  cam->adjust_camobj_to_prop_position();
  campage::camera_edited(m_world, cam);
  update_ui(1);
}

/*
 * Shows and edits the movement speed of the last selected camera. A refresh copies the camera's
 * values into the controls; the two handlers copy them back, hand them to the other default
 * cameras if this is one, and end with the shared edit step. The unit in the speed field is read
 * once, at initialisation, and needs a world.
 */
#include "editor/panels/camera/camspeed.h"

#include <QCheckBox>
#include <QLabel>

#include <cstdio>
#include <string>

#include "editor/panels/camera/selcam.h"
#include "outside/lfui/superedit.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/wraplayout.h"

CDlgCamComProp2::CDlgCamComProp2(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("dlg_%1").arg(kTemplate));
  auto* form = new platform::ui::WrapForm(this);
  m_speed = new CSuperEdit(this);
  m_speed->setObjectName(QStringLiteral("ctl_3245"));
  m_auto = new QCheckBox(QStringLiteral("自动"), this);
  m_auto->setObjectName(QStringLiteral("ctl_3312"));
  auto* turn = new CSuperEdit(this);
  turn->setObjectName(QStringLiteral("ctl_3246"));
  auto* turn_auto = new QCheckBox(QStringLiteral("自动"), this);
  turn_auto->setObjectName(QStringLiteral("ctl_3313"));
  // The two turning controls are locals: no handler or refresh touches them after this.
  turn->setEnabled(false);
  turn_auto->setEnabled(false);
  form->add_row(platform::ui::plain_label(QStringLiteral("移动速度"), this), m_speed, {m_auto});
  form->add_row(platform::ui::plain_label(QStringLiteral("旋转速度"), this), turn, {turn_auto});
  // Both signals lead to one handler, so the camera follows while the value is still changing.
  connect(m_speed, &CSuperEdit::value_entered, this, &CDlgCamComProp2::speed_changed);
  connect(m_speed, &CSuperEdit::value_changing, this, &CDlgCamComProp2::speed_changed);
  connect(m_auto, &QCheckBox::clicked, this, &CDlgCamComProp2::auto_clicked);
}

void CDlgCamComProp2::init_3d_envment_once(CBaseWorld* world) {
  CChildDlg::init_3d_envment_once(world);
  m_speed->set_range(0.0f, 1e6f, 1.0f);
  if (!world) return;
  // "%.2f (cm/s)": the number's conversion, then the unit. A unit name with
  // a percent sign in it would read as a conversion: it is doubled.
  std::string unit;
  for (char ch : world->unit.get_type_name(1)) unit += ch == '%' ? std::string("%%") : std::string(1, ch);
  char fmt[96];
  // The "%.2f" goes in as an argument, so it is copied unconverted and left for the edit field to
  // apply. A text over 95 characters is cut off.
  std::snprintf(fmt, sizeof fmt, "%s (%s/s)", "%.2f", unit.c_str());
  m_speed->set_format_string(fmt);
}

void CDlgCamComProp2::update_ui(int) {
  ICamObj* cam = campage::selected_camera(m_world);
  if (!cam) return;
  m_speed->set_pos(cam->speed);
  m_auto->setChecked(cam->auto_speed != 0);
  // With automatic speed on, the number is shown but cannot be edited.
  m_speed->setEnabled(cam->auto_speed == 0);
}

void CDlgCamComProp2::sync_default_cameras(ICamObj* cam) {
  if (cam->get_cam_type() == CAM_DEFAULT) m_world->layout.sync_some_pars_of_all_def_cameras(*cam);
}

void CDlgCamComProp2::speed_changed() {
  ICamObj* cam = campage::selected_camera(m_world);
  if (!cam) return;
  cam->speed = m_speed->get_pos();
  // The camera takes in the new speed before it serves as the source for the other default
  // cameras.
  cam->on_driven_data_changed();
  sync_default_cameras(cam);
  campage::camera_edited(m_world, cam);
}

void CDlgCamComProp2::auto_clicked() {
  ICamObj* cam = campage::selected_camera(m_world);
  if (!cam) return;
  cam->auto_speed = m_auto->isChecked() ? 1 : 0;
  cam->on_driven_data_changed();
  sync_default_cameras(cam);
  campage::camera_edited(m_world, cam);
  m_world->update_ui(1);
  // Locks or frees the speed field to match the switch just clicked.
  update_ui(1);
}

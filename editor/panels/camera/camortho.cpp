/*
 * Mirrors the selected camera's projection mode in one check box and writes a click back to that
 * camera.
 */
#include "editor/panels/camera/camortho.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "editor/panels/camera/selcam.h"

CDlgCamDefault::CDlgCamDefault(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("dlg_%1").arg(kTemplate));
  auto* box = new QVBoxLayout(this);
  m_ortho = new QCheckBox(QStringLiteral("正交(平行)投影"), this);
  m_ortho->setObjectName(QStringLiteral("ctl_1065"));
  box->addWidget(m_ortho);
  connect(m_ortho, &QCheckBox::clicked, this, &CDlgCamDefault::ortho_clicked);
}

void CDlgCamDefault::update_ui(int) {
  if (ICamObj* cam = campage::selected_camera(m_world)) m_ortho->setChecked(cam->cam.is_ortho_project() != 0);
}

void CDlgCamDefault::ortho_clicked() {
  ICamObj* cam = campage::selected_camera(m_world);
  if (!cam) return;
  // The camera must take the new mode before on_driven_data_changed and update_ui run, since
  // update_ui reads the box's state back from the camera.
  cam->cam.set_ortho_project(m_ortho->isChecked() ? 1 : 0);
  cam->on_driven_data_changed();
  update_ui(1);
  campage::camera_edited(m_world, cam);
}

/*
 * Keeps three number fields and two switches in step with the selected camera. update_ui copies
 * the camera into the controls, while edit_changed and auto_clicked copy a control back and report
 * the edit through campage::camera_edited. Each of them looks the camera up afresh and does
 * nothing when there is none, so no camera pointer is kept between calls.
 */
#include "editor/panels/camera/cambasic.h"

#include <QCheckBox>
#include <QLabel>

#include "editor/panels/camera/selcam.h"
#include "outside/lfui/superedit.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"
#include "platform/ui/wraplayout.h"

namespace {
// The least gap kept between the planes: the smallest step the fields show.
constexpr float kPlaneGap = 0.01f;

CSuperEdit* make_edit(QWidget* parent, int id, float min, float max, const char* format) {
  auto* e = new CSuperEdit(parent);
  e->setObjectName(QStringLiteral("ctl_%1").arg(id));
  e->set_range(min, max, 1.0f);
  e->set_format_string(format);
  return e;
}

QCheckBox* make_auto(QWidget* parent, int id) {
  auto* b = new QCheckBox(QStringLiteral("自动"), parent);
  b->setObjectName(QStringLiteral("ctl_%1").arg(id));
  return b;
}
}  // namespace

CDlgCamComProp::CDlgCamComProp(QWidget* parent) : CChildDlg(parent) {
  setObjectName(QStringLiteral("dlg_%1").arg(kTemplate));
  auto* form = new platform::ui::WrapForm(this);
  m_fov = make_edit(this, 3242, 10.0f, 170.0f, "%.0f (度)");
  m_near = make_edit(this, 3243, 0.0f, 1e7f, "%.2f");
  m_far = make_edit(this, 3244, 0.0f, 1e7f, "%.2f");
  m_auto_near = make_auto(this, 3311);
  m_auto_far = make_auto(this, 3310);
  form->add_row(platform::ui::plain_label(QStringLiteral("水平视角"), this), m_fov);
  form->add_row(platform::ui::plain_label(QStringLiteral("近裁减面"), this), m_near, {m_auto_near});
  form->add_row(platform::ui::plain_label(QStringLiteral("远裁减面"), this), m_far, {m_auto_far});
  for (CSuperEdit* e : {m_fov, m_near, m_far}) {
    connect(e, &CSuperEdit::value_entered, this, &CDlgCamComProp::edit_changed);
    connect(e, &CSuperEdit::value_changing, this, &CDlgCamComProp::edit_changed);
  }
  // QCheckBox emits clicked for the user's own clicks but not for setChecked, so update_ui can set
  // the boxes without raising the question in auto_clicked.
  for (QCheckBox* b : {m_auto_near, m_auto_far})
    connect(b, &QCheckBox::clicked, this, [this, b] { auto_clicked(b); });
}

float CDlgCamComProp::valid_near(float value, float far_plane) {
  // Written as a negation so that a NaN, which fails every comparison, is also replaced by the
  // gap.
  if (!(value >= kPlaneGap)) value = kPlaneGap;
  // With the far plane at 100, an entry of 150 becomes 99.99.
  if (value > far_plane - kPlaneGap) value = far_plane - kPlaneGap;
  // A far plane at or below the gap leaves no room for it: far 0.01 brings the value to 0, and
  // half the far distance, 0.005, is returned instead.
  return value > 0.0f ? value : far_plane * 0.5f;
}

float CDlgCamComProp::valid_far(float value, float near_plane) {
  // With the near plane at 5, an entry of 3 becomes 5.01; a NaN takes the same branch.
  return value >= near_plane + kPlaneGap ? value : near_plane + kPlaneGap;
}

void CDlgCamComProp::update_ui(int) {
  ICamObj* cam = campage::selected_camera(m_world);
  if (!cam) return;
  const CCamera& c = cam->cam;
  m_fov->set_pos(c.get_fov_in_degree());
  m_near->set_pos(c.get_near_plane());
  m_far->set_pos(c.get_far_plane());
  m_auto_near->setChecked(cam->auto_near != 0);
  m_auto_far->setChecked(cam->auto_far != 0);
  // A distance can be edited only while its automatic switch is off.
  m_near->setEnabled(cam->auto_near == 0);
  m_far->setEnabled(cam->auto_far == 0);
}

void CDlgCamComProp::edit_changed(CSuperEdit* edit) {
  ICamObj* cam = campage::selected_camera(m_world);
  if (!cam) return;
  CCamera& c = cam->cam;
  if (edit == m_fov) {
    c.set_fov_in_degree(edit->get_pos());
  } else if (edit == m_near) {
    const float v = valid_near(edit->get_pos(), c.get_far_plane());
    c.set_near_plane(v);
    // The field is rewritten only when the value was corrected, so that it shows what the camera
    // really got.
    if (v != edit->get_pos()) edit->set_pos(v);
  } else if (edit == m_far) {
    const float v = valid_far(edit->get_pos(), c.get_near_plane());
    c.set_far_plane(v);
    if (v != edit->get_pos()) edit->set_pos(v);
  }
  campage::camera_edited(m_world, cam);
}

void CDlgCamComProp::auto_clicked(QCheckBox* box) {
  ICamObj* cam = campage::selected_camera(m_world);
  if (!cam) return;
  const bool on = box->isChecked();
  // Only switching the automatic off asks first; switching it on goes straight through.
  if (!on &&
      platform::ui::message_box("修改这个设置可能导致看不见物体，如果您不明白这个参数的含义，请不要修改它！\n\n是否继续？（建议选“否”）",
                                "", platform::ui::Buttons::YesNo, platform::ui::Icon::Question) !=
          platform::ui::Answer::Yes) {
    // The box has already flipped when clicked arrives, so a refusal reloads it from the unchanged
    // camera.
    update_ui(1);
    return;
  }
  (box == m_auto_near ? cam->auto_near : cam->auto_far) = on ? 1 : 0;
  campage::camera_edited(m_world, cam);
  m_world->update_ui(1);
  // The world's refresh reaches this page only while it is shown.
  update_ui(1);
}

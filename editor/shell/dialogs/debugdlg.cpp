/*
 * Ties a column of check boxes to int flags inside the world through one table of ids. The table
 * gives each box its caption, object name and place, and Flag turns the same id into the address
 * of the flag. A click runs OnCheck, which sets the flag, reads the flags back into the boxes and
 * has the views updated.
 */
#include "editor/shell/dialogs/debugdlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/shell/app/app.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/world.h"

namespace {

// A row's index in kSwitches is also the index of its box in m_boxes; RefreshChecks and OnCheck
// rely on that.
struct Switch {
  int id;
  const char* text;
};

// Top to bottom.
const Switch kSwitches[7] = {
    {CDlgDebugInfo::IDC_VFC_ON, "开启VFC优化"},       {CDlgDebugInfo::IDC_FRONT_BACK, "开启front-back优化"},
    {CDlgDebugInfo::IDC_SHOW_FPS, "显示FPS"},         {CDlgDebugInfo::IDC_DEV_INFO, "显示设备信息"},
    {CDlgDebugInfo::IDC_VFC_INFO, "显示VFC信息"},     {CDlgDebugInfo::IDC_COLLIDE_INFO, "显示碰撞信息"},
    {CDlgDebugInfo::IDC_CAM_COORD, "显示相机坐标"},
};

}  // namespace

CDlgDebugInfo::CDlgDebugInfo(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlg_debug_info"));
  setWindowTitle(QString::fromUtf8("调试信息"));
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(QString::fromUtf8("调试开关"), this);
  auto* inner = new QVBoxLayout(group);
  for (int i = 0; i < 7; ++i) {
    m_boxes[i] = new QCheckBox(QString::fromUtf8(kSwitches[i].text), group);
    m_boxes[i]->setObjectName(QStringLiteral("ctl_%1").arg(kSwitches[i].id));
    inner->addWidget(m_boxes[i]);
    const int id = kSwitches[i].id;
    // clicked, unlike toggled, is not sent by setChecked, so RefreshChecks can set the boxes
    // without running OnCheck again. The id is captured by value because it ends with this pass of
    // the loop.
    connect(m_boxes[i], &QCheckBox::clicked, this, [this, id]() { OnCheck(id); });
  }
  layout->addWidget(group);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ctl_1"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ctl_2"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

CBaseWorld* CDlgDebugInfo::World() const { return m_world ? m_world : g_world; }

// Null without a world or for an unknown id. The pointer leads into the world itself, so callers
// use it at once and do not keep it.
int* CDlgDebugInfo::Flag(int id) const {
  CBaseWorld* w = World();
  if (!w) return nullptr;
  switch (id) {
    case IDC_VFC_ON: return &w->model_scene.vfc_on;
    case IDC_FRONT_BACK: return &w->model_scene.front_to_back;
    case IDC_SHOW_FPS: return &w->show_fps;
    case IDC_DEV_INFO: return &w->show_dev_info;
    case IDC_VFC_INFO: return &w->model_scene.vfc_info;
    case IDC_COLLIDE_INFO: return &w->collide_scene.info_on;
    case IDC_CAM_COORD: return &w->show_cam_coord;
    default: return nullptr;
  }
}

void CDlgDebugInfo::RefreshChecks() {
  for (int i = 0; i < 7; ++i) {
    const int* f = Flag(kSwitches[i].id);
    m_boxes[i]->setChecked(f && *f != 0);
  }
}

void CDlgDebugInfo::showEvent(QShowEvent* e) {
  RefreshChecks();
  QDialog::showEvent(e);
}

void CDlgDebugInfo::OnCheck(int id) {
  CBaseWorld* w = World();
  if (!w) return;
  int on = 0;
  for (int i = 0; i < 7; ++i)
    if (kSwitches[i].id == id) on = m_boxes[i]->isChecked() ? 1 : 0;
  // The FPS switch goes through the world's own call; the other ids write their flag directly.
  if (id == IDC_SHOW_FPS) {
    w->api_show_fps(on);
  } else if (int* f = Flag(id)) {
    *f = on;
  }
  RefreshChecks();
  w->update_all_views();
}

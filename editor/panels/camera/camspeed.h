// "移动速度" of a camera: its movement speed in the world's length unit per
// second and the automatic speed switch. The turning speed is shown
// disabled; it has no setting behind it.
#pragma once

#include "outside/lfcom/childdlg.h"

class CSuperEdit;
class QCheckBox;

class CDlgCamComProp2 : public CChildDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 386;
  explicit CDlgCamComProp2(QWidget* parent = nullptr);
  // Range and display format, which name the world's unit.
  void init_3d_envment_once(CBaseWorld* world) override;
  void update_ui(int flags) override;

 private:
  void speed_changed();
  void auto_clicked();
  // A view's own camera passes its speed on to every view's own camera.
  void sync_default_cameras(class ICamObj* cam);

  CSuperEdit* m_speed = nullptr;
  QCheckBox* m_auto = nullptr;
};

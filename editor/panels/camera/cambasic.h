// "基本参数" of a camera: field of view and the near and far clipping
// distances with their automatic switches.
#pragma once

#include "outside/lfcom/childdlg.h"

class CSuperEdit;
class QCheckBox;

class CDlgCamComProp : public CChildDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 372;
  explicit CDlgCamComProp(QWidget* parent = nullptr);
  void update_ui(int flags) override;

  // The planes a projection can use: near above 0 and below far, far above
  // near (equal planes leave the projection nothing to divide by).
  static float valid_near(float value, float far_plane);
  static float valid_far(float value, float near_plane);

 private:
  void edit_changed(CSuperEdit* edit);
  void auto_clicked(QCheckBox* box);

  CSuperEdit* m_fov = nullptr;
  CSuperEdit* m_near = nullptr;
  CSuperEdit* m_far = nullptr;
  QCheckBox* m_auto_near = nullptr;
  QCheckBox* m_auto_far = nullptr;
};

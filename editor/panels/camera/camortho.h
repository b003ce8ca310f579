// "正交投影" of a view's own camera: the orthographic (parallel) switch.
#pragma once

#include "outside/lfcom/childdlg.h"

class QCheckBox;

class CDlgCamDefault : public CChildDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 359;
  explicit CDlgCamDefault(QWidget* parent = nullptr);
  void update_ui(int flags) override;

 private:
  void ortho_clicked();
  QCheckBox* m_ortho = nullptr;
};

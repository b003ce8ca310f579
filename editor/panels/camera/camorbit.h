// "旋转参数" of an orbiting camera: the object it turns around (picked in a
// view), its lowest height and two flags kept hidden.
#pragma once

#include "outside/lfcom/childdlg.h"

class CButtonST;
class CSuperEdit;
class IVisItem;
class QCheckBox;

class CDlgCamObserver : public CChildDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 279;
  // The name of the pick tool this page installs; the pick button shows it
  // pressed while that tool is the world's.
  static const char* const kPickToolName;  // "选择旋转相机参照物"

  explicit CDlgCamObserver(QWidget* parent = nullptr);
  void update_ui(int flags) override;

  // The pick tool's answer to a click: the first picked object becomes the
  // selected camera's reference, the scene is marked changed and the pages
  // show it. Non-zero when it did, so that the tool ends after the click
  // (it must not end inside its own handler). The camera itself is refused
  // with a box and the pick goes on.
  int on_picked(IVisItem* picked);

 private:
  void pick_clicked();
  void min_height_changed();
  void flag_clicked(QCheckBox* box);

  CButtonST* m_pick = nullptr;
  CSuperEdit* m_min_height = nullptr;
  QCheckBox* m_auto_center = nullptr;
  QCheckBox* m_lock = nullptr;
};

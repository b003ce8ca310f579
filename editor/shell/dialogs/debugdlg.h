// CDlgDebugInfo "调试信息": seven switches of the world's debug display and
// culling optimisations. Modeless and owned by the main frame; OK and
// Cancel hide it. It keeps no copy of the flags: each box shows the world's
// flag and a click writes it there.
#pragma once

#include <QDialog>

class CBaseWorld;
class QCheckBox;

class CDlgDebugInfo : public QDialog {
  Q_OBJECT
 public:
  // The world is g_world unless SetWorld gives another.
  explicit CDlgDebugInfo(QWidget* parent);
  void SetWorld(CBaseWorld* world) { m_world = world; }

  // Sets every box from its flag.
  void RefreshChecks();

  enum : int {
    IDC_VFC_ON = 3389,
    IDC_FRONT_BACK = 3390,
    IDC_SHOW_FPS = 3393,
    IDC_DEV_INFO = 3394,
    IDC_VFC_INFO = 3388,
    IDC_COLLIDE_INFO = 3391,
    IDC_CAM_COORD = 3392,
  };

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void OnCheck(int id);
  int* Flag(int id) const;
  CBaseWorld* World() const;

  CBaseWorld* m_world = nullptr;
  QCheckBox* m_boxes[7] = {};
};

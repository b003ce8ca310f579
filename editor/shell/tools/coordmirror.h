// The option panel of the mirror tool: the gizmo's coordinate system and one
// button per axis that mirrors the selection in the plane across that axis.
#pragma once

#include "outside/lfcom/camcontrol.h"

class CButtonST;
class CMtTransfMesh;
class QComboBox;

class CDlgCoordMirror : public CMtProcDlg {
  Q_OBJECT
 public:
  enum : int { IDD = 406, IDC_COORD = 1083, IDC_MIRROR_Z = 3521, IDC_MIRROR_Y = 3522, IDC_MIRROR_X = 3523 };

  explicit CDlgCoordMirror(QWidget* parent = nullptr);
  void update_ui(int flags) override;

  CButtonST* button(int axis) const { return m_button[axis]; }

 protected:
  void on_set_tool() override;
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void reject() override {}

 private:
  CMtTransfMesh* tool() const;

  QComboBox* m_coord = nullptr;
  CButtonST* m_button[3] = {};  // X, Y, Z
};

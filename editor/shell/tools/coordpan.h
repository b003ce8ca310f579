// The option panel of the move, rotate and scale tools: the gizmo's
// coordinate system, the current drag amount, exact amounts typed or slid
// into three numeric fields, and uniform scaling.
#pragma once

#include "outside/lfcom/camcontrol.h"

class CMtTransfMesh;
class CSuperEdit;
class QCheckBox;
class QComboBox;

class CDlgCoordPan : public CMtProcDlg {
  Q_OBJECT
 public:
  enum : int { IDD = 165, IDC_X = 3505, IDC_Y = 3506, IDC_Z = 3507, IDC_UNIFORM = 3306, IDC_COORD = 1083 };

  explicit CDlgCoordPan(QWidget* parent = nullptr);

  // All three fields back to the neutral value (0, 1.0 when scaling).
  void ResetFields();
  // The field of the first axis bit shows the value, its text selected.
  void ShowValue(int bits, float value);
  void update_ui(int flags) override;
  // Esc: the default tool of the active view takes over.
  void OnCancel();

  CSuperEdit* field(int axis) const { return m_field[axis]; }

 protected:
  void on_set_tool() override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* obj, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  // The panel lives as long as its tool; closing it from outside ends nothing.
  void reject() override {}

 private:
  CMtTransfMesh* tool() const;
  bool scaling() const;
  // 5156 (live 0) and 5157 (live 1) from the field of that axis.
  void OnValue(int axis, int live);
  void OnChangeBegan();
  void OnChangeEnded(CSuperEdit* field);

  CSuperEdit* m_field[3] = {};  // X, Y, Z
  QCheckBox* m_uniform = nullptr;
  QComboBox* m_coord = nullptr;
};

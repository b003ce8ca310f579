// CDlgMatCom: the material page "一般属性": two-sided rendering and the
// fill mode of the selected models' materials, and a (hidden) face
// reversal of their meshes.
#pragma once

#include "outside/lfcom/childdlg.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

class CDlgMatCom : public CChildDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 349;
  explicit CDlgMatCom(QWidget* parent = nullptr);
  ~CDlgMatCom() override;

  void update_ui(int flags) override;

  void OnTwoSided();
  void OnReverseFaces();
  // fill: the material's own fill mode (0 points ... 3 solid).
  void OnFillMode(int fill);

 private:
  QRadioButton* m_point = nullptr;       // 3435
  QRadioButton* m_solid_wire = nullptr;  // 3434
  QRadioButton* m_wire = nullptr;        // 3433
  QRadioButton* m_solid = nullptr;       // 3432
  QCheckBox* m_two_sided = nullptr;      // 1053
  QPushButton* m_reverse = nullptr;      // 3390
  QLabel* m_fvf = nullptr;               // 3311
};

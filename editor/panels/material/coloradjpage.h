// CDlgColorAdjRollup: the material page "色彩调整" under each texture layer:
// whether colour adjustment is on for the texture file of the page's slot,
// its curve, switching it on or off for the selected models, and lfcom's
// adjustment dialog for the slot's files. Colour adjustment belongs to the
// shared texture file: every handle that uses the file sees the change.
#pragma once

#include "outside/lfcom/childdlg.h"

class CButtonST;
class CViewColCurve;
class QCheckBox;

class CDlgColorAdjRollup : public CChildDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 381;
  explicit CDlgColorAdjRollup(QWidget* parent = nullptr);
  ~CDlgColorAdjRollup() override;

  void SetTexSlot(int slot) { m_slot = slot; }
  int GetTexSlot() const { return m_slot; }

  void update_ui(int flags) override;
  void OnEnableColorAdj();
  void OnAdjust();

 private:
  int m_slot = -1;
  QCheckBox* m_enable = nullptr;      // 3223
  CViewColCurve* m_curve = nullptr;   // 3370
  CButtonST* m_adjust = nullptr;      // 3369
};

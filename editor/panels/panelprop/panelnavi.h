// CDlgPanelNavi: the panel page "导航": the world coordinates a navigation
// map's four edges stand for, the texture of its arrow, and its navigation
// model.
#pragma once

#include "outside/lfcom/childdlg.h"

class CButtonST;
class CSuperEdit;
class QCheckBox;

class CDlgPanelNavi : public CChildDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 408;

  explicit CDlgPanelNavi(QWidget* parent = nullptr);
  ~CDlgPanelNavi() override;

  void update_ui(int flags) override;

  // An edge edit reported a value (entered or while dragged).
  void OnEdgeValue(CSuperEdit* edit);
  void OnNaviModelCheck();
  void OnNaviTexButton();

 private:
  CSuperEdit* m_left = nullptr;    // 3628 "左"
  CSuperEdit* m_top = nullptr;     // 3630 "上"
  CSuperEdit* m_bottom = nullptr;  // 3627 "下"
  CSuperEdit* m_right = nullptr;   // 3629 "右"
  CButtonST* m_arrow = nullptr;    // 3631 "箭头"
  QCheckBox* m_model = nullptr;    // 3626, never shown
};

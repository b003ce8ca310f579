// CDlgMatTex2Misc: the material page "其它" under the second texture layer:
// exchanges the first and the second texture layer (diffuse and light map)
// of the selected models' materials.
#pragma once

#include "outside/lfcom/childdlg.h"

class CButtonST;

class CDlgMatTex2Misc : public CChildDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 379;
  explicit CDlgMatTex2Misc(QWidget* parent = nullptr);
  ~CDlgMatTex2Misc() override;

  void OnSwapLayers();

 private:
  CButtonST* m_swap = nullptr;  // 3360
};

// CDlgPanelProp2: the panel page "贴图": the panel's picture, the colour
// laid over it, its tiling, filtering and address mode, flips of the
// picture, and bringing the panel back to the picture's proportions.
#pragma once

#include "outside/lfcom/childdlg.h"

class CButtonST;
class CColorBtn;
class CSuperEdit;
class CUvAddressCombo;
class QComboBox;

class CDlgPanelProp2 : public CChildDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 390;

  explicit CDlgPanelProp2(QWidget* parent = nullptr);
  ~CDlgPanelProp2() override;

  void update_ui(int flags) override;

  void OnPanelTexButton();
  void OnPanelColor();
  void OnPanelFilterChanged();
  void OnPanelUvAddressChanged();
  // A tiling edit reported a value (entered or while dragged).
  void OnTileValue(CSuperEdit* edit);
  // UV_TRANSF_MODE 0 to 3.
  void TransformPanelUV(int mode);
  void OnRestoreTexAspect();

 private:
  CButtonST* m_pic = nullptr;          // 1149
  CColorBtn* m_color = nullptr;        // 1148
  QComboBox* m_filter = nullptr;       // 3433
  CSuperEdit* m_tile_u = nullptr;      // 1167
  CSuperEdit* m_tile_v = nullptr;      // 1168
  CUvAddressCombo* m_address = nullptr;  // 3434
  CButtonST* m_flip[4] = {};           // 3479 to 3482
  QWidget* m_aspect = nullptr;         // 1174
};

// CDlgMatBlendMode: the material page "混合模式" under the second texture
// layer (light map) and the reflection layer (environment map): how the
// layer's texture is combined with what lies under it, and the blend
// factor of the operation "Use Blend Factor".
#pragma once

#include "outside/lfcom/childdlg.h"

class CBlendOpCombo;
class QLabel;
class QSlider;

class CDlgMatBlendMode : public CChildDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 377;
  // The operation whose factor the slider sets (D3DTOP_BLENDFACTORALPHA).
  static constexpr int kUseBlendFactor = 14;

  explicit CDlgMatBlendMode(QWidget* parent = nullptr);
  ~CDlgMatBlendMode() override;

  void SetTexSlot(int slot) { m_slot = slot; }
  int GetTexSlot() const { return m_slot; }

  void update_ui(int flags) override;
  void OnBlendOpChanged();
  // The slider moved (while dragged or at its end).
  void OnFactorMoved();

 private:
  int m_slot = -1;
  bool m_updating = false;
  CBlendOpCombo* m_op = nullptr;  // 3224
  QSlider* m_factor = nullptr;    // 1039
  QLabel* m_value = nullptr;      // 1203
  QLabel* m_label = nullptr;      // 3351
};

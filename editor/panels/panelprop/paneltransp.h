// CDlgPanelTransp, the page "透明": whether the selected panels are drawn
// transparent and how: one opacity for the whole panel, the texture's alpha
// with an edge clip value, or explicit blend factors.
#pragma once

#include "outside/lfcom/childdlg.h"

class CSrcDstBlendCombo;
class CSuperEdit;
class CTranspTypeCombo;
class QCheckBox;
class QLabel;

class CDlgPanelTransp : public CChildDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 389;
  explicit CDlgPanelTransp(QWidget* parent = nullptr);
  ~CDlgPanelTransp() override;

  // With transparency off every control but the switch is disabled; the
  // rows of the stored type show either way.
  void update_ui(int flags) override;

  // Each goes to every selected panel.
  void OnPanelTranspTypeChanged();
  void OnPanelSrcBlendChanged();
  void OnPanelDstBlendChanged();
  void OnPanelTranspSwitch();
  // The opacity or the edge clip value, cut towards zero.
  void OnEditValue(CSuperEdit* edit);

 private:
  QCheckBox* m_switch = nullptr;       // 3361
  CTranspTypeCombo* m_type = nullptr;  // 3352
  CSuperEdit* m_alpha = nullptr;       // 3353
  QLabel* m_alpha_label = nullptr;     // 3354
  CSuperEdit* m_ref = nullptr;         // 3241
  QLabel* m_ref_label = nullptr;       // 3355
  CSrcDstBlendCombo* m_src = nullptr;  // 3358
  QLabel* m_src_label = nullptr;       // 3356
  CSrcDstBlendCombo* m_dst = nullptr;  // 3359
  QLabel* m_dst_label = nullptr;       // 3357
};

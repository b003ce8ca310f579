// CDlgMatTransp: the material page "透明" under the first texture layer:
// whether the material is transparent, the kind of transparency and its
// opacity, alpha-test reference or blend factors, depth writing, and
// whether the object is a floor (its transparency priority).
#pragma once

#include "outside/lfcom/childdlg.h"

class CSrcDstBlendCombo;
class CSuperEdit;
class CTranspTypeCombo;
class QCheckBox;
class QLabel;
class QRadioButton;

class CDlgMatTransp : public CChildDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 373;
  // The priority of a floor: drawn before other transparent objects.
  static constexpr int kFloorPriority = -8;

  explicit CDlgMatTransp(QWidget* parent = nullptr);
  ~CDlgMatTransp() override;

  void update_ui(int flags) override;

  void OnTranspType();
  void OnEnableTransp();
  void OnZWrite();
  void OnSrcBlend();
  void OnDstBlend();
  void OnPriority(int priority);
  // A numeric edit reported a value (while dragged or entered).
  void OnEditValue(CSuperEdit* edit);

 private:
  QRadioButton* m_floor = nullptr;      // 3386
  QRadioButton* m_other = nullptr;      // 3387
  QCheckBox* m_enable = nullptr;        // 3361
  CSrcDstBlendCombo* m_dst = nullptr;   // 3359
  CSrcDstBlendCombo* m_src = nullptr;   // 3358
  CSuperEdit* m_alpha_ref = nullptr;    // 3241
  CSuperEdit* m_opacity = nullptr;      // 3353
  QCheckBox* m_zwrite = nullptr;        // 3348
  CTranspTypeCombo* m_type = nullptr;   // 3352
  QLabel* m_opacity_label = nullptr;    // 3354
  QLabel* m_ref_label = nullptr;        // 3355
  QLabel* m_src_label = nullptr;        // 3356
  QLabel* m_dst_label = nullptr;        // 3357
};

// The transparency rows the material and the panel pages share: the switch
// and the type combo, then the opacity, the edge clip value and the two blend
// factors, which share one place (the page shows those of the current type).
// The rows are a form whose fields go below their captions where the page
// is too narrow for both.
#pragma once

#include <QString>

class CSrcDstBlendCombo;
class CSuperEdit;
class CTranspTypeCombo;
class QCheckBox;
class QLabel;
class QWidget;
namespace platform::ui {
class WrapForm;
}

struct TranspRows {
  QCheckBox* on = nullptr;             // 3361
  CTranspTypeCombo* type = nullptr;    // 3352
  QLabel* alpha_label = nullptr;       // 3354
  CSuperEdit* alpha = nullptr;         // 3353
  QLabel* ref_label = nullptr;         // 3355
  CSuperEdit* ref = nullptr;           // 3241
  QLabel* src_label = nullptr;         // 3356
  CSrcDstBlendCombo* src = nullptr;    // 3358
  QLabel* dst_label = nullptr;         // 3357
  CSrcDstBlendCombo* dst = nullptr;    // 3359
};

// Adds the five rows to form, combos filled, edits 0..255.
TranspRows add_transp_rows(QWidget* page, platform::ui::WrapForm* form, const QString& alpha_text);

// CDlgMatDynamicLtn: the material page "动态光照": whether the material is
// lit, its ambient, diffuse, specular and emissive colours, the sharpness
// of its highlight (shown as a factor 0 to 255) and whether the ambient
// colour follows the diffuse one. Colours are chosen in the colour dialog;
// the scene shows them live while its sliders move.
#pragma once

#include <cstdint>

#include "outside/lfcom/childdlg.h"
#include "platform/gfx/types.h"

class CButtonST;
class CColorBtn;
class CSuperEdit;
class QCheckBox;
class QLabel;

class CDlgMatDynamicLtn : public CChildDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 378;
  // The colours a page edits; each has its button and its live message.
  enum Which { AMBIENT = 0, DIFFUSE, SPECULAR, EMISSIVE };

  explicit CDlgMatDynamicLtn(QWidget* parent = nullptr);
  ~CDlgMatDynamicLtn() override;

  void update_ui(int flags) override;

  void OnUseLight();
  void OnSyncAmbDif();
  // Runs the colour dialog for the colour and writes its result.
  void OnPickColor(Which which);
  // A colour shown live while the dialog's sliders move (packed 0xAARRGGBB).
  void OnLiveColor(Which which, std::uint32_t argb);
  void OnFactorChanged();

  // The factor shown for a power: 256 minus the whole power when the power
  // is above 0, else 0.
  static int PowerToFactor(float power);
  // The power written for a factor: 256 - f when f > 0, else 0.
  static float FactorToPower(int factor);
  // Writes the colour into a material: the partner (diffuse for ambient and
  // the reverse) follows when that material's sync flag is set.
  static void WriteColor(gfx::Material& m, int sync, Which which, const gfx::ColorValue& c);

  CColorBtn* GetColorButton(Which which) const { return m_color[which]; }

 private:
  CButtonST* m_sync = nullptr;       // 1204
  CSuperEdit* m_factor = nullptr;    // 1010
  CColorBtn* m_color[4] = {};        // 1001 ambient, 1002 diffuse, 1003 specular, 1004 emissive
  QCheckBox* m_lit = nullptr;        // 1458
  QLabel* m_labels[5] = {};          // 3150, 3151, 3152, 3153, 3154
};

// CDlgFog: the command-panel page "雾效". It switches the scene's fog on and
// off and edits its colour and its start and end distances, each distance
// either typed or computed by the world ("自动"). Typed distances keep the
// start at or before the end. Every change redraws all 3D views and marks
// the environment scene changed when a stored value really changes.
#pragma once

#include <cstdint>

#include "outside/lfcom/childdlg.h"
#include "platform/gfx/types.h"

class CColorBtn;
class CSuperEdit;
class QCheckBox;

class CDlgFog : public CChildDlg {
  Q_OBJECT
 public:
  explicit CDlgFog(QWidget* parent = nullptr);
  ~CDlgFog() override;

  void on_set_active(int active) override;
  void init_3d_envment_once(CBaseWorld* world) override;
  void update_ui(int flags) override;

  // A colour of four floats packed 0xAARRGGBB: a channel >= 1 is 255, <= 0
  // is 0, else value x 255 + 0.5 cut to an integer.
  static std::uint32_t PackColor(const gfx::ColorValue& c);

  void OnEnableFog();
  void OnFogColor();
  void OnAutoFogStart();
  void OnAutoFogEnd();
  // A distance typed (or changed continuously) in one of the two edits.
  void OnDistance(CSuperEdit* edit);

 private:
  void after_change(bool changed);

  QCheckBox* m_enable = nullptr;      // 3413
  CColorBtn* m_color = nullptr;       // 3262
  CSuperEdit* m_start = nullptr;      // 1183
  CSuperEdit* m_end = nullptr;        // 1184
  QCheckBox* m_auto_start = nullptr;  // 3414
  QCheckBox* m_auto_end = nullptr;    // 3415
};

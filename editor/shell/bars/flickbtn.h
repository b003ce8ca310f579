// An icon button that can flash between two icons on a timer.
#pragma once

#include <QTimer>

#include "outside/lfui/buttonst.h"

class CFlickBtn : public CButtonST {
  Q_OBJECT
 public:
  explicit CFlickBtn(QWidget* parent = nullptr);

  void SetFlashParams(int normal_icon, int flash_icon, int period_ms, int count);
  // Flashes `count` times (the normal icon shows at the end).
  void StartFlash();
  // One tick of the flash timer.
  void OnFlashTimer();
  int GetRemaining() const { return m_remaining; }
  int GetShownIcon() const { return m_shown; }

 private:
  void show_icon(int id);

  int m_normal = 0, m_flash = 0, m_period = 0, m_count = 0, m_remaining = 0;
  int m_shown = 0;
  QTimer m_timer;
};

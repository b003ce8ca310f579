// While a layer above writes a file of the user's (a scene, a library entry,
// a preset), the plain reports the layers below it would show in boxes of
// their own (the pak file's "Can't wirte to file: " with a temporary name)
// are held back and logged as they are: when the write fails, the writer's
// one box says what failed and why; when it succeeds they are shown
// afterwards as before. Questions are asked as always.
#pragma once

#include <vector>

#include "platform/ui/ui.h"

class CBaseLog;

class HeldBoxes {
 public:
  // From now until release(), reports go to `log` (at level 4) and are held
  // back; without a log they are shown at once.
  explicit HeldBoxes(CBaseLog* log);
  ~HeldBoxes();
  HeldBoxes(const HeldBoxes&) = delete;
  HeldBoxes& operator=(const HeldBoxes&) = delete;

  // The boxes are shown as usual again.
  void release();
  // Shows what was held back (after release).
  void show_held();
  // Hands what was held back to the caller instead, who says it otherwise.
  std::vector<platform::ui::MessageBoxRequest> take_held();

 private:
  platform::ui::Answer take(const platform::ui::MessageBoxRequest& r);

  CBaseLog* m_log;
  platform::ui::MessageBoxHandler m_previous;
  bool m_active = true;
  std::vector<platform::ui::MessageBoxRequest> m_held;
};

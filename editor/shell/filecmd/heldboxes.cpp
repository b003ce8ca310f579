/*
 * Puts its own message box handler in place of the current one until release, logging and
 * collecting plain reports that the caller then shows or takes over.
 */
#include "editor/shell/filecmd/heldboxes.h"

#include <utility>

#include "core/log/log.h"

HeldBoxes::HeldBoxes(CBaseLog* log) : m_log(log) {
  m_previous =
      platform::ui::set_message_box_handler([this](const platform::ui::MessageBoxRequest& r) { return take(r); });
}

HeldBoxes::~HeldBoxes() { release(); }

void HeldBoxes::release() {
  // The destructor releases again; the flag keeps it from installing the handler that was already
  // moved out.
  if (!m_active) return;
  m_active = false;
  platform::ui::set_message_box_handler(std::move(m_previous));
}

// With the handler still set, a box shown here would come back through take and grow m_held during
// the loop.
void HeldBoxes::show_held() {
  for (const platform::ui::MessageBoxRequest& r : m_held)
    platform::ui::message_box(r.text, r.caption, r.buttons, r.icon, r.parent);
  m_held.clear();
}

std::vector<platform::ui::MessageBoxRequest> HeldBoxes::take_held() {
  std::vector<platform::ui::MessageBoxRequest> out;
  out.swap(m_held);
  return out;
}

platform::ui::Answer HeldBoxes::take(const platform::ui::MessageBoxRequest& r) {
  // Questions, and reports with no log to keep them, are shown at once.
  if (r.buttons != platform::ui::Buttons::Ok || !m_log) {
    // The previous handler answers this one box; with ours still set, message_box would lead back
    // into take without end.
    platform::ui::MessageBoxHandler mine = platform::ui::set_message_box_handler(m_previous);
    const platform::ui::Answer a = platform::ui::message_box(r.text, r.caption, r.buttons, r.icon, r.parent);
    platform::ui::set_message_box_handler(std::move(mine));
    return a;
  }
  m_log->add_log(log_error, r.text.c_str(), nullptr, nullptr);
  m_held.push_back(r);
  return platform::ui::Answer::Ok;
}

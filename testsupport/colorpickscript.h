// Answers gColorPicker.pop_color_picker from a script for its lifetime, in
// place of the colour dialog, and records each call (header only: a test
// that includes it links lfcolor).
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "colorpick/colorpick.h"

namespace lftest {

class ColorPickScript {
 public:
  struct Call {
    QWidget* parent;
    COLORREF incoming;  // the caller's colour when it asked
  };

  ColorPickScript() {
    previous_ = set_color_picker_handler([this](QWidget* parent, COLORREF& color) {
      calls_.push_back({parent, color});
      if (answers_.empty() || !answers_.front()) {
        if (!answers_.empty()) answers_.pop_front();
        return 0;  // Cancel: the colour stays
      }
      color = *answers_.front();
      answers_.pop_front();
      return 1;
    });
  }
  ~ColorPickScript() { set_color_picker_handler(std::move(previous_)); }
  ColorPickScript(const ColorPickScript&) = delete;
  ColorPickScript& operator=(const ColorPickScript&) = delete;

  // The next pop answers OK with this colour.
  void choose(COLORREF color) { answers_.push_back(color); }
  // The next pop answers Cancel (also every pop without a scripted answer).
  void cancel() { answers_.push_back(std::nullopt); }
  const std::vector<Call>& calls() const { return calls_; }

 private:
  std::deque<std::optional<COLORREF>> answers_;
  std::vector<Call> calls_;
  ColorPickerHandler previous_;
};

}  // namespace lftest

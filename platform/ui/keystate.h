// The state of single keys of the keyboard, for the few callers that must
// tell the left key of a pair from the right one (the modifiers Qt reports
// say only that one of them is down).
#pragma once

namespace platform::ui {

// True while the left Alt key is held down, whatever the right one does.
// On X the key itself is asked for (the keys that carry the Alt_L symbol);
// where the window system cannot tell the two keys apart, the Alt modifier
// of the event being handled answers, for either key.
bool is_left_alt_down();

// True when the answers above come from the key itself.
bool can_tell_left_alt();

}  // namespace platform::ui

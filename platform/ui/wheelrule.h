// The mouse wheel and the controls that hold a value. A page or a dialog
// full of drop lists, sliders and number fields is scrolled with the wheel;
// were every control that passes under the pointer to take the turns, the
// page would not move and each value on the way would change unnoticed.
// So a value control takes the wheel only while it has the keyboard focus
// (once the user clicked it or tabbed to it); otherwise the turn goes on to
// what holds it, as over any other part of the page. Turning the wheel over
// a control never gives it the focus.
#pragma once

class QWidget;

namespace platform::ui {

// Puts the rule in force for every window of the program, once: drop lists,
// spin boxes, sliders (not scroll bars) and the widgets marked below.
// set_up_program calls it; without an application object it does nothing.
void install_wheel_rule();

// Marks a control of the program's own whose value the wheel steps (a
// number field), so that the rule covers it as it covers the toolkit's.
void wheel_steps_value(QWidget* control);

// Whether the rule counts the widget as a control whose value the wheel
// changes.
bool is_wheel_value_control(const QWidget* w);

}  // namespace platform::ui

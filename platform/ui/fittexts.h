// Dialogs whose controls stand where their templates put them (rectangles
// in dialog units, see dlu()) take the template's sizes as the least room a
// control gets: at the desktop's font a caption, a value or a choice may
// need more. fit_texts widens every such control to what its text needs
// (a number field to its widest value, a text that wraps to all its
// lines), moves what stands right of it in its row (or below it) by as
// much, widens the group boxes around it and grows the dialog with them.
// Group boxes and plain frames that hold controls of their own are fitted
// the same way first. A dialog laid out by a layout is left to it.
//
// Called once the controls are placed; the dialog is fitted again each
// time it is shown, so texts set before it shows are fitted too.
#pragma once

class QComboBox;
class QLineEdit;
class QString;
class QWidget;

namespace platform::ui {

void fit_texts(QWidget* dialog);

// The width the field needs to show the text whole: besides the text, its
// frame, its margins, room for glyphs that reach out of their cells and a
// pixel for the cursor behind the text. With less, a field scrolls the
// start of a text away when its cursor stands at the end (as after any
// text set by the program).
int field_width_for(const QLineEdit* field, const QString& text);

// The width a drop list (not editable) needs to show each of its choices
// whole when chosen: the choice's icon and text, the pixel the style keeps
// free on either side of them, and the frame and the arrow around them.
int combo_width_for(const QComboBox* combo);

// The least height at which the control shows its line of text whole: the
// font's line (or the icon beside it, if taller) and what the style draws
// above and below it (a button's frame, a drop list's field and frame, a
// field's frame); a label needs its lines. A control placed in pixels for
// the usual font is given at least this where the font is larger.
int height_for_text(const QWidget* control);

}  // namespace platform::ui

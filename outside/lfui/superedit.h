// CSuperEdit: a numeric field. It holds one float inside a range, shows it
// through a printf-like format and tells its owner about changes:
//  - value_entered: the user typed a value and confirmed it (Enter, or the
//    field lost the focus with edited text);
//  - change_began / value_changing / change_ended: a continuous change, as
//    with a drag on the vertical slider, one wheel notch or an arrow key.
//    change_began and change_ended always come in pairs; value_changing
//    comes between them once for every new value. A step taken over typed
//    text that was not entered yet starts from the number typed.
// Values set by the program (set_pos, set_range) tell nobody.
// A read-only field (setReadOnly) shows its value and changes by nothing; a
// field whose text alone is read-only (set_text_read_only) cannot be typed
// into but still steps by its slider, the wheel and the arrow keys.
// The wheel steps the field only while it has the focus (clicked, or
// reached by the tab key); over a field without it the wheel scrolls the
// page (platform/ui/wheelrule.h).
#pragma once

#include <QLineEdit>
#include <QString>
#include <string>

#include "outside/lfui/lfuidefs.h"

class CSuperEditSlider;

class CSuperEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit CSuperEdit(QWidget* parent = nullptr);
  ~CSuperEdit() override;

  // Range and step of continuous changes. A reversed range is put in order;
  // a step that is not a positive number keeps the old one. The value is
  // clamped into the new range.
  void set_range(float min, float max, float step);
  float get_min() const { return min_; }
  float get_max() const { return max_; }
  float get_step() const { return step_; }

  // A printf-like format with exactly one number conversion (e, f, g, d or
  // i, with flags, width and precision), e.g. "%.2f" or "%d%%". Any other
  // format is refused (false) and the old one kept. Numbers use '.' as the
  // decimal point whatever the user's locale. The default is "%.2f".
  bool set_format_string(const char* format);

  void set_pos(float value);  // clamped; shown at once
  float get_pos() const { return value_; }
  // The value the text holds now, typed but not entered yet: the text's
  // number clamped into the range, or get_pos() while the text holds no
  // number. It becomes the field's value when the text is entered.
  float get_text_pos() const;

  // The text the field shows for a value with its present format.
  QString format_value(float value) const;

  // The text cannot be typed or pasted over (the field is read-only as a
  // line edit), while the slider, the wheel and the arrow keys still step
  // the value. setReadOnly afterwards ends this: a read-only field then
  // changes by nothing.
  void set_text_read_only(bool on);
  bool is_text_read_only() const { return isReadOnly() && text_read_only_; }

  void set_tex_color(lfui::colorref color);
  void sel_all();

  // The slider strip at the right edge: dragging it up or down changes the
  // value by one step per pixel; a click without a drag moves one step
  // (up in the upper half, down in the lower half). Off by default.
  void enable_ver_slider(bool enable);
  bool is_ver_slider_enabled() const;

  // As wide as it takes to show every value of the range whole (for a
  // range that has no bounds, the value shown), beside the slider strip
  // when it is on.
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 signals:
  void value_entered(CSuperEdit* field);
  void value_changing(CSuperEdit* field);
  void change_began(CSuperEdit* field);
  void change_ended(CSuperEdit* field);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  friend class CSuperEditSlider;

  struct Format {
    QString prefix, suffix;
    std::string conv_text;      // the conversion, e.g. "%.2f" or "%5lld"
    bool integer = false;  // d or i: the value is rounded
  };
  static bool parse_format(const char* format, Format& out);

  float clamp(double v) const;
  QString widest_value_text() const;
  // The number the text holds; false when it holds none.
  bool parse_text(double& v) const;
  // Whether steps (slider, wheel, arrow keys) may change the value.
  bool steppable() const;
  // Where a step starts: the number typed over the value when the text was
  // edited and holds one (clamped), else the value.
  float step_base() const;
  void show_value();
  bool apply(float v);  // sets and shows; true when the value changed
  void commit_text(bool always_tell);
  void step_change(int steps);  // one whole continuous change

  // Slider drag.
  void slider_press(int global_y, bool upper);
  void slider_move(int global_y);
  void slider_release();

  float min_, max_, step_ = 1.0f, value_ = 0.0f;
  Format format_;
  CSuperEditSlider* slider_ = nullptr;
  int wheel_rest_ = 0;
  bool dragging_ = false, drag_moved_ = false, drag_upper_ = false;
  // Read-only through set_text_read_only (steps allowed), and whether that
  // call is changing the line edit's read-only state now.
  bool text_read_only_ = false, setting_text_read_only_ = false;
  int drag_y0_ = 0;
  float drag_v0_ = 0.0f;
};

// CTexLenCombo: a texture side length, picked from the powers of two or typed.
#pragma once

#include <string>

#include "outside/lfui/iconcombo.h"

class CTexLenCombo : public CIntCombo {
  Q_OBJECT

 public:
  explicit CTexLenCombo(QWidget* parent = nullptr);

  // The smallest and largest length offered.
  static constexpr int kMinLen = 8;
  static constexpr int kMaxLen = 4096;

  // The powers of two from kMinLen to kMaxLen, ascending; nothing selected.
  void init_combo();

  // The entry whose text is the one shown; -1 when the text names none (a
  // typed length that is not offered, or nothing).
  int get_cur_value() const;
  // Selects the entry of the length; false and an empty text when none has it.
  bool set_cur_value(int value) { return CIntCombo::set_cur_value(value); }

  // The shown text read as a whole decimal number (blanks around it
  // allowed, a sign too); 0 when it is not one or does not fit an int.
  int get_text_value() const;
  static int parse_length(const std::string& text);

  // Wide enough that its field shows the longest length offered whole.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  int whole_width() const;
};

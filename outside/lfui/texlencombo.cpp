#include "outside/lfui/texlencombo.h"

#include <QLineEdit>

#include <cerrno>
#include <climits>
#include <cstdlib>

CTexLenCombo::CTexLenCombo(QWidget* parent) : CIntCombo(parent) {
  // A length may be typed; typing never adds an entry.
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
}

void CTexLenCombo::init_combo() {
  clear_content();
  values.clear();
  for (int len = kMinLen; len <= kMaxLen; len *= 2) add_value(std::to_string(len), len);
  setCurrentIndex(-1);
}

int CTexLenCombo::get_cur_value() const {
  const int i = findText(currentText(), Qt::MatchExactly);
  if (i < 0 || i >= static_cast<int>(values.size())) return -1;
  return values[static_cast<std::size_t>(i)];
}

int CTexLenCombo::get_text_value() const { return parse_length(currentText().toStdString()); }

int CTexLenCombo::parse_length(const std::string& text) {
  const char* s = text.c_str();
  while (*s == ' ' || *s == '\t') ++s;
  if (!*s) return 0;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s, &end, 10);
  if (end == s || errno == ERANGE || v < INT_MIN || v > INT_MAX) return 0;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end) return 0;
  return static_cast<int>(v);
}

#include "outside/lfui/texlencombo.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/ui/fittexts.h"

CTexLenCombo::CTexLenCombo(QWidget* parent) : CIntCombo(parent) {
  // A length may be typed; typing never adds an entry.
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  // Its lengths are offered after it is made: the box widens to the longest
  // as they come, so each shows whole once chosen.
  setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

int CTexLenCombo::whole_width() const {
  // The box's own hint counts its texts but not what its field keeps around
  // a text (margins, the cursor): the field is given what it needs for the
  // widest entry, and the box its arrow and frame around it.
  const QSize base = QComboBox::sizeHint();
  if (!lineEdit()) return base.width();
  QString widest;
  qreal widest_advance = 0;
  const QFontMetricsF fm(lineEdit()->font());
  for (int i = 0; i < count(); ++i) {
    const qreal advance = fm.horizontalAdvance(itemText(i));
    if (advance > widest_advance) {
      widest_advance = advance;
      widest = itemText(i);
    }
  }
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  opt.rect = QRect(QPoint(0, 0), base);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
  return base.width() - field.width() + platform::ui::field_width_for(lineEdit(), widest);
}

QSize CTexLenCombo::sizeHint() const {
  const QSize base = QComboBox::sizeHint();
  return {std::max(base.width(), whole_width()), base.height()};
}

QSize CTexLenCombo::minimumSizeHint() const {
  const QSize base = QComboBox::minimumSizeHint();
  return {std::max(base.width(), whole_width()), base.height()};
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

/*
 * Fills drop lists whose entries carry an icon and an int, and selects or reads entries by that
 * int. The base class keeps the int as item data; CIntCombo's lookups use its own vector instead,
 * which must stay in step with the entry indices.
 */
#include "outside/lfui/iconcombo.h"

#include "outside/lfui/iconfun.h"

CIconComboBox::CIconComboBox(QWidget* parent) : QComboBox(parent) {
  connect(this, &QComboBox::activated, this, [this](int index) { emit sel_changed(this, index); });
}

void CIconComboBox::set_icon_size(int width, int height) { setIconSize(QSize(width, height)); }

int CIconComboBox::add_item(const std::string& text, int data, int icon_id) {
  return add_item(text, data, iconfun::load_icon(icon_id));
}

int CIconComboBox::add_item(const std::string& text, int data, const QIcon& icon) {
  addItem(icon, QString::fromStdString(text), data);
  return count() - 1;
}

void CIconComboBox::set_icon(int index, int icon_id) {
  if (index >= 0 && index < count()) setItemIcon(index, iconfun::load_icon(icon_id));
}

int CIconComboBox::get_sel_data() const {
  const QVariant v = currentData();
  bool ok = false;
  const int d = v.toInt(&ok);
  // An entry that stores -1, or data that is not an int, reads the same as no selection.
  return currentIndex() >= 0 && ok ? d : -1;
}

bool CIconComboBox::set_sel_by_data(int data) {
  const int i = findData(data);
  setCurrentIndex(i);
  return i >= 0;
}

int CIntCombo::add_value(const std::string& text, int value, int icon_id) {
  const int i = add_item(text, value, icon_id);
  // Drops values left over from before clear_content, or pads with zeros, so that the new value
  // lands at index i.
  values.resize(static_cast<std::size_t>(i));
  values.push_back(value);
  return i;
}

void CIntCombo::clear_content() { clear(); }

bool CIntCombo::set_cur_value(int value) {
  // Stops at the shorter of the two lists, so values without an entry never match; among
  // duplicates the first wins.
  for (std::size_t i = 0; i < values.size() && static_cast<int>(i) < count(); ++i) {
    if (values[i] == value) {
      setCurrentIndex(static_cast<int>(i));
      return true;
    }
  }
  setCurrentIndex(-1);
  return false;
}

int CIntCombo::get_cur_value() const {
  const int i = currentIndex();
  if (i < 0 || i >= static_cast<int>(values.size())) return -1;
  return values[static_cast<std::size_t>(i)];
}

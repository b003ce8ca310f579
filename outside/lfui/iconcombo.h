// CIconComboBox: a drop list whose entries carry an icon and an int.
// CIntCombo: the same with the ints kept in a public vector, value i
// belonging to entry i; fill it by writing `values` and inserting the texts
// (insertItem) at the same indices, or with add_value.
#pragma once

#include <QComboBox>
#include <string>
#include <vector>

class CIconComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit CIconComboBox(QWidget* parent = nullptr);

  void set_icon_size(int width, int height);
  // Appends an entry; icon_id 0 for none. Returns its index.
  int add_item(const std::string& text, int data, int icon_id);
  int add_item(const std::string& text, int data, const QIcon& icon);
  void set_icon(int index, int icon_id);

  int get_sel_data() const;         // -1: nothing selected
  bool set_sel_by_data(int data);   // false (and no selection) when no entry has it

 signals:
  // The user chose an entry (not sent for changes made by the program).
  void sel_changed(CIconComboBox* combo, int index);
};

class CIntCombo : public CIconComboBox {
  Q_OBJECT

 public:
  explicit CIntCombo(QWidget* parent = nullptr) : CIconComboBox(parent) {}

  std::vector<int> values;

  int add_value(const std::string& text, int value, int icon_id = 0);
  // Removes the entries only: `values` stays, so a fill may write the
  // values first and then insert the texts.
  void clear_content();
  bool set_cur_value(int value);      // false (and no selection) when no entry has it
  int get_cur_value() const;          // -1: nothing selected
};

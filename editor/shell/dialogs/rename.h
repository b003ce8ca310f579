// The batch-rename dialog: new names for many objects from one template,
// where "*" stands for the old name and a run of "#" for a running number.
// The dialog only computes the names; the caller applies them.
//
// However many names it is given, a change of the template or the start
// number costs the same: the preview list makes a row's new name when the
// row is drawn, and its columns take their widths from the widest old name,
// measured once, instead of measuring every row again. The old and the new
// names stand side by side whatever their length, shortened with "…" where
// the list lacks room.
#pragma once

#include <QDialog>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class CSuperEdit;
class QLineEdit;
class QTreeView;
namespace platform::ui {
class NameColumns;
}

class CDlgRename : public QDialog {
  Q_OBJECT
 public:
  enum : int { IDC_LIST = 3393, IDC_TEMPLATE = 3394, IDC_START = 3395 };

  // A template cut once into its pieces (literal text, the name slot, the
  // number slot), which then makes any row's name on its own. Built by
  // substitution, so that nothing in the template or a name is ever read
  // as a format. A template with more than one "*", more than one run of
  // "#" or a run longer than five is unusable: it makes no names. A run of
  // n "#" is the number padded with zeros to at least n digits; "%" is an
  // ordinary character.
  class Rule {
   public:
    explicit Rule(const std::string& tmpl = std::string());
    bool usable() const { return m_usable; }
    // The name for the old name and the number; "" when unusable.
    std::string name(const std::string& old_name, long long number) const;
    // The same with the number slot showing `digits` as they are.
    std::string name_with_digits(const std::string& old_name, const std::string& digits) const;
    // One name per old name, numbered from start in order; none when
    // unusable.
    std::vector<std::string> names(long long start, const std::vector<std::string>& old_names) const;
    // The number as the slot writes it.
    std::string digits(long long number) const;
    bool has_number() const { return m_hash_len > 0; }

   private:
    struct Piece {
      enum Kind { Text, Name, Number } kind;
      std::string text;  // of a Text piece
    };
    std::vector<Piece> m_pieces;
    std::size_t m_hash_len = 0;  // of the number slot; 0 without one
    bool m_usable = true;
  };

  explicit CDlgRename(QWidget* parent = nullptr);
  ~CDlgRename() override;

  // Fills the preview's first column; call before exec.
  void SetOldNames(std::vector<std::string> names);
  std::size_t GetNameCount() const { return m_old_names.size(); }
  // The i-th new name as the preview shows it (and OK accepted it).
  std::string GetNewName(std::size_t i) const;
  // Every new name, in order; none while the template is unusable.
  std::vector<std::string> GetNewNames() const;

  // One name per old name, in order (none when the template is unusable).
  static std::vector<std::string> MakeNames(const std::string& tmpl, long long start,
                                            const std::vector<std::string>& old_names);

  // What the caller asks of the new names before OK ends the dialog: false
  // (having told the user why) keeps it open, the template to be changed.
  using NameCheck = std::function<bool(const std::vector<std::string>& new_names)>;
  void SetNameCheck(NameCheck check) { m_check = std::move(check); }

  // Ends with OK when the template makes a new name for every old one and
  // the caller's check takes them; otherwise says the template is unusable
  // (or the check says why) and stays open.
  void accept() override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  class PreviewModel;

  void UpdatePreview();
  // The widest old name by the list's font, found once per list and font.
  void MeasureOldNames();
  // The columns as wide as their widest names (120 pixels at least), as
  // far as the list has room.
  void FitColumns();

  std::vector<std::string> m_old_names;
  Rule m_rule;
  long long m_first_number = 0;
  std::size_t m_widest_old = 0;  // index of the widest old name
  QLineEdit* m_template = nullptr;
  CSuperEdit* m_start = nullptr;
  QTreeView* m_list = nullptr;
  PreviewModel* m_model = nullptr;
  platform::ui::NameColumns* m_columns = nullptr;
  NameCheck m_check;
};

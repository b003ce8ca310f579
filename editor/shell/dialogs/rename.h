// The batch-rename dialog: new names for many objects from one template,
// where "*" stands for the old name and a run of "#" for a running number.
// The dialog only computes the names; the caller applies them.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class CSuperEdit;
class QLineEdit;
class QTreeWidget;

class CDlgRename : public QDialog {
  Q_OBJECT
 public:
  enum : int { IDC_LIST = 3393, IDC_TEMPLATE = 3394, IDC_START = 3395 };

  explicit CDlgRename(QWidget* parent = nullptr);

  // Fills the preview's first column; call before exec.
  void SetOldNames(const std::vector<std::string>& names);
  const std::vector<std::string>& GetNewNames() const { return m_new_names; }

  // One name per old name, in order, built by substitution so that nothing
  // in the template or a name is ever read as a format. A template with more
  // than one "*", more than one run of "#" or a run longer than five gives
  // no names at all (the caller refuses it). A run of n "#" is the number
  // padded with zeros to at least n digits; "%" is an ordinary character.
  static std::vector<std::string> MakeNames(const std::string& tmpl, long long start,
                                            const std::vector<std::string>& old_names);

  // Ends with OK when there is a new name for every old one; otherwise says
  // the template is unusable and stays open.
  void accept() override;

 private:
  void UpdatePreview();

  std::vector<std::string> m_old_names, m_new_names;
  QLineEdit* m_template = nullptr;
  CSuperEdit* m_start = nullptr;
  QTreeWidget* m_list = nullptr;
};

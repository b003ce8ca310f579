// The dialog that edits the list of external image editors: add a program,
// delete the selected one, OK writes the list, Cancel leaves the file alone.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;

class CDlgAssignImgEditor : public QDialog {
  Q_OBJECT
 public:
  explicit CDlgAssignImgEditor(QWidget* parent = nullptr);

  const std::vector<std::string>& get_list() const { return m_list; }

  void OnAdd();
  void OnDelete();
  // Writes the list and closes; a failed write is told and the dialog stays.
  void accept() override;

 private:
  void fill_list_box();

  std::vector<std::string> m_list;
  QListWidget* m_box = nullptr;
};

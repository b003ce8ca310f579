// The output file of the stand-alone executable build: an edit field with a
// browse button; OK checks the path before it takes it.
#pragma once

#include <QDialog>

#include <string>

class CButtonST;
class QLineEdit;

class CDlgMakePak : public QDialog {
  Q_OBJECT

 public:
  // Edits *path; the path changes only when the dialog ends with OK.
  CDlgMakePak(std::string* path, QWidget* parent = nullptr);

  QLineEdit* GetEdit() const { return m_edit; }

 public slots:
  // The checks in order, each refusal with its message, the dialog staying
  // open: a path is given, it ends with "exe" in any letter case, it has a
  // folder, and an existing file may be replaced.
  void accept() override;

 private:
  void OnBrowse();

  std::string* m_path;
  QLineEdit* m_edit = nullptr;
  CButtonST* m_browse = nullptr;
};

// Runs the dialog modally on the path; 1 when it ended with OK (the path
// then holds the accepted text), else 0.
int RunMakePakDialog(std::string& path, QWidget* parent = nullptr);

// The installer's one dialog: a folder field for each of releases 5 to 8,
// filled from lfxmax.cfg, by browsing for a 3dsmax.exe or by a quick search
// of the home folders, and the Install button that puts the plug-in into
// every filled folder.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class CRegistPlugDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CRegistPlugDlg(QWidget* parent = nullptr);
  ~CRegistPlugDlg() override;

  void OnBrowseMax(int version);
  void OnQuickSearch();
  void OnInstall();
  void update_install_button();

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QLineEdit* edit_of(int version) const { return m_edits[version - 5]; }

  QLineEdit* m_edits[4] = {};
  QPushButton* m_browse[4] = {};
  QLabel* m_searching = nullptr;  // 1005
  QLabel* m_status = nullptr;     // 1004
  QPushButton* m_search = nullptr;
  QPushButton* m_install = nullptr;
  QPushButton* m_cancel = nullptr;
};

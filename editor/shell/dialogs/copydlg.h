// The question before the selected objects are copied: their names, in
// selection order.
#pragma once

#include <QDialog>

class CBaseWorld;
class QListWidget;

class CDlgCopy : public QDialog {
  Q_OBJECT
 public:
  enum : int { IDC_LIST = 3519 };
  explicit CDlgCopy(CBaseWorld* world, QWidget* parent = nullptr);
  QListWidget* GetList() const { return m_list; }

 private:
  QListWidget* m_list = nullptr;
};

// Runs the dialog on the editor's world: 1 on OK, 0 otherwise.
int PopCopyObjectsDlg();

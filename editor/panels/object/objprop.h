// CDlgProp: the page of the command panel's property tab. It shows the last
// selected object's name (Enter renames the object), the icon and type label
// of its mode and, below a line, the lower dialog of that mode; with nothing
// selected a hint says how to select.
#pragma once

#include <QPointer>

#include "outside/lfcom/childdlg.h"

class QFrame;
class QLabel;
class QLineEdit;

class CDlgProp : public CChildDlg {
  Q_OBJECT
 public:
  explicit CDlgProp(QWidget* parent = nullptr);
  ~CDlgProp() override;

  // Bit 2 picks the lower dialog anew; every call shows the last selected
  // object's name, icon and label; the flags then go on to the lower dialog
  // shown.
  void update_ui(int flags) override;
  // The lower dialog of the last selected object's mode (none without a
  // selection, a record or a lower dialog) takes the place of the one shown.
  void ShowPageForSelection();
  // Puts the page below the line: 4 pixels under it, the full client width,
  // down to the bottom.
  void PlacePage(QWidget* page);
  // The name, the icon, the type and the line at the top of the page. The
  // name field stands beside its caption while the name fits there, else
  // on a line of its own under the caption, as wide as the page, and what
  // is below moves down; then the shown page follows the line.
  void PlaceHead();
  // Renames the last selected object to the name field's text (Enter).
  void OnRename();

  // The lower dialog shown; null when none.
  CChildDlg* GetShownPage() const { return m_shown; }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* obj, QEvent* e) override;

 private:
  QLabel* m_name_title = nullptr;
  QLineEdit* m_name = nullptr;  // 3249
  QLabel* m_icon = nullptr;     // 3308
  QLabel* m_type_title = nullptr;
  QLabel* m_label = nullptr;  // 3283
  QFrame* m_line = nullptr;   // 3282
  QLabel* m_hint = nullptr;   // 3305
  QPointer<CChildDlg> m_shown;
};

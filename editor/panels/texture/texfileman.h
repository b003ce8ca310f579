// The texture manager: every enabled texture file of the scene as a
// thumbnail or a report row (its size on disk, the image's size and how it
// lies in video memory), the video memory all texture files use against
// the memory available, and the commands to view a texture, select the
// models that use the selected ones, switch the list's mode and change the
// load strategy of all textures.
#pragma once

#include <QDialog>
#include <QPoint>

class CButtonST;
class CColorBtn;
class CTexFileListCtrl;
class QLabel;

class CDlgTexFileMan : public QDialog {
  Q_OBJECT
 public:
  // Fills the list and the totals at once, the list in thumbnail mode.
  explicit CDlgTexFileMan(QWidget* parent = nullptr);

  // The enabled, unflagged texture files of the manager, in its order.
  void FillList();
  // The cells of one row from the file's status and the manager's texture.
  void FillRow(int index);
  void FillAllRows();
  // The count, the used and available totals and the used bar.
  void ShowTotals();

  void OnStrategy();
  void OnView();
  void OnSearch();
  void OnViewModeMenu();
  // The list's context menu, only with a selected item.
  void OnListRightClick(int index, QPoint global_pos);

  CTexFileListCtrl* GetList() const { return m_list; }

  // Stops the thumbnail loader before the list can go (Enter, Escape and
  // the close box all end here).
  void done(int r) override;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void LayoutControls();

  CTexFileListCtrl* m_list = nullptr;  // 1046
  QLabel* m_count = nullptr;           // 3207
  QLabel* m_used = nullptr;            // 3205
  QLabel* m_available = nullptr;       // 3206
  CColorBtn* m_full_bar = nullptr;     // 1005
  CColorBtn* m_used_bar = nullptr;     // 3233
  CButtonST* m_strategy = nullptr;     // 3199
  CButtonST* m_view = nullptr;         // 3200
  CButtonST* m_search = nullptr;       // 3201
  CButtonST* m_mode = nullptr;         // 3232
};

// The material library panel: a tool window of the main frame with the
// system library (shipped with the editor) and the user library (where the
// material panel stores materials) as two tabs of thumbnails. The chosen
// entry is applied to the selected models; user entries can be renamed and
// deleted. Made once on first use, then shown and hidden; each time it is
// shown its lists are filled again from their folders, so that a library
// copy that the user's data folder had no room for is tried again.
#pragma once

#include <string>

#include "outside/lfcom/childdlg.h"

class CButtonST;
class CImageListCtrl;
class QTabWidget;

class CDlgMatLib : public CChildDlg {
  Q_OBJECT
 public:
  explicit CDlgMatLib(QWidget* parent = nullptr);
  ~CDlgMatLib() override;

  // Selects the tab (0 system, 1 user): its list is shown, and Rename and
  // Delete are enabled only on the user tab.
  void ShowTab(int tab);
  int GetCurTab() const;
  // The user list again from the user library folder, keeping its selection.
  void RefillUserList();
  // The system list again from the system library folder.
  void RefillSysList();
  // The list of the current tab; null for none.
  CImageListCtrl* GetCurList() const;
  CImageListCtrl* GetSysList() const { return m_sys_list; }
  CImageListCtrl* GetUserList() const { return m_user_list; }

  // Gives every selected model's shown mesh the chosen entry's material.
  void OnOK();
  // Esc and the close box only hide the panel.
  void OnCancel();
  // On the user tab only: a new name for the chosen entry (all its files),
  // or the entry deleted after a question.
  void OnRename();
  void OnDelete();

  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void LayoutControls();

  CImageListCtrl* m_user_list = nullptr;  // 1047
  CImageListCtrl* m_sys_list = nullptr;   // 3313
  CButtonST* m_rename = nullptr;          // 1192
  CButtonST* m_delete = nullptr;          // 1191
  QTabWidget* m_tab = nullptr;            // 1190
  CButtonST* m_apply = nullptr;           // 1
};

// The one panel, null before its first use.
extern CDlgMatLib* g_matlib_panel;

// Makes the panel when there is none, then shows it (show non-zero; a
// panel that was hidden fills both lists again) or hides it.
void CreateMatLibPanel(int show);
// Hides the panel when it is shown, else makes and shows it; then the
// editor-wide refresh.
void ToggleMatLibPanel();
// The main frame's close: the panel's window goes with the frame.
void DestroyMatLibPanel();

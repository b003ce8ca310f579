// The image browser: a resizable dialog with a folder tree at the left and
// the chosen folder's image files as thumbnails at the right, to pick one
// file (or only to look). It remembers the last folder shown for the rest
// of the process.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>

#include <string>

#include "outside/lfui/resizectrl.h"

class CButtonST;
class CDragBar;
class CImageListCtrl;
class CShellTree;

// Where the parts of the browser go in a client rectangle at a split ratio.
struct ImgBrowserLayout {
  int split = 0;      // right edge of the tree, left edge of the drag bar
  int list_left = 0;  // right edge of the drag bar, left edge of the list
  QRect tree, bar, list;
  QPoint buttons;  // the top-left corner of the first button
};
ImgBrowserLayout CalcImgBrowserLayout(const QRect& client, float ratio);
// The split ratio after a drag of d pixels in a client area client_width wide.
float DragImgBrowserRatio(int client_width, float ratio, int d);

class CDlgImgBrower : public QDialog {
  Q_OBJECT
 public:
  CDlgImgBrower(int allow_select, const std::string& start, QWidget* parent = nullptr);
  ~CDlgImgBrower() override;

  const std::string& get_chosen_file() const { return m_chosen_file; }
  const std::string& get_cur_file() const { return m_cur_file; }
  float get_ratio() const { return m_ratio; }
  CImageListCtrl* get_list() const { return m_list; }
  CShellTree* get_tree() const { return m_tree; }
  CDragBar* get_drag_bar() const { return m_drag_bar; }

  // Shows a folder (a path ending with '/') or a file's folder with the file
  // selected.
  void NavigateTo(const std::string& path);
  void OnOK();
  void reject() override;
  void accept() override { OnOK(); }

  // The folder shown last in this process ("" at start); the setter is for tests.
  static const std::string& last_folder();
  static void set_last_folder(const std::string& folder);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void OnTreeSelChanged();
  void OnDragged(int d);
  void OnViewImage();
  void OnListMode();
  void OnEditorMenu();
  void LayoutControls();
  int WidestButton() const;
  // The largest split ratio that leaves the widest button room at the
  // list's side at the dialog's width.
  float RatioRoomForButtons() const;
  void ShowFolder(const std::string& folder);

  std::string m_cur_file;
  std::string m_chosen_file;
  CResizeCtrl m_resize;
  CButtonST* m_ok = nullptr;
  CButtonST* m_cancel = nullptr;
  CButtonST* m_view = nullptr;
  CButtonST* m_mode = nullptr;
  CButtonST* m_editor = nullptr;
  CDragBar* m_drag_bar = nullptr;
  CShellTree* m_tree = nullptr;
  CImageListCtrl* m_list = nullptr;
  int m_allow_select = 0;
  bool m_suppress = false;
  float m_ratio = 0.3f;
};

// Runs the browser modally under a wait cursor; the chosen file after OK,
// "" otherwise. allow_select 0 only browses (OK disabled). A null start is
// an empty one.
std::string PopImageBrowser(int allow_select, const char* start);

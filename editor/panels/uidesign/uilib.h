// CDlgUiLib: the interface style library "界面样式库". A style is a stored
// copy of one interface page (its panels with their textures) in the
// preset library "SysDataE/uidesign/" (".ui" files). The dialog stores the
// active page as a style, replaces the active page by a style, resets it
// to its default panels and deletes styles. The thumbnail loader of its
// list stops before the dialog closes.
#pragma once

#include <memory>
#include <string>

#include "core/math/irect.h"
#include "outside/lfcom/childdlg.h"

class CBaseWorld;
class CButtonST;
class CImageListCtrl;
class CPresetLibrary;

class CDlgUiLib : public QDialog {
  Q_OBJECT
 public:
  enum { IDD = 407 };
  enum { ID_APPLY = 32972, ID_DELETE = 32973 };

  CDlgUiLib(CBaseWorld* world, QWidget* parent = nullptr);
  ~CDlgUiLib() override;

  // The preview size of a view of w x h pixels: 128 on the longer side,
  // the other in proportion (at least 1). false for a view without width
  // or height, which gets no preview.
  static bool PreviewSize(int w, int h, ISize& out);
  // The style file of a list item; "" for none.
  std::string GetStyleFile(int index) const;

  void SaveStyle();
  // Replaces the active page by the selected style, after asking. A style
  // that cannot be read leaves the page as it was.
  void LoadStyle();
  void RestoreDefaultStyle();
  void OnRclickStyleList();
  void FillStyleList();

  CImageListCtrl* GetList() const { return m_list; }
  CPresetLibrary& GetLibrary() const { return *m_lib; }

  void done(int r) override;

 private:
  // The active view's page, its longer side 128 pixels, into `file`: as
  // the library's preview hook answers (1, 0 with no view, minus errno).
  int write_preview(const std::string& file);

  CBaseWorld* m_world;
  std::unique_ptr<CPresetLibrary> m_lib;
  CImageListCtrl* m_list = nullptr;  // 3457
};

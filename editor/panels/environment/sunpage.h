// CDlgSunObj: the command-panel page "太阳光晕". It shows the sun library as
// thumbnails, makes a style the scene's sun, removes it, sets the sun's
// height and direction, and opens the sun editor on a new sun or on the
// scene's own. There is one per editor: g_sun_panel, through which the
// editor refills the list after a library save.
#pragma once

#include <memory>
#include <string>

#include "outside/lfcom/childdlg.h"

class CButtonST;
class CImageListCtrl;
class CPresetLibrary;
class CSuperEdit;

class CDlgSunObj : public CChildDlg {
  Q_OBJECT
 public:
  explicit CDlgSunObj(QWidget* parent = nullptr);
  ~CDlgSunObj() override;

  void init_3d_envment_once(CBaseWorld* world) override;
  void update_ui(int flags) override;

  void FillSunList();
  // Applies the selected style to the scene.
  void LoadSunFile();
  void OnNewSun();
  void OnEditCurrentSun();
  void OnClearSun();
  void OnEdit(CSuperEdit* edit);
  // The right-click menu's delete: asks, naming the style.
  void DeleteSelected();

  CImageListCtrl* list() const { return m_list; }
  CPresetLibrary* library() const { return m_lib.get(); }

 protected:
  // Enter and Esc in the page do nothing.
  void accept() override {}
  void reject() override {}

 private:
  void after_change(bool changed);

  CButtonST* m_edit_current = nullptr;  // 3226
  CButtonST* m_new = nullptr;           // 3225
  CButtonST* m_clear = nullptr;         // 3431
  CSuperEdit* m_height = nullptr;       // 3428
  CSuperEdit* m_dir = nullptr;          // 3429
  CImageListCtrl* m_list = nullptr;     // 3422
  std::unique_ptr<CPresetLibrary> m_lib;
};

extern CDlgSunObj* g_sun_panel;

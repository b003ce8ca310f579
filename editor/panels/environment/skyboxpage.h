// CDlgSkybox: the command-panel page "天空盒". It shows the sky box library
// as thumbnails, makes a preset the scene's sky box, removes it, turns it
// about the vertical axis, and opens the sky box editor on a new box or on
// a preset. The scene's sky box lives in the world; the page keeps none.
#pragma once

#include <memory>
#include <string>

#include "outside/lfcom/childdlg.h"

class CButtonST;
class CImageListCtrl;
class CPresetLibrary;
class CSuperEdit;

class CDlgSkybox : public CChildDlg {
  Q_OBJECT
 public:
  explicit CDlgSkybox(QWidget* parent = nullptr);
  ~CDlgSkybox() override;

  void on_set_active(int active) override;
  void init_3d_envment_once(CBaseWorld* world) override;
  void update_ui(int flags) override;

  // Applies the selected preset to the scene.
  void LoadSkyboxFile();
  void OnClearSkybox();
  void OnNewSkybox();
  // Runs the editor on a preset and refills the list after a save.
  void EditPreset(const std::string& preset_file);
  void OnRotation(CSuperEdit* edit);
  void FillSkyboxList();

  CImageListCtrl* list() const { return m_list; }
  CPresetLibrary* library() const { return m_lib.get(); }

 private:
  // Marks the sky box scene when it really changed, then redraws.
  void after_change(bool changed);

  int m_list_filled = 0;
  CButtonST* m_clear = nullptr;    // 3224
  CSuperEdit* m_angle = nullptr;   // 3246
  CButtonST* m_new = nullptr;      // 3223
  CImageListCtrl* m_list = nullptr;  // 3222
  std::unique_ptr<CPresetLibrary> m_lib;
};

// CDlgMaterial: the material tab of the model property container. It edits
// the material of the current model's shown mesh: a preview of it on one of
// four small models, buttons that choose the preview model, a button that
// stores the material in the user material library, one that shows or hides
// the library panel, the category combo, and below them a rollup of twelve
// material pages.
#pragma once

#include <string>

#include "core/math/irect.h"
#include "editor/panels/pages/pageswitch.h"
#include "outside/lfcom/childdlg.h"

class CButtonST;
class CMaterialView;
class CMtlCategoryCombo;
class CMtlRollup;
class IMaterial;
class IMesh;
class QFrame;
class QLabel;

class CDlgMaterial : public CChildDlg {
  Q_OBJECT
 public:
  static constexpr int kTemplate = 129;

  explicit CDlgMaterial(QWidget* parent = nullptr);
  ~CDlgMaterial() override;

  void init_3d_envment_once(CBaseWorld* world) override;
  void update_ui(int flags) override;
  void on_set_active(int active) override;

  // The shown mesh of the current model (the last selected object when it
  // is a model), or null.
  IMesh* GetCurMesh() const;
  // The material of GetCurMesh (the mesh keeps it alive), or null.
  IMaterial* GetCurMtl() const;
  // The current material (or the default one) on the preview, redrawn.
  void RefreshPreview();

  // Button handlers, callable as the clicks.
  void SetPreviewModel(int k);
  void OnCategoryChanged();
  void OnShowMatLib();
  void OnAddToMatLib();

  CMaterialView* GetView() const { return m_view; }
  CMtlRollup* GetRollup() const { return m_rollup; }
  const CPageSwitcher& GetSwitcher() const { return m_switcher; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  // The category combo as wide as its choices need (within the panel);
  // the frame and the pages in it down to the bottom.
  void LayoutControls();
  void ShowCategoryPage(int category);
  void CreatePages();
  // Writes the current material and its preview image into the user
  // library under `name` (an entry of that name in any case is replaced).
  // The entry's preview image path; "" after a message when nothing could
  // be stored.
  std::string StoreEntry(IMaterial* mtl, const std::string& folder, const std::string& name);

  CMaterialView* m_view = nullptr;
  CPageSwitcher m_switcher;
  CMtlRollup* m_rollup = nullptr;
  CButtonST* m_show_matlib = nullptr;  // 1196
  CMtlCategoryCombo* m_category = nullptr;  // 1186
  QFrame* m_frame = nullptr;           // 1193
  QLabel* m_placeholder = nullptr;     // 1229
  CButtonST* m_add = nullptr;          // 1228
  CButtonST* m_cylinder = nullptr;     // 1236
  CButtonST* m_cube = nullptr;         // 1235
  CButtonST* m_ball = nullptr;         // 1238
  CButtonST* m_plane = nullptr;        // 1237
};

// The material panel while it exists; the material pages reach it here.
extern CDlgMaterial* g_material_panel;

// The size of the preview images stored with material library entries and
// of the library panel's thumbnails: 96 x 96.
extern ISize g_mtl_preview_size;

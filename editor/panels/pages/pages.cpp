/*
 * Builds the mode dialogs from a fixed table and keeps them in one global list that the panel's
 * hosts walk and search. CreatePanelPages has to run first, since the parent setters,
 * InitPagesOnce and FindPanelPage work only on the records it made. DestroyPanelPages empties the
 * list, after which it can be built again.
 */
#include "editor/panels/pages/pages.h"

#include "editor/panels/camera/campanel.h"
#include "editor/panels/camera/camprop.h"
#include "editor/panels/environment/collision.h"
#include "editor/panels/environment/fog.h"
#include "editor/panels/environment/skyboxpage.h"
#include "editor/panels/environment/sunpage.h"
#include "editor/panels/model/brower.h"
#include "editor/panels/model/modelprop.h"
#include "editor/panels/panelprop/panelprop.h"
#include "editor/panels/uidesign/uipage.h"
#include "render/items/lfitem.h"

std::vector<PanelPage> g_panel_pages;

namespace {

// One factory per dialog, so each panel puts its own class in its row.
CChildDlg* make_model_upper(QWidget* p) { return new CDlgBrower(p); }
CChildDlg* make_model_lower(QWidget* p) { return new CDlgModelProp(p); }
CChildDlg* make_camera_upper(QWidget* p) { return new CDlgCamera(p); }
CChildDlg* make_camera_lower(QWidget* p) { return new CDlgCamProp(p); }
CChildDlg* make_skybox_upper(QWidget* p) { return new CDlgSkybox(p); }
CChildDlg* make_fog_upper(QWidget* p) { return new CDlgFog(p); }
CChildDlg* make_sun_upper(QWidget* p) { return new CDlgSunObj(p); }
CChildDlg* make_collision_upper(QWidget* p) { return new CDlgCollision(p); }
CChildDlg* make_ui_upper(QWidget* p) { return new CDlgUi(p); }
CChildDlg* make_ui_lower(QWidget* p) { return new CDlgPanelProp(p); }

// Made hidden: a page appears only when its host shows it.
CChildDlg* make_hidden(PanelPageFactory make, QWidget* parent) {
  // A row without a lower dialog has a null factory, and its record then holds null.
  if (!make) return nullptr;
  CChildDlg* dlg = make(parent);
  if (dlg) dlg->hide();
  return dlg;
}

void set_parent_keep_hidden(CChildDlg* dlg, QWidget* parent) {
  if (!dlg) return;
  dlg->setParent(parent);
  // setParent does nothing when the parent stays the same, so the hide is explicit; it also keeps
  // the page from appearing when its new parent is shown.
  dlg->hide();
}

}  // namespace

const std::vector<PanelPageRow>& GetPanelPageRows() {
  // Row order is mode order, and the creation tab starts on the first row. The 363 in the last row
  // is an icon id and does not clash with PAGE_COLLISION, which is a page key.
  static const std::vector<PanelPageRow> rows = {
      {LF_CLASS_MODEL, PAGE_MODEL, make_model_upper, DLG_MODEL_PROP, make_model_lower, 163, "三维模型", "三维模型"},
      {LF_CLASS_CAMOBJ, PAGE_CAMERA, make_camera_upper, DLG_CAMERA_PROP, make_camera_lower, 149, "相机", "相机"},
      {LF_CLASS_SKYBOX, PAGE_SKYBOX, make_skybox_upper, 0, nullptr, 374, "天空盒", "天空盒"},
      {LF_CLASS_NONE, PAGE_FOG, make_fog_upper, 0, nullptr, 302, "雾效", "雾效"},
      {LF_CLASS_SUNOBJ, PAGE_SUN, make_sun_upper, 0, nullptr, 398, "太阳光晕", "太阳光晕"},
      {LF_CLASS_NONE, PAGE_COLLISION, make_collision_upper, 0, nullptr, 376, "碰撞检测", "碰撞检测"},
      {LF_CLASS_PANEL, PAGE_UI_DESIGNER, make_ui_upper, DLG_PANEL_PROP, make_ui_lower, 363, "界面编辑器", "面板"},
  };
  return rows;
}

void CreatePanelPages(QWidget* parent) {
  if (!g_panel_pages.empty()) return;
  const auto& rows = GetPanelPageRows();
  g_panel_pages.reserve(rows.size());
  for (const PanelPageRow& row : rows) {
    PanelPage rec;
    rec.class_type = row.class_type;
    rec.upper = make_hidden(row.make_upper, parent);
    rec.upper_id = row.upper_id;
    rec.lower = make_hidden(row.make_lower, parent);
    // Follows the dialog really made, so a nonzero lower_id means that a lower dialog was created.
    rec.lower_id = rec.lower ? row.lower_id : 0;
    rec.icon_id = row.icon_id;
    rec.name = row.name;
    rec.label = row.label;
    g_panel_pages.push_back(rec);
  }
}

void SetUpperPagesParent(QWidget* wnd) {
  for (PanelPage& r : g_panel_pages) set_parent_keep_hidden(r.upper, wnd);
}

void SetLowerPagesParent(QWidget* wnd) {
  for (PanelPage& r : g_panel_pages) set_parent_keep_hidden(r.lower, wnd);
}

void InitPagesOnce(CBaseWorld* world) {
  for (PanelPage& r : g_panel_pages) {
    // A dialog already deleted along with its window reads as null here and is skipped.
    if (r.upper) r.upper->init_3d_envment_once(world);
    if (r.lower) r.lower->init_3d_envment_once(world);
  }
}

PanelPage* FindPanelPage(int class_type) {
  // Fog and collision both carry LF_CLASS_NONE, so a search for it stops at fog and does not reach
  // collision.
  for (PanelPage& r : g_panel_pages)
    if (r.class_type == class_type) return &r;
  return nullptr;
}

void DestroyPanelPages() {
  for (PanelPage& r : g_panel_pages) {
    // Deleting null does nothing, so a dialog its parent has already deleted is not deleted twice.
    delete r.upper.data();
    r.upper = nullptr;
    delete r.lower.data();
    r.lower = nullptr;
  }
  // Pointers got from FindPanelPage dangle from here on.
  g_panel_pages.clear();
}

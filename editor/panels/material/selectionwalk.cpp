/*
 * Runs one edit over the selected models, then the refreshes its caller listed.
 * ApplyToSelectedModels filters the selection, calls the edit, marks the scene and passes the tail
 * to RunWalkTail, so the refreshes see finished materials.
 */
#include "editor/panels/material/selectionwalk.h"

#include <string>
#include <vector>

#include "core/log/status.h"
#include "editor/panels/material/materialpanel.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/childdlg.h"
#include "outside/lfmdl/mesh.h"
#include "render/core/core.h"

int ApplyToSelectedModels(CBaseWorld* world, const MtlEdit& edit, std::initializer_list<WalkTail> tail,
                          CChildDlg* page, WalkKind kind) {
  // Without a world the tail is dropped too, even the steps that need no world.
  if (!world) return 0;
  // A copy of the list, so an edit that changes the selection does not disturb the loop.
  const std::vector<IVisItem*> items = world->selection.get_list();
  CProgressBar bar(world->core ? world->core->status : nullptr, static_cast<int>(items.size()), "Rebuild");
  int edited = 0;
  for (IVisItem* item : items) {
    bar.msg(("Rebuild " + item->get_name()).c_str());
    // Ticks before the filters below, so skipped items still bring the bar to its total.
    bar.tick();
    if (item->get_class_id() != LF_CLASS_MODEL) continue;
    auto* model = static_cast<IModel*>(item);
    // Holds the mesh, and through it the material, until the edit returns.
    const CMyComPtr<IMesh> mesh = model->get_show_mesh();
    if (!mesh) continue;
    // The mesh keeps its material alive; the walk works on the plain pointer.
    IMaterial* mtl = mesh->get_mtl().get();
    if (!mtl) continue;
    // An empty edit is allowed; the model still counts as edited.
    if (edit) edit(model, mesh.get(), mtl);
    ++edited;
  }
  bar.end();
  // Every edit goes into what the scene file stores: closing must ask.
  if (kind == WalkKind::Edit && edited > 0) world->model_scene.add_modify_flag(4);
  RunWalkTail(world, tail, page);
  return edited;
}

// A step whose target is null is skipped and the later ones still run.
void RunWalkTail(CBaseWorld* world, std::initializer_list<WalkTail> tail, CChildDlg* page) {
  for (WalkTail step : tail) {
    switch (step) {
      case WalkTail::Views:
        if (world) world->update_all_views();
        break;
      case WalkTail::World:
        if (world) world->update_ui(1);
        break;
      case WalkTail::Panel:
        if (g_material_panel) g_material_panel->update_ui(1);
        break;
      case WalkTail::Preview:
        if (g_material_panel) g_material_panel->RefreshPreview();
        break;
      case WalkTail::Page:
        if (page) page->update_ui(1);
        break;
    }
  }
}

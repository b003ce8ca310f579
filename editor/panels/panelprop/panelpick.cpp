/*
 * Finds the panels the property pages edit and finishes each edit; without a world the lookups
 * give null or an empty list.
 */
#include "editor/panels/panelprop/panelpick.h"

#include "outside/lf3d/uiscene.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/childdlg.h"

namespace panelprop {

namespace {
// The modify bit the panel pages set: the panels' own data changed.
constexpr int kPanelDataChanged = 2;
}  // namespace

IPanel* the_panel(CBaseWorld* world) {
  return world ? static_cast<IPanel*>(world->selection.get_last(LF_CLASS_PANEL)) : nullptr;
}

std::vector<IPanel*> every_selected_panel(CBaseWorld* world) {
  std::vector<IPanel*> out;
  if (!world) return out;
  std::vector<IVisItem*> sel;
  world->selection.get_type_objs(LF_CLASS_PANEL, sel);
  out.reserve(sel.size());
  for (IVisItem* i : sel) out.push_back(static_cast<IPanel*>(i));
  return out;
}

// The scene is marked and redrawn before the page reads the values back; a null world skips the
// former, a null page the latter.
void panel_page_changed(CChildDlg* page, CBaseWorld* world, bool redraw) {
  if (world) {
    world->ui_scene.add_modify_flag(kPanelDataChanged);
    if (redraw) world->update_all_views();
  }
  if (page) page->update_ui(1);
}

}  // namespace panelprop

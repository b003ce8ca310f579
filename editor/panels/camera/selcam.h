// What the camera pages share: the camera they edit (the last selected one)
// and the steps every edit ends with.
#pragma once

#include "outside/lf3d/camobj.h"
#include "outside/lf3d/world.h"

namespace campage {

// The last selected camera of the world; null when none (or no world).
inline ICamObj* selected_camera(CBaseWorld* world) {
  return world ? dynamic_cast<ICamObj*>(world->selection.get_last(LF_CLASS_CAMOBJ)) : nullptr;
}

// After an edit of a camera's fields: the camera object takes them in, the
// camera scene is marked changed for saving and all views are redrawn.
inline void camera_edited(CBaseWorld* world, ICamObj* cam) {
  if (cam) cam->on_driven_data_changed();
  if (!world) return;
  world->cam_scene.add_modify_flag(SCENE_CAM);
  world->update_all_views();
}

}  // namespace campage

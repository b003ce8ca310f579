#include "editor/shell/world/inputproc.h"

#include <QGuiApplication>

#include "editor/panels/material/matlibpanel.h"
#include "editor/shell/app/app.h"
#include "editor/shell/world/world.h"

int CEInputProcessor::walk_dir(int vk) { return walk_dir_of_key(vk); }

void CEInputProcessor::release_all() {
  m_held.clear();
  if (g_world) CMoveCtrl::release_all(g_world);
}

int CEInputProcessor::on_key_down(int vk) {
  CWorld* w = g_world;
  if (!w) return 0;
  const int handled = apply_key(w, vk);
  // A key that changed the scene or a camera shows at once, not at the next
  // mouse event; walking is drawn by the idle loop.
  if (handled && walk_dir(vk) < 0) w->update_all_views();
  return handled;
}

int CEInputProcessor::apply_key(CWorld* w, int vk) {
  if (is_control_down()) {
    // Ctrl+V clones; the other Ctrl keys are the accelerators'.
    if (vk != 'V') return 0;
    w->CloneSelection();
    return 1;
  }
  const int dir = walk_dir(vk);
  if (dir >= 0) {
    if (!m_held.insert(vk).second) return 1;  // the key repeats while held
    CMoveCtrl::process_key_down(w, dir);
    if (vk == 36 || vk == 'Q') w->api_switch_gravity(0);
    return 1;
  }
  switch (vk) {
    case 46: w->api_del_sels(1); return 1;
    case 'C': w->api_show_cam_list(nullptr); return 1;
    case 'F': w->api_set_def_cam(2); return 1;
    case 'L': w->api_set_def_cam(4); return 1;
    case 'T': w->api_set_def_cam(6); return 1;
    case 'P': w->api_set_def_cam(0); return 1;
    case 'U': w->api_set_def_cam(1); return 1;
    case 'G':
      if (is_control_down())
        w->api_switch_gravity(2);
      else
        w->api_switch_ground();
      return 1;
    case 'M': ToggleMatLibPanel(); return 1;
    case 'Z': w->api_best_view_sels(w->get_active_view()); return 1;
    case 107:
    case 187:
      if (is_shift_down())
        w->api_adjust_view_angle(1, 1.05f);
      else
        w->api_adjust_cam_spd(1, 1.2f);
      return 1;
    case 109:
    case 189:
      if (is_shift_down())
        w->api_adjust_view_angle(0, 1.05f);
      else
        w->api_adjust_cam_spd(0, 1.2f);
      return 1;
    case 188: w->api_shift_cam(1); return 1;
    case 190: w->api_shift_cam(0); return 1;
    case 192: w->update_ui(-1); return 1;
    default: return 0;
  }
}

int CEInputProcessor::on_key_up(int vk) {
  const int dir = walk_dir(vk);
  if (dir < 0) return 0;
  const bool was_held = m_held.erase(vk) > 0;
  if (was_held && g_world) CMoveCtrl::process_key_up(g_world, dir);
  return 1;
}

int CEInputProcessor::on_sys_key_down(int vk) {
  if (vk != 'W') return 0;
  if (g_world) g_world->ToggleSplitView();
  return 1;
}

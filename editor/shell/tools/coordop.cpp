/*
 * Applies stored world matrices to objects and records such a change as one undoable step.
 * RecordCoordOp hands a new command to the undo manager; do_cmd and undo_cmd then go through the
 * same apply with the new or the old list.
 */
#include "editor/shell/tools/coordop.h"

#include <utility>

#include "core/log/busywork.h"
#include "outside/lf3d/world.h"
#include "render/core/core.h"

CCoordOp::CCoordOp(CBaseWorld* world, coord_list old_list, coord_list new_list)
    : m_world(world), m_old_list(std::move(old_list)), m_new_list(std::move(new_list)) {}

int CCoordOp::do_cmd() {
  // The draw argument is true on the first run alone, so the flag must be set after this call.
  apply(m_new_list, !m_done_once);
  m_done_once = true;
  return 1;
}

void CCoordOp::undo_cmd() { apply(m_old_list, false); }

void CCoordOp::apply(const coord_list& list, bool draw) {
  if (!m_world) return;
  CBusyWork work(m_world->core ? m_world->core->status : nullptr, static_cast<int>(list.size()), "坐标调整");
  for (const auto& [id, mat] : list) {
    if (IVisItem* item = m_world->find_obj_from_id(id, -1)) item->set_wts(mat);
    // Counted for missing objects too, so the progress reaches the list size.
    work.step();
  }
  if (!draw) {
    m_world->post_ui_refresh(1);
    return;
  }
  m_world->update_ui(1);
  m_world->update_all_views();
}

int RecordCoordOp(CBaseWorld* world, CCoordOp::coord_list old_list, CCoordOp::coord_list new_list) {
  if (!world) return 0;
  world->undo_man.begin_operation("坐标调整");
  const int done = world->undo_man.do_command(new CCoordOp(world, std::move(old_list), std::move(new_list)), 1);
  world->undo_man.end_operation();
  return done;
}

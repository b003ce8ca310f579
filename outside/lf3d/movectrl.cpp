/*
 * Counts held walk keys per direction in the world's move_keys; the controller itself keeps no
 * state.
 */
#include "outside/lf3d/movectrl.h"

#include "outside/lf3d/world.h"

void CMoveCtrl::process_key_down(CBaseWorld* world, int dir) {
  if (!world || dir < 0 || dir >= MOVE_DIR_COUNT) return;
  ++world->move_keys[dir];
}

void CMoveCtrl::process_key_up(CBaseWorld* world, int dir) {
  if (!world || dir < 0 || dir >= MOVE_DIR_COUNT) return;
  // A release with no counted press, as after release_all, is dropped.
  if (world->move_keys[dir] > 0) --world->move_keys[dir];
}

void CMoveCtrl::release_all(CBaseWorld* world) {
  if (!world) return;
  for (int& k : world->move_keys) k = 0;
}

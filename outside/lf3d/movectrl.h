// The walk controller: key presses and releases of the walk keys tell the
// world which directions are held; the world moves the active view's camera
// while any is (and asks for idle passes until all are released).
#pragma once

class CBaseWorld;

class CMoveCtrl {
 public:
  enum LfMoveDir {
    MOVE_FORWARD = 0,
    MOVE_BACKWARD = 1,
    MOVE_LEFT = 2,   // step sideways
    MOVE_RIGHT = 3,
    TURN_LEFT = 4,
    TURN_RIGHT = 5,
    MOVE_UP = 6,
    MOVE_DOWN = 7,
    MOVE_DIR_COUNT = 8,
  };

  // Counts one more press of the direction (two keys of one direction count
  // twice); other values are ignored.
  static void process_key_down(CBaseWorld* world, int dir);
  // Counts one release; the count does not go below 0.
  static void process_key_up(CBaseWorld* world, int dir);
  // Forgets every held key.
  static void release_all(CBaseWorld* world);
};

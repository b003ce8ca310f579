// The cursors the editor's tools show, by index. load_all_cursors makes
// them once (after the application object exists); a cursor not loaded, or
// an index out of range, gives the arrow.
#pragma once

#include <QCursor>
#include <vector>

class CCursorMan {
 public:
  // Indices the editor uses.
  enum {
    CUR_ARROW = 0,
    CUR_ROTATE = 7,
    CUR_ZOOM = 8,
    CUR_PAN = 15,
    CUR_MOVE_X = 20,
    CUR_MOVE_Y = 21,
    CUR_MOVE_Z = 22,
    CUR_MOVE_XY = 23,
    CUR_MOVE_YZ = 24,
    CUR_MOVE_ZX = 25,
    CUR_MEASURE = 26,
    CUR_MEASURE_LABEL = 27,
    CUR_SEL_RECT = 28,
    CUR_SEL_CIRCLE = 29,
    CUR_SEL_FENCE = 30,
    CUR_ROLLUP_HOVER = 31,
    CUR_ROLLUP_DRAG = 32,
    CUR_MOVE = 33,
    CUR_SIZE_WE = 34,
    CUR_SIZE_NS = 35,
    CUR_SIZE_NWSE = 36,
    CUR_SIZE_NESW = 37,
    CUR_PANEL_CREATE = 38,
    CUR_WALK = 39,
    CUR_COUNT = 40,
  };

  void load_all_cursors();
  int is_loaded() const { return !m_cursors.empty(); }
  QCursor get(int index) const;
  QCursor operator[](int index) const { return get(index); }

 private:
  std::vector<QCursor> m_cursors;
};

extern CCursorMan gCursorMan;

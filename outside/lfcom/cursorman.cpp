/*
 * Maps the editor's cursor indices to Qt's standard shapes through one shared table, filled by
 * load_all_cursors and read by get.
 */
#include "outside/lfcom/cursorman.h"

CCursorMan gCursorMan;

void CCursorMan::load_all_cursors() {
  // Indices given no shape below, such as 1 to 6, stay arrows.
  m_cursors.assign(CUR_COUNT, QCursor(Qt::ArrowCursor));
  auto set = [this](int i, Qt::CursorShape s) { m_cursors[static_cast<std::size_t>(i)] = QCursor(s); };
  set(CUR_ROTATE, Qt::OpenHandCursor);
  set(CUR_ZOOM, Qt::SizeVerCursor);
  set(CUR_PAN, Qt::SizeAllCursor);
  // Relies on the six move indices being consecutive, 20 to 25.
  for (int i = CUR_MOVE_X; i <= CUR_MOVE_ZX; ++i) set(i, Qt::SizeAllCursor);
  set(CUR_MEASURE, Qt::CrossCursor);
  set(CUR_MEASURE_LABEL, Qt::PointingHandCursor);
  set(CUR_SEL_RECT, Qt::CrossCursor);
  set(CUR_SEL_CIRCLE, Qt::CrossCursor);
  set(CUR_SEL_FENCE, Qt::CrossCursor);
  set(CUR_ROLLUP_HOVER, Qt::OpenHandCursor);
  set(CUR_ROLLUP_DRAG, Qt::ClosedHandCursor);
  set(CUR_MOVE, Qt::SizeAllCursor);
  set(CUR_SIZE_WE, Qt::SizeHorCursor);
  set(CUR_SIZE_NS, Qt::SizeVerCursor);
  set(CUR_SIZE_NWSE, Qt::SizeFDiagCursor);
  set(CUR_SIZE_NESW, Qt::SizeBDiagCursor);
  set(CUR_PANEL_CREATE, Qt::CrossCursor);
  set(CUR_WALK, Qt::UpArrowCursor);
}

QCursor CCursorMan::get(int index) const {
  // Before loading the table is empty, so this check catches every index then.
  if (index < 0 || index >= static_cast<int>(m_cursors.size())) return QCursor(Qt::ArrowCursor);
  return m_cursors[static_cast<std::size_t>(index)];
}

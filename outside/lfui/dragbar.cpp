/*
 * Turns mouse drags on a bar into pixel offsets along one axis. A left press records the start,
 * each move passes the distance from the last accepted position through the filter to the handler,
 * and the release handles its own position before ending the drag.
 */
#include "outside/lfui/dragbar.h"

#include <QMouseEvent>

CDragBar::CDragBar(QWidget* parent) : QFrame(parent) { setFrameShape(QFrame::NoFrame); }

void CDragBar::init(bool vertical_drag, QWidget* owner, const QCursor& cursor, Filter filter, Handler handler) {
  m_vertical = vertical_drag;
  m_owner = owner;
  m_filter = std::move(filter);
  m_handler = std::move(handler);
  setCursor(cursor);
}

// Local coordinates would shift as the bar itself moves. mapTo needs the owner to be an ancestor
// of the bar.
QPoint CDragBar::to_owner(const QPoint& local) const { return m_owner ? mapTo(m_owner, local) : local; }

void CDragBar::on_lbut_down(const QPoint& owner_pos) {
  m_dragging = true;
  m_last = coord(owner_pos);
}

void CDragBar::on_mouse_move(const QPoint& owner_pos) {
  if (!m_dragging) return;
  int d = coord(owner_pos) - m_last;
  if (m_filter) d = m_filter(d);
  if (d == 0) return;
  // Advances by the filtered offset, so a refused part is offered again: from 100 to 110 with 4
  // allowed leaves 104, and 6 remain.
  m_last += d;
  if (m_handler) m_handler(d);
}

void CDragBar::on_lbut_up(const QPoint& owner_pos) {
  if (!m_dragging) return;
  on_mouse_move(owner_pos);
  m_dragging = false;
}

void CDragBar::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QFrame::mousePressEvent(e);
  on_lbut_down(to_owner(e->position().toPoint()));
}

void CDragBar::mouseMoveEvent(QMouseEvent* e) {
  if (!m_dragging) return QFrame::mouseMoveEvent(e);
  on_mouse_move(to_owner(e->position().toPoint()));
}

void CDragBar::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QFrame::mouseReleaseEvent(e);
  on_lbut_up(to_owner(e->position().toPoint()));
}

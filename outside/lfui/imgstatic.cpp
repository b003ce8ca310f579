/*
 * Paints one picture through a zoom factor and a pan offset, both kept as widget state that
 * paintEvent hands to bitmapfun::draw_bitmap. Wheel turns and fitting go through set_zoom, which
 * clamps the factor and signals real changes, while dragging moves only the offset. Setters of
 * painted state end in update(), so the drawing itself happens later, in paintEvent.
 */
#include "outside/lfui/imgstatic.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "core/image/bitmapfun.h"

CImgStatic::CImgStatic(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(16, 16);
}

void CImgStatic::init_cursor(const QCursor& normal, const QCursor& dragging) {
  m_normal_cursor = normal;
  m_drag_cursor = dragging;
  setCursor(m_dragging ? m_drag_cursor : m_normal_cursor);
}

void CImgStatic::set_bg_color(lfui::colorref color) {
  m_bg = color & 0x00FFFFFFu;
  update();
}

void CImgStatic::set_zoom(float zoom) {
  // A NaN would pass through std::clamp and compare unequal to m_zoom, so it has to be stopped
  // here.
  if (!std::isfinite(zoom)) return;
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  if (zoom == m_zoom) return;
  m_zoom = zoom;
  update();
  emit zoom_changed();
}

void CImgStatic::set_img_position(int pos) {
  if (pos != POS_ONE_TO_ONE && pos != POS_FIT) return;
  m_offset = QPoint();
  float zoom = 1.0f;
  // The smaller ratio lets the whole picture fit: an 800x300 picture in a 400x300 control gives
  // min(0.5, 1.0) = 0.5. Without a picture the zoom stays 1, which also avoids dividing by zero.
  if (pos == POS_FIT && !m_image.isNull() && width() > 0 && height() > 0)
    zoom = std::min(float(width()) / float(m_image.width()), float(height()) / float(m_image.height()));
  set_zoom(zoom);
  // set_zoom returns early when the factor is unchanged, yet the pan may just have been reset.
  update();
}

void CImgStatic::set_bitmap(const QImage& image, int pos) {
  m_image = image;
  if (pos == POS_ONE_TO_ONE || pos == POS_FIT) set_img_position(pos);
  update();
}

void CImgStatic::set_message_text(const std::string& text) {
  if (text == m_message) return;
  m_message = text;
  update();
}

void CImgStatic::OnMouseWheel(int delta) {
  if (delta == 0) return;
  set_zoom(m_zoom * std::pow(1.2f, float(delta) / 120.0f));
}

void CImgStatic::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor bg = lfui::to_qcolor(m_bg);
  if (m_image.isNull()) {
    p.fillRect(rect(), bg);
    if (!m_message.empty()) {
      p.setPen(palette().color(QPalette::WindowText));
      p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, QString::fromStdString(m_message));
    }
    return;
  }
  bitmapfun::draw_bitmap(p, rect(), m_offset.x(), m_offset.y(), m_zoom, m_image, bg);
}

void CImgStatic::wheelEvent(QWheelEvent* e) {
  OnMouseWheel(e->angleDelta().y());
  e->accept();
}

void CImgStatic::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  m_dragging = true;
  m_drag_from = e->position().toPoint();
  setCursor(m_drag_cursor);
}

void CImgStatic::mouseMoveEvent(QMouseEvent* e) {
  if (!m_dragging) return QWidget::mouseMoveEvent(e);
  const QPoint at = e->position().toPoint();
  // The start point follows the mouse, so each event adds only its own step.
  m_offset += at - m_drag_from;
  m_drag_from = at;
  update();
}

void CImgStatic::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !m_dragging) return QWidget::mouseReleaseEvent(e);
  m_dragging = false;
  setCursor(m_normal_cursor);
}

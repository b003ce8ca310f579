// CImgStatic: shows one picture at a zoom factor (1.0 = one picture pixel
// per screen pixel), panned by dragging with the left button and zoomed by
// the wheel; a message text stands in the middle while there is no picture.
// Every change of the zoom is signalled (the family's message 6739), so a
// read-out beside it can follow.
#pragma once

#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <string>

#include "outside/lfui/lfuidefs.h"

class CImgStatic : public QWidget {
  Q_OBJECT

 public:
  enum { POS_KEEP = 0, POS_ONE_TO_ONE = 1, POS_FIT = 2 };

  explicit CImgStatic(QWidget* parent = nullptr);

  // The cursor over the picture and the one while it is dragged.
  void init_cursor(const QCursor& normal, const QCursor& dragging);
  void set_bg_color(lfui::colorref color);
  lfui::colorref get_bg_color() const { return m_bg; }

  // 1: one to one, centred; 2: the whole picture fits the control, centred.
  void set_img_position(int pos);
  // A new picture (a null image clears it). pos 0 keeps the zoom and the
  // pan as they are; 1 and 2 as set_img_position.
  void set_bitmap(const QImage& image, int pos);
  int is_bmp_valid() const { return m_image.isNull() ? 0 : 1; }
  const QImage& get_bitmap() const { return m_image; }

  void set_message_text(const std::string& text);
  const std::string& get_message_text() const { return m_message; }

  // The zoom stays within these (1 is one to one).
  static constexpr float kMinZoom = 0.01f, kMaxZoom = 64.0f;
  float get_zoom() const { return m_zoom; }
  void set_zoom(float zoom);
  QPoint get_offset() const { return m_offset; }

  // Wheel handling, also for a parent that passes its own wheel turns on:
  // each notch (120) up zooms in by a fifth, down out by as much.
  void OnMouseWheel(int delta);

 signals:
  void zoom_changed();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QImage m_image;
  std::string m_message;
  lfui::colorref m_bg = lfui::rgb(128, 128, 128);
  float m_zoom = 1.0f;
  QPoint m_offset;
  QCursor m_normal_cursor, m_drag_cursor;
  bool m_dragging = false;
  QPoint m_drag_from;
};

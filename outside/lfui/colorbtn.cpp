/*
 * Fills a widget with one stored colour inside a one-pixel shaded frame, clamping the components
 * only when they are read as a QColor.
 */
#include "outside/lfui/colorbtn.h"

#include <QPainter>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>

CColorBtn::CColorBtn(QWidget* parent) : QAbstractButton(parent) {}

void CColorBtn::set_color(float r, float g, float b, float a) {
  color_ = {r, g, b, a};
  update();
}

QColor CColorBtn::get_qcolor() const {
  // std::clamp passes NaN through, so NaN is turned into 0 first; 1.5 becomes 1.
  auto f = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
  return QColor::fromRgbF(f(color_[0]), f(color_[1]), f(color_[2]), f(color_[3]));
}

void CColorBtn::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QColor c = get_qcolor();
  c.setAlphaF(1.0f);
  if (!isEnabled()) {
    // A greyed swatch still shows its colour, faded half way to the face.
    const QColor face = palette().color(QPalette::Disabled, QPalette::Button);
    c = QColor((c.red() + face.red()) / 2, (c.green() + face.green()) / 2, (c.blue() + face.blue()) / 2);
  }
  p.fillRect(rect(), c);
  // Keyboard focus shows as the same sunken frame as a press.
  qDrawShadePanel(&p, rect(), palette(), isDown() || hasFocus(), 1);
}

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
  auto f = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
  return QColor::fromRgbF(f(color_[0]), f(color_[1]), f(color_[2]), f(color_[3]));
}

void CColorBtn::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QColor c = get_qcolor();
  c.setAlphaF(1.0f);
  if (!isEnabled()) c = palette().color(QPalette::Disabled, QPalette::Button);
  p.fillRect(rect(), c);
  qDrawShadePanel(&p, rect(), palette(), isDown() || hasFocus(), 1);
}

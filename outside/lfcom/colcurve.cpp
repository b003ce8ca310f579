/*
 * Turns a colour adjustment into a 256 entry lookup table and paints one curve for each of its
 * four byte channels. The table is computed when the data is set, not while painting, so m_data
 * and m_table must change together.
 */
#include "outside/lfcom/colcurve.h"

#include <QPainter>
#include <QPainterPath>

CViewColCurve::CViewColCurve(QWidget* parent) : QWidget(parent) {
  CColorAdjFun::cal_match_tab(m_data, m_table);
}

CViewColCurve::~CViewColCurve() = default;

void CViewColCurve::set_new_color_adj_data(const COLOR_ADJ_DATA& data) {
  m_data = data;
  CColorAdjFun::cal_match_tab(m_data, m_table);
  update();
}

void CViewColCurve::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.fillRect(r, Qt::black);
  p.setPen(QColor(60, 60, 60));
  p.drawLine(r.bottomLeft(), r.topRight());  // the identity, for reference
  if (r.width() < 2 || r.height() < 2) return;
  // Byte 0 alpha, 1 red, 2 green, 3 blue (bits 24..31, 16..23, 8..15, 0..7).
  const QColor colours[4] = {QColor(160, 160, 160), QColor(255, 70, 70), QColor(70, 255, 70), QColor(90, 130, 255)};
  const bool on = isEnabled();
  p.setRenderHint(QPainter::Antialiasing, true);
  // Runs from blue down to alpha, so alpha is drawn last and covers the others where curves
  // coincide.
  for (int k = 3; k >= 0; --k) {
    QPainterPath path;
    const int shift = 24 - 8 * k;
    for (int i = 0; i < 256; ++i) {
      const int out = static_cast<int>((m_table.entry[i] >> shift) & 0xFF);
      // Input 255 and output 255 land exactly on the edges: at width 112, i = 255 gives left +
      // 111, the last column.
      const QPointF pt(r.left() + i * (r.width() - 1) / 255.0, r.bottom() - out * (r.height() - 1) / 255.0);
      if (i == 0)
        path.moveTo(pt);
      else
        path.lineTo(pt);
    }
    p.setPen(on ? colours[k] : QColor(90, 90, 90));
    p.drawPath(path);
  }
}

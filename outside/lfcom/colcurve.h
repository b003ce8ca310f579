// CViewColCurve: a small control that draws the curves of a colour
// adjustment: for each channel the output value (up) over the input value
// (across), from the lookup table the adjustment gives.
#pragma once

#include <QWidget>

#include "core/coloradj/coloradj.h"

class CViewColCurve : public QWidget {
  Q_OBJECT
 public:
  explicit CViewColCurve(QWidget* parent = nullptr);
  ~CViewColCurve() override;

  // Keeps a copy of the data and draws its curves.
  void set_new_color_adj_data(const COLOR_ADJ_DATA& data);
  const COLOR_ADJ_DATA& get_color_adj_data() const { return m_data; }
  // The table the curves are drawn from.
  const ColorMatchTab& get_table() const { return m_table; }

  QSize sizeHint() const override { return QSize(112, 62); }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  COLOR_ADJ_DATA m_data;
  ColorMatchTab m_table;
};

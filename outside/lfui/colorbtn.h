// CColorBtn: a button (or any sized bar) filled with one colour. The colour
// is kept as four floats 0..1 (red, green, blue, alpha); alpha is kept but
// not drawn; a disabled button draws it faded. Clicks arrive through
// QAbstractButton::clicked. The colour is the widget's user property, the
// value it shows.
#pragma once

#include <QAbstractButton>
#include <array>

class CColorBtn : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QColor color READ get_qcolor USER true)

 public:
  explicit CColorBtn(QWidget* parent = nullptr);

  void set_color(float r, float g, float b, float a = 1.0f);
  // Any colour type with the members r, g, b, a.
  template <class Color>
  void set_color(const Color& c) {
    set_color(c.r, c.g, c.b, c.a);
  }
  std::array<float, 4> get_color() const { return color_; }
  QColor get_qcolor() const;  // components clamped to 0..1

  QSize sizeHint() const override { return QSize(40, 20); }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  std::array<float, 4> color_{0.0f, 0.0f, 0.0f, 1.0f};
};

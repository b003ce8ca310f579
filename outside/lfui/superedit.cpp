#include "outside/lfui/superedit.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QWheelEvent>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>

#include "core/math/saturate.h"
#include "platform/ui/fittexts.h"
#include "platform/ui/wheelrule.h"

namespace {
constexpr int kSliderWidth = 11;

// A bound as large as the float's own limit means "no bound": such a value
// is never shown in practice, and a field that wide helps nobody.
bool is_bound(float v) { return std::fabs(v) < 1e30f; }
}

// The slider strip: an up and a down arrow; all logic stays in the field.
class CSuperEditSlider : public QWidget {
 public:
  explicit CSuperEditSlider(CSuperEdit* edit) : QWidget(edit), edit_(edit) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::SizeVerCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = isEnabled() ? palette().color(QPalette::ButtonText)
                                    : palette().color(QPalette::Disabled, QPalette::ButtonText);
    p.fillRect(rect(), palette().color(QPalette::Button));
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(0, 0, 0, height());
    const double cx = width() / 2.0 + 0.5, h = height() / 2.0;
    for (int half = 0; half < 2; ++half) {
      const double mid = half == 0 ? h * 0.5 : h * 1.5;
      const double dir = half == 0 ? -1.0 : 1.0;  // up, then down
      QPainterPath tri;
      tri.moveTo(cx - 3.5, mid - dir * 1.75);
      tri.lineTo(cx + 3.5, mid - dir * 1.75);
      tri.lineTo(cx, mid + dir * 1.75);
      tri.closeSubpath();
      p.fillPath(tri, fill);
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    // A click on the strip chooses the field as a click into its text does.
    if (edit_->focusPolicy() & Qt::ClickFocus) edit_->setFocus(Qt::MouseFocusReason);
    edit_->slider_press(qRound(e->globalPosition().y()), e->position().y() < height() / 2.0);
  }
  void mouseMoveEvent(QMouseEvent* e) override { edit_->slider_move(qRound(e->globalPosition().y())); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) edit_->slider_release();
  }
  // A drag cut short (the strip hidden, the grab taken by a pop-up) still
  // ends the change, so the owner never waits for an end that never comes.
  void hideEvent(QHideEvent*) override { edit_->slider_release(); }
  bool event(QEvent* e) override {
    if (e->type() == QEvent::UngrabMouse) edit_->slider_release();
    return QWidget::event(e);
  }

 private:
  CSuperEdit* edit_;
};

CSuperEdit::CSuperEdit(QWidget* parent)
    : QLineEdit(parent), min_(-FLT_MAX), max_(FLT_MAX) {
  parse_format("%.2f", format_);
  slider_ = new CSuperEditSlider(this);
  slider_->hide();
  show_value();
  // Its wheel steps the value: only once the user chose the field.
  platform::ui::wheel_steps_value(this);
}

CSuperEdit::~CSuperEdit() {
  // The strip goes first, while this is still a whole field: its hide
  // handling calls back into it. A drag cut by destruction tells nobody.
  dragging_ = false;
  delete slider_;
  slider_ = nullptr;
}

bool CSuperEdit::parse_format(const char* format, Format& out) {
  if (!format) return false;
  const std::string f(format);
  Format r;
  std::string prefix, suffix;
  bool have_conversion = false;
  for (std::size_t i = 0; i < f.size();) {
    if (f[i] != '%') {
      (have_conversion ? suffix : prefix) += f[i++];
      continue;
    }
    if (i + 1 < f.size() && f[i + 1] == '%') {
      (have_conversion ? suffix : prefix) += '%';
      i += 2;
      continue;
    }
    if (have_conversion) return false;  // a second conversion
    std::size_t j = i + 1;
    std::string conv_text = "%";
    while (j < f.size() && std::string("-+ #0").find(f[j]) != std::string::npos) conv_text += f[j++];
    for (int n = 0; j < f.size() && std::isdigit(static_cast<unsigned char>(f[j])); ++n) {
      if (n == 2) return false;  // widths beyond 99 are not numbers anyone shows
      conv_text += f[j++];
    }
    if (j < f.size() && f[j] == '.') {
      conv_text += f[j++];
      for (int n = 0; j < f.size() && std::isdigit(static_cast<unsigned char>(f[j])); ++n) {
        if (n == 2) return false;
        conv_text += f[j++];
      }
    }
    if (j >= f.size()) return false;
    const char conv = f[j++];
    if (std::string("eEfFgG").find(conv) != std::string::npos) {
      conv_text += conv;
    } else if (conv == 'd' || conv == 'i') {
      conv_text += "lld";
      r.integer = true;
    } else {
      return false;
    }
    r.conv_text = conv_text;
    have_conversion = true;
    i = j;
  }
  if (!have_conversion) return false;
  r.prefix = QString::fromStdString(prefix);
  r.suffix = QString::fromStdString(suffix);
  out = r;
  return true;
}

QString CSuperEdit::format_value(float value) const {
  QString number;
  // The conv_text was checked above to hold exactly one conversion of the type
  // passed here; QString::asprintf always writes numbers in the C locale.
  if (format_.integer) {
    // Any float, not a number included, gives a defined whole number.
    const long long n = saturate_cast<long long>(std::nearbyint(static_cast<double>(value)));
    number = QString::asprintf(format_.conv_text.c_str(), n);
  } else {
    number = QString::asprintf(format_.conv_text.c_str(), static_cast<double>(value));
  }
  return format_.prefix + number + format_.suffix;
}

bool CSuperEdit::set_format_string(const char* format) {
  if (!parse_format(format, format_)) return false;
  show_value();
  updateGeometry();
  return true;
}

QString CSuperEdit::widest_value_text() const {
  const QFontMetricsF fm(font());
  QString widest = text();
  for (float bound : {min_, max_})
    if (is_bound(bound) && fm.horizontalAdvance(format_value(bound)) > fm.horizontalAdvance(widest))
      widest = format_value(bound);
  return widest;
}

QSize CSuperEdit::minimumSizeHint() const {
  QSize size = QLineEdit::minimumSizeHint();
  size.setWidth(std::max(size.width(), platform::ui::field_width_for(this, widest_value_text())));
  return size;
}

QSize CSuperEdit::sizeHint() const {
  // As wide as its values need: the field's range, not a line of text.
  return {minimumSizeHint().width(), QLineEdit::sizeHint().height()};
}

float CSuperEdit::clamp(double v) const {
  if (std::isnan(v)) return value_;
  return static_cast<float>(std::clamp(v, static_cast<double>(min_), static_cast<double>(max_)));
}

void CSuperEdit::set_range(float min, float max, float step) {
  if (std::isnan(min) || std::isnan(max)) return;
  if (min > max) std::swap(min, max);
  min_ = min;
  max_ = max;
  if (std::isfinite(step) && step > 0.0f) step_ = step;
  apply(clamp(value_));
  show_value();
  updateGeometry();
}

void CSuperEdit::set_pos(float value) {
  if (std::isnan(value)) return;
  value_ = clamp(value);
  show_value();
}

void CSuperEdit::show_value() {
  setText(format_value(value_));
  // Without bounds the field's width follows the value it shows.
  if (!is_bound(min_) || !is_bound(max_)) updateGeometry();
}

bool CSuperEdit::apply(float v) {
  const bool changed = v != value_;
  value_ = v;
  show_value();
  return changed;
}

void CSuperEdit::set_tex_color(lfui::colorref color) {
  QPalette pal = palette();
  pal.setColor(QPalette::Text, lfui::to_qcolor(color));
  setPalette(pal);
}

void CSuperEdit::sel_all() { selectAll(); }

void CSuperEdit::enable_ver_slider(bool enable) {
  slider_->setVisible(enable);
  setTextMargins(0, 0, enable ? kSliderWidth : 0, 0);
  if (enable) slider_->setGeometry(width() - kSliderWidth - 1, 1, kSliderWidth, height() - 2);
  updateGeometry();
}

bool CSuperEdit::is_ver_slider_enabled() const { return !slider_->isHidden(); }

bool CSuperEdit::steppable() const { return isEnabled() && (!isReadOnly() || text_read_only_); }

void CSuperEdit::set_text_read_only(bool on) {
  text_read_only_ = on;
  setting_text_read_only_ = true;
  setReadOnly(on);
  setting_text_read_only_ = false;
}

void CSuperEdit::changeEvent(QEvent* e) {
  // Made read-only (or editable) by anyone else: no longer a field that
  // only steps.
  if (e->type() == QEvent::ReadOnlyChange && !setting_text_read_only_) text_read_only_ = false;
  QLineEdit::changeEvent(e);
}

bool CSuperEdit::parse_text(double& v) const {
  static const QRegularExpression number(QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
  const QRegularExpressionMatch m = number.match(text());
  bool ok = false;
  v = m.hasMatch() ? QLocale::c().toDouble(m.captured(0), &ok) : 0.0;
  return ok && std::isfinite(v);
}

float CSuperEdit::get_text_pos() const {
  double v = 0.0;
  return parse_text(v) ? clamp(v) : value_;
}

void CSuperEdit::commit_text(bool always_tell) {
  if (!always_tell && !isModified()) return;
  double v = 0.0;
  if (!parse_text(v)) {
    show_value();  // not a number: the old value stays, nobody is told
    return;
  }
  apply(clamp(v));
  emit value_entered(this);
}

float CSuperEdit::step_base() const {
  // Text the program showed is the value itself, perhaps rounded by the
  // format: stepping from it would lose the rest.
  double v = 0.0;
  return isModified() && parse_text(v) ? clamp(v) : value_;
}

void CSuperEdit::step_change(int steps) {
  if (!steppable() || steps == 0) return;
  const float base = step_base();
  emit change_began(this);
  if (apply(clamp(static_cast<double>(base) + static_cast<double>(steps) * step_)))
    emit value_changing(this);
  emit change_ended(this);
}

void CSuperEdit::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!isReadOnly()) commit_text(true);
      e->accept();
      return;
    case Qt::Key_Escape:
      show_value();
      e->accept();
      return;
    case Qt::Key_Up:
      step_change(1);
      return;
    case Qt::Key_Down:
      step_change(-1);
      return;
    case Qt::Key_PageUp:
      step_change(10);
      return;
    case Qt::Key_PageDown:
      step_change(-10);
      return;
    default:
      QLineEdit::keyPressEvent(e);
  }
}

void CSuperEdit::focusOutEvent(QFocusEvent* e) {
  if (!isReadOnly()) commit_text(false);
  QLineEdit::focusOutEvent(e);
}

void CSuperEdit::wheelEvent(QWheelEvent* e) {
  if (!steppable()) return QLineEdit::wheelEvent(e);
  wheel_rest_ += e->angleDelta().y();
  const int notches = wheel_rest_ / 120;
  wheel_rest_ -= notches * 120;
  step_change(notches);
  e->accept();
}

void CSuperEdit::resizeEvent(QResizeEvent* e) {
  QLineEdit::resizeEvent(e);
  if (is_ver_slider_enabled()) slider_->setGeometry(width() - kSliderWidth - 1, 1, kSliderWidth, height() - 2);
}

void CSuperEdit::slider_press(int global_y, bool upper) {
  if (!steppable() || dragging_) return;
  dragging_ = true;
  drag_moved_ = false;
  drag_upper_ = upper;
  drag_y0_ = global_y;
  drag_v0_ = step_base();
  emit change_began(this);
}

void CSuperEdit::slider_move(int global_y) {
  if (!dragging_) return;
  const int steps = drag_y0_ - global_y;  // up is more
  if (steps == 0 && !drag_moved_) return;
  drag_moved_ = true;
  if (apply(clamp(static_cast<double>(drag_v0_) + static_cast<double>(steps) * step_)))
    emit value_changing(this);
}

void CSuperEdit::slider_release() {
  if (!dragging_) return;
  dragging_ = false;
  if (!drag_moved_ && apply(clamp(static_cast<double>(drag_v0_) + (drag_upper_ ? step_ : -step_))))
    emit value_changing(this);
  emit change_ended(this);
}

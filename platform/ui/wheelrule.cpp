#include "platform/ui/wheelrule.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

namespace platform::ui {

namespace {

constexpr char kMarkProperty[] = "lf_wheel_steps_value";

class WheelRule;
QPointer<WheelRule> g_rule;

class WheelRule : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (!watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    switch (e->type()) {
      case QEvent::Polish:
        // The toolkit hands the focus to a control of the wheel-focus kind
        // before anyone sees the turn; a click or the tab key still give it.
        if (w->focusPolicy() == Qt::WheelFocus && is_wheel_value_control(w)) w->setFocusPolicy(Qt::StrongFocus);
        return false;
      case QEvent::Wheel:
        // Left unaccepted and taken from the control, the turn goes on to
        // the control's parents, as a turn over a plain label does.
        if (is_wheel_value_control(w) && !w->hasFocus()) {
          e->ignore();
          return true;
        }
        return false;
      default:
        return false;
    }
  }
};

}  // namespace

bool is_wheel_value_control(const QWidget* w) {
  if (!w) return false;
  if (qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) return true;
  if (qobject_cast<const QAbstractSlider*>(w)) return !qobject_cast<const QScrollBar*>(w);
  return w->property(kMarkProperty).toBool();
}

void wheel_steps_value(QWidget* control) {
  if (!control) return;
  control->setProperty(kMarkProperty, true);
  if (control->focusPolicy() == Qt::WheelFocus) control->setFocusPolicy(Qt::StrongFocus);
}

void install_wheel_rule() {
  QCoreApplication* app = QCoreApplication::instance();
  // The rule is the application's child: it goes with it, and a later
  // application object gets one of its own.
  if (!qobject_cast<QApplication*>(app) || g_rule) return;
  g_rule = new WheelRule(app);
  app->installEventFilter(g_rule);
}

}  // namespace platform::ui

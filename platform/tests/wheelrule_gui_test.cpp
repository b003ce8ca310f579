// The wheel over a page of value controls, turned on the X server as a
// user's mouse does: it scrolls the page past every control without
// changing one; a control clicked first takes the turns itself.
#include "platform/ui/wheelrule.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "testsupport/testsupport.h"
#include "testsupport/xkeys.h"

namespace {

// A number field of a program's own: each wheel notch adds one.
class OwnField : public QLineEdit {
 public:
  OwnField() : QLineEdit(QStringLiteral("0")) { platform::ui::wheel_steps_value(this); }

 protected:
  void wheelEvent(QWheelEvent* e) override {
    setText(QString::number(text().toInt() + e->angleDelta().y() / 120));
    e->accept();
  }
};

struct Control {
  const char* kind;
  QWidget* widget;
  std::function<std::string()> value;
};

class WheelRule : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
    platform::ui::install_wheel_rule();
    platform::ui::install_wheel_rule();  // once is enough; a second call adds nothing
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    // Rows of each kind, many times over, so that turning the wheel at one
    // point brings each of them under the pointer.
    for (int round = 0; round < 6; ++round) {
      auto* combo = new QComboBox;
      combo->addItems({QStringLiteral("Wrap"), QStringLiteral("Clamp"), QStringLiteral("MirrorOnce"),
                       QStringLiteral("Border")});
      combo->setCurrentIndex(1);
      auto* spin = new QSpinBox;
      spin->setRange(0, 100);
      spin->setValue(50);
      auto* real = new QDoubleSpinBox;
      real->setRange(0, 10);
      real->setValue(5);
      auto* slider = new QSlider(Qt::Horizontal);
      slider->setRange(0, 100);
      slider->setValue(50);
      auto* own = new OwnField;
      controls.push_back({"drop list", combo, [combo] { return combo->currentText().toStdString(); }});
      controls.push_back({"spin box", spin, [spin] { return std::to_string(spin->value()); }});
      controls.push_back({"real spin box", real, [real] { return real->text().toStdString(); }});
      controls.push_back({"slider", slider, [slider] { return std::to_string(slider->value()); }});
      controls.push_back({"own number field", own, [own] { return own->text().toStdString(); }});
      for (QWidget* w : {static_cast<QWidget*>(combo), static_cast<QWidget*>(spin), static_cast<QWidget*>(real),
                         static_cast<QWidget*>(slider), static_cast<QWidget*>(own)})
        column->addWidget(w);
    }
    area.setWidget(page);
    area.setWidgetResizable(true);
    area.resize(300, 240);
    area.show();
    ASSERT_TRUE(lftest::wait_for_server_size(&area));
    // Clicks give the focus inside the window the keyboard goes to; the
    // page itself has it to start with, none of its controls.
    ASSERT_TRUE(lftest::wait_until([&] {
      if (QApplication::activeWindow() == &area && area.hasFocus()) return true;
      area.activateWindow();
      area.setFocus();
      return false;
    }));
    for (const Control& c : controls) before.push_back(c.value());
    bar = area.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
  }

  std::vector<std::string> values() const {
    std::vector<std::string> out;
    for (const Control& c : controls) out.push_back(c.value());
    return out;
  }

  // Puts the pointer on the middle of the widget as it stands now.
  bool point_at(QWidget* w) {
    const QPoint at = w->mapTo(&area, w->rect().center());
    return lftest::move_pointer(area.winId(), at.x(), at.y());
  }

  QScrollArea area;
  QScrollBar* bar = nullptr;
  std::vector<Control> controls;
  std::vector<std::string> before;
};

TEST_F(WheelRule, TurnsScrollThePagePastControlsWithoutChangingThem) {
  ASSERT_TRUE(point_at(area.viewport()));
  // Down to the end of the page, one notch at a time, then back up.
  for (unsigned button : {5u, 4u}) {
    const int end = button == 5u ? bar->maximum() : 0;
    for (int notch = 0; bar->value() != end; ++notch) {
      ASSERT_LT(notch, 200) << "the page stopped scrolling at " << bar->value();
      const int was = bar->value();
      ASSERT_TRUE(lftest::click_pointer(button));
      ASSERT_TRUE(lftest::wait_until([&] { return bar->value() != was; })) << "button " << button << " at " << was;
    }
  }
  EXPECT_EQ(values(), before);
  for (const Control& c : controls) EXPECT_FALSE(c.widget->hasFocus()) << c.kind;
}

TEST_F(WheelRule, AClickedControlTakesTheTurnsAndThePageStays) {
  // One of each kind, as a user clicks into it and turns the wheel over it.
  for (std::size_t i = 0; i < 5; ++i) {
    const Control& c = controls[i];
    SCOPED_TRACE(c.kind);
    area.ensureWidgetVisible(c.widget);
    ASSERT_TRUE(point_at(c.widget));
    ASSERT_TRUE(lftest::click_pointer(1));
    if (auto* combo = qobject_cast<QComboBox*>(c.widget)) {
      // The click opened its list; Esc closes it.
      ASSERT_TRUE(lftest::wait_until([combo] { return combo->view()->isVisible(); }));
      { lftest::HeldKey esc(XK_Escape); }
      ASSERT_TRUE(lftest::wait_until([combo] { return !combo->view()->isVisible(); }));
    }
    ASSERT_TRUE(lftest::wait_until([&] { return c.widget->hasFocus(); }));
    const int page_at = bar->value();
    const std::string was = c.value();
    ASSERT_TRUE(lftest::click_pointer(4));
    ASSERT_TRUE(lftest::wait_until([&] { return c.value() != was; }));
    EXPECT_EQ(bar->value(), page_at);
    // The others kept their values.
    for (std::size_t j = 0; j < controls.size(); ++j) {
      if (j == i) continue;
      EXPECT_EQ(controls[j].value(), before[j]) << controls[j].kind << " " << j;
    }
    before[i] = c.value();
  }
}

}  // namespace


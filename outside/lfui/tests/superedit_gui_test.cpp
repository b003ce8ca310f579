/*
 * Checks a numeric entry field through what a user or its owner can observe: its value, its text
 * and the notifications it sends. Formatting and range rules are tested on a bare field, while
 * typing, wheel, key and slider tests work on a shown one. There, synthetic events go straight to
 * the field or to the strip at its right edge, and a log of one letter per notification is
 * compared with the expected sequence. The last tests put fields into layouts and compare pictures
 * to see whether a value fits.
 */
#include "outside/lfui/superedit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>

#include "testsupport/deadlines.h"
#include "testsupport/testsupport.h"

namespace {

// Records the field's notifications in order: v entered, b began,
// c changing, e ended; each must carry the field itself.
struct Recorder {
  // Grows by one letter per notification, so a string compare checks kind, number and order at
  // once. Tests clear it to look at a single action.
  std::string log;
  int wrong_sender = 0;
  // The connected lambdas hold the address of this recorder and of the field, and no context
  // object ends the connections early. The recorder must therefore stay where it was built, not be
  // copied or moved, and still exist whenever the field notifies.
  explicit Recorder(CSuperEdit& f) {
    auto note = [this, &f](char c) {
      return [this, &f, c](CSuperEdit* sender) {
        log += c;
        if (sender != &f) ++wrong_sender;
      };
    };
    QObject::connect(&f, &CSuperEdit::value_entered, note('v'));
    QObject::connect(&f, &CSuperEdit::change_began, note('b'));
    QObject::connect(&f, &CSuperEdit::value_changing, note('c'));
    QObject::connect(&f, &CSuperEdit::change_ended, note('e'));
  }
};

// The event goes straight to w without hit testing, so local may lie outside the widget, as it
// does when a drag runs past an edge. held is the set of buttons down after the event: the left
// one for press and move, none for release.
void mouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Sends only an angle delta, with the pixel delta left null. 120 units are one notch, positive
// away from the user, and smaller deltas stand for partial notches.
void wheel(QWidget* w, int delta) {
  const QPoint at(w->width() / 2, w->height() / 2);
  QWheelEvent e(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

// Gives each test a fresh field in an exposed window. The slider tests rely on the size set here:
// they look for the strip 4 pixels from the right edge at half height, which is (116, 12) in a
// field of 120 by 24.
class SuperEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    field.resize(120, 24);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field, lftest::kStateWaitMs));
  }
  // Replaces the whole text by real key clicks, which mark it as edited, and leaves it unentered:
  // callers add Return, a step or a focus loss themselves. An empty text sends no keys and leaves
  // the old text selected.
  void type(const QString& text) {
    field.setFocus();
    field.selectAll();
    QTest::keyClicks(&field, text);
  }
  CSuperEdit field;
};

}  // namespace

TEST(SuperEditFormat, FormatsWithOneNumberConversionInTheCLocale) {
  // The default is switched before the field is built, so a field that picks up the default locale
  // at construction would be caught too.
  QLocale::setDefault(QLocale(QLocale::German));  // a comma locale must not leak in
  struct Case {
    const char* format;
    float value;
    const char* text;
  } cases[] = {
      {"%.2f", 1.5f, "1.50"},      {"%.0f", 2.4f, "2"},           {"%d", 2.6f, "3"},
      {"%i", -2.6f, "-3"},         {"%.1f%%", 12.34f, "12.3%"},   {"X=%5.1f m", 3.0f, "X=  3.0 m"},
      {"%+.1e", 1500.0f, "+1.5e+03"}, {"%g", 0.25f, "0.25"},      {"长度%.1f", 2.0f, "长度2.0"},
  };
  CSuperEdit f;
  // Wide enough for every value in the table, 1500 included, so clamping can't alter what the
  // formats are given. The whole-number cases expect rounding, not truncation: 2.6 gives 3 and
  // -2.6 gives -3.
  f.set_range(-1000, 10000, 1);
  for (const Case& c : cases) {
    ASSERT_TRUE(f.set_format_string(c.format)) << c.format;
    f.set_pos(c.value);
    EXPECT_EQ(f.text().toStdString(), c.text) << c.format;
  }
  QLocale::setDefault(QLocale::c());
}

TEST(SuperEditFormat, WholeNumberFormatsShowEveryFloatAsADefinedNumber) {
  // Values no long long holds stop at its ends; not a number shows 0.
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {std::numeric_limits<float>::quiet_NaN(), "0"},
      {std::numeric_limits<float>::infinity(), "9223372036854775807"},
      {-std::numeric_limits<float>::infinity(), "-9223372036854775808"},
      {3e38f, "9223372036854775807"},
      {-3e38f, "-9223372036854775808"},
      {1e18f, "999999984306749440"},
  };
  CSuperEdit f;
  ASSERT_TRUE(f.set_format_string("%d"));
  // Calls format_value directly, so the range of the field plays no part and infinities and NaN
  // reach the conversion itself. The last case is finite and fits: the float nearest to 1e18 is
  // 999999984306749440, and all its digits must appear.
  for (const auto& c : cases) EXPECT_EQ(f.format_value(c.value).toStdString(), c.text) << c.value;
}

TEST(SuperEditFormat, RefusesFormatsThatAreNotOneNumber) {
  CSuperEdit f;
  ASSERT_TRUE(f.set_format_string("%.3f"));
  // A format must hold exactly one complete conversion whose argument is the number itself. The
  // star forms would read a further argument, %n would write through one, and %ld expects another
  // type; a width or precision of 100 is refused as well.
  for (const char* bad : {"%s", "%.2f %.2f", "plain", "%n", "%*d", "%.*f", "%100f", "%.100f", "%ld", "%", "%c"})
    EXPECT_FALSE(f.set_format_string(bad)) << bad;
  EXPECT_FALSE(f.set_format_string(nullptr));
  f.set_pos(1.0f);
  EXPECT_EQ(f.text(), "1.000");  // the old format stays
}

TEST(SuperEditRange, ClampsIntoTheRangeAndKeepsAValidStep) {
  CSuperEdit f;
  f.set_range(0, 10, 0.5f);
  f.set_pos(12);
  EXPECT_FLOAT_EQ(f.get_pos(), 10);
  f.set_pos(-1);
  EXPECT_FLOAT_EQ(f.get_pos(), 0);
  // The ends are swapped into order, and the step of 0 is ignored, so the 0.5 set earlier remains
  // in force.
  f.set_range(5, -5, 0);  // reversed, and a step that is no step
  EXPECT_FLOAT_EQ(f.get_min(), -5);
  EXPECT_FLOAT_EQ(f.get_max(), 5);
  EXPECT_FLOAT_EQ(f.get_step(), 0.5f);
  f.set_pos(4);
  // The value 4 lies above the new top of 2, so it moves to 2 without a call to set_pos, and the
  // text must follow it.
  f.set_range(0, 2, 1);  // narrowing moves the value in
  EXPECT_FLOAT_EQ(f.get_pos(), 2);
  EXPECT_EQ(f.text(), "2.00");
}

TEST_F(SuperEditTest, TypedEntryIsClampedAndTold) {
  Recorder rec(field);
  field.set_range(0, 10, 0.5f);
  type("7.25");
  QTest::keyClick(&field, Qt::Key_Return);
  EXPECT_EQ(rec.log, "v");
  EXPECT_FLOAT_EQ(field.get_pos(), 7.25f);
  EXPECT_EQ(field.text(), "7.25");

  // The log gains its second v although the number is out of range: entry clamps 99 to 10 and
  // still tells the owner.
  type("99");
  QTest::keyClick(&field, Qt::Key_Enter);
  EXPECT_EQ(rec.log, "vv");
  EXPECT_FLOAT_EQ(field.get_pos(), 10);
  EXPECT_EQ(field.text(), "10.00");

  type("abc");  // not a number: nothing changes, nobody is told
  QTest::keyClick(&field, Qt::Key_Return);
  EXPECT_EQ(rec.log, "vv");
  EXPECT_FLOAT_EQ(field.get_pos(), 10);
  EXPECT_EQ(field.text(), "10.00");

  field.set_pos(1);  // the program's own change tells nobody
  EXPECT_EQ(rec.log, "vv");
  EXPECT_EQ(rec.wrong_sender, 0);
}

TEST_F(SuperEditTest, TextBeingTypedIsReadBeforeItIsEntered) {
  Recorder rec(field);
  field.set_range(0, 10, 1);
  field.set_pos(4);
  const struct {
    const char* text;
    float pos;
  } cases[] = {{"7", 7}, {"7.5 m", 7.5f}, {"25", 10}, {"-3", 0}, {"abc", 4}, {"", 4}};
  // Nothing is entered between the cases, so the value stays 4 throughout. get_text_pos reads the
  // number at the start of the text and clamps it, so 25 gives 10 and -3 gives 0; text without a
  // number falls back to the value.
  for (const auto& c : cases) {
    type(QString::fromUtf8(c.text));
    // Typing an empty text leaves the old one selected, so Backspace is needed to really empty the
    // field.
    if (!*c.text) QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_FLOAT_EQ(field.get_text_pos(), c.pos) << c.text;
    EXPECT_FLOAT_EQ(field.get_pos(), 4) << c.text;
  }
  EXPECT_EQ(rec.log, "");
}

TEST_F(SuperEditTest, LeavingTheFieldEntersOnlyEditedText) {
  Recorder rec(field);
  field.set_range(-100, 100, 1);
  // Sent by hand, so leaving the field needs no second widget. The first send finds unedited text
  // and must stay silent; the second follows typing and must enter it.
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(&field, &out);
  EXPECT_EQ(rec.log, "");
  type("-3.5");
  QApplication::sendEvent(&field, &out);
  EXPECT_EQ(rec.log, "v");
  EXPECT_FLOAT_EQ(field.get_pos(), -3.5f);
}

TEST_F(SuperEditTest, WheelAndKeysMakeOneWholeChangePerStep) {
  Recorder rec(field);
  field.set_range(0, 10, 0.5f);
  field.set_pos(9.25f);
  wheel(&field, 120);
  EXPECT_EQ(rec.log, "bce");
  EXPECT_FLOAT_EQ(field.get_pos(), 9.75f);
  wheel(&field, 120);  // clamped at the top
  EXPECT_FLOAT_EQ(field.get_pos(), 10);
  wheel(&field, 120);  // nothing left to change: begin and end only
  // Two changing steps and one without effect: bce, bce, be. An owner can rely on each begin
  // having its end, even when the value can't move.
  EXPECT_EQ(rec.log, "bcebcebe");
  rec.log.clear();
  wheel(&field, 60);  // half a notch does nothing yet
  EXPECT_EQ(rec.log, "");
  // The 60 units kept from the last event and these -180 add up to -120, which is one notch down:
  // 10 becomes 9.5.
  wheel(&field, -180);  // with the half before: one notch down
  EXPECT_EQ(rec.log, "bce");
  EXPECT_FLOAT_EQ(field.get_pos(), 9.5f);
  rec.log.clear();
  field.setFocus();
  QTest::keyClick(&field, Qt::Key_Down);
  EXPECT_EQ(rec.log, "bce");
  EXPECT_FLOAT_EQ(field.get_pos(), 9.0f);
  EXPECT_EQ(rec.wrong_sender, 0);
}

TEST_F(SuperEditTest, SliderDragIsOneContinuousChange) {
  Recorder rec(field);
  field.set_range(0, 5, 0.5f);
  field.set_pos(1);
  field.enable_ver_slider(true);
  // The strip is reached as a child widget at a point near the right edge, so it has to be enabled
  // first. A result of null means that no child lies there.
  QWidget* slider = field.childAt(field.width() - 4, field.height() / 2);
  ASSERT_NE(slider, nullptr);

  const QPoint at(slider->width() / 2, 3);
  mouse(slider, QEvent::MouseButtonPress, at, Qt::LeftButton);
  EXPECT_EQ(rec.log, "b");
  mouse(slider, QEvent::MouseMove, at - QPoint(0, 2), Qt::LeftButton);  // up two pixels: two steps
  EXPECT_FLOAT_EQ(field.get_pos(), 2.0f);
  mouse(slider, QEvent::MouseMove, at - QPoint(0, 2), Qt::LeftButton);  // same place: no new value
  mouse(slider, QEvent::MouseMove, at - QPoint(0, 50), Qt::LeftButton);  // past the top: clamped
  EXPECT_FLOAT_EQ(field.get_pos(), 5.0f);
  // The drag counts from the press point and the value held there, not from the last clamped
  // value. One pixel below the start gives 1 - 0.5 = 0.5, although the move before had stopped at
  // 5.
  mouse(slider, QEvent::MouseMove, at + QPoint(0, 1), Qt::LeftButton);  // back below the start
  EXPECT_FLOAT_EQ(field.get_pos(), 0.5f);
  EXPECT_EQ(rec.log, "bccc");
  mouse(slider, QEvent::MouseButtonRelease, at + QPoint(0, 1), Qt::NoButton);
  EXPECT_EQ(rec.log, "bccce");

  // A click without a drag: one step, down in the lower half.
  rec.log.clear();
  const QPoint low(slider->width() / 2, slider->height() - 2);
  mouse(slider, QEvent::MouseButtonPress, low, Qt::LeftButton);
  mouse(slider, QEvent::MouseButtonRelease, low, Qt::NoButton);
  EXPECT_EQ(rec.log, "bce");
  EXPECT_FLOAT_EQ(field.get_pos(), 0.0f);
  EXPECT_EQ(rec.wrong_sender, 0);
}

// The wheel steps a field only while it has the focus: a click on its
// strip chooses it as a click into its text does.
TEST(SuperEditFocus, AClickOnTheStripGivesTheFieldTheFocus) {
  QWidget window;
  auto* row = new QHBoxLayout(&window);
  auto* other = new QLineEdit;
  auto* field = new CSuperEdit;
  row->addWidget(other);
  row->addWidget(field);
  field->enable_ver_slider(true);
  window.show();
  // Activation and focus arrive asynchronously, so both are asked for again until they hold. The
  // other field must have the focus first, or the final check would pass without the click doing
  // anything.
  ASSERT_TRUE(lftest::wait_until([&] {
    if (QApplication::activeWindow() == &window && other->hasFocus()) return true;
    window.activateWindow();
    other->setFocus();
    return false;
  }));
  QWidget* strip = field->childAt(field->width() - 4, field->height() / 2);
  ASSERT_NE(strip, nullptr);
  const QPoint upper(strip->width() / 2, 3);
  mouse(strip, QEvent::MouseButtonPress, upper, Qt::LeftButton);
  mouse(strip, QEvent::MouseButtonRelease, upper, Qt::NoButton);
  EXPECT_TRUE(field->hasFocus());
}

// A step taken while a number is typed but not entered starts from the
// typed number (clamped into the range), not from the value before the
// typing; typed text that holds no number leaves the value as the start.
TEST_F(SuperEditTest, EveryWayOfSteppingStartsFromTheTypedNumber) {
  field.set_range(0, 100, 1);
  field.set_format_string("%.0f");
  field.enable_ver_slider(true);
  QWidget* slider = field.childAt(field.width() - 4, field.height() / 2);
  ASSERT_NE(slider, nullptr);
  const QPoint upper(slider->width() / 2, 3), lower(slider->width() / 2, slider->height() - 2);
  const auto click = [&](QPoint at) {
    mouse(slider, QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(slider, QEvent::MouseButtonRelease, at, Qt::NoButton);
  };
  const struct {
    const char* how;
    std::function<void()> act;
    float by;
  } ways[] = {
      {"Up", [&] { QTest::keyClick(&field, Qt::Key_Up); }, 1},
      {"Down", [&] { QTest::keyClick(&field, Qt::Key_Down); }, -1},
      {"PageUp", [&] { QTest::keyClick(&field, Qt::Key_PageUp); }, 10},
      {"PageDown", [&] { QTest::keyClick(&field, Qt::Key_PageDown); }, -10},
      {"wheel up", [&] { wheel(&field, 120); }, 1},
      {"wheel down", [&] { wheel(&field, -120); }, -1},
      {"slider click, upper half", [&] { click(upper); }, 1},
      {"slider click, lower half", [&] { click(lower); }, -1},
      {"slider drag up three pixels",
       [&] {
         mouse(slider, QEvent::MouseButtonPress, upper, Qt::LeftButton);
         mouse(slider, QEvent::MouseMove, upper - QPoint(0, 3), Qt::LeftButton);
         mouse(slider, QEvent::MouseButtonRelease, upper - QPoint(0, 3), Qt::NoButton);
       },
       3},
  };
  const struct {
    const char* typed;
    float start;
  } texts[] = {{"12", 12}, {"150", 100}, {"7.5 m", 7.5f}, {"abc", 4}};
  Recorder rec(field);
  // Each way is tried over each text. The value is put back to 4 first, which no expected result
  // equals, so a changing notification is due in every case. For example, 150 is clamped to 100
  // before the step, so Down gives 99, while PageDown over abc gives 4 - 10, clamped to 0.
  for (const auto& w : ways)
    for (const auto& t : texts) {
      field.set_pos(4);
      type(QString::fromUtf8(t.typed));
      // Cleared after the typing, so only what the step itself sends is compared.
      rec.log.clear();
      w.act();
      const float want = std::clamp(t.start + w.by, 0.0f, 100.0f);
      EXPECT_FLOAT_EQ(field.get_pos(), want) << w.how << " over " << t.typed;
      EXPECT_EQ(field.text().toStdString(), field.format_value(want).toStdString()) << w.how << " over " << t.typed;
      // One whole change, and the owner hears of the new value.
      EXPECT_EQ(rec.log, "bce") << w.how << " over " << t.typed;
    }

  // Text the field showed itself is the value, even where the format
  // rounds it: a step goes on from the value.
  field.set_pos(2.4f);
  ASSERT_EQ(field.text(), "2");
  field.setFocus();
  QTest::keyClick(&field, Qt::Key_Up);
  EXPECT_FLOAT_EQ(field.get_pos(), 3.4f);
  EXPECT_EQ(rec.wrong_sender, 0);
}

TEST_F(SuperEditTest, ReadOnlyFieldsChangeOnlyByStepsWhenTheirTextAloneIsReadOnly) {
  field.set_range(0, 10, 1);
  field.enable_ver_slider(true);
  QWidget* slider = field.childAt(field.width() - 4, field.height() / 2);
  ASSERT_NE(slider, nullptr);
  const QPoint upper(slider->width() / 2, 3);
  const struct {
    const char* how;
    std::function<void()> act;
    bool is_step;
  } inputs[] = {
      {"Up key", [&] { QTest::keyClick(&field, Qt::Key_Up); }, true},
      {"PageDown key", [&] { QTest::keyClick(&field, Qt::Key_PageDown); }, true},
      {"wheel", [&] { wheel(&field, -120); }, true},
      {"slider drag",
       [&] {
         mouse(slider, QEvent::MouseButtonPress, upper, Qt::LeftButton);
         mouse(slider, QEvent::MouseMove, upper - QPoint(0, 2), Qt::LeftButton);
         mouse(slider, QEvent::MouseButtonRelease, upper - QPoint(0, 2), Qt::NoButton);
       },
       true},
      {"slider click",
       [&] {
         mouse(slider, QEvent::MouseButtonPress, upper, Qt::LeftButton);
         mouse(slider, QEvent::MouseButtonRelease, upper, Qt::NoButton);
       },
       true},
      {"typing a number",
       [&] {
         field.selectAll();
         QTest::keyClicks(&field, QStringLiteral("7"));
         QTest::keyClick(&field, Qt::Key_Return);
       },
       false},
  };
  // steps says whether stepping still works in a mode, and is also the expected answer of
  // is_text_read_only. In the last mode, making the field read-only as a whole must end the
  // text-only state set before it.
  const struct {
    const char* mode;
    std::function<void()> make;
    bool steps;
  } modes[] = {
      {"read-only", [&] { field.setReadOnly(true); }, false},
      {"text read-only", [&] { field.set_text_read_only(true); }, true},
      {"text read-only, then read-only as a whole",
       [&] {
         field.set_text_read_only(true);
         field.setReadOnly(false);
         field.setReadOnly(true);
       },
       false},
  };
  Recorder rec(field);
  for (const auto& m : modes) {
    // Takes back what the previous mode set, so that each mode starts from the same state.
    field.set_text_read_only(false);
    m.make();
    EXPECT_TRUE(field.isReadOnly()) << m.mode;
    EXPECT_EQ(field.is_text_read_only(), m.steps) << m.mode;
    for (const auto& in : inputs) {
      // The middle of the range leaves room both ways, so each allowed step visibly changes the
      // value: PageDown ends at 0, the two-pixel drag at 7.
      field.set_pos(5);
      field.setFocus();
      rec.log.clear();
      in.act();
      // A step is one whole change, told as such; nothing else happens.
      const bool changes = m.steps && in.is_step;
      EXPECT_EQ(field.get_pos() != 5.0f, changes) << m.mode << ", " << in.how;
      EXPECT_EQ(rec.log, changes ? "bce" : "") << m.mode << ", " << in.how;
      // Also shows that a refused 7 left no trace in the text.
      EXPECT_EQ(field.text(), field.format_value(field.get_pos())) << m.mode << ", " << in.how;
    }
  }
  EXPECT_EQ(rec.wrong_sender, 0);
}

// What a field shows with its cursor at the end and at the start of its
// text: the same picture unless part of the text lies scrolled away.
bool shows_whole(QLineEdit& field) {
  field.end(false);
  const QImage at_end = field.grab().toImage();
  field.home(false);
  return field.grab().toImage() == at_end;
}

TEST(SuperEditWidth, ALayoutGivesTheFieldRoomForEveryValueOfItsRange) {
  struct Case {
    float min, max;
    const char* format;
    bool slider;
  };
  const Case cases[] = {
      {-1000000.0f, 1000000.0f, "%.3f", false},
      {0.0f, 255.0f, "%.0f", true},
      {0.0f, 1e6f, "%.2f (cm/s)", false},
      {0.01f, 1e7f, "%.2f", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    QWidget page;
    auto* row = new QHBoxLayout(&page);
    row->addWidget(new QLabel(QStringLiteral("左")));
    auto* field = new CSuperEdit;
    row->addWidget(field);
    row->addWidget(new QLabel(QStringLiteral("auto")));
    field->set_range(c.min, c.max, 1.0f);
    field->set_format_string(c.format);
    field->enable_ver_slider(c.slider);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page, lftest::kStateWaitMs));
    // As narrow as the layout lets the page be.
    page.resize(page.minimumSizeHint());
    QApplication::processEvents();
    // Both ends are tried because either can have the longer text: the sign makes -1000000.000
    // longer than 1000000.000.
    for (float v : {c.min, c.max}) {
      field->set_pos(v);
      EXPECT_TRUE(shows_whole(*field)) << field->text().toStdString() << " in " << field->width();
    }
  }
}

TEST(SuperEditWidth, AFieldWithoutBoundsTakesTheWidthOfTheValueItShows) {
  QWidget page;
  auto* row = new QHBoxLayout(&page);
  auto* field = new CSuperEdit;
  row->addWidget(field);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page, lftest::kStateWaitMs));
  // Format and value are set only after the page is shown, so the field has to make the layout ask
  // for its size again.
  field->set_format_string("%.2f");
  field->set_pos(123456789.0f);
  QApplication::processEvents();  // the layout takes the new width
  page.resize(page.minimumSizeHint());
  QApplication::processEvents();
  EXPECT_TRUE(shows_whole(*field)) << field->text().toStdString();

  // The probe sees a field that is too narrow.
  QLineEdit narrow(QStringLiteral("123456789.00"));
  narrow.resize(30, 24);
  narrow.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&narrow, lftest::kStateWaitMs));
  EXPECT_FALSE(shows_whole(narrow));
}

#include "core/wnd/wnd.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/testsupport.h"

// Showing any top-level widget makes Qt open the session bus, and libdbus
// keeps a buffer it never frees: not ours to fix. Weak, so that a shared
// suppression list of the test support can take over.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

// ---- remembered dialog position ----

TEST(WndPosRec, UnsetRecordLeavesTheDialogAlone) {
  wnd_pos_rec rec;
  QDialog dlg;
  dlg.setGeometry(50, 60, 300, 200);
  rec.on_init_dlg(&dlg);
  EXPECT_EQ(dlg.geometry(), QRect(50, 60, 300, 200));
  EXPECT_FALSE(dlg.isMaximized());
  EXPECT_EQ(rec.is_valid(), 0);
}

TEST(WndPosRec, ReopensWhereTheDialogClosed) {
  wnd_pos_rec rec;
  {
    QDialog dlg;
    dlg.setGeometry(120, 90, 320, 240);
    dlg.show();
    ASSERT_TRUE(lftest::wait_until([&] { return dlg.isVisible(); }));
    dlg.move(140, 110);
    ASSERT_TRUE(lftest::wait_until([&] { return dlg.geometry().topLeft() == QPoint(140, 110); }));
    rec.on_close_dlg(&dlg);
  }
  EXPECT_EQ(rec.is_valid(), 1);
  EXPECT_EQ(rec.is_zoomed(), 0);
  QDialog again;
  again.setGeometry(0, 0, 100, 100);
  rec.on_init_dlg(&again);
  EXPECT_EQ(again.geometry(), QRect(140, 110, 320, 240));
  EXPECT_FALSE(again.isMaximized());
}

TEST(WndPosRec, MaximisedDialogReopensMaximisedOverItsNormalRectangle) {
  wnd_pos_rec rec;
  {
    QDialog dlg;
    dlg.setGeometry(100, 100, 300, 200);
    dlg.showMaximized();
    ASSERT_TRUE(lftest::wait_until([&] { return dlg.isVisible(); }));
    rec.on_close_dlg(&dlg);
  }
  EXPECT_EQ(rec.is_zoomed(), 1);
  QDialog again;
  rec.on_init_dlg(&again);
  EXPECT_TRUE(again.isMaximized());
  // Restoring it later goes back to the rectangle it had before maximising.
  EXPECT_EQ(rec.get_rect().size(), QSize(300, 200));
}

TEST(WndPosRec, NullDialogIsIgnored) {
  wnd_pos_rec rec;
  rec.on_close_dlg(nullptr);
  EXPECT_EQ(rec.is_valid(), 0);
}

// ---- value lists and text ----

TEST(ValueList, LooksAtTheFirst65EntriesBeforeTheEnd) {
  std::vector<int> list(80);
  for (int i = 0; i < 80; ++i) list[i] = 1000 + i;
  list[79] = -1;
  EXPECT_EQ(is_value_in_list(1000, list.data()), 1);
  EXPECT_EQ(is_value_in_list(1064, list.data()), 1);  // index 64
  EXPECT_EQ(is_value_in_list(1065, list.data()), 0);  // index 65
  EXPECT_EQ(is_value_in_list(1070, list.data()), 0);  // index 70
  const int short_list[] = {3, 7, -1, 9};
  EXPECT_EQ(is_value_in_list(7, short_list), 1);
  EXPECT_EQ(is_value_in_list(9, short_list), 0);  // after the end mark
  EXPECT_EQ(is_value_in_list(-1, short_list), 0);
  EXPECT_EQ(is_value_in_list(3, nullptr), 0);
}

TEST(StrItems, SplitsAtAnyDelimiterAndDropsEmptyItems) {
  struct Case {
    const char* text;
    const char* delims;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"a,,b;c", ",;", {"a", "b", "c"}},
      {",,lead;trail;;", ",;", {"lead", "trail"}},
      {"贴图 材质\t灯光", " \t", {"贴图", "材质", "灯光"}},
      {"whole", "", {"whole"}},
      {"", ",", {}},
      {",,,", ",", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> out = {"stale"};
    get_str_items(c.text, c.delims, out);
    EXPECT_EQ(out, c.want) << c.text;
  }
  std::vector<std::string> out = {"stale"};
  get_str_items(nullptr, ",", out);
  EXPECT_TRUE(out.empty());
}

TEST(NumberText, Formats) {
  EXPECT_EQ(float_to_str(1.5f, false), "1.500");
  EXPECT_EQ(float_to_str(1.5f, true), "1.500000");
  EXPECT_EQ(float_to_str(-0.0625f, false), "-0.062");  // an exact half rounds to even, as printf does
  EXPECT_EQ(float_to_str(2.0625f, false), "2.062");
  EXPECT_EQ(float_to_str(1234567.0f, true), "1234567.000000");
  EXPECT_EQ(int_to_str(-42), "-42");
  struct V {
    float x, y, z;
  };
  EXPECT_EQ(vec_to_str(V{1, -2.25f, 1000}), "1.000,-2.250,1000.000");
}

TEST(WidgetText, ReadsNumbersFromTheLeadingText) {
  QLineEdit edit;
  struct Case {
    const char* text;
    int i;
    float f;
  };
  const Case cases[] = {
      {"12abc", 12, 12.0f},       {"  -7.5e1x", -7, -75.0f}, {"abc", 0, 0.0f},
      {"+3.25", 3, 3.25f},        {".5", 0, 0.5f},           {"", 0, 0.0f},
      {"99999999999", 2147483647, 99999999999.0f},         {"-99999999999", -2147483647 - 1, -99999999999.0f},
      {"1e999", 1, 0.0f},         {"inf", 0, 0.0f},          {"1.5,2", 1, 1.5f},
  };
  for (const Case& c : cases) {
    edit.setText(QString::fromUtf8(c.text));
    EXPECT_EQ(window_to_str(&edit), c.text);
    EXPECT_EQ(window_to_int(&edit), c.i) << c.text;
    EXPECT_FLOAT_EQ(window_to_float(&edit), c.f) << c.text;
  }
  EXPECT_EQ(window_to_int(nullptr), 0);
  EXPECT_EQ(window_to_str(nullptr), "");
}

TEST(WidgetText, WorksOnTheCommonControls) {
  QLabel label;
  QPushButton button;
  QCheckBox box;
  QComboBox combo;
  combo.addItems({"一", "二"});
  QWidget plain;
  set_window_text(&label, "标签 7");
  set_window_text(&button, "确定");
  set_window_text(&box, "显示");
  set_window_text(&combo, "二");
  set_window_text(&plain, "窗口");
  EXPECT_EQ(label.text(), QString::fromUtf8("标签 7"));
  EXPECT_EQ(button.text(), QString::fromUtf8("确定"));
  EXPECT_EQ(box.text(), QString::fromUtf8("显示"));
  EXPECT_EQ(combo.currentIndex(), 1);
  EXPECT_EQ(plain.windowTitle(), QString::fromUtf8("窗口"));
  EXPECT_EQ(window_to_str(&label), "标签 7");
  EXPECT_EQ(window_to_str(&combo), "二");
  EXPECT_EQ(window_to_str(&plain), "窗口");
  set_window_text(&label, nullptr);
  EXPECT_EQ(window_to_str(&label), "");
}

TEST(WidgetText, SameTextLeavesTheEditAlone) {
  QLineEdit edit;
  edit.setText("12.5");
  edit.setCursorPosition(2);
  QSignalSpy changed(&edit, &QLineEdit::textChanged);
  set_window_text(&edit, "12.5");
  EXPECT_EQ(edit.cursorPosition(), 2);  // setText would have moved it to the end
  EXPECT_EQ(changed.count(), 0);
  set_window_text(&edit, "13");
  EXPECT_EQ(edit.text(), "13");
  EXPECT_EQ(changed.count(), 1);
}

// ---- enabling, showing, checking ----

TEST(WidgetState, EnableFollowsTheWidgetsOwnState) {
  QWidget parent;
  QLineEdit child(&parent);
  parent.setEnabled(false);
  // Disabled through its parent only: asking to disable it must still stick.
  enable_window(&child, 0);
  parent.setEnabled(true);
  EXPECT_FALSE(child.isEnabled());
  enable_window(&child, 1);
  EXPECT_TRUE(child.isEnabled());
  enable_window(nullptr, 1);
}

TEST(WidgetState, ShowFollowsTheWidgetsOwnState) {
  QWidget parent;
  QLabel child("x", &parent);
  show_window(&child, 0);  // parent not shown yet
  parent.show();
  ASSERT_TRUE(lftest::wait_until([&] { return parent.isVisible(); }));
  EXPECT_FALSE(child.isVisible());
  show_window(&child, 5);
  EXPECT_TRUE(child.isVisible());
  show_window(&child, 5);
  EXPECT_TRUE(child.isVisible());

  QWidget top;
  show_window(&top, 1);
  EXPECT_TRUE(top.isVisible());
  show_window(&top, 3);
  EXPECT_TRUE(top.isMaximized());
  show_window(&top, 0);
  EXPECT_FALSE(top.isVisible());
}

TEST(WidgetState, CheckOnlyWhenTheStateDiffers) {
  QCheckBox box;
  QSignalSpy toggled(&box, &QCheckBox::stateChanged);
  check_button(&box, 1);
  EXPECT_TRUE(box.isChecked());
  check_button(&box, 1);
  EXPECT_EQ(toggled.count(), 1);
  check_button(&box, 2);  // not a three-state box: checked
  EXPECT_EQ(box.checkState(), Qt::Checked);
  EXPECT_EQ(toggled.count(), 1);
  box.setTristate(true);
  check_button(&box, 2);
  EXPECT_EQ(box.checkState(), Qt::PartiallyChecked);
  check_button(&box, 0);
  EXPECT_EQ(box.checkState(), Qt::Unchecked);

  QPushButton push;
  push.setCheckable(true);
  check_button(&push, 1);
  EXPECT_TRUE(push.isChecked());
  check_button(nullptr, 1);
}

// ---- wait cursor and wait window ----

TEST(WaitCursorScope, ShowsTheBusyCursorForItsScope) {
  {
    CMyWaitCursor wait;
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

namespace {
QImage grab_of(const CWaitWindow& w) { return w.get_widget()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

int dark_pixels(const QImage& img, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qGray(img.pixel(x, y)) < 128) ++n;
  return n;
}
}  // namespace

TEST(WaitWindow, CentredFramedWindowWithItsText) {
  CWaitWindow wait("正在保存...");
  ASSERT_NE(wait.get_widget(), nullptr);
  QWidget* w = wait.get_widget();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), "msg_wnd");
  const QRect desk = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(w->geometry(), QRect(desk.x() + desk.width() / 2 - 140, desk.y() + desk.height() / 2 - 30, 280, 60));

  const QImage img = grab_of(wait);
  ASSERT_EQ(img.size(), QSize(280, 60));
  EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(279, 59), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(140, 0), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(2, 2), qRgb(255, 255, 255));
  EXPECT_EQ(img.pixel(4, 4), QColor(Qt::gray).rgb());
  EXPECT_EQ(img.pixel(275, 55), QColor(Qt::gray).rgb());
  EXPECT_EQ(img.pixel(6, 30), qRgb(255, 255, 255));
  // The text sits in the middle, inside the inner frame.
  EXPECT_GT(dark_pixels(img, QRect(40, 15, 200, 30)), 10);
  EXPECT_EQ(dark_pixels(img, QRect(6, 6, 20, 48)), 0);
}

TEST(WaitWindow, TwoWindowsEachPaintTheirOwnText) {
  CWaitWindow a("Waiting...");
  CWaitWindow b("Loading textures, please wait");
  ASSERT_NE(a.get_widget(), nullptr);
  ASSERT_NE(b.get_widget(), nullptr);
  const QImage img_a = grab_of(a);
  const QImage img_b = grab_of(b);
  EXPECT_NE(img_a, img_b);
  // The longer text reaches further out from the centre.
  EXPECT_GT(dark_pixels(img_b, QRect(20, 15, 60, 30)), dark_pixels(img_a, QRect(20, 15, 60, 30)));
  CWaitWindow a2("Waiting...");
  EXPECT_EQ(grab_of(a2), img_a);
  EXPECT_EQ(a.get_text(), "Waiting...");
}

TEST(WaitWindow, DefaultText) {
  CWaitWindow wait;
  EXPECT_EQ(wait.get_text(), "Waiting...");
}

TEST(WaitWindow, FromAWorkerThreadShowsTheMessageInstead) {
  lftest::MessageBoxRecorder boxes;
  std::thread worker([] { CWaitWindow w("x"); });
  worker.join();
  ASSERT_TRUE(lftest::wait_until([&] { return boxes.count() == 1; }));
  EXPECT_EQ(boxes.texts()[0], "waitwnd AfxGetMainWnd return 0");
}

// ---- fonts ----

TEST(SuperDcFont, FaceAndPixelHeight) {
  QFont font;
  EXPECT_EQ(CSuperDC::create_font(font_songti, 12, font), 1);
  EXPECT_EQ(font.pixelSize(), 12);
  // The faces the installation ships are the ones drawn, whatever else the
  // machine has (another "Arial" stand-in must not win).
  EXPECT_EQ(QFontInfo(font).family(), "WenQuanYi Micro Hei");
  EXPECT_EQ(CSuperDC::create_font(font_arial, 14, font), 1);
  EXPECT_EQ(QFontInfo(font).family(), "Liberation Sans");
  EXPECT_EQ(font.weight(), QFont::Normal);
}

// ---- borrowed painter ----

namespace {

QImage white_image(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

// The pixels of exactly that colour.
std::set<std::pair<int, int>> pixels_of(const QImage& img, QRgb colour) {
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFFu) == (colour & 0xFFFFFFu)) out.insert({x, y});
  return out;
}

}  // namespace

TEST(SuperDc, AttachAndEndAttachLeaveThePainterAsItWas) {
  QImage img = white_image(40, 30);
  QPainter p(&img);
  const QPen pen(QColor(1, 2, 3), 4, Qt::DotLine);
  const QBrush brush(QColor(4, 5, 6), Qt::Dense3Pattern);
  QFont font;
  CSuperDC::create_font(font_arial, 17, font);
  p.setPen(pen);
  p.setBrush(brush);
  p.setFont(font);
  p.setBackgroundMode(Qt::TransparentMode);
  {
    CSuperDC dc(&p);
    EXPECT_EQ(dc.dc(), &p);
    EXPECT_EQ(static_cast<QPainter*>(dc), &p);
    EXPECT_EQ(dc.get_rect(), QRect(0, 0, 40, 30));
    dc.set_pen(Qt::red, 2, Qt::DashLine);
    EXPECT_EQ(p.pen().color(), QColor(Qt::red));
    EXPECT_EQ(p.pen().width(), 2);
    EXPECT_EQ(p.pen().style(), Qt::DashLine);
    dc.set_brush(Qt::green);
    EXPECT_EQ(p.brush(), QBrush(Qt::green, Qt::SolidPattern));
    dc.set_transprent_bk_mode(0);
    EXPECT_EQ(p.backgroundMode(), Qt::OpaqueMode);
    dc.set_transprent_bk_mode(1);
    EXPECT_EQ(p.backgroundMode(), Qt::TransparentMode);
    dc.set_transprent_bk_mode(0);
    QFont other;
    CSuperDC::create_font(font_songti, 9, other);
    p.setFont(other);
    // Given pens and brushes are taken as they are; null ones change nothing.
    const QPen given(Qt::blue, 5);
    dc.set_pen(&given);
    EXPECT_EQ(p.pen(), given);
    dc.set_pen(static_cast<const QPen*>(nullptr));
    EXPECT_EQ(p.pen(), given);
    const QBrush given_brush(Qt::yellow, Qt::CrossPattern);
    dc.set_brush(&given_brush);
    dc.set_brush(static_cast<const QBrush*>(nullptr));
    EXPECT_EQ(p.brush(), given_brush);
  }
  EXPECT_EQ(p.pen(), pen);
  EXPECT_EQ(p.brush(), brush);
  EXPECT_EQ(p.font(), font);
  EXPECT_EQ(p.backgroundMode(), Qt::TransparentMode);

  // Attaching another painter lets the first go; a detached one draws nothing.
  QImage img2 = white_image(12, 8);
  QPainter p2(&img2);
  CSuperDC dc(&p);
  dc.set_pen(Qt::red, 1, Qt::SolidLine);
  dc.attach(&p2);
  EXPECT_EQ(p.pen(), pen);
  EXPECT_EQ(dc.get_rect(), QRect(0, 0, 12, 8));
  dc.end_attach();
  EXPECT_EQ(dc.dc(), nullptr);
  EXPECT_TRUE(dc.get_rect().isEmpty());
  dc.draw_line(QPoint(0, 0), QPoint(10, 0));
  dc.draw_cross(QPoint(5, 5), 3, Qt::red);
  p2.end();
  EXPECT_EQ(pixels_of(img2, qRgb(255, 255, 255)).size(), 12u * 8u);
}

TEST(SuperDc, LinesStopBeforeTheirLastPointAndCrossesAreCentred) {
  // Lines in every direction: the first point is drawn, the last is not.
  struct LineCase {
    QPoint a, b;
    int pixels;
  };
  const LineCase lines[] = {{{2, 5}, {8, 5}, 6}, {{8, 5}, {2, 5}, 6}, {{4, 1}, {4, 9}, 8},
                            {{4, 9}, {4, 1}, 8}, {{1, 1}, {6, 6}, 5},  {{6, 6}, {1, 1}, 5},
                            {{3, 3}, {4, 3}, 1}, {{3, 3}, {3, 3}, 0}};
  for (const LineCase& c : lines) {
    QImage img = white_image(12, 12);
    {
      QPainter p(&img);
      CSuperDC dc(&p);
      dc.set_pen(Qt::blue, 1, Qt::SolidLine);
      dc.draw_line(c.a, c.b);
    }
    const auto blue = pixels_of(img, qRgb(0, 0, 255));
    EXPECT_EQ(blue.size(), std::size_t(c.pixels)) << c.a.x() << "," << c.a.y();
    EXPECT_EQ(blue.count({c.a.x(), c.a.y()}), c.pixels > 0 ? 1u : 0u);
    if (c.a != c.b) {
      EXPECT_EQ(blue.count({c.b.x(), c.b.y()}), 0u);
    }
  }
  // Crosses: 2 x size - 1 pixels each way, centred on the point, in a pen
  // of their own colour that stays for the lines after them.
  for (int size : {1, 2, 5}) {
    QImage img = white_image(21, 21);
    QPainter p(&img);
    CSuperDC dc(&p);
    dc.set_pen(Qt::blue, 3, Qt::DotLine);
    dc.draw_cross(QPoint(10, 10), size, Qt::red);
    EXPECT_EQ(p.pen().color(), QColor(Qt::red));
    EXPECT_EQ(p.pen().style(), Qt::SolidLine);
    dc.end_attach();
    p.end();
    std::set<std::pair<int, int>> want;
    for (int d = -(size - 1); d <= size - 1; ++d) {
      want.insert({10 + d, 10});
      want.insert({10, 10 + d});
    }
    EXPECT_EQ(pixels_of(img, qRgb(255, 0, 0)), want) << size;
  }
}

TEST(SuperDc, BackgroundModeAndTextColour) {
  // A dashed line: its gaps keep the picture, or take the background colour.
  for (int transparent : {1, 0}) {
    QImage img = white_image(60, 5);
    {
      QPainter p(&img);
      p.setBackground(QColor(0, 255, 0));
      CSuperDC dc(&p);
      dc.set_transprent_bk_mode(transparent);
      dc.set_pen(Qt::black, 1, Qt::DashLine);
      dc.draw_line(QPoint(0, 2), QPoint(59, 2));
    }
    EXPECT_GT(pixels_of(img, qRgb(0, 0, 0)).size(), 10u);
    EXPECT_EQ(pixels_of(img, qRgb(0, 255, 0)).empty(), transparent == 1) << transparent;
    // Four rows and the line's last point stay white in any case; the gaps
    // add to them only when clear.
    EXPECT_EQ(pixels_of(img, qRgb(255, 255, 255)).size() > 60u * 4u + 1u, transparent == 1) << transparent;
  }
  // Text is written in the text colour, whatever the pen; the pen stays.
  QImage img = white_image(80, 30);
  {
    QPainter p(&img);
    QFont font;
    CSuperDC::create_font(font_arial, 20, font);
    p.setFont(font);
    CSuperDC dc(&p);
    EXPECT_EQ(dc.get_text_color(), QColor(Qt::black));
    dc.set_pen(Qt::blue, 1, Qt::SolidLine);
    dc.set_text_color(QColor(255, 0, 0));
    dc.draw_text(dc.get_rect(), Qt::AlignCenter, QStringLiteral("HHH"));
    EXPECT_EQ(p.pen().color(), QColor(Qt::blue));
  }
  int reddish = 0, bluish = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 100 && c.blue() < 100) ++reddish;
      if (c.blue() > 200 && c.red() < 100) ++bluish;
    }
  EXPECT_GT(reddish, 20);
  EXPECT_EQ(bluish, 0);
}

// ---- pumping events ----

TEST(PeekAndPump, HandlesWhatIsWaitingAndDoesNotWait) {
  int ran = 0;
  QObject target;
  for (int i = 0; i < 3; ++i) QMetaObject::invokeMethod(&target, [&] { ++ran; }, Qt::QueuedConnection);
  EXPECT_EQ(peek_and_pump(), 0);
  EXPECT_EQ(ran, 3);
  // Nothing waiting: it returns at once (a wait here would hang the test).
  EXPECT_EQ(peek_and_pump(), 0);
}

// A long job that pumps while the application runs: a request to quit (the
// quit command, or the last window closed) ends the job's loop, and the
// application's loop ends once the job returns to it.
TEST(PeekAndPump, AQuitEndsTheJobAndThenTheApplication) {
  const bool quit_on_close = QGuiApplication::quitOnLastWindowClosed();
  QGuiApplication::setQuitOnLastWindowClosed(true);
  for (bool by_window : {false, true}) {
    QWidget window;
    window.show();
    int answers_after = 0;
    int passes = 0;
    bool job_ended = false;
    QTimer::singleShot(0, [&] {
      if (by_window)
        QTimer::singleShot(0, &window, &QWidget::close);
      else
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
      // The job pumps until it is told to stop (bounded, so a fault fails
      // rather than hangs).
      while (passes < 100000 && !peek_and_pump()) ++passes;
      // Asked again, it still answers that the application is quitting.
      answers_after = peek_and_pump() + peek_and_pump();
      job_ended = true;
    });
    // A fault must not keep the loop running for ever.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(lftest::kProgramWaitMs);
    const int code = QApplication::exec();
    EXPECT_EQ(code, 0) << by_window;
    EXPECT_TRUE(job_ended);
    EXPECT_LT(passes, 100000) << by_window;
    EXPECT_EQ(answers_after, 2) << by_window;
  }
  QGuiApplication::setQuitOnLastWindowClosed(quit_on_close);
}

// ---- hand-off from worker threads ----

TEST(ThreadWindow, RunsPostedWorkOnTheCreatingThread) {
  CThreadWindow tw;
  EXPECT_EQ(tw.post([] {}), 0);  // nothing created yet
  ASSERT_EQ(tw.create_thread_window(), 1);
  ASSERT_NE(tw.get_hwnd(), nullptr);
  std::atomic<int> runs{0};
  std::thread::id ran_on;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(tw.post([&] {
        ran_on = std::this_thread::get_id();
        ++runs;
      }), 1);
  });
  worker.join();
  EXPECT_EQ(runs.load(), 0);  // queued, not run on the worker
  ASSERT_TRUE(lftest::wait_until([&] { return runs.load() == 3; }));
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(ThreadWindow, DestroyDropsQueuedWorkAndRefusesMore) {
  CThreadWindow tw;
  ASSERT_EQ(tw.create_thread_window(), 1);
  std::atomic<int> runs{0};
  std::thread worker([&] { tw.post([&] { ++runs; }); });
  worker.join();
  tw.destroy_thread_window();
  EXPECT_EQ(tw.get_hwnd(), nullptr);
  EXPECT_EQ(tw.post([&] { ++runs; }), 0);
  // A marker posted behind the dropped work proves the queue was run.
  std::atomic<bool> marker{false};
  platform::ui::post_to_ui([&] { marker = true; });
  ASSERT_TRUE(lftest::wait_until([&] { return marker.load(); }));
  EXPECT_EQ(runs.load(), 0);

  // It can be made again.
  ASSERT_EQ(tw.create_thread_window(), 1);
  tw.post([&] { ++runs; });
  ASSERT_TRUE(lftest::wait_until([&] { return runs.load() == 1; }));
}

TEST(ThreadWindow, WorkMayDestroyItsOwnWindow) {
  // Work that ends its own window (a callback that tears its owner down, as
  // the command relay's may): nothing breaks, and what was queued behind it is dropped.
  auto tw = std::make_unique<CThreadWindow>();
  ASSERT_EQ(tw->create_thread_window(), 1);
  QPointer<QObject> receiver = tw->get_hwnd();
  int runs = 0;
  tw->post([&] {
    ++runs;
    tw.reset();
  });
  tw->post([&] { ++runs; });
  ASSERT_TRUE(lftest::wait_until([&] { return !tw && !receiver; }));
  EXPECT_EQ(runs, 1);
}

TEST(ThreadWindow, PostingWhileTheOwnerDestroysIsSafe) {
  std::atomic<bool> stop{false};
  std::atomic<int> runs{0};
  CThreadWindow tw;
  ASSERT_EQ(tw.create_thread_window(), 1);
  std::thread worker([&] {
    while (!stop) tw.post([&] { ++runs; });
  });
  for (int i = 0; i < 50; ++i) {
    QCoreApplication::processEvents();
    tw.destroy_thread_window();
    tw.create_thread_window();
  }
  stop = true;
  worker.join();
  tw.destroy_thread_window();
  QCoreApplication::processEvents();
  EXPECT_EQ(tw.get_hwnd(), nullptr);
}

// A scene of many models as a user meets it: work on it that runs past
// about a second shows the busy cursor and the status bar's progress until
// it ends (a fake clock that moves on as the work reads it stands in for a
// slow machine); the splash comes while such a scene opens from the command
// line; selecting every model reaches the model list as one range; undo and
// redo of a move of every model put each one back, as the views show; the
// batch rename of every model follows typing and renames each.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QItemSelection>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <X11/keysym.h>

#include "core/log/busywork.h"
#include "editor/shell/bars/toolbars.h"
#include "editor/shell/dialogs/rename.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/frame/statusbar.h"
#include "editor/shell/splash/logo.h"
#include "editor/shell/tests/studiotest.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfcom/modellist.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/superedit.h"
#include "platform/clock/clock.h"
#include "testsupport/namefit.h"
#include "testsupport/pictures.h"

namespace {

constexpr int kModels = 400;

// What a widget showed each time it was painted, and whether the busy
// cursor was up then.
struct Paint {
  bool busy = false;
  bool visible = false;
  bool exposed = false;
  int value = -1;
  std::string text;
};

bool busy_cursor() {
  const QCursor* c = QGuiApplication::overrideCursor();
  return c && c->shape() == Qt::WaitCursor;
}

// Records the paints of the status bar's progress and of the splash,
// wherever in the application they happen.
class PaintWatch : public QObject {
 public:
  PaintWatch() { qApp->installEventFilter(this); }
  ~PaintWatch() override { qApp->removeEventFilter(this); }

  std::vector<Paint> progress, splash;
  // The progress's paints while it was shown.
  std::vector<Paint> progress_shown() const {
    std::vector<Paint> out;
    for (const Paint& p : progress)
      if (p.visible) out.push_back(p);
    return out;
  }

 protected:
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() != QEvent::Paint) return false;
    if (auto* bar = qobject_cast<CTextProgressCtrl*>(obj)) {
      progress.push_back({busy_cursor(), bar->isVisible(), true, bar->value(), bar->GetText()});
    } else if (auto* logo = qobject_cast<CDlgLogo*>(obj)) {
      const QWindow* w = logo->windowHandle();
      splash.push_back({busy_cursor(), logo->isVisible(), w && w->isExposed(), -1, {}});
    }
    return false;
  }
};

// The progress of one work, as it was drawn: from its first paint with its
// title, under the busy cursor, moving on and never past the whole. (The
// log's lines that come while it shows take its text's place.)
void expect_progress_of(const std::vector<Paint>& shown, const std::string& title) {
  ASSERT_FALSE(shown.empty()) << "no progress was drawn";
  EXPECT_EQ(shown.front().text, title);
  std::vector<int> values;
  for (const Paint& p : shown) {
    EXPECT_TRUE(p.busy);
    if (p.text == title) values.push_back(p.value);
  }
  ASSERT_FALSE(values.empty());
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  EXPECT_LT(values.front(), values.back());
  EXPECT_LE(values.back(), CBusyWork::kProgressRange);
}

class LargeScene : public studiotest::EditorTest {
 protected:
  // kModels boxes in rows of 20, 12 apart, as a scene exporter writes them.
  std::string write_scene(const char* name) {
    const std::string path = (dir.path() / name).string();
    CBaseWorld w;
    for (int i = 0; i < kModels; ++i)
      studiotest::add_box(w, ("box" + std::to_string(i)).c_str(), VEC(4.0f, 4.0f, 4.0f),
                          VEC(float(i % 20) * 12.0f, 4.0f, float(i / 20) * 12.0f));
    EXPECT_EQ(w.save_project(path, nullptr), 1);
    return path;
  }

  // Keys typed on the X server's keyboard into the focused window.
  static void type_keys(unsigned long modifier, unsigned long key) {
    lftest::HeldKey held(modifier);
    lftest::HeldKey typed(key);
  }
  static void type_key(unsigned long key) { lftest::HeldKey typed(key); }

  static std::vector<float> xs() {
    std::vector<float> out;
    for (const auto& m : g_world->model_scene.models) out.push_back(m->get_wts()._41);
    return out;
  }

  // What the single view shows on the screen once it stays the same.
  static QImage settled_view() {
    CChildView* v = g_mainframe->GetSingleView();
    QImage last;
    lftest::wait_until([&]() {
      QCoreApplication::processEvents();
      QScreen* s = v->window()->screen();
      const QImage now = s ? s->grabWindow(v->get_present_window()->winId()).toImage() : QImage();
      const bool same = !last.isNull() && now == last;
      last = now;
      return same;
    });
    return last;
  }

  lftest::MessageBoxRecorder boxes;
};

// 文件 › 打开 (Ctrl+O) of a scene of many models: with the clock standing
// still the open is short and shows nothing; on a machine where it takes
// seconds, the busy cursor and the progress "打开场景" show while it runs,
// the progress moving on, and both go when it is done.
TEST_F(LargeScene, LongOpenShowsTheBusyCursorAndProgressUntilItEnds) {
  const std::string scene = write_scene("many.lfd");
  ASSERT_TRUE(start());
  hide_splash();
  ASSERT_TRUE(focus(g_mainframe));
  ASSERT_TRUE(studiotest::has_keyboard(g_mainframe));
  const CTextProgressCtrl* bar = g_mainframe->GetProgressCtrl();
  ASSERT_NE(bar, nullptr);

  for (const int ms_a_reading : {0, 25}) {
    SCOPED_TRACE(std::to_string(ms_a_reading) + " ms a reading of the clock");
    g_mainframe->OnCommand(ID_FILE_CLOSE);
    ASSERT_TRUE(g_world->model_scene.models.empty());
    lftest::FileDialogScript dialogs;
    dialogs.accept({scene});
    PaintWatch watch;
    {
      platform::clock::FakeClock clock;
      clock.advance_on_read_ns(std::uint64_t(ms_a_reading) * 1000000u);
      type_keys(XK_Control_L, XK_o);
      ASSERT_TRUE(studiotest::spin_until(
          [&]() { return g_world->model_scene.models.size() == std::size_t(kModels); }));
    }
    ASSERT_EQ(dialogs.requests().size(), 1u);

    if (ms_a_reading == 0) {
      EXPECT_TRUE(watch.progress_shown().empty());
    } else {
      expect_progress_of(watch.progress_shown(), "打开场景");
    }
    EXPECT_FALSE(busy_cursor());
    EXPECT_FALSE(bar->isVisible());
  }
  EXPECT_EQ(boxes.count(), 0u);
}

// A scene named on the command line: one that opens at once gets the
// splash once the first frame is drawn, as ever; one that takes seconds
// shows the splash while it opens, on the screen under the busy cursor with
// the progress, and the splash stays its time over the drawn frame.
TEST_F(LargeScene, CommandLineOpenThatTakesSecondsShowsTheSplashMeanwhile) {
  const std::string scene = write_scene("start.lfd");
  for (const int ms_a_reading : {0, 25}) {
    SCOPED_TRACE(std::to_string(ms_a_reading) + " ms a reading of the clock");
    PaintWatch watch;
    {
      platform::clock::FakeClock clock;
      clock.advance_on_read_ns(std::uint64_t(ms_a_reading) * 1000000u);
      ASSERT_TRUE(start({scene}));
    }
    EXPECT_EQ(g_world->model_scene.models.size(), std::size_t(kModels));
    if (ms_a_reading == 0) {
      EXPECT_EQ(app->GetSplash(), nullptr);
      EXPECT_TRUE(watch.splash.empty());
      EXPECT_TRUE(watch.progress_shown().empty());
    } else {
      expect_progress_of(watch.progress_shown(), "打开场景");
      ASSERT_NE(app->GetSplash(), nullptr);
      EXPECT_TRUE(app->GetSplash()->isVisible());
      bool painted_while_busy = false;
      for (const Paint& p : watch.splash) painted_while_busy = painted_while_busy || (p.busy && p.exposed);
      EXPECT_TRUE(painted_while_busy) << watch.splash.size() << " paints of the splash";
    }
    EXPECT_FALSE(busy_cursor());
    // Once the first frame is drawn the splash is there, for its time.
    CDlgLogo* splash = wait_for_splash();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_TRUE(splash->IsCloseTimerRunning());
    finish();
  }
}

// Ctrl+A selects every model, and the model list shows them as one range;
// the move tool's X field moves them all; Ctrl+Z puts every model back where
// it stood and the view shows the scene as before, Ctrl+Y moves them again
// and the view shows them moved.
TEST_F(LargeScene, UndoAndRedoOfAMoveOfEveryModelPutEachBack) {
  ASSERT_TRUE(start({write_scene("move.lfd")}));
  hide_splash();
  ASSERT_EQ(g_world->model_scene.models.size(), std::size_t(kModels));
  CChildView* view = g_mainframe->GetSingleView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(focus(view));
  ASSERT_TRUE(studiotest::has_keyboard(view));
  const std::vector<float> before = xs();

  type_keys(XK_Control_L, XK_a);
  ASSERT_TRUE(studiotest::spin_until([]() { return g_world->selection.size() == kModels; }));
  auto* list = g_mainframe->findChild<CModelReportList*>("ctl_3251");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(studiotest::spin_until([&]() { return list->get_selected_indices().size() == std::size_t(kModels); }));
  const QItemSelection ranges = list->selectionModel()->selection();
  ASSERT_EQ(ranges.size(), 1);
  EXPECT_EQ(ranges.front().top(), 0);
  EXPECT_EQ(ranges.front().bottom(), kModels - 1);
  // Z: the view frames the selection, so that the move shows well.
  const VEC eye = g_world->get_active_view()->get_camera().get_eye_pos();
  type_key(XK_z);
  ASSERT_TRUE(studiotest::spin_until([&]() { return !(g_world->get_active_view()->get_camera().get_eye_pos() == eye); }));

  // 平移物体 (its panel takes room from the view), 30 along X typed into
  // the panel.
  auto* move = g_mainframe->GetToolbarHost()->GetToolbar()->findChild<CButtonST*>("ctl_1098");
  ASSERT_NE(move, nullptr);
  QTest::mouseClick(move, Qt::LeftButton);
  const QImage unmoved = settled_view();
  auto* x = g_mainframe->GetMtBar()->findChild<CSuperEdit*>("ctl_3505");
  ASSERT_NE(x, nullptr);
  ASSERT_TRUE(focus(x));
  x->selectAll();
  QTest::keyClicks(x, "30");
  QTest::keyClick(x, Qt::Key_Return);
  const std::vector<float> moved = xs();
  for (int i = 0; i < kModels; ++i) ASSERT_NEAR(moved[std::size_t(i)], before[std::size_t(i)] + 30.0f, 1e-3f) << i;
  const QImage shifted = settled_view();
  ASSERT_LT(lftest::share_alike(shifted, unmoved, 8), 0.9) << "the move does not show";

  ASSERT_TRUE(focus(view));
  ASSERT_TRUE(studiotest::has_keyboard(view));
  type_keys(XK_Control_L, XK_z);
  ASSERT_TRUE(studiotest::spin_until([&]() { return xs() == before; }));
  EXPECT_GT(lftest::share_alike(settled_view(), unmoved, 8), 0.999);
  EXPECT_EQ(g_world->selection.size(), kModels);
  EXPECT_FALSE(g_world->is_project_need_save());

  type_keys(XK_Control_L, XK_y);
  ASSERT_TRUE(studiotest::spin_until([&]() { return xs() == moved; }));
  EXPECT_GT(lftest::share_alike(settled_view(), shifted, 8), 0.999);
  EXPECT_TRUE(g_world->is_project_need_save());
  EXPECT_EQ(boxes.count(), 0u);
}

// --- The batch rename of every model -------------------------------------

// n with zeros before it to at least `width` digits.
std::string padded(int n, std::size_t width) {
  std::string s = std::to_string(n);
  return std::string(width > s.size() ? width - s.size() : 0, '0') + s;
}

// The pointer moved onto the widget's point and clicked, as a user's mouse.
bool click_at(QWidget* w, QPoint at) {
  const QPoint p = w->mapTo(w->window(), at);
  return lftest::move_pointer(w->window()->winId(), p.x(), p.y()) && lftest::click_pointer();
}

// Characters typed on the X keyboard (the US layout of the virtual
// display): letters, digits, "-", and "*" and "#" with Shift.
void type_text(const std::string& text) {
  for (char c : text) {
    if (c == '*' || c == '#') {
      lftest::HeldKey shift(XK_Shift_L);
      lftest::HeldKey key(c == '*' ? XK_8 : XK_3);
    } else {
      lftest::HeldKey key(c == '-' ? XK_minus : static_cast<unsigned long>(c));
    }
  }
}

// The rows of the preview the list shows now, each checked on the screen:
// its new name whole as `expected` gives it for the row, and the list on the
// screen as it draws itself now (a preview that changed its names without
// telling the list would keep showing the old ones there). The number of
// rows checked.
int expect_shown_rows(QTreeView* list, const std::function<std::string(int)>& expected) {
  QWidget* vp = list->viewport();
  EXPECT_TRUE(lftest::wait_until([&]() {
    QCoreApplication::processEvents();
    const QPoint at = vp->mapTo(vp->window(), QPoint(0, 0));
    QScreen* s = vp->screen();
    if (!s) return false;
    const QImage shown = s->grabWindow(vp->window()->winId(), at.x(), at.y(), vp->width(), vp->height()).toImage();
    const QImage drawn = vp->grab().toImage();
    return shown.convertToFormat(QImage::Format_RGB32) == drawn.convertToFormat(QImage::Format_RGB32);
  })) << "the screen does not show the list as it is";
  int checked = 0;
  for (int row = 0; row < list->model()->rowCount(); ++row) {
    const QModelIndex cell = list->model()->index(row, 1);
    if (!vp->rect().contains(list->visualRect(cell))) continue;
    EXPECT_TRUE(lftest::shows_name(list, cell, QString::fromStdString(expected(row)))) << "row " << row;
    ++checked;
  }
  return checked;
}

// 工具 › 批量更名 over every model, as a user does it: Ctrl+A, the menu
// and its entry clicked with the pointer, the template and the start number
// typed on the keyboard, the preview scrolled to its end with End, OK
// clicked. The preview shows each row's new name as it is typed; OK renames
// every model. With the clock standing still OK shows nothing; on a machine
// where it takes seconds the busy cursor and the progress "批量更名" show
// while it runs, and both go when it is done.
TEST_F(LargeScene, BatchRenameOfEveryModelFollowsTypingAndAppliesUnderTheBusyCursor) {
  std::string why;
  if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
  ASSERT_TRUE(start({write_scene("rename.lfd")}));
  hide_splash();
  ASSERT_EQ(g_world->model_scene.models.size(), std::size_t(kModels));
  CChildView* view = g_mainframe->GetSingleView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(focus(view));
  ASSERT_TRUE(studiotest::has_keyboard(view));
  type_keys(XK_Control_L, XK_a);
  ASSERT_TRUE(studiotest::spin_until([]() { return g_world->selection.size() == kModels; }));
  const CTextProgressCtrl* bar = g_mainframe->GetProgressCtrl();
  ASSERT_NE(bar, nullptr);
  QMenu* tools = g_mainframe->GetMainMenuPopup(7);
  ASSERT_NE(tools, nullptr);
  QAction* entry = menufun::find_command(tools, ID_BATCH_RENAME);
  ASSERT_NE(entry, nullptr);

  const auto names = []() {
    std::vector<std::string> out;
    for (const auto& m : g_world->model_scene.models) out.push_back(m->get_name());
    return out;
  };
  // The names of the first round, and of the second over them.
  const auto lamp = [](int i) { return "box" + std::to_string(i) + "-lamp" + padded(i + 5, 2); };
  const auto lamp_numbered = [&](int i) { return lamp(i) + "_" + padded(i, 3); };

  for (const int ms_a_reading : {0, 25}) {
    SCOPED_TRACE(std::to_string(ms_a_reading) + " ms a reading of the clock");
    platform::clock::FakeClock clock;
    bool filled = false;
    PaintWatch watch;
    studiotest::when_modal<CDlgRename>([&](CDlgRename* dlg) {
      auto* tmpl = dlg->findChild<QLineEdit*>(QStringLiteral("ctl_%1").arg(CDlgRename::IDC_TEMPLATE));
      auto* start = dlg->findChild<QLineEdit*>(QStringLiteral("ctl_%1").arg(CDlgRename::IDC_START));
      auto* list = dlg->findChild<QTreeView*>(QStringLiteral("ctl_%1").arg(CDlgRename::IDC_LIST));
      auto* ok = dlg->findChild<QWidget*>(QStringLiteral("ctl_1"));
      const bool ready = tmpl && start && list && ok && studiotest::has_keyboard(dlg);
      EXPECT_TRUE(ready) << "the dialog lacks its controls or the keyboard";
      if (ready && ms_a_reading == 0) {
        // The default template over the models' names.
        EXPECT_GT(expect_shown_rows(list, [](int i) { return "box" + std::to_string(i) + "_" + padded(i, 3); }), 0);
        // A template typed over it: each key shows at once.
        EXPECT_TRUE(click_at(tmpl, tmpl->rect().center()));
        EXPECT_TRUE(studiotest::spin_until([&]() { return tmpl->hasFocus(); }));
        type_keys(XK_Control_L, XK_a);
        type_text("*");
        EXPECT_TRUE(studiotest::spin_until([&]() { return tmpl->text() == QStringLiteral("*"); }));
        EXPECT_GT(expect_shown_rows(list, [](int i) { return "box" + std::to_string(i); }), 0);
        type_text("-lamp##");
        EXPECT_TRUE(studiotest::spin_until([&]() { return tmpl->text() == QStringLiteral("*-lamp##"); }));
        EXPECT_GT(expect_shown_rows(list, [](int i) { return "box" + std::to_string(i) + "-lamp" + padded(i, 2); }), 0);
        // The start number typed: every row follows.
        EXPECT_TRUE(click_at(start, start->rect().center()));
        EXPECT_TRUE(studiotest::spin_until([&]() { return start->hasFocus(); }));
        type_keys(XK_Control_L, XK_a);
        type_text("5");
        EXPECT_TRUE(studiotest::spin_until([&]() { return start->text() == QStringLiteral("5"); }));
        EXPECT_GT(expect_shown_rows(list, lamp), 0);
        // End in the list: its last rows.
        const QRect first_row = list->visualRect(list->model()->index(0, 0));
        EXPECT_TRUE(click_at(list->viewport(), first_row.center()));
        EXPECT_TRUE(studiotest::spin_until([&]() { return list->hasFocus(); }));
        type_key(XK_End);
        const QModelIndex last = list->model()->index(kModels - 1, 1);
        EXPECT_TRUE(studiotest::spin_until(
            [&]() { return list->viewport()->rect().contains(list->visualRect(last)); }));
        EXPECT_GT(expect_shown_rows(list, lamp), 0);
      } else if (ready) {
        EXPECT_GT(expect_shown_rows(list, lamp_numbered), 0);
      }
      filled = true;
      // OK, on a machine as slow as the clock says.
      clock.advance_on_read_ns(std::uint64_t(ms_a_reading) * 1000000u);
      if (!ready || !click_at(ok, ok->rect().center())) dlg->reject();
    });
    ASSERT_TRUE(click_at(g_mainframe->menuBar(),
                         g_mainframe->menuBar()->actionGeometry(tools->menuAction()).center()));
    ASSERT_TRUE(studiotest::spin_until([&]() { return tools->isVisible(); }));
    ASSERT_TRUE(click_at(tools, tools->actionGeometry(entry).center()));
    ASSERT_TRUE(studiotest::spin_until([&]() { return filled && !QApplication::activeModalWidget(); }));
    clock.advance_on_read_ns(0);

    const std::vector<std::string> now = names();
    ASSERT_EQ(now.size(), std::size_t(kModels));
    for (int i = 0; i < kModels; ++i)
      ASSERT_EQ(now[std::size_t(i)], ms_a_reading == 0 ? lamp(i) : lamp_numbered(i)) << i;
    EXPECT_TRUE(g_world->is_project_need_save());
    if (ms_a_reading == 0) {
      EXPECT_TRUE(watch.progress_shown().empty());
    } else {
      expect_progress_of(watch.progress_shown(), "批量更名");
    }
    EXPECT_FALSE(busy_cursor());
    EXPECT_FALSE(bar->isVisible());
  }
  EXPECT_EQ(boxes.count(), 0u);
}

}  // namespace

// A scene of many models as a user meets it: work on it that runs past
// about a second shows the busy cursor and the status bar's progress until
// it ends (a fake clock that moves on as the work reads it stands in for a
// slow machine); every command that walks the models or brings views onto
// the screen keeps the cursor until the window shows its end; an open over
// a loaded scene names the new file at once; the splash comes while such a
// scene opens from the command line; selecting every model reaches the
// model list as one range; undo and redo of a move of every model put each
// one back, as the views show; the batch rename of every model follows
// typing and renames each.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QItemSelection>
#include <QMenu>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <X11/keysym.h>

#include "core/log/busywork.h"
#include "editor/shell/bars/toolbars.h"
#include "editor/shell/dialogs/rename.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/frame/statusbar.h"
#include "editor/shell/frame/viewswatch.h"
#include "editor/shell/tests/saveasanswer.h"
#include "editor/shell/tools/select.h"
#include "editor/shell/tools/transftool.h"
#include "editor/shell/splash/logo.h"
#include "editor/shell/tests/studiotest.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfcom/modellist.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/superedit.h"
#include "platform/clock/clock.h"
#include "platform/ui/longnames.h"
#include "render/core/core.h"
#include "testsupport/namefit.h"
#include "testsupport/pictures.h"

namespace {

constexpr int kModels = 400;

// What a widget showed each time it was painted, and whether the busy
// cursor was up then. A progress's paints carry the number of its showing
// (each time it comes up anew), a status text's whether the scene open
// before was still loaded.
struct Paint {
  bool busy = false;
  bool visible = false;
  bool exposed = false;
  int value = -1;
  std::string text;
  int showing = 0;
  bool old_scene = false;
  bool views_drawn = false;
};

bool busy_cursor() {
  const QCursor* c = QGuiApplication::overrideCursor();
  return c && c->shape() == Qt::WaitCursor;
}

// Records the paints of the status bar's progress and message and of the
// splash, wherever in the application they happen. For a command it also
// follows the busy cursor through every event the application handles:
// whether it showed, and what the window showed when it last went (the
// command's state reached, every view drawn on the screen); and the first
// paint of the widget that shows the command's end once that state holds.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(std::function<bool()> done = nullptr, QWidget* shows_end = nullptr,
                      std::function<bool()> old_scene = nullptr)
      : m_done(std::move(done)), m_shows_end(shows_end), m_old_scene(std::move(old_scene)) {
    qApp->installEventFilter(this);
  }
  ~PaintWatch() override { qApp->removeEventFilter(this); }

  std::vector<Paint> progress, splash, status;
  // The progress's paints while it was shown.
  std::vector<Paint> progress_shown() const {
    std::vector<Paint> out;
    for (const Paint& p : progress)
      if (p.visible) out.push_back(p);
    return out;
  }
  // The same for each of its showings, in order.
  std::vector<std::vector<Paint>> progress_showings() const {
    std::vector<std::vector<Paint>> out;
    for (const Paint& p : progress_shown()) {
      if (out.empty() || out.back().front().showing != p.showing) out.emplace_back();
      out.back().push_back(p);
    }
    return out;
  }

  bool ever_busy = false;
  // How many times the busy cursor came up.
  int busy_showings = 0;
  // When the busy cursor last went: the command's state, and every view drawn.
  struct End {
    bool seen = false;
    bool done = false;
    bool views_drawn = false;
    // A view was drawn on the screen once the state held (follow_views).
    bool drawn_after_done = false;
  } last_end;
  // The first paint of the end's widget once the state held.
  bool end_painted = false;
  bool end_painted_busy = false;

  // Looks at the cursor once more: it may have gone after the last event
  // handled (nothing has changed since).
  void look_now() { follow_cursor(); }
  // Follows the frame's views as they are drawn on the screen (views made
  // later are followed from their first event): whether one was drawn
  // there with the state reached before the cursor went, and how many
  // drawings came without the busy cursor.
  void follow_views() {
    for (CChildView* v : g_mainframe->GetViews()) follow_view(v);
  }
  int drawn_idle = 0;

 protected:
  bool eventFilter(QObject* obj, QEvent* e) override {
    follow_cursor();
    if (auto* view = qobject_cast<CChildView*>(obj)) follow_view(view);
    if (e->type() == QEvent::Show && qobject_cast<CTextProgressCtrl*>(obj)) ++m_showings;
    if (e->type() != QEvent::Paint) return false;
    if (auto* bar = qobject_cast<CTextProgressCtrl*>(obj)) {
      progress.push_back({busy_cursor(), bar->isVisible(), true, bar->value(), bar->GetText(), m_showings, false});
    } else if (auto* logo = qobject_cast<CDlgLogo*>(obj)) {
      const QWindow* w = logo->windowHandle();
      splash.push_back({busy_cursor(), logo->isVisible(), w && w->isExposed(), -1, {}, 0, false, AreViewsDrawn()});
    } else if (auto* label = qobject_cast<platform::ui::NameLabel*>(obj);
               label && g_mainframe && g_mainframe->GetMessageBar()->isAncestorOf(label)) {
      status.push_back({busy_cursor(), label->isVisible(), true, -1, label->name().toStdString(), 0,
                        m_old_scene && m_old_scene()});
    }
    if (obj == m_shows_end && !end_painted && m_done && m_done()) {
      end_painted = true;
      end_painted_busy = busy_cursor();
    }
    return false;
  }

 private:
  void follow_view(CChildView* view) {
    if (!m_views.insert(view).second) return;
    connect(view, &CRenderWindow::drawn_on_screen, this, [this] {
      m_drawn_after_done = m_drawn_after_done || (m_done && m_done());
      if (!busy_cursor()) ++drawn_idle;
    });
  }
  void follow_cursor() {
    const bool busy = busy_cursor();
    ever_busy = ever_busy || busy;
    if (busy && !m_busy) ++busy_showings;
    if (m_busy && !busy) last_end = {true, m_done && m_done(), AreViewsDrawn(), m_drawn_after_done};
    m_busy = busy;
  }

  std::function<bool()> m_done;
  QWidget* m_shows_end;
  std::function<bool()> m_old_scene;
  bool m_busy = false;
  int m_showings = 0;
  bool m_drawn_after_done = false;
  std::set<QObject*> m_views;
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

// What a work of `title` drew at `ms_a_reading` of the fake clock: no
// progress while the clock stands still (short work shows none), its
// progress when each reading takes time. Then neither the busy cursor nor
// the progress stays.
void expect_progress_at(int ms_a_reading, const PaintWatch& watch, const std::string& title) {
  if (ms_a_reading == 0) {
    EXPECT_TRUE(watch.progress_shown().empty());
  } else {
    expect_progress_of(watch.progress_shown(), title);
  }
  EXPECT_FALSE(busy_cursor());
  EXPECT_FALSE(g_mainframe->GetProgressCtrl()->isVisible());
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

  // Keys typed on the X server's keyboard into the focused window, as a
  // hand types them (lftest::type_key): a key that came late would else act
  // after what the test does next (an Escape clearing the selection the
  // next key made).
  static void type_keys(unsigned long modifier, unsigned long key) {
    ASSERT_TRUE(lftest::type_keys(modifier, key)) << "the key did not come";
  }
  static void type_key(unsigned long key) { ASSERT_TRUE(lftest::type_key(key)) << "the key did not come"; }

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

  // A command of the main menu chosen with the keyboard, as a user does:
  // Alt with the pop-up's letter, then each step's key (an item's letter, a
  // move through the items, Return), each typed once the one before has
  // done its part: the pop-up of that title open with that item lit (the
  // last key chooses, and no pop-up stays open).
  struct MenuStep {
    unsigned long key;
    const char* popup;  // open after the key (null: none)
    const char* item;   // lit in it
  };
  static void menu_keys(unsigned long popup_letter, const char* popup, const std::vector<MenuStep>& steps) {
    ASSERT_TRUE(focus(g_mainframe));
    ASSERT_TRUE(studiotest::has_keyboard(g_mainframe));
    auto reached = [](const char* title, const char* item) {
      return studiotest::spin_until([&] {
        auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!title) return open == nullptr;
        return open && open->title() == QString::fromUtf8(title) &&
               (!item || (open->activeAction() && open->activeAction()->text() == QString::fromUtf8(item)));
      });
    };
    type_keys(XK_Alt_L, popup_letter);
    ASSERT_TRUE(reached(popup, nullptr)) << popup;
    for (const MenuStep& step : steps) {
      type_key(step.key);
      ASSERT_TRUE(reached(step.popup, step.item)) << (step.popup ? step.popup : "no pop-up") << " "
                                                  << (step.item ? step.item : "");
    }
  }

  // A drag of the pointer over the whole single view, corner to corner.
  static void drag_over_view() {
    CChildView* view = g_mainframe->GetSingleView();
    ASSERT_NE(view, nullptr);
    const unsigned long win = view->get_present_window()->winId();
    const QSize size = view->size();
    ASSERT_TRUE(lftest::move_pointer(win, 2, 2));
    ASSERT_TRUE(lftest::press_pointer(1));
    ASSERT_TRUE(lftest::move_pointer(win, size.width() - 3, size.height() - 3));
    ASSERT_TRUE(lftest::release_pointer(1));
  }

  // 物体 › <set's pop-up> › 所有, chosen with the keyboard: the pop-up's
  // letter, down past 选择集 and 非选择集, Return.
  static void every_model_of(unsigned long letter, const char* popup) {
    menu_keys(XK_m, "物体(&M)",
              {{letter, popup, "选择集"}, {XK_Down, popup, "非选择集"}, {XK_Down, popup, "所有"},
               {XK_Return, nullptr, nullptr}});
  }

  // The editor started on a scene of kModels written as `name`, the
  // keyboard in its single view.
  void start_with_keys_in_view(const char* name) {
    ASSERT_TRUE(start({write_scene(name)}));
    hide_splash();
    ASSERT_EQ(g_world->model_scene.models.size(), std::size_t(kModels));
    CChildView* view = g_mainframe->GetSingleView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(focus(view));
    ASSERT_TRUE(studiotest::has_keyboard(view));
  }

  static bool all_hidden(bool hidden) {
    for (const auto& m : g_world->model_scene.models)
      if ((m->is_visible() == 0) != hidden) return false;
    return !g_world->model_scene.models.empty();
  }

  static std::string last_log() { return g_world->core->log->get_last_log_msg(); }

  // A key of the frame's accelerators (with a modifier held, or none: 0),
  // typed with the frame focused.
  static void frame_keys(unsigned long modifier, unsigned long key) {
    ASSERT_TRUE(focus(g_mainframe));
    ASSERT_TRUE(studiotest::has_keyboard(g_mainframe));
    if (modifier)
      type_keys(modifier, key);
    else
      type_key(key);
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

    expect_progress_at(ms_a_reading, watch, "打开场景");
  }
  EXPECT_EQ(boxes.count(), 0u);
}

// A scene named on the command line: one that opens at once gets the
// splash once the first frame is drawn, as ever; one that takes seconds
// shows the splash while it opens, on the screen under the busy cursor with
// the progress, keeps the busy cursor until the views are drawn, and the
// splash stays its time over the drawn frame.
TEST_F(LargeScene, CommandLineOpenThatTakesSecondsShowsTheSplashMeanwhile) {
  const std::string scene = write_scene("start.lfd");
  for (const int ms_a_reading : {0, 25}) {
    SCOPED_TRACE(std::to_string(ms_a_reading) + " ms a reading of the clock");
    const auto loaded = [] { return g_world && g_world->model_scene.models.size() == std::size_t(kModels); };
    PaintWatch watch(loaded);
    {
      platform::clock::FakeClock clock;
      clock.advance_on_read_ns(std::uint64_t(ms_a_reading) * 1000000u);
      ASSERT_TRUE(start({scene}));
      ASSERT_TRUE(studiotest::spin_until([] { return AreViewsDrawn(); }));
    }
    watch.look_now();
    EXPECT_TRUE(loaded());
    if (ms_a_reading == 0) {
      EXPECT_FALSE(watch.ever_busy);
      for (const Paint& p : watch.splash) EXPECT_TRUE(p.views_drawn) << "the splash came before the first frame";
      EXPECT_TRUE(watch.progress_shown().empty());
    } else {
      expect_progress_of(watch.progress_shown(), "打开场景");
      ASSERT_NE(app->GetSplash(), nullptr);
      EXPECT_TRUE(app->GetSplash()->isVisible());
      bool painted_while_busy = false;
      for (const Paint& p : watch.splash) painted_while_busy = painted_while_busy || (p.busy && p.exposed);
      EXPECT_TRUE(painted_while_busy) << watch.splash.size() << " paints of the splash";
      // One busy cursor from the open to the drawn views.
      EXPECT_EQ(watch.busy_showings, 1);
      EXPECT_EQ(watch.drawn_idle, 0) << "views drawn without the busy cursor";
      ASSERT_TRUE(watch.last_end.seen);
      EXPECT_TRUE(watch.last_end.done);
      EXPECT_TRUE(watch.last_end.views_drawn) << "the busy cursor went before the views were drawn";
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
  ASSERT_NO_FATAL_FAILURE(start_with_keys_in_view("move.lfd"));
  CChildView* view = g_mainframe->GetSingleView();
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

// Each command that walks every model or brings views onto the screen, on
// a scene of many models, done as a user does it (keys, the menu by the
// keyboard, the tool bar, the pointer) on a machine where it takes seconds:
// the busy cursor shows, and it goes only once the window shows the
// command's end: its state reached, every view drawn on the screen, the
// model list painted as the command left it; where the command counts its
// steps, the status bar's progress moves on under the cursor. An open over
// the loaded scene names the new file in the status bar while the old
// scene is still there.
TEST_F(LargeScene, CommandsOverEveryModelKeepTheBusyCursorUntilTheWindowShowsTheirEnd) {
  const std::string scene = write_scene("table.lfd");
  const std::string other = write_scene("other.lfd");
  const std::string copy = (dir.path() / "copy.lfd").string();
  ASSERT_TRUE(start({scene}));
  hide_splash();
  ASSERT_EQ(g_world->model_scene.models.size(), std::size_t(kModels));
  auto* list = g_mainframe->findChild<CModelReportList*>("ctl_3251");
  ASSERT_NE(list, nullptr);
  auto* region = g_mainframe->GetToolbarHost()->GetToolbar()->findChild<CButtonST*>("ctl_1114");
  ASSERT_NE(region, nullptr);
  lftest::FileDialogScript dialogs;
  auto selected_all = [] { return g_world->selection.size() == kModels; };
  auto select_none = [] {
    frame_keys(0, XK_Escape);
    ASSERT_TRUE(studiotest::spin_until([] { return g_world->selection.empty(); }));
  };
  auto in_view = [] {
    ASSERT_TRUE(focus(g_mainframe->GetViews().front()));
    ASSERT_TRUE(studiotest::has_keyboard(g_mainframe->GetViews().front()));
  };
  const IVisItem* first_before_open = nullptr;

  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::function<void()> act;
    std::function<bool()> done;
    // The progress titles shown, in order.
    std::vector<std::string> progress;
    // The widget whose paint shows the command's end (none: the views).
    QWidget* shows_end;
    // A file the status bar names while the scene open before is still
    // loaded.
    std::string named_at_once;
  };
  const std::vector<Case> cases = {
      {"文件 › 保存 (Ctrl+S)", nullptr, [] { frame_keys(XK_Control_L, XK_s); },
       [] { return last_log().rfind("Save OK", 0) == 0; }, {"保存场景"}, nullptr, ""},
      {"文件 › 另存为, textures collected and copied",
       [&] {
         dialogs.accept({copy});
         studiotest::answer_save_as(true);
       },
       [] { menu_keys(XK_f, "文件(&F)", {{XK_a, nullptr, nullptr}}); },
       [&] { return g_world->get_project_filename() == copy && last_log() == "场景文件已打开: " + copy; },
       {"保存场景", "打开场景"}, nullptr, ""},
      {"文件 › 打开 (Ctrl+O) over the loaded scene",
       [&] {
         dialogs.accept({other});
         first_before_open = g_world->model_scene.models.front().get();
       },
       [] { frame_keys(XK_Control_L, XK_o); },
       [&] { return g_world->get_project_filename() == other && last_log() == "场景文件已打开: " + other; },
       {"打开场景"}, nullptr, other},
      {"物体 › 选择 › 所有可见对象 (Ctrl+A)", select_none, [] { frame_keys(XK_Control_L, XK_a); }, selected_all, {},
       list->viewport(), ""},
      {"物体 › 选择 › 反选", select_none, [] {
         // The pop-up opens on its first item, 选择.
         menu_keys(XK_m, "物体(&M)", {{XK_Right, "选择(&S)...", nullptr}, {XK_i, nullptr, nullptr}});
       }, selected_all, {},
       list->viewport(), ""},
      {"框选 over the whole view",
       [&] {
         ASSERT_NO_FATAL_FAILURE(select_none());
         if (g_world->get_mt()->get_name() != CMtSelect::s_name) QTest::mouseClick(region, Qt::LeftButton);
         ASSERT_EQ(g_world->get_mt()->get_name(), CMtSelect::s_name);
       },
       [] { drag_over_view(); }, selected_all, {"框选"}, list->viewport(), ""},
      // 选择 is lit when the pop-up opens: 显示's letter, shared with it,
      // goes on to 显示.
      {"物体 › 隐藏 › 所有", nullptr, [] { every_model_of(XK_h, "隐藏(&H)..."); },
       [] { return all_hidden(true); }, {}, list->viewport(), ""},
      {"物体 › 显示 › 所有", nullptr, [] { every_model_of(XK_s, "显示(&S)..."); },
       [] { return all_hidden(false); }, {}, list->viewport(), ""},
      {"分割视图 (Alt+W) to four views", in_view, [] { type_keys(XK_Alt_L, XK_w); },
       [] { return g_mainframe->IsSplitShown() == 1 && g_mainframe->GetViews().size() == 4u; }, {}, nullptr, ""},
      {"分割视图 (Alt+W) back to one view", in_view, [] { type_keys(XK_Alt_L, XK_w); },
       [] { return g_mainframe->IsSplitShown() == 0; }, {}, nullptr, ""},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.prepare) {
      ASSERT_NO_FATAL_FAILURE(c.prepare());
    }
    ASSERT_FALSE(c.done());
    const std::string open_before = g_world->get_project_filename();
    PaintWatch watch(c.done, c.shows_end, [&] {
      return g_world->get_project_filename() == open_before && !g_world->model_scene.models.empty() &&
             g_world->model_scene.models.front().get() == first_before_open;
    });
    {
      platform::clock::FakeClock clock;
      clock.advance_on_read_ns(25u * 1000000u);
      ASSERT_NO_FATAL_FAILURE(c.act());
      ASSERT_TRUE(studiotest::spin_until(c.done));
      if (c.shows_end) {
        EXPECT_TRUE(studiotest::spin_until([&] { return watch.end_painted; }));
      }
    }
    watch.look_now();
    EXPECT_TRUE(watch.ever_busy) << "the busy cursor never showed";
    EXPECT_FALSE(busy_cursor());
    ASSERT_TRUE(watch.last_end.seen);
    EXPECT_TRUE(watch.last_end.done) << "the busy cursor went before the command was done";
    EXPECT_TRUE(watch.last_end.views_drawn) << "the busy cursor went before every view was drawn";
    if (c.shows_end) {
      EXPECT_TRUE(watch.end_painted_busy) << "the window showed the end after the busy cursor had gone";
    }
    const auto showings = watch.progress_showings();
    ASSERT_EQ(showings.size(), c.progress.size());
    for (std::size_t i = 0; i < showings.size(); ++i) expect_progress_of(showings[i], c.progress[i]);
    EXPECT_FALSE(g_mainframe->GetProgressCtrl()->isVisible());
    if (!c.named_at_once.empty()) {
      bool named = false;
      for (const Paint& p : watch.status) named = named || (p.old_scene && p.text.find(c.named_at_once) != std::string::npos);
      EXPECT_TRUE(named) << "the status bar did not name the file before the open scene went";
    }
  }
  EXPECT_EQ(boxes.count(), 0u);
}

// --- Drags over every model ----------------------------------------------

// Ctrl+A, 平移物体 and Z (the view framing the selection); then with the
// pointer on the X server, on a machine where each step's work takes
// seconds: a press on the handle's X axis, a step of the pointer along it,
// the release, then a drag away from the handle that turns the camera. Each
// step and the release show the busy cursor while they run, and it goes
// only once the views show their end (every model moved as the step says,
// the move recorded, the camera turned); the work that counts its objects
// shows its progress under the cursor: the step (平移物体) and the release
// (坐标调整). The views show the models moved.
TEST_F(LargeScene, DragsOverEveryModelKeepTheBusyCursorUntilTheViewsShowTheirEnd) {
  std::string why;
  if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(start_with_keys_in_view("drag.lfd"));
  type_keys(XK_Control_L, XK_a);
  ASSERT_TRUE(studiotest::spin_until([]() { return g_world->selection.size() == kModels; }));
  auto* move = g_mainframe->GetToolbarHost()->GetToolbar()->findChild<CButtonST*>("ctl_1098");
  ASSERT_NE(move, nullptr);
  QTest::mouseClick(move, Qt::LeftButton);
  auto* tool = dynamic_cast<CMtTransfMesh*>(g_world->get_mt());
  ASSERT_NE(tool, nullptr);
  CChildView* view = g_mainframe->GetSingleView();
  ASSERT_TRUE(focus(view));
  ASSERT_TRUE(studiotest::has_keyboard(view));
  CVport* vp = g_world->get_active_view();
  const VEC eye = vp->get_camera().get_eye_pos();
  type_key(XK_z);
  ASSERT_TRUE(studiotest::spin_until([&]() { return !(vp->get_camera().get_eye_pos() == eye); }));
  const QImage unmoved = settled_view();

  // Where the handle's X axis shows, half way along it, and a step of 30
  // pixels along it.
  const unsigned long win = view->get_present_window()->winId();
  VEC c, t;
  ASSERT_TRUE(vp->proj_3dpos_to_screen(tool->get_gizmo().center, c, MAT::get_identity()));
  ASSERT_TRUE(vp->proj_3dpos_to_screen(tool->get_gizmo().center + tool->get_gizmo().axis[0], t, MAT::get_identity()));
  const float len = std::hypot(t.x - c.x, t.y - c.y);
  ASSERT_GT(len, 40.0f);
  const QPoint on_axis(int(std::lround((c.x + t.x) / 2)), int(std::lround((c.y + t.y) / 2)));
  const QPoint step(int(std::lround((t.x - c.x) / len * 30.0f)), int(std::lround((t.y - c.y) / len * 30.0f)));
  ASSERT_TRUE(lftest::move_pointer(win, on_axis.x(), on_axis.y()));
  ASSERT_TRUE(studiotest::spin_until([&]() { return tool->get_hover_axes() == 1; }));

  const std::vector<float> before = xs();
  const std::size_t recorded = g_world->undo_man.get_undo_list().size();
  // Every model moved along X by the step's figure.
  const auto moved_by_step = [&]() {
    const float d = tool->get_drag_value();
    if (!(std::fabs(d) > 1e-3f)) return false;
    const std::vector<float> now = xs();
    for (std::size_t i = 0; i < now.size(); ++i)
      if (std::fabs(now[i] - (before[i] + d)) > 1e-3f) return false;
    return true;
  };
  // Away from the handle, in the view's lower left.
  const QPoint away(view->get_present_window()->width() / 6, view->get_present_window()->height() * 5 / 6);
  VEC eye_before;
  struct Case {
    const char* name;
    std::function<void()> prepare;  // with the clock standing still
    std::function<void()> act;
    std::function<bool()> done;
    std::vector<std::string> progress;
    bool shows_models_moved;
  };
  const std::vector<Case> cases = {
      {"a step of the move tool's drag",
       [&] {
         ASSERT_TRUE(lftest::press_pointer(1));
         ASSERT_TRUE(studiotest::spin_until([&]() { return tool->is_dragging(); }));
       },
       [&] { ASSERT_TRUE(lftest::move_pointer(win, on_axis.x() + step.x(), on_axis.y() + step.y())); },
       moved_by_step, {"平移物体"}, false},
      {"the release of the move tool's drag", nullptr, [] { ASSERT_TRUE(lftest::release_pointer(1)); },
       [&] { return !tool->is_dragging(); }, {"坐标调整"}, true},
      {"a step of a drag that turns the camera",
       [&] {
         ASSERT_TRUE(lftest::move_pointer(win, away.x(), away.y()));
         ASSERT_TRUE(studiotest::spin_until([&]() { return tool->get_hover_axes() == 0; }));
         eye_before = vp->get_camera().get_eye_pos();
         ASSERT_TRUE(lftest::press_pointer(1));
       },
       [&] { ASSERT_TRUE(lftest::move_pointer(win, away.x() + 30, away.y())); },
       [&] { return !(vp->get_camera().get_eye_pos() == eye_before); }, {}, false},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    if (cs.prepare) {
      ASSERT_NO_FATAL_FAILURE(cs.prepare());
    }
    ASSERT_FALSE(cs.done());
    PaintWatch watch(cs.done);
    watch.follow_views();
    {
      platform::clock::FakeClock clock;
      clock.advance_on_read_ns(25u * 1000000u);
      ASSERT_NO_FATAL_FAILURE(cs.act());
      ASSERT_TRUE(studiotest::spin_until(cs.done));
    }
    watch.look_now();
    EXPECT_EQ(watch.busy_showings, 1) << "the busy cursor did not stay up from the step's start to its end";
    EXPECT_FALSE(busy_cursor());
    ASSERT_TRUE(watch.last_end.seen);
    EXPECT_TRUE(watch.last_end.done) << "the busy cursor went before the step was done";
    EXPECT_TRUE(watch.last_end.views_drawn) << "the busy cursor went before every view was drawn";
    EXPECT_TRUE(watch.last_end.drawn_after_done) << "the busy cursor went before the views showed the end";
    EXPECT_EQ(watch.drawn_idle, 0) << "views drawn without the busy cursor";
    const auto showings = watch.progress_showings();
    ASSERT_EQ(showings.size(), cs.progress.size());
    for (std::size_t i = 0; i < showings.size(); ++i) expect_progress_of(showings[i], cs.progress[i]);
    EXPECT_FALSE(g_mainframe->GetProgressCtrl()->isVisible());
    if (cs.shows_models_moved) {
      // One step of the history holds the move, and the view shows the
      // models where the drag left them.
      const auto& undo = g_world->undo_man.get_undo_list();
      ASSERT_EQ(undo.size(), recorded + 1);
      EXPECT_EQ(undo.back()->get_name(), "坐标调整");
      EXPECT_TRUE(moved_by_step());
      EXPECT_LT(lftest::share_alike(settled_view(), unmoved, 8), 0.9) << "the move does not show";
    }
  }
  ASSERT_TRUE(lftest::release_pointer(1));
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

// The field clicked with the pointer, its text chosen with Ctrl+A and
// `text` typed over it, as a user does; until the field shows it.
void type_over(QLineEdit* field, const std::string& text) {
  EXPECT_TRUE(click_at(field, field->rect().center()));
  EXPECT_TRUE(studiotest::spin_until([&]() { return field->hasFocus(); }));
  {
    lftest::HeldKey control(XK_Control_L);
    lftest::HeldKey a(XK_a);
  }
  type_text(text);
  EXPECT_TRUE(studiotest::spin_until([&]() { return field->text() == QString::fromStdString(text); }));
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
  ASSERT_NO_FATAL_FAILURE(start_with_keys_in_view("rename.lfd"));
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
        type_over(tmpl, "*");
        EXPECT_GT(expect_shown_rows(list, [](int i) { return "box" + std::to_string(i); }), 0);
        type_text("-lamp##");
        EXPECT_TRUE(studiotest::spin_until([&]() { return tmpl->text() == QStringLiteral("*-lamp##"); }));
        EXPECT_GT(expect_shown_rows(list, [](int i) { return "box" + std::to_string(i) + "-lamp" + padded(i, 2); }), 0);
        // The start number typed: every row follows.
        type_over(start, "5");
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
    expect_progress_at(ms_a_reading, watch, "批量更名");
  }
  EXPECT_EQ(boxes.count(), 0u);
}

}  // namespace

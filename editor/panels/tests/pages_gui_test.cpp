// The command panel's pages: the seven mode records, the mode bar that
// switches between them, the function strip, the two tabs, the keyed page
// switcher and the rollup helpers.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QEvent>
#include <QPointer>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "editor/panels/object/objprop.h"
#include "editor/panels/pages/creator.h"
#include "editor/panels/pages/mtlrollup.h"
#include "editor/panels/pages/pages.h"
#include "editor/panels/pages/pageswitch.h"
#include "editor/shell/app/app.h"
#include "editor/shell/bars/funcstrip.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/rolluppages.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/world.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/iconcombo.h"
#include "outside/lfui/iconfun.h"
#include "render/items/lfitem.h"
#include "testsupport/drawntext.h"
#include "testsupport/testsupport.h"
#include "testsupport/xkeys.h"

namespace {

// A page that writes what its host does to it into a shared log.
class RecordingPage : public CChildDlg {
 public:
  RecordingPage(std::string name, std::vector<std::string>* log, QWidget* parent = nullptr)
      : CChildDlg(parent), name_(std::move(name)), log_(log) {}
  void init_3d_envment_once(CBaseWorld* world) override {
    CChildDlg::init_3d_envment_once(world);
    log_->push_back(name_ + " init");
  }
  void update_ui(int flags) override {
    log_->push_back(name_ + " update " + std::to_string(flags));
    if (on_update) on_update();
  }
  void on_set_active(int active) override { log_->push_back(name_ + " active " + std::to_string(active)); }
  std::function<void()> on_update;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

// Counts the times a widget is shown or hidden.
class ShowCounter : public QObject {
 public:
  explicit ShowCounter(QWidget* w) { w->installEventFilter(this); }
  int changes = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Show || e->type() == QEvent::Hide) ++changes;
    return false;
  }
};

class PagesTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    frame = new CMainFrame();
    ASSERT_TRUE(frame->LoadFrame());
    frame->resize(1000, 700);
    frame->show();
    bar = frame->GetMainBar();
    creator = bar->GetCreator();
    strip = bar->GetFuncStrip();
  }
  void TearDown() override {
    if (g_world) frame->CloseDown();
    delete frame;
  }
  // The world handed over as at start-up.
  void start_world() {
    auto* w = new CWorld();
    frame->SetWorld(w);
  }

  // Keys of the upper pages visible in the creation page.
  std::vector<int> visible_modes() const {
    std::vector<int> keys;
    for (const PanelPage& r : g_panel_pages)
      if (r.upper && r.upper->isVisibleTo(creator)) keys.push_back(r.upper_id);
    return keys;
  }
  std::vector<int> checked_strip_buttons() const {
    std::vector<int> keys;
    for (const PanelPage& r : g_panel_pages)
      if (strip->GetButton(r.upper_id)->GetCheck()) keys.push_back(r.upper_id);
    return keys;
  }

  CMainFrame* frame = nullptr;
  CMainBar* bar = nullptr;
  CDlgCreator* creator = nullptr;
  CDlgToolbarFunc* strip = nullptr;
};

TEST_F(PagesTest, SevenRecordsWithTheirKeysIconsAndNames) {
  struct Expected {
    int class_type, key, icon;
    const char* name;
    const char* label;
    int lower_id;
  };
  const Expected expected[] = {
      {2, 158, 163, "三维模型", "三维模型", 369}, {3, 277, 149, "相机", "相机", 368},
      {8, 218, 374, "天空盒", "天空盒", 0},       {0, 392, 302, "雾效", "雾效", 0},
      {9, 383, 398, "太阳光晕", "太阳光晕", 0},   {0, 363, 376, "碰撞检测", "碰撞检测", 0},
      {4, 188, 363, "界面编辑器", "面板", 395},
  };
  ASSERT_EQ(g_panel_pages.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    const PanelPage& r = g_panel_pages[i];
    const Expected& e = expected[i];
    EXPECT_EQ(r.class_type, e.class_type) << e.name;
    EXPECT_EQ(r.upper_id, e.key);
    EXPECT_EQ(r.icon_id, e.icon);
    EXPECT_EQ(r.name, e.name);
    EXPECT_EQ(r.label, e.label);
    EXPECT_EQ(r.lower_id, e.lower_id) << e.name;
    ASSERT_TRUE(r.upper);
    EXPECT_EQ(r.upper->parentWidget(), creator);
    EXPECT_FALSE(r.upper->isVisibleTo(creator));
    EXPECT_EQ(r.lower != nullptr, e.lower_id != 0) << e.name;
    if (r.lower) {
      EXPECT_EQ(r.lower->parentWidget(), bar->GetProp());
      EXPECT_FALSE(r.lower->isVisibleTo(bar->GetProp()));
    }
    // The function strip shows the record's icon and name.
    CButtonST* b = strip->GetButton(r.upper_id);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->toolTip().toStdString(), e.name);
    EXPECT_FALSE(iconfun::load_icon(e.icon).isNull()) << e.icon;
  }
  // Building the pages again adds nothing.
  CreatePanelPages(frame);
  EXPECT_EQ(g_panel_pages.size(), 7u);
  EXPECT_EQ(creator->GetModeCount(), 7);
  EXPECT_EQ(creator->GetCombo()->count(), 7);
}

TEST_F(PagesTest, FindPanelPageTakesTheFirstRecordOfAClass) {
  struct Case {
    int class_type;
    int key;  // 0: no record
  };
  const Case cases[] = {
      {LF_CLASS_PANEL, PAGE_UI_DESIGNER}, {LF_CLASS_NONE, PAGE_FOG},   {LF_CLASS_MODEL, PAGE_MODEL},
      {LF_CLASS_SKYBOX, PAGE_SKYBOX},     {LF_CLASS_GROUPITEM, 0},     {LF_CLASS_MESH, 0},
  };
  for (const Case& c : cases) {
    const PanelPage* r = FindPanelPage(c.class_type);
    if (c.key == 0) {
      EXPECT_EQ(r, nullptr) << c.class_type;
      continue;
    }
    ASSERT_NE(r, nullptr) << c.class_type;
    EXPECT_EQ(r->upper_id, c.key);
  }
  EXPECT_EQ(FindPanelPage(LF_CLASS_PANEL)->label, "面板");
  EXPECT_EQ(FindPanelPage(LF_CLASS_NONE)->lower, nullptr);
}

TEST(PanelPagesOrder, InitGoesRecordByRecordUpperThenLower) {
  std::vector<std::string> log;
  ASSERT_TRUE(g_panel_pages.empty());
  auto add = [&](const char* upper, const char* lower, int key) {
    PanelPage r;
    r.upper = new RecordingPage(upper, &log);
    r.upper_id = key;
    if (lower) r.lower = new RecordingPage(lower, &log);
    g_panel_pages.push_back(r);
  };
  add("A", "a", 1);
  add("B", nullptr, 2);
  add("C", "c", 3);
  CBaseWorld world;
  InitPagesOnce(&world);
  EXPECT_EQ(log, (std::vector<std::string>{"A init", "a init", "B init", "C init", "c init"}));
  for (const PanelPage& r : g_panel_pages) {
    EXPECT_EQ(r.upper->get_world(), &world);
    if (r.lower) {
      EXPECT_EQ(r.lower->get_world(), &world);
    }
  }
  std::vector<QPointer<CChildDlg>> dialogs;
  for (const PanelPage& r : g_panel_pages) dialogs.insert(dialogs.end(), {r.upper, r.lower});
  DestroyPanelPages();
  EXPECT_TRUE(g_panel_pages.empty());
  for (const auto& d : dialogs) EXPECT_TRUE(d.isNull());
}

TEST_F(PagesTest, StartUpShowsTheModelModeAndAChoiceIsMadeOnce) {
  // Before the world: the list shows an entry of its own accord, but no
  // mode is current, and a refresh leaves no entry chosen.
  EXPECT_EQ(creator->GetCurKey(), 0);
  creator->update_ui(1);
  EXPECT_EQ(creator->GetCombo()->currentIndex(), -1);

  start_world();
  EXPECT_EQ(creator->GetCurKey(), PAGE_MODEL);
  EXPECT_EQ(creator->GetCombo()->currentText().toStdString(), "三维模型");
  EXPECT_EQ(visible_modes(), std::vector<int>{PAGE_MODEL});
  EXPECT_EQ(creator->GetCombo()->iconSize(), QSize(20, 20));

  // The user chooses "相机" (the next entry) in the list.
  CIconComboBox* combo = creator->GetCombo();
  QWidget* camera = FindPanelPage(LF_CLASS_CAMOBJ)->upper;
  ShowCounter shows(camera);
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(creator->GetCurKey(), PAGE_CAMERA);
  EXPECT_EQ(visible_modes(), std::vector<int>{PAGE_CAMERA});
  EXPECT_EQ(shows.changes, 1);
  // Chosen again: nothing is shown or hidden.
  emit combo->activated(1);
  EXPECT_EQ(shows.changes, 1);
  EXPECT_EQ(creator->GetCurKey(), PAGE_CAMERA);

  creator->update_ui(1);
  EXPECT_EQ(combo->currentIndex(), 1);
  EXPECT_EQ(combo->currentText().toStdString(), "相机");

  // A key without a mode changes neither the list nor the page.
  EXPECT_EQ(creator->ShowModePage(102), -1);
  EXPECT_EQ(combo->currentIndex(), 1);
  EXPECT_EQ(visible_modes(), std::vector<int>{PAGE_CAMERA});
}

// The text the mode list shows: what it draws, in one run.
std::string shown_mode(CIconComboBox* combo) {
  std::string text;
  for (const lftest::DrawnRun& r : lftest::drawn_runs(combo)) text += r.text.toStdString();
  return text;
}

TEST_F(PagesTest, AModeChosenFromTheOpenListShowsInTheListAndOnTheStrip) {
  std::string why;
  if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
  start_world();
  CIconComboBox* combo = creator->GetCombo();
  // Each choice as the user makes it: a click opens the list, a click on
  // the entry chooses it. The interface designer switches the world's
  // state as its page comes and goes, the fog after the sky box does not.
  for (int key : {PAGE_UI_DESIGNER, PAGE_MODEL, PAGE_SKYBOX, PAGE_FOG, PAGE_UI_DESIGNER, PAGE_CAMERA}) {
    const PanelPage* page = nullptr;
    for (const PanelPage& r : g_panel_pages)
      if (r.upper_id == key) page = &r;
    ASSERT_NE(page, nullptr);
    SCOPED_TRACE(page->name);
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(lftest::wait_until([&]() { return list->isVisible(); }));
    const QModelIndex entry = list->model()->index(combo->findData(key), 0);
    ASSERT_TRUE(entry.isValid());
    // The mouse goes to the entry (the list marks it once the motion came)
    // and clicks it.
    QWidget* popup = list->window();
    const QPoint at = list->viewport()->mapTo(popup, list->visualRect(entry).center());
    ASSERT_TRUE(lftest::move_pointer(popup->winId(), at.x(), at.y()));
    ASSERT_TRUE(lftest::wait_until([&]() { return list->currentIndex() == entry; }));
    ASSERT_TRUE(lftest::click_pointer(1));
    ASSERT_TRUE(lftest::wait_until([&]() { return !list->isVisible(); }));
    EXPECT_EQ(creator->GetCurKey(), key);
    EXPECT_EQ(visible_modes(), std::vector<int>{key});
    EXPECT_EQ(shown_mode(combo), page->name);
    EXPECT_EQ(checked_strip_buttons(), std::vector<int>{key});
  }
}

TEST_F(PagesTest, ModePagesSitFortyFourPixelsBelowTheTop) {
  creator->resize(240, 500);
  creator->resize(300, 620);
  for (const PanelPage& r : g_panel_pages) EXPECT_EQ(r.upper->geometry(), QRect(0, 44, 300, 620 - 44)) << r.name;
}

TEST_F(PagesTest, ModePagesSwitchByKey) {
  EXPECT_EQ(ShowPanelPage(PAGE_FOG), 3);
  EXPECT_EQ(creator->GetCurKey(), PAGE_FOG);
  EXPECT_EQ(visible_modes(), std::vector<int>{PAGE_FOG});
  EXPECT_EQ(creator->GetCombo()->get_sel_data(), PAGE_FOG);

  // A key no page has changes nothing.
  EXPECT_EQ(creator->ShowModePage(999), -1);
  EXPECT_EQ(ShowPanelPage(222), -1);
  EXPECT_EQ(creator->GetCurKey(), PAGE_FOG);
  EXPECT_EQ(visible_modes(), std::vector<int>{PAGE_FOG});

  ShowModelPage();
  EXPECT_EQ(visible_modes(), std::vector<int>{PAGE_MODEL});
}

TEST_F(PagesTest, FunctionStripShowsItsPageAndChecksOnlyItsButton) {
  bar->GetTabCtrl()->ShowPage(TAB_PROP);
  // The sun's button is control 3461 of the strip.
  auto* sun = strip->findChild<QAbstractButton*>(QStringLiteral("ctl_3461"));
  ASSERT_NE(sun, nullptr);
  ASSERT_EQ(sun, strip->GetButton(PAGE_SUN));
  QTest::mouseClick(sun, Qt::LeftButton);
  EXPECT_EQ(bar->GetTabCtrl()->GetPageList().GetCurKey(), TAB_CREATE);
  EXPECT_EQ(creator->GetCurKey(), PAGE_SUN);
  EXPECT_EQ(visible_modes(), std::vector<int>{PAGE_SUN});
  EXPECT_EQ(checked_strip_buttons(), std::vector<int>{PAGE_SUN});
  // A click on the checked button keeps it checked.
  QTest::mouseClick(strip->GetButton(PAGE_SUN), Qt::LeftButton);
  EXPECT_EQ(checked_strip_buttons(), std::vector<int>{PAGE_SUN});
  EXPECT_FALSE(strip->OnCommand(1234));
}

TEST_F(PagesTest, TabsSwitchPagesAndRefuseUnknownKeys) {
  auto* tab = bar->findChild<CMyTabCtrl*>(QStringLiteral("ctl_4098"));
  ASSERT_NE(tab, nullptr);
  ASSERT_EQ(tab, bar->GetTabCtrl());
  EXPECT_EQ(tab->GetTabBar()->count(), 2);
  EXPECT_EQ(tab->GetTabBar()->tabText(0).toStdString(), "创建  ");
  EXPECT_EQ(tab->GetTabBar()->tabText(1).toStdString(), "属性  ");
  EXPECT_EQ(tab->GetTabBar()->tabToolTip(1).toStdString(), "属性  ");
  ASSERT_EQ(tab->ShowPage(TAB_PROP), 1);
  EXPECT_EQ(tab->GetTabBar()->currentIndex(), 1);
  EXPECT_TRUE(bar->GetProp()->isVisibleTo(tab));
  EXPECT_FALSE(creator->isVisibleTo(tab));

  EXPECT_EQ(tab->ShowPage(777), -1);
  EXPECT_EQ(tab->GetTabBar()->currentIndex(), 1);
  EXPECT_EQ(tab->GetPageList().GetCurKey(), TAB_PROP);

  // The user's click on a tab shows its page.
  tab->GetTabBar()->setCurrentIndex(0);
  EXPECT_EQ(tab->GetPageList().GetCurKey(), TAB_CREATE);
  EXPECT_TRUE(creator->isVisibleTo(tab));

  CTabPageList& list = tab->GetPageList();
  EXPECT_EQ(list.ShowPage(777), 0);
  EXPECT_EQ(list.ShowPage(TAB_CREATE), 1);
  EXPECT_EQ(list.GetCurKey(), TAB_CREATE);
}

TEST_F(PagesTest, DestroyDeletesEveryDialogAndRecord) {
  std::vector<QPointer<CChildDlg>> dialogs;
  for (const PanelPage& r : g_panel_pages) {
    dialogs.push_back(r.upper);
    if (r.lower) dialogs.push_back(r.lower);
  }
  DestroyPanelPages();
  EXPECT_TRUE(g_panel_pages.empty());
  for (const auto& d : dialogs) EXPECT_TRUE(d.isNull());
  // The mode bar's list reads the deleted pages as null.
  for (const auto& p : creator->GetPageList().GetPages()) EXPECT_TRUE(p.second.isNull());
  creator->ClearModes();
  EXPECT_EQ(creator->GetModeCount(), 0);
  EXPECT_EQ(creator->ShowModePage(PAGE_MODEL), -1);
}

// ---------------------------------------------------------------- switcher

TEST(PageSwitcher, KeysWindowsAndTheCurrentOne) {
  QWidget host;
  host.resize(200, 200);
  host.show();
  std::vector<std::string> log;
  auto* a = new RecordingPage("a", &log, &host);
  auto* b = new RecordingPage("b", &log, &host);
  auto* c = new RecordingPage("c", &log, &host);
  a->show();
  c->show();
  CPageSwitcher sw;
  EXPECT_EQ(sw.GetCurKey(), -1);
  EXPECT_EQ(sw.CurrentWindow(), nullptr);
  EXPECT_EQ(sw.AddPage(10, a), 0);
  EXPECT_EQ(sw.AddPage(20, b), 1);
  EXPECT_FALSE(a->isVisible());
  // A key already there: its index; the window offered is left alone.
  EXPECT_EQ(sw.AddPage(10, c), 0);
  EXPECT_TRUE(c->isVisible());
  EXPECT_EQ(sw.GetCount(), 2);
  EXPECT_EQ(sw.IndexOf(20), 1);
  EXPECT_EQ(sw.IndexOf(30), -1);

  EXPECT_EQ(sw.ShowPage(30), 0);
  EXPECT_EQ(sw.GetCurKey(), -1);
  EXPECT_EQ(sw.ShowPage(20), 1);
  EXPECT_TRUE(b->isVisible());
  EXPECT_EQ(sw.CurrentWindow(), b);
  EXPECT_EQ(sw.ShowPage(10), 1);
  EXPECT_TRUE(a->isVisible());
  EXPECT_FALSE(b->isVisible());
  EXPECT_EQ(sw.ShowPage(10), 1);
  EXPECT_TRUE(a->isVisible());
  // Unlike the tab pages, no activation notice.
  EXPECT_TRUE(log.empty());

  sw.MoveAll(5, 6, 105, 56);
  EXPECT_EQ(a->geometry(), QRect(5, 6, 100, 50));
  EXPECT_EQ(b->geometry(), QRect(5, 6, 100, 50));

  QPointer<QWidget> pa(a), pb(b), pc(c);
  sw.DestroyAll();
  EXPECT_TRUE(pa.isNull());
  EXPECT_TRUE(pb.isNull());
  EXPECT_FALSE(pc.isNull());  // never the switcher's
  EXPECT_EQ(sw.GetCurKey(), -1);
  EXPECT_EQ(sw.GetCount(), 0);
  EXPECT_EQ(sw.CurrentWindow(), nullptr);
}

// ---------------------------------------------------------------- rollup

TEST(RollupPages, EveryPageInOrderCountedBeforeTheLoop) {
  std::vector<std::string> log;
  CMtlRollup rollup;
  rollup.resize(200, 400);
  auto* first = new RecordingPage("first", &log);
  auto* second = new RecordingPage("second", &log);
  ASSERT_EQ(rollup.insert_page("一", 0, first, -1, 1, 298), 0);
  ASSERT_EQ(rollup.insert_page("二", 0, new QWidget, -1, 1, 298), 1);  // not a page: skipped
  ASSERT_EQ(rollup.insert_page("三", 0, second, -1, 1, 298), 2);
  // A refresh that adds a page: the new one waits for the next refresh.
  first->on_update = [&]() {
    if (rollup.get_pages_count() == 3) rollup.insert_page("四", 0, new RecordingPage("late", &log));
  };
  CBaseWorld world;
  RollupInitPagesOnce(&rollup, &world);
  RollupUpdatePages(&rollup, 4);
  EXPECT_EQ(log, (std::vector<std::string>{"first init", "second init", "first update 4", "second update 4"}));
  EXPECT_EQ(second->get_world(), &world);
  log.clear();
  RollupUpdatePages(&rollup, -1);
  EXPECT_EQ(log, (std::vector<std::string>{"first update -1", "second update -1", "late update -1"}));
  RollupUpdatePages(nullptr, 1);
}

}  // namespace

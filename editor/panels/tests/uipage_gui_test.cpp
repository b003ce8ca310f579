// The interface designer page in the editor: entering and leaving world
// state 2 with the remembered layout, the panel list, the drawing order and
// its guards, the creation button, a panel drawn with the mouse landing
// where it was drawn, the position figures following wherever a panel is
// drawn, work-area edits marking the scene, the
// posted selection refresh, and the style library (previews, loading a
// style twice, a damaged style).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWindow>

#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "core/pak/pakfile.h"
#include "editor/panels/pages/pages.h"
#include "editor/panels/tests/frametest.h"
#include "editor/panels/uidesign/panelcreate.h"
#include "editor/panels/uidesign/panelmodify.h"
#include "editor/panels/uidesign/uilib.h"
#include "editor/panels/uidesign/uilists.h"
#include "editor/panels/uidesign/uipage.h"
#include "editor/shell/app/app.h"
#include "editor/shell/bars/funcstrip.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/bars/toolbars.h"
#include "editor/shell/frame/childview.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/imagelist.h"
#include "outside/lfui/superedit.h"
#include "testsupport/colorpickscript.h"
#include "testsupport/cuttreefiles.h"
#include "testsupport/testsupport.h"
#include "testsupport/xkeys.h"

namespace {

namespace fs = std::filesystem;

class UiPageTest : public FrameTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(open_frame());
    // With a device, as the program runs: the pointer's work in a view
    // lasts until the view shows its end, which a view without one never
    // does.
    ASSERT_NO_FATAL_FAILURE(start_world(WorldDevice::windowed));
    page = frame->findChild<CDlgUi*>();
    ASSERT_TRUE(page);
    ASSERT_EQ(page->get_world(), world);
    panels = page->findChild<CPanelReportList*>("ctl_3460");
    ASSERT_TRUE(panels);
  }
  void TearDown() override {
    menufun::set_menu_exec_handler({});
    FrameTest::TearDown();
  }
  CUiStage* active() { return world->ui_scene.get_active_stage(); }
  IPanel* add(const char* name, int type = PANEL_PICTURE) {
    auto p = IPanel::create_panel(world, FRect(0.1f, 0.1f, 0.3f, 0.3f), 0xFFFFFFFFu, nullptr);
    p->set_name(name);
    p->panel_type = type;
    active()->panels.push_back(p);
    return p;
  }
  // The view shown and the designer chosen from its button in the command
  // panel's strip, as the user does; the view it designs in.
  void OpenDesigner(CChildView*& view, CVport*& vp) {
    view = frame->GetSingleView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(lftest::wait_until([&] { return view->get_present_window()->isExposed(); }));
    frame->GetMainBar()->GetFuncStrip()->GetButton(PAGE_UI_DESIGNER)->click();
    ASSERT_EQ(world->get_world_state(), WS_UI_EDIT);
    vp = world->get_active_view();
    ASSERT_NE(vp, nullptr);
  }
  // The left button held from one corner of a panel to the other (points of
  // the frame), in four moves.
  void DrawPanel(const QPoint& from, const QPoint& to) {
    ASSERT_TRUE(lftest::move_pointer(frame->winId(), from.x(), from.y()));
    ASSERT_TRUE(lftest::press_pointer(1));
    for (int i = 1; i <= 4; ++i)
      ASSERT_TRUE(lftest::move_pointer(frame->winId(), from.x() + (to.x() - from.x()) * i / 4,
                                       from.y() + (to.y() - from.y()) * i / 4));
    ASSERT_TRUE(lftest::release_pointer(1));
  }
  std::vector<std::string> order() const {
    std::vector<std::string> out;
    for (const auto& p : world->ui_scene.get_active_stage()->panels) out.push_back(p->get_name());
    return out;
  }

  CDlgUi* page = nullptr;
  CPanelReportList* panels = nullptr;
};

TEST_F(UiPageTest, EnteringDesignsInOneViewAndLeavingRestoresTheLayout) {
  for (int split : {1, 0}) {
    frame->SetViewLayout(split);
    ASSERT_EQ(ShowPanelPage(PAGE_UI_DESIGNER), 6);
    EXPECT_EQ(world->get_world_state(), WS_UI_EDIT);
    EXPECT_EQ(frame->IsSplitShown(), 0);
    ASSERT_TRUE(world->get_mt());
    EXPECT_EQ(world->get_mt()->get_name(), CMtBtnModify::s_name);
    ShowPanelPage(PAGE_MODEL);
    EXPECT_EQ(world->get_world_state(), WS_SCENE_EDIT);
    EXPECT_EQ(frame->IsSplitShown(), split) << split;
    EXPECT_NE(world->get_mt()->get_name(), CMtBtnModify::s_name);
  }
}

TEST_F(UiPageTest, ThePanelListShowsThePanelsTopFirstThenTheSystemPanels) {
  IPanel* a = add("a");
  IPanel* b = add("b", PANEL_NAVIMAP);
  page->update_ui(4);
  ASSERT_EQ(panels->get_item_count(), 4);
  const IVisItem* want[4] = {b, a, active()->get_3d_aera_panel(), active()->get_work_panel()};
  const int images[4] = {4, 1, 0, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(panels->get_binded_data(i)->ptr, want[i]) << i;
    EXPECT_EQ(panels->get_binded_data(i)->image, images[i]) << i;
  }
  EXPECT_EQ(panels->get_binded_data(0)->captions, std::vector<std::string>{"b"});
}

TEST_F(UiPageTest, DrawingOrderCommands) {
  struct Case {
    const char* select;
    int cmd;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"B", CDlgUi::ID_TOP, {"A", "C", "B"}},
      {"A", CDlgUi::ID_UP, {"B", "A", "C"}},
      {"C", CDlgUi::ID_BOTTOM, {"C", "A", "B"}},
      {"A", CDlgUi::ID_DOWN, {"A", "B", "C"}},
      {"C", CDlgUi::ID_UP, {"A", "B", "C"}},
  };
  for (const Case& c : cases) {
    active()->panels.clear();
    IPanel* p[3] = {add("A"), add("B"), add("C")};
    world->selection.set_by_list({p[0], p[1], p[2]}, 1);
    world->selection.set_item(p[c.select[0] - 'A'], 0);
    page->OnOrder(c.cmd);
    EXPECT_EQ(order(), c.after) << c.select << " " << c.cmd;
    // Whether or not the order changed, the panel is selected alone.
    EXPECT_EQ(world->selection.get_list(), std::vector<IVisItem*>{p[c.select[0] - 'A']});
  }
}

TEST_F(UiPageTest, DrawingOrderLeavesSystemPanelsAndOtherPagesAlone) {
  IPanel* a = add("A");
  add("B");
  CUiStage* second = world->ui_scene.add_stage("second");
  auto stranger = IPanel::create_panel(world, FRect(0, 0, 0.1f, 0.1f), 0xFFFFFFFFu, nullptr);
  stranger->set_name("S");
  second->panels.push_back(stranger);
  for (int cmd : {CDlgUi::ID_UP, CDlgUi::ID_DOWN, CDlgUi::ID_TOP, CDlgUi::ID_BOTTOM}) {
    for (IVisItem* pick : {static_cast<IVisItem*>(active()->get_work_panel()), static_cast<IVisItem*>(stranger.get())}) {
      world->selection.set_by_list({a, pick}, 1);
      world->ui_scene.clear_modify_flag();
      page->OnOrder(cmd);
      EXPECT_EQ(order(), (std::vector<std::string>{"A", "B"})) << cmd;
      EXPECT_EQ(second->panels.size(), 1u);
      EXPECT_EQ(world->selection.size(), 2) << "nothing happens, not even a refresh";
      EXPECT_EQ(world->ui_scene.get_modify_flag(), 0);
    }
  }
}

TEST_F(UiPageTest, TheCreateButtonStartsAndCancelsTheCreation) {
  ShowPanelPage(PAGE_UI_DESIGNER);
  auto* button = page->findChild<CButtonST*>("ctl_1128");
  ASSERT_TRUE(button);
  int offered = 0;
  menufun::set_menu_exec_handler([&offered](QMenu* menu, const QPoint&) {
    ++offered;
    return menufun::find_command(menu, CDlgUi::ID_PANEL_BUTTON) ? CDlgUi::ID_PANEL_BUTTON : 0;
  });
  button->click();
  EXPECT_EQ(offered, 1);
  ASSERT_TRUE(world->get_mt());
  EXPECT_EQ(world->get_mt()->get_name(), CMtBtnCreate::s_name);
  EXPECT_EQ(static_cast<CMtBtnCreate*>(world->get_mt())->panel_type, PANEL_BUTTON);
  EXPECT_TRUE(button->isChecked());
  // Pressing it again goes back to the modify tool without a menu.
  button->click();
  EXPECT_EQ(offered, 1);
  EXPECT_EQ(world->get_mt()->get_name(), CMtBtnModify::s_name);
  EXPECT_FALSE(button->isChecked());
  // A dismissed menu leaves the button unchecked.
  menufun::set_menu_exec_handler([](QMenu*, const QPoint&) { return 0; });
  button->click();
  EXPECT_EQ(world->get_mt()->get_name(), CMtBtnModify::s_name);
  EXPECT_FALSE(button->isChecked());
}

TEST_F(UiPageTest, APanelDrawnWithTheMouseLandsWhereItWasDrawn) {
  CChildView* view = nullptr;
  CVport* vp = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenDesigner(view, vp));
  auto* create = page->findChild<CButtonST*>("ctl_1128");
  ASSERT_TRUE(create);
  menufun::set_menu_exec_handler([](QMenu*, const QPoint&) { return CDlgUi::ID_PANEL_BUTTON; });
  // Two panels, the second drawn while the first is selected; each from
  // one corner to the other in the view's pixels.
  const QRect drawn[] = {QRect(QPoint(100, 80), QPoint(260, 200)), QRect(QPoint(300, 60), QPoint(340, 260))};
  for (const QRect& d : drawn) {
    create->click();
    ASSERT_EQ(world->get_mt()->get_name(), std::string(CMtBtnCreate::s_name));
    const std::size_t before = active()->panels.size();
    const QPoint from = view->mapTo(frame, d.topLeft()), to = view->mapTo(frame, d.bottomRight());
    ASSERT_NO_FATAL_FAILURE(DrawPanel(from, to));
    ASSERT_TRUE(lftest::wait_until([&] { return active()->panels.size() == before + 1; }));
    ASSERT_TRUE(lftest::wait_until([&] { return world->get_mt()->get_name() == std::string(CMtBtnModify::s_name); }));
    // The frame's layout settled (a bar shown or hidden moves the view).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Where the new panel shows on the screen now: where it was drawn.
    const IRect r = active()->panels.back()->get_screen_rect(vp);
    const auto corners = [](const QPoint& a, const QPoint& b) {
      return std::to_string(a.x()) + "," + std::to_string(a.y()) + " " + std::to_string(b.x()) + "," +
             std::to_string(b.y());
    };
    EXPECT_EQ(corners(view->mapTo(frame, QPoint(r.left, r.top)), view->mapTo(frame, QPoint(r.right, r.bottom))),
              corners(from, to));
    EXPECT_TRUE(frame->GetMtBar()->isVisible());
  }
}

// The position page shows the panel's rectangle in pixels of the view.
// Whatever moves the place where the panel is drawn (the work area's ratio
// settings, the window made smaller, the panel dragged), the page's figures
// follow without the panel being chosen again, for a drawn panel and for
// the page's 3D area alike. A step of a figure then starts from what is
// drawn. Changes of the view alone leave the panel (what a save writes) as
// it was.
TEST_F(UiPageTest, PositionFiguresFollowWhereThePanelIsDrawn) {
  CChildView* view = nullptr;
  CVport* vp = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenDesigner(view, vp));
  menufun::set_menu_exec_handler([](QMenu*, const QPoint&) { return CDlgUi::ID_PANEL_BUTTON; });
  page->findChild<CButtonST*>("ctl_1128")->click();
  // A panel drawn with the mouse from one corner to the other.
  ASSERT_NO_FATAL_FAILURE(DrawPanel(view->mapTo(frame, QPoint(300, 200)), view->mapTo(frame, QPoint(460, 330))));
  ASSERT_TRUE(lftest::wait_until([&] { return active()->panels.size() == 1; }));
  IPanel* drawn = active()->panels.back();
  IPanel* area3d = active()->get_3d_aera_panel();
  frame->GetMainBar()->GetTabCtrl()->ShowPage(TAB_PROP);

  std::vector<CSuperEdit*> edits;
  for (int id : {1180, 1179, 1177, 1178}) {
    edits.push_back(frame->findChild<CSuperEdit*>(QStringLiteral("ctl_%1").arg(id)));
    ASSERT_NE(edits.back(), nullptr) << id;
  }
  auto* size = frame->findChild<QLabel*>("ctl_1038");
  ASSERT_NE(size, nullptr);
  auto* fixed = page->findChild<QWidget*>("ctl_3292");
  auto* stretch = page->findChild<QWidget*>("ctl_3293");
  auto* ratio_w = page->findChild<CSuperEdit*>("ctl_3285");
  ASSERT_TRUE(fixed && stretch && ratio_w);
  IPanel* panel = drawn;
  const auto shown = [&] {
    std::vector<int> v;
    for (CSuperEdit* e : edits) v.push_back(static_cast<int>(e->get_pos()));
    return v;
  };
  const auto on_screen = [&] {
    const IRect r = panel->get_screen_rect(vp);
    return std::vector<int>{r.left, r.top, r.right, r.bottom};
  };
  const auto size_text = [&] {
    const std::vector<int> r = on_screen();
    return "Width=" + std::to_string(r[2] - r[0]) + ", Height=" + std::to_string(r[3] - r[1]);
  };
  // The panel's row in the panel list clicked, as the user chooses it.
  const auto choose = [&](IPanel* p) {
    const int row = panels->find_index_from_ptr_binded(p, 1);
    ASSERT_GE(row, 0);
    const QModelIndex index = panels->model()->index(row, 0);
    panels->scrollTo(index);
    QTest::mouseClick(panels->viewport(), Qt::LeftButton, Qt::NoModifier, panels->visualRect(index).center());
    ASSERT_EQ(world->selection.get_last(LF_CLASS_PANEL), p);
  };
  // The panel's left edge taken a quarter down its height (away from its
  // corners and the edge's middle: a move) and dragged by (dx, dy); the
  // pointer comes there first, as the tool finds what to drag on hovering.
  const auto drag_by = [&](int dx, int dy) {
    const IRect r = panel->get_screen_rect(vp);
    const QPoint from = view->mapTo(frame, QPoint(r.left + 1, r.top + (r.bottom - r.top) / 4));
    ASSERT_NO_FATAL_FAILURE(DrawPanel(from, from + QPoint(dx, dy)));
  };
  const auto window_smaller = [&] {
    const QSize smaller = frame->size() - QSize(260, 180);
    ASSERT_TRUE(lftest::resize_window(frame->winId(), smaller.width(), smaller.height()));
    ASSERT_TRUE(lftest::wait_until([&] { return frame->size() == smaller; }));
  };
  const auto type_ratio_width = [&](const char* text) {
    ratio_w->setFocus();
    ratio_w->selectAll();
    QTest::keyClicks(ratio_w, text);
    QTest::keyClick(ratio_w, Qt::Key_Return);
  };

  const struct {
    const char* name;
    IPanel* panel;
    bool moves_panel;  // the panel's own rectangle changes
    std::function<void()> act;
  } cases[] = {
      {"panel dragged", drawn, true, [&] { drag_by(30, 20); }},
      {"固定", drawn, false, [&] { QTest::mouseClick(fixed, Qt::LeftButton); }},
      {"ratio width typed", drawn, false, [&] { type_ratio_width("16"); }},
      {"自动与窗口一致", drawn, false, [&] { QTest::mouseClick(stretch, Qt::LeftButton); }},
      {"window made smaller", drawn, false, window_smaller},
      {"固定, the 3D area", area3d, false, [&] { QTest::mouseClick(fixed, Qt::LeftButton); }},
      {"自动与窗口一致, the 3D area", area3d, false, [&] { QTest::mouseClick(stretch, Qt::LeftButton); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    panel = c.panel;
    if (world->selection.get_last(LF_CLASS_PANEL) != panel) {
      ASSERT_NO_FATAL_FAILURE(choose(panel));
    }
    ASSERT_TRUE(lftest::wait_until([&] { return shown() == on_screen(); })) << "the page never showed the panel";
    const std::vector<int> before = shown();
    const FRect frt = panel->get_frt();
    ASSERT_NO_FATAL_FAILURE(c.act());
    ASSERT_TRUE(lftest::wait_until([&] { return on_screen() != before; })) << "the panel is drawn where it was";
    EXPECT_TRUE(lftest::wait_until([&] { return shown() == on_screen(); }))
        << "shown " << ::testing::PrintToString(shown()) << ", on the screen " << ::testing::PrintToString(on_screen());
    EXPECT_EQ(size->text().toStdString(), size_text());
    if (c.moves_panel) continue;
    EXPECT_EQ(panel->get_frt().left, frt.left);
    EXPECT_EQ(panel->get_frt().top, frt.top);
    EXPECT_EQ(panel->get_frt().right, frt.right);
    EXPECT_EQ(panel->get_frt().bottom, frt.bottom);
  }

  // After 固定 the user steps the left figure up: the panel's left side
  // moves one pixel from where it is drawn, the others stay.
  panel = drawn;
  ASSERT_NO_FATAL_FAILURE(choose(drawn));
  QTest::mouseClick(fixed, Qt::LeftButton);
  ASSERT_TRUE(lftest::wait_until([&] { return shown() == on_screen(); }));
  std::vector<int> want = on_screen();
  ++want[0];
  QTest::keyClick(edits[0], Qt::Key_Up);
  EXPECT_EQ(on_screen(), want);
  EXPECT_EQ(shown(), want);
}

TEST_F(UiPageTest, AWorkAeraEditMakesClosingAskToSave) {
  ShowPanelPage(PAGE_UI_DESIGNER);
  auto* width = page->findChild<CSuperEdit*>("ctl_3285");
  auto* fixed = page->findChild<QWidget*>("ctl_3292");
  ASSERT_TRUE(width && fixed);
  QTest::mouseClick(fixed, Qt::LeftButton);
  EXPECT_EQ(world->ui_aera_cfg.is_auto_stretch_workaera(), 0);
  width->setFocus();
  width->setText("16");
  QTest::keyClick(width, Qt::Key_Return);
  EXPECT_EQ(world->ui_aera_cfg.get_aspect_of_workaera_ref().cx, 16);
  lftest::MessageBoxRecorder boxes;
  boxes.answer(platform::ui::Answer::No);
  frame->close();
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"是否保存当前工程?"});
}

TEST_F(UiPageTest, ColoursComeFromThePickerAsOpaqueArgb) {
  ShowPanelPage(PAGE_UI_DESIGNER);
  lftest::ColorPickScript picker;
  picker.cancel();
  page->StartCreation(CDlgUi::ID_PANEL_COLOR);
  EXPECT_EQ(world->get_mt()->get_name(), CMtBtnModify::s_name) << "Cancel starts nothing";
  picker.choose(0x00336699u);  // COLORREF: red 0x99, green 0x66, blue 0x33
  page->StartCreation(CDlgUi::ID_PANEL_COLOR);
  ASSERT_EQ(world->get_mt()->get_name(), CMtBtnCreate::s_name);
  EXPECT_EQ(static_cast<CMtBtnCreate*>(world->get_mt())->color, 0xFF996633u);
  EXPECT_EQ(static_cast<CMtBtnCreate*>(world->get_mt())->panel_type, PANEL_PICTURE);

  world->ui_aera_cfg.set_auto_stretch_workaera(0);
  page->update_ui(1);
  world->ui_scene.clear_modify_flag();
  picker.choose(0x00010203u);
  page->OnOutsideColor();
  EXPECT_EQ(world->ui_aera_cfg.get_color_outof_workaera(), 0xFF030201u);
  EXPECT_NE(world->ui_scene.get_modify_flag(), 0);
}

TEST_F(UiPageTest, ClickingAPageMakesItActiveAndEmptiesTheSelection) {
  IPanel* a = add("a");
  CUiStage* first = active();
  CUiStage* second = world->ui_scene.add_stage("second");
  page->update_ui(4);
  auto* stages = page->findChild<CStageList*>("ctl_3461");
  ASSERT_TRUE(stages);
  ASSERT_EQ(stages->get_item_count(), 2);
  for (CUiStage* target : {second, second}) {
    world->selection.set_item(a, 1);
    stages->select_item(stages->find_index_from_ptr_binded(target, 1), 0);
    page->OnPageListClick();
    EXPECT_EQ(active(), target);
    EXPECT_TRUE(world->selection.empty()) << "also when the page was already active";
  }
  EXPECT_NE(active(), first);
}

// Counts the refreshes the world gets.
class CountingWorld : public CWorld {
 public:
  void update_ui(int flags) override {
    calls.push_back(flags);
    CWorld::update_ui(flags);
  }
  std::vector<int> calls;
};

TEST(UiSelectionRefresh, ABurstOfSelectionChangesPostsOneRefreshWithTwo) {
  auto* w = new CountingWorld();
  CMyComPtr<IPanel> p = IPanel::create_panel(w, FRect(0, 0, 0.1f, 0.1f), 0xFFFFFFFFu, nullptr);
  w->ui_scene.get_active_stage()->panels.push_back(p);
  w->selection.set_item(p, 1);
  w->selection.free(1);
  w->selection.set_item(p, 1);
  EXPECT_TRUE(w->calls.empty()) << "never from inside the selection";
  ASSERT_TRUE(lftest::wait_until([w] { return !w->calls.empty(); }));
  QApplication::processEvents();
  EXPECT_EQ(w->calls, std::vector<int>{2});
  p = nullptr;  // the page's reference goes with the world
  delete w;
}

// ---------------------------------------------------------------- styles

class UiLibTest : public UiPageTest {
 protected:
  void SetUp() override {
    UiPageTest::SetUp();
    // A library of its own, never the build's installation folder.
    old_install = appinfo::set_install_path(dir.path().string() + "/");
    folder = appinfo::get_edit_time_ui_path();
    fs::create_directories(folder);
  }
  // Writes the active page as a style file (as the library stores it).
  std::string write_style(const std::string& name) {
    const std::string file = folder + name + ".ui";
    CPakFile pak;
    EXPECT_TRUE(pak.create(file));
    active()->save_stage_to_node(pak.get_root(), nullptr);
    EXPECT_TRUE(pak.close_file());
    fs::create_directories(folder + name + "_textures");
    return file;
  }
  void select_style(CDlgUiLib& dlg, const std::string& file) {
    dlg.FillStyleList();
    const int n = dlg.GetList()->get_item_count();
    for (int i = 0; i < n; ++i)
      if (dlg.GetStyleFile(i) == file) dlg.GetList()->select_item(i, 1);
  }
  void TearDown() override {
    UiPageTest::TearDown();
    appinfo::set_install_path(old_install);
  }
  std::string folder, old_install;
};

TEST(UiLibPreview, PreviewSizeKeepsTheViewsShape) {
  struct Case {
    int w, h;
    bool made;
    ISize size;
  };
  const Case cases[] = {{800, 600, true, {128, 96}},  {1000, 333, true, {128, 42}}, {333, 1000, true, {42, 128}},
                        {600, 800, true, {96, 128}},  {500, 500, true, {128, 128}}, {1000, 1, true, {128, 1}},
                        {0, 600, false, {}},          {800, 0, false, {}}};
  for (const Case& c : cases) {
    ISize s;
    EXPECT_EQ(CDlgUiLib::PreviewSize(c.w, c.h, s), c.made) << c.w << " x " << c.h;
    if (c.made) {
      EXPECT_EQ(s, c.size) << c.w << " x " << c.h;
    }
  }
}

TEST_F(UiLibTest, AStyleLoadedTwiceGivesDistinctIdentifiers) {
  add("A");
  add("B", PANEL_BUTTON);
  const std::string file = write_style("Style00");
  CDlgUiLib dlg(world);
  select_style(dlg, file);
  lftest::MessageBoxRecorder boxes;
  std::set<CGuid> ids;
  for (int round = 0; round < 2; ++round) {
    boxes.answer(platform::ui::Answer::Yes);
    dlg.LoadStyle();
    ASSERT_EQ(order(), (std::vector<std::string>{"A", "B"}));
    for (IPanel* p : active()->get_all_panels()) ids.insert(p->get_id());
  }
  EXPECT_EQ(ids.size(), 8u);
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>(2, "注意，这将清除你现有的界面设计！是否继续？")));
  EXPECT_TRUE(world->selection.empty());
}

TEST_F(UiLibTest, ADamagedStyleLeavesThePage) {
  add("keep");
  const std::string rootless = folder + "Style01.ui";
  {
    CPakFile pak;
    ASSERT_TRUE(pak.create(rootless));  // a root without the page, as a failed save leaves it
    ASSERT_TRUE(pak.close_file());
  }
  fs::create_directories(folder + "Style01_textures");
  CDlgUiLib dlg(world);
  select_style(dlg, rootless);
  ASSERT_EQ(dlg.GetStyleFile(dlg.GetList()->get_first_sel_index()), rootless);
  lftest::MessageBoxRecorder boxes;
  boxes.answer(platform::ui::Answer::Yes);
  dlg.LoadStyle();
  EXPECT_EQ(order(), std::vector<std::string>{"keep"});
  ASSERT_EQ(boxes.texts().size(), 2u);
  EXPECT_EQ(boxes.texts()[1], rootless + ", ui文件有错误!");

  // Files cut short (nothing after the file header, nothing at all, a root
  // that is no directory): the pak file refuses them and the page stays.
  for (const lftest::CutTreeFile& cut : lftest::cut_tree_files()) {
    SCOPED_TRACE(cut.what);
    std::ofstream(rootless, std::ios::binary | std::ios::trunc) << cut.bytes;
    lftest::MessageBoxRecorder told;
    told.answer(platform::ui::Answer::Yes);
    dlg.LoadStyle();
    EXPECT_EQ(order(), std::vector<std::string>{"keep"});
    EXPECT_EQ(told.texts(), (std::vector<std::string>{"注意，这将清除你现有的界面设计！是否继续？",
                                                      rootless + " , 不是一个有效的tpk格式文件!"}));
  }
}

TEST_F(UiLibTest, RestoringTheDefaultStyleActsAtOnce) {
  IPanel* a = add("A");
  world->selection.set_item(a, 1);
  CDlgUiLib dlg(world);
  lftest::MessageBoxRecorder boxes;
  dlg.RestoreDefaultStyle();
  EXPECT_TRUE(active()->panels.empty());
  EXPECT_TRUE(world->selection.empty());
  EXPECT_EQ(boxes.count(), 0u);
  EXPECT_NE(world->is_project_need_save(), 0);
}

}  // namespace

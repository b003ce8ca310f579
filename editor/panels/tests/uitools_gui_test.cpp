// The designer's mouse tools and alignment strip on a view of known size:
// creating panels (sizes refused, a ratio with bands, an empty work area),
// moving and resizing, hit codes of several panels, and the eleven
// alignment commands. A = the view's work area in client pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/panels/uidesign/mtui.h"
#include "editor/panels/uidesign/panelcreate.h"
#include "editor/panels/uidesign/panelmodify.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/world.h"
#include "testsupport/testsupport.h"

namespace {

// Fractions such as 0.225f are not exact in binary, so frames are compared with a tolerance. One
// pixel is at least 1/1024 of a side in these views, so a frame one pixel off still fails.
constexpr float kEps = 1e-6f;

// Gives each test a world in UI edit state and helpers that play mouse events straight into the
// current tool. Panel frames are fractions of A, mouse points are client pixels: at 800 x 600 the
// point (100, 150) is (0.125, 0.25).
class UiToolsTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    lftest::TempEnvTest::SetUp();
    world = std::make_unique<CWorld>();
    vp = world->layout.get(3);
    world->set_active_view(vp);
    world->set_world_state(WS_UI_EDIT);
    view_size(800, 600);
  }
  // vp is borrowed from the world's layout, so it must not be used once the world is gone.
  void TearDown() override {
    world.reset();
    lftest::TempEnvTest::TearDown();
  }
  // ratio 0 x 0: the work area follows the view.
  void view_size(int cx, int cy, int rw = 0, int rh = 0) {
    // A given ratio turns stretching off and A keeps that shape, centred: 4:3 in 1000 x 600 gives
    // 800 x 600 with bands of 100 px left and right.
    world->ui_aera_cfg.set_auto_stretch_workaera(rw == 0);
    if (rw) world->ui_aera_cfg.get_aspect_of_workaera_ref() = ISize(rw, rh);
    vp->update_aera_for_client_size(cx, cy);
  }
  CUiStage* page() { return world->ui_scene.get_active_stage(); }
  IPanel* add(const FRect& r) {
    auto p = IPanel::create_panel(world.get(), r, 0xFFFFFFFFu, nullptr);
    page()->panels.push_back(p);
    return p;
  }
  // A drag from a to b with the creation tool; the answer of the release.
  long create_drag(IPoint a, IPoint b, int type = PANEL_BUTTON) {
    // A successful release makes the modify tool current, so callers ask get_mt() again
    // afterwards. The check below is an EXPECT because gtest's ASSERT macros need a function that
    // returns void.
    StartPanelCreation(vp, 0xFF00FF00u, nullptr, type);
    CMouseTool* mt = world->get_mt();
    EXPECT_EQ(mt->get_name(), CMtBtnCreate::s_name);
    mt->v_on_lbutton_down(MK_LBUTTON, a);
    mt->v_on_mouse_move(MK_LBUTTON, IPoint((a.x + b.x) / 2, (a.y + b.y) / 2));
    mt->v_on_mouse_move(MK_LBUTTON, b);
    return mt->v_on_lbutton_up(0, b);
  }
  // Hover at a, press, drag to b and release with the modify tool.
  void modify_drag(IPoint a, IPoint b, unsigned keys = 0) {
    // On release the left button is already up, so only keys is passed. A failed ASSERT leaves
    // this helper, not the calling test.
    world->create_proper_mt_from_active_view();
    CMouseTool* mt = world->get_mt();
    ASSERT_EQ(mt->get_name(), CMtBtnModify::s_name);
    mt->v_on_mouse_move(0, a);
    mt->v_on_lbutton_down(MK_LBUTTON | keys, a);
    mt->v_on_mouse_move(MK_LBUTTON | keys, b);
    mt->v_on_lbutton_up(keys, b);
  }
  static void expect_frt(const FRect& got, const FRect& want, const char* what) {
    EXPECT_NEAR(got.left, want.left, kEps) << what;
    EXPECT_NEAR(got.top, want.top, kEps) << what;
    EXPECT_NEAR(got.right, want.right, kEps) << what;
    EXPECT_NEAR(got.bottom, want.bottom, kEps) << what;
  }

  std::unique_ptr<CWorld> world;
  CVport* vp = nullptr;
};

TEST_F(UiToolsTest, CreationTurnsTheDraggedFrameIntoAPanelOnTop) {
  struct Case {
    const char* what;
    int cx, cy, rw, rh;
    IPoint a, b;
    bool made;
    FRect frt;
  };
  // In the last row the bands take 100 px per side, so x = 50 gives (50 - 100) / 800 = -0.0625, a
  // frame that starts outside A. Refused rows leave frt empty, as it is not compared.
  const Case cases[] = {
      {"plain", 800, 600, 0, 0, {100, 150}, {300, 300}, true, {0.125f, 0.25f, 0.375f, 0.5f}},
      {"4 x 4 is enough", 800, 600, 0, 0, {100, 100}, {104, 104}, true, {0.125f, 1.0f / 6, 0.13f, 104.0f / 600}},
      {"3 px wide", 800, 600, 0, 0, {100, 100}, {103, 200}, false, {}},
      {"dragged backwards", 800, 600, 0, 0, {300, 300}, {100, 150}, false, {}},
      {"from the band at 4:3", 1000, 600, 4, 3, {50, 150}, {300, 300}, true, {-0.0625f, 0.25f, 0.25f, 0.5f}},
  };
  for (const Case& c : cases) {
    // Each row starts with nothing selected and one old panel on the page, which shows that the
    // new panel goes to the end of the list.
    world->selection.free(1);
    page()->panels.clear();
    add(FRect(0.5f, 0.5f, 0.6f, 0.6f));
    view_size(c.cx, c.cy, c.rw, c.rh);
    lftest::MessageBoxRecorder boxes;
    create_drag(c.a, c.b);
    if (!c.made) {
      EXPECT_EQ(page()->panels.size(), 1u) << c.what;
      EXPECT_EQ(boxes.texts(), std::vector<std::string>{"面积太小，无法创建!"}) << c.what;
      // The tool stays for another try.
      EXPECT_EQ(world->get_mt()->get_name(), CMtBtnCreate::s_name) << c.what;
      continue;
    }
    ASSERT_EQ(page()->panels.size(), 2u) << c.what;
    IPanel* made = page()->panels.back();
    expect_frt(made->get_frt(), c.frt, c.what);
    EXPECT_EQ(made->panel_type, PANEL_BUTTON);
    EXPECT_EQ(made->get_color(), 0xFF00FF00u);
    EXPECT_EQ(world->selection.get_list(), std::vector<IVisItem*>{made}) << c.what;
    EXPECT_EQ(world->get_mt()->get_name(), CMtBtnModify::s_name) << c.what;
    EXPECT_TRUE(boxes.texts().empty()) << c.what;
    EXPECT_NE(world->ui_scene.get_modify_flag(), 0) << c.what;
  }
}

// At 1:3000 a height of 600 leaves a width of 0.2 px, so A has no whole pixel to measure a frame
// against. The drag covers 200 x 150 px, so its size is not what stops it.
TEST_F(UiToolsTest, AnEmptyWorkAeraMakesNothingAndTheSceneStillOpens) {
  view_size(800, 600, 1, 3000);
  ASSERT_TRUE(IPanel::get_ui_aera(vp).is_empty());
  lftest::MessageBoxRecorder boxes;
  create_drag(IPoint(100, 150), IPoint(300, 300));
  EXPECT_TRUE(page()->panels.empty());
  const std::string file = (dir.path() / "ui.lfd").string();
  ASSERT_EQ(world->save_project(file, nullptr), 1);
  CBaseWorld other;
  EXPECT_EQ(other.open_project(file), 1);
}

// The frame is already 190 x 190 px when the right button is released, large enough for a panel,
// so the empty page comes from the cancel and not from the size check.
TEST_F(UiToolsTest, ARightClickCancelsTheCreation) {
  StartPanelCreation(vp, 0xFFFFFFFFu, nullptr, PANEL_SWITCH);
  CMouseTool* mt = world->get_mt();
  mt->v_on_lbutton_down(MK_LBUTTON, IPoint(10, 10));
  mt->v_on_mouse_move(MK_LBUTTON, IPoint(200, 200));
  EXPECT_EQ(mt->v_on_rbutton_up(0, IPoint(200, 200)), REPAINT_THIS_VIEW);
  EXPECT_EQ(world->get_mt()->get_name(), CMtBtnModify::s_name);
  EXPECT_TRUE(page()->panels.empty());
}

TEST_F(UiToolsTest, DraggingMovesOrResizesTheSelectedPanel) {
  struct Case {
    const char* what;
    IPoint a, b;
    FRect frt;
  };
  const FRect start(0.125f, 0.25f, 0.375f, 0.5f);  // pixels (100, 150, 300, 300)
  // Where the press lands decides the action: (300, 225) is the middle of the right edge and
  // resizes, while (150, 150) is on the top edge away from its middle and moves. The move asks for
  // 600 px, but the right edge at 300 meets the border at 800 after 500, hence left 0.125 + 0.625
  // = 0.75.
  const Case cases[] = {
      {"moved past the right edge keeps its size", {150, 150}, {750, 150}, {0.75f, 0.25f, 1.0f, 0.5f}},
      {"right edge to 3 px wide is refused", {300, 225}, {103, 225}, start},
      {"right edge to 4 px wide", {300, 225}, {104, 225}, {0.125f, 0.25f, 0.13f, 0.5f}},
      {"left edge across the right one is refused", {100, 225}, {400, 225}, start},
      {"a press inside draws a band", {200, 225}, {250, 260}, start},
      {"bottom-right corner", {300, 300}, {400, 420}, {0.125f, 0.25f, 0.5f, 0.7f}},
  };
  for (const Case& c : cases) {
    IPanel* p = add(start);
    world->selection.set_item(p, 1);
    modify_drag(c.a, c.b);
    expect_frt(p->get_frt(), c.frt, c.what);
    page()->panels.clear();
  }
}

TEST_F(UiToolsTest, TwoSelectedPanelsOnlyMoveTogether) {
  IPanel* p1 = add(FRect(0.125f, 0.25f, 0.375f, 0.5f));
  IPanel* p2 = add(FRect(0.5f, 0.125f, 0.625f, 0.25f));
  world->selection.set_by_list({p1, p2}, 1);
  world->create_proper_mt_from_active_view();
  auto* mt = static_cast<CMtBtnModify*>(world->get_mt());
  // On the right edge's middle of one: still a move of both.
  const CMtBtnModify::DragTarget t = mt->HitTest(IPoint(300, 225));
  EXPECT_EQ(t.hit, FRect::SIDE_LEFT);
  EXPECT_EQ(t.panels, (std::vector<IPanel*>{p1, p2}));
  EXPECT_EQ(mt->HitTest(IPoint(700, 500)).hit, CMtBtnModify::kNoHit);
  modify_drag(IPoint(300, 225), IPoint(380, 225));
  expect_frt(p1->get_frt(), FRect(0.225f, 0.25f, 0.475f, 0.5f), "first");
  expect_frt(p2->get_frt(), FRect(0.6f, 0.125f, 0.725f, 0.25f), "second");
}

// The first band is drawn backwards and encloses (100, 150, 300, 300), but only cuts the panel
// that reaches x = 500, which is left out. Without Ctrl a band replaces the selection, with Ctrl
// it adds to it. The click at the end leaves both panels selected.
TEST_F(UiToolsTest, ABandSelectsThePanelsInsideItAndAClickSelectsNothing) {
  IPanel* inside = add(FRect(0.125f, 0.25f, 0.375f, 0.5f));
  add(FRect(0.25f, 0.25f, 0.625f, 0.5f));
  IPanel* other = add(FRect(0.75f, 0.75f, 0.875f, 0.875f));
  world->selection.set_item(other, 1);
  modify_drag(IPoint(320, 310), IPoint(90, 140));
  EXPECT_EQ(world->selection.get_list(), std::vector<IVisItem*>{inside});
  modify_drag(IPoint(590, 440), IPoint(720, 560), MK_CONTROL);
  EXPECT_EQ(world->selection.get_list(), (std::vector<IVisItem*>{inside, other}));
  modify_drag(IPoint(50, 50), IPoint(50, 50));
  EXPECT_EQ(world->selection.size(), 2);
}

// ---------------------------------------------------------------- alignment

class UiAlignTest : public UiToolsTest {
 protected:
  // The order is kept and matters: aligning and sizing take the last panel as the model. The copy
  // is needed because a vector of IPanel* does not convert to one of IVisItem*.
  void select(const std::vector<IPanel*>& panels) {
    std::vector<IVisItem*> items(panels.begin(), panels.end());
    world->selection.set_by_list(items, 1);
  }
  std::unique_ptr<CDlgMtUi> dlg() { return std::make_unique<CDlgMtUi>(world.get()); }
};

// P3 is last, so the others take its left 0.25 and keep their widths. SAME_BOTH then copies its
// 0.25 x 0.25 with the left top corner fixed, so P2 grows to right 0.5 and bottom 0.375.
TEST_F(UiAlignTest, AlignAndSameSizeFollowTheLastSelectedPanel) {
  IPanel* p1 = add(FRect(0.125f, 0.25f, 0.375f, 0.5f));
  IPanel* p2 = add(FRect(0.5f, 0.125f, 0.625f, 0.25f));
  IPanel* p3 = add(FRect(0.25f, 0.5f, 0.5f, 0.75f));
  select({p1, p2, p3});
  auto d = dlg();
  d->AlignPanels(CDlgMtUi::ALIGN_LEFT);
  expect_frt(p1->get_frt(), FRect(0.25f, 0.25f, 0.5f, 0.5f), "P1");
  expect_frt(p2->get_frt(), FRect(0.25f, 0.125f, 0.375f, 0.25f), "P2");
  expect_frt(p3->get_frt(), FRect(0.25f, 0.5f, 0.5f, 0.75f), "P3 stays");
  d->SameSizePanels(CDlgMtUi::SAME_BOTH);
  expect_frt(p2->get_frt(), FRect(0.25f, 0.125f, 0.5f, 0.375f), "P2 sized");
  EXPECT_NE(world->is_project_need_save(), 0);
}

TEST_F(UiAlignTest, CentringMovesTheGroupByWholePixels) {
  struct Case {
    const char* what;
    int cx, cy, rw, rh;
    FRect before, after;
  };
  // The shift is the centre of A less the centre of the group. In the second row that is 512 -
  // (-50) = 562 px, so the left edge goes from -103 to 459.
  const Case cases[] = {
      {"4:3 in 1000 x 600", 1000, 600, 4, 3, {0.125f, 0.25f, 0.375f, 0.5f}, {0.375f, 0.25f, 0.625f, 0.5f}},
      // The pixel rectangle is (-102, 0, 1, 192): its centre -50 truncates
      // toward zero; flooring would give 460.
      {"half pixels", 1024, 768, 0, 0, {-103.0f / 1024, 0.0f, 1.0f / 1024, 0.25f},
       {459.0f / 1024, 0.0f, 563.0f / 1024, 0.25f}},
  };
  for (const Case& c : cases) {
    page()->panels.clear();
    view_size(c.cx, c.cy, c.rw, c.rh);
    IPanel* p = add(c.before);
    select({p});
    dlg()->CentrePanels(1);
    expect_frt(p->get_frt(), c.after, c.what);
  }
}

TEST_F(UiAlignTest, DistributingPlacesTheMiddlePanelsAtEqualGaps) {
  struct Case {
    const char* what;
    int cx;
    std::vector<FRect> rects;  // in selection order
    FRect middle;
  };
  // The outer two by position set the span and the free space is shared. First row: 701 - 100 -
  // 100 = 501 px, so the first gap is 250, the middle panel starts at 350 and the odd pixel stays
  // in the second gap. Second row: 400 - 300 - 300 = -200, so each gap is -100 and the middle
  // panel starts at 200 px, or 0.25.
  const Case cases[] = {
      {"gaps of 250 and 251", 1024,
       {{701.0f / 1024, 0, 801.0f / 1024, 0.1f}, {0, 0, 100.0f / 1024, 0.1f}, {300.0f / 1024, 0, 400.0f / 1024, 0.1f}},
       {350.0f / 1024, 0, 450.0f / 1024, 0.1f}},
      {"negative gaps", 800,
       {{0, 0, 0.375f, 0.125f}, {0.125f, 0, 0.5f, 0.125f}, {0.5f, 0, 0.75f, 0.125f}},
       {0.25f, 0, 0.625f, 0.125f}},
  };
  for (const Case& c : cases) {
    page()->panels.clear();
    view_size(c.cx, 768);
    std::vector<IPanel*> panels;
    for (const FRect& r : c.rects) panels.push_back(add(r));
    select(panels);
    // The changed frame is searched for because the middle panel's place in the selection differs:
    // third in the first row, second in the other.
    const std::vector<FRect> before = {panels[0]->get_frt(), panels[1]->get_frt(), panels[2]->get_frt()};
    dlg()->DistributePanels(1);
    // The middle one by key moves; the outer two stay.
    int moved = 0;
    for (std::size_t i = 0; i < panels.size(); ++i)
      if (!panels[i]->get_frt().is_equal(before[i])) {
        ++moved;
        expect_frt(panels[i]->get_frt(), c.middle, c.what);
      }
    EXPECT_EQ(moved, 1) << c.what;
  }
}

TEST_F(UiAlignTest, ButtonsNeedTheirNumberOfPanels) {
  IPanel* p[3] = {add(FRect(0, 0, 0.1f, 0.1f)), add(FRect(0.2f, 0, 0.3f, 0.1f)), add(FRect(0.5f, 0, 0.6f, 0.1f))};
  auto d = dlg();
  struct Case {
    int selected;
    int align, centre, distribute;
  };
  // ctl_3480 needs three panels, because with two there is no middle one to place; ctl_3479 works
  // with a single panel.
  const Case cases[] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 1}};
  for (const Case& c : cases) {
    select(std::vector<IPanel*>(p, p + c.selected));
    d->update_ui(2);
    EXPECT_EQ(d->findChild<QWidget*>("ctl_3473")->isEnabled(), c.align != 0) << c.selected;
    EXPECT_EQ(d->findChild<QWidget*>("ctl_3484")->isEnabled(), c.align != 0) << c.selected;
    EXPECT_EQ(d->findChild<QWidget*>("ctl_3479")->isEnabled(), c.centre != 0) << c.selected;
    EXPECT_EQ(d->findChild<QWidget*>("ctl_3480")->isEnabled(), c.distribute != 0) << c.selected;
  }
  // Two panels: distributing does nothing at all.
  select({p[0], p[1]});
  // Cleared first, so that a flag seen after the call comes from DistributePanels.
  world->ui_scene.clear_modify_flag();
  const FRect before = p[0]->get_frt();
  d->DistributePanels(1);
  EXPECT_TRUE(p[0]->get_frt().is_equal(before));
  EXPECT_EQ(world->ui_scene.get_modify_flag(), 0);
}

}  // namespace

// The designer's work area: which settings divide a view in each world
// state, and the conversions between panel fractions and client pixels,
// an empty work area included.
#include <gtest/gtest.h>

#include "outside/lf3d/world.h"

namespace {

// View 0 of the layout at the given client size, the world in state 2 with
// the interface's work area at the given ratio (0 x 0: auto stretch).
CVport* designer_view(CBaseWorld& w, int cx, int cy, int ratio_w = 0, int ratio_h = 0) {
  w.ui_aera_cfg.set_auto_stretch_workaera(ratio_w == 0);
  if (ratio_w) w.ui_aera_cfg.get_aspect_of_workaera_ref() = ISize(ratio_w, ratio_h);
  CVport* vp = w.layout.get(0);
  vp->update_aera_for_client_size(cx, cy);
  w.set_world_state(WS_UI_EDIT);
  return vp;
}

TEST(UiWorkAera, StateTwoUsesTheInterfaceSettingsAndLeavingRestoresTheView) {
  CBaseWorld w;
  CVport* vp = designer_view(w, 1000, 600, 4, 3);
  EXPECT_EQ(IPanel::get_ui_aera(vp), IRect(100, 0, 900, 600));
  EXPECT_EQ(w.ui_aera_cfg.is_all_same(), 0);
  w.set_world_state(WS_SCENE_EDIT);
  EXPECT_EQ(IPanel::get_ui_aera(vp), IRect(0, 0, 1000, 600));
}

TEST(UiWorkAera, PanelRectanglesConvertThroughTheWorkAera) {
  struct Case {
    int cx, cy, rw, rh;
    FRect frt;
    IRect screen;
    bool exact;  // the rectangle falls on whole pixels, so it converts back
  };
  const Case cases[] = {
      {800, 600, 0, 0, FRect(0.125f, 0.25f, 0.375f, 0.5f), IRect(100, 150, 300, 300), true},
      {1000, 600, 4, 3, FRect(-0.0625f, 0.25f, 0.25f, 0.5f), IRect(50, 150, 300, 300), true},
      // Pixels round as convert_to_crect does (toward zero after + 0.5):
      // -102.7 gives -102 where flooring would give -103.
      {1024, 768, 0, 0, FRect(-102.7f / 1024, 0.0f, 1.0f / 1024, 0.25f), IRect(-102, 0, 1, 192), false},
  };
  for (const Case& c : cases) {
    CBaseWorld w;
    CVport* vp = designer_view(w, c.cx, c.cy, c.rw, c.rh);
    auto p = IPanel::create_panel(&w, c.frt, 0xFFFFFFFFu, nullptr);
    EXPECT_EQ(p->get_screen_rect(vp), c.screen) << c.cx << " x " << c.cy;
    VEC2 tl(0, 0), br(0, 0);
    ASSERT_EQ(IPanel::screen_to_local(vp, IPoint(c.screen.left, c.screen.top), tl), 1);
    ASSERT_EQ(IPanel::screen_to_local(vp, IPoint(c.screen.right, c.screen.bottom), br), 1);
    if (c.exact) {
      EXPECT_FLOAT_EQ(tl.x, c.frt.left);
      EXPECT_FLOAT_EQ(tl.y, c.frt.top);
      EXPECT_FLOAT_EQ(br.x, c.frt.right);
      EXPECT_FLOAT_EQ(br.y, c.frt.bottom);
    }
  }
}

TEST(UiWorkAera, PixelDifferencesAreFractionsOfTheWorkAeraNotOfThePanel) {
  CBaseWorld w;
  CVport* vp = designer_view(w, 1000, 600, 4, 3);
  VEC2 d(0, 0);
  ASSERT_EQ(IPanel::screen_delta_to_local(vp, IPoint(200, -150), d), 1);
  EXPECT_FLOAT_EQ(d.x, 0.25f);
  EXPECT_FLOAT_EQ(d.y, -0.25f);
}

TEST(UiWorkAera, AnEmptyWorkAeraConvertsNothing) {
  CBaseWorld w;
  // 1 : 3000 in 800 x 600 leaves a work area 0 px wide.
  CVport* vp = designer_view(w, 800, 600, 1, 3000);
  ASSERT_TRUE(IPanel::get_ui_aera(vp).is_empty());
  auto p = IPanel::create_panel(&w, FRect(0.1f, 0.1f, 0.5f, 0.5f), 0xFFFFFFFFu, nullptr);
  EXPECT_TRUE(p->get_screen_rect(vp).is_empty());
  VEC2 out(7, 7);
  EXPECT_EQ(IPanel::screen_to_local(vp, IPoint(400, 300), out), 0);
  EXPECT_EQ(IPanel::screen_delta_to_local(vp, IPoint(10, 10), out), 0);
  EXPECT_EQ(out.x, 7.0f);
  EXPECT_EQ(out.y, 7.0f);
}

TEST(UiWorkAera, BandPicksThePanelsInsideIt) {
  CBaseWorld w;
  CVport* vp = designer_view(w, 800, 600);
  CUiStage* page = w.ui_scene.get_active_stage();
  auto inside = IPanel::create_panel(&w, FRect(0.125f, 0.25f, 0.375f, 0.5f), 0xFFFFFFFFu, nullptr);
  auto across = IPanel::create_panel(&w, FRect(0.25f, 0.25f, 0.625f, 0.5f), 0xFFFFFFFFu, nullptr);
  page->panels.push_back(inside);
  page->panels.push_back(across);
  // (100, 150)-(300, 300) holds the first, meets the second.
  const std::vector<IVisItem*> picked = page->pick_panels_by_rt_in_screen(vp, IRect(320, 310, 90, 140));
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0], inside.get());
}

}  // namespace

// The world in a window on the device: drawing through a view (background,
// ground grid) and mouse input reaching the world's tool through the window.
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "outside/lf3d/world.h"
#include "platform/gfx/device.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/rwnd/mousetool.h"
#include "render/simpdraw/simpdraw.h"
#include "render/texture/texopt.h"
#include "render/texture/texture.h"
#include "outside/lf3d/tests/worldview.h"
#include "testsupport/testsupport.h"

namespace {

class WorldWindow : public WorldViewTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(open_view(0));  // from the top
  }

  // Colour only: the back buffer's alpha is not what a test looks at.
  std::uint32_t pixel(int x, int y) { return WorldViewTest::pixel(x, y) & 0xFFFFFFu; }
};

TEST_F(WorldWindow, TopViewShowsTheGroundGridOnTheBackground) {
  w.update_all_views();
  // The grid's axes cross in the middle of the top view (dark), the cells
  // between lines show the background grey.
  bool axis = false;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) axis |= pixel(100 + dx, 75 + dy) == 0x202020u;
  EXPECT_TRUE(axis);
  int grey = 0;
  for (int x = 0; x < 200; x += 7) grey += pixel(x, 30) == 0x808080u;
  EXPECT_GT(grey, 5);
  w.show_ground = 0;
  w.update_all_views();
  EXPECT_EQ(pixel(100, 75), 0x808080u);
  // The debug text goes into the view's corner, in yellow.
  auto yellow_in_corner = [&] {
    std::vector<std::uint32_t> px;
    w.device->get_dev()->read_back_buffer(gfx::Rect{0, 0, 100, 24}, px);
    // Close to yellow rather than exact: antialiased faces differ by machine.
    for (std::uint32_t p : px)
      if (((p >> 16) & 0xFF) >= 0xC0 && ((p >> 8) & 0xFF) >= 0xC0 && (p & 0xFF) <= 0x40) return true;
    return false;
  };
  EXPECT_FALSE(yellow_in_corner());
  w.show_cam_coord = 1;
  w.update_all_views();
  EXPECT_TRUE(yellow_in_corner());
  EXPECT_EQ(boxes.count(), 0u);
}

// Records what reaches it through the window.
struct Probe : CMouseTool {
  std::vector<std::string>* seen;
  Probe(CBaseVport* v, std::vector<std::string>* s) : CMouseTool("Probe", v), seen(s) {}
  long v_on_lbutton_down(unsigned flags, IPoint pt) override {
    seen->push_back("down " + std::to_string(pt.x) + "," + std::to_string(pt.y) + " " + std::to_string(flags));
    return 0;
  }
  long v_on_mouse_wheel(unsigned, short delta, IPoint) override {
    seen->push_back("wheel " + std::to_string(delta));
    return 1;
  }
};

TEST_F(WorldWindow, TheScenesSunIsDrawnWhereItStands) {
  QImage white(8, 8, QImage::Format_RGB32);
  white.fill(Qt::white);
  const std::string file = (dir.path() / "sun.png").string();
  ASSERT_TRUE(white.save(QString::fromStdString(file)));
  w.show_ground = 0;
  w.update_all_views();
  const std::uint32_t background = pixel(100, 75);

  // Straight down: in the middle of the top view.
  CMyComPtr<ISunObj> sun = ISunObj::create_empty(&w);
  const CTexPathInfo none;
  sun->get_bg_sun().tex->create_tex_file(file.c_str(), &none, CTexFileCreateOpt(), 0);
  sun->get_bg_sun().color = 0xFFFF0000u;
  sun->get_bg_sun().size = 40.0f;
  w.env_scene.set_sun_obj(sun);
  w.env_scene.sun_height = -90.0f;
  w.update_all_views();
  const std::uint32_t lit = pixel(100, 75);
  EXPECT_NE(lit, background);
  EXPECT_EQ((lit >> 16) & 0xFF, 0xFFu);
  EXPECT_EQ(pixel(5, 5), background);  // outside the disc

  // Above the eye of a view looking down: behind it, not drawn.
  w.env_scene.sun_height = 90.0f;
  w.update_all_views();
  EXPECT_EQ(pixel(100, 75), background);
}

TEST_F(WorldWindow, MouseInputGoesToTheWorldsToolAndActivatesTheView) {
  std::vector<std::string> seen;
  w.set_active_view(w.layout.get(3));
  w.set_mt(new Probe(nullptr, &seen));
  QTest::mouseClick(wnd.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(20, 30));
  ASSERT_TRUE(lftest::wait_until([&] { return !seen.empty(); }));
  EXPECT_EQ(seen[0], "down 20,30 9");  // left button and Ctrl
  EXPECT_EQ(w.get_active_view(), vp);  // a click makes its view active
  EXPECT_EQ(w.get_mt()->get_view(), vp);
}

TEST_F(WorldWindow, DesigningTheInterfaceDrawsBandsPanelsAndTheirFrames) {
  // 1 : 1 in the 200 x 150 view: bands of 25 px left and right.
  w.ui_aera_cfg.set_auto_stretch_workaera(0);
  w.ui_aera_cfg.get_aspect_of_workaera_ref() = ISize(1, 1);
  w.ui_aera_cfg.set_color_outof_workaera(0xFF0000FFu);
  w.set_world_state(WS_UI_EDIT);
  ASSERT_EQ(vp->get_work_aera(), IRect(25, 0, 175, 150));
  CUiStage* page = w.ui_scene.get_active_stage();
  page->get_3d_aera_panel()->set_frt(FRect(0.5f, 0.5f, 1.0f, 1.0f));
  page->get_3d_aera_panel()->panel_color = 0xFF00FF00u;
  auto red = IPanel::create_panel(&w, FRect(0.2f, 0.2f, 0.6f, 0.6f), 0xFFFF0000u, nullptr);
  auto white = IPanel::create_panel(&w, FRect(0.4f, 0.4f, 0.8f, 0.8f), 0xFFFFFFFFu, nullptr);
  page->panels = {red, white};
  w.show_ground = 0;
  w.update_all_views();
  EXPECT_EQ(pixel(5, 75), 0x0000FFu) << "band";
  EXPECT_EQ(pixel(40, 10), 0x000000u) << "work panel";
  EXPECT_EQ(pixel(160, 140), 0x00FF00u) << "3D area, cleared in its colour";
  EXPECT_EQ(pixel(65, 45), 0xFF0000u) << "panel";
  EXPECT_EQ(pixel(100, 75), 0xFFFFFFu) << "the later panel on top";
  // The frame of a selected panel is an editing aid of flag 1; the style
  // preview clears flags 1 and 2 to show the page bare.
  w.selection.set_item(white, 1);
  w.update_all_views();
  const IRect s = white->get_screen_rect(vp);
  EXPECT_NE(pixel(s.left + 20, s.top), 0xFFFFFFu);
  w.display_flags &= ~3;
  w.update_all_views();
  EXPECT_EQ(pixel(s.left + 20, s.top), 0xFFFFFFu);
}

// A picture file of size x size pixels whose colour (0xAARRGGBB) depends
// on which half of it a pixel lies in: left and right, or top and bottom.
std::string write_halves(const lftest::TempDir& dir, const char* name, int size, bool across, std::uint32_t first,
                         std::uint32_t second) {
  QImage img(size, size, QImage::Format_ARGB32);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) img.setPixel(x, y, ((across ? x : y) < size / 2) ? first : second);
  const std::string path = (dir.path() / name).string();
  EXPECT_TRUE(img.save(QString::fromStdString(path), "PNG"));
  return path;
}

CMyComPtr<ITexture> texture_of(CBaseWorld& w, const std::string& file) {
  auto t = ITexture::create_empty(w.core, 1);
  t->create_tex_file(file.c_str(), nullptr, CTexFileCreateOpt(), 0);
  return t;
}

bool near_rgb(std::uint32_t got, std::uint32_t want) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 3) return false;
  return true;
}

TEST_F(WorldWindow, PanelsAreBlendedByTheirTransparencyTypeAndShowTheirPictureTurned) {
  // The whole 200 x 150 view is the work area; the work panel dark grey.
  w.ui_aera_cfg.set_auto_stretch_workaera(1);
  w.set_world_state(WS_UI_EDIT);
  ASSERT_EQ(vp->get_work_aera(), IRect(0, 0, 200, 150));
  w.show_ground = 0;
  w.display_flags &= ~3;
  CUiStage* page = w.ui_scene.get_active_stage();
  page->get_work_panel()->panel_color = 0xFF404040u;
  page->get_3d_aera_panel()->set_visible(0);
  // Green panel over (40, 30)-(160, 120); its picture opaque on the left,
  // alpha 100 on the right.
  const std::string halves = write_halves(dir, "halves.png", 16, true, 0xFFFFFFFFu, 0x64FFFFFFu);
  auto p = IPanel::create_panel(&w, FRect(0.2f, 0.2f, 0.8f, 0.8f), 0xFF00FF00u, nullptr);
  page->panels = {p};
  const IPoint left(70, 75), right(130, 75);

  struct Case {
    int enabled, type, alpha, ref, src, dst;
    bool textured;
    std::uint32_t at_left, at_right;
    const char* what;
  };
  const Case cases[] = {
      {0, 1, 128, 16, 2, 2, false, 0x00FF00u, 0x00FF00u, "transparency off: the colour as it is"},
      {1, 1, 128, 16, 2, 2, false, 0x20A020u, 0x20A020u, "opacity 128 over the grey"},
      {1, 1, 128, 16, 2, 2, true, 0x20A020u, 0x20A020u, "opacity replaces the picture's alpha"},
      {1, 3, 255, 16, 2, 2, false, 0x40FF40u, 0x40FF40u, "one plus one adds to the grey"},
      {1, 2, 255, 128, 5, 6, true, 0x00FF00u, 0x404040u, "alpha 100 is clipped at 128"},
      {1, 2, 255, 50, 5, 6, true, 0x00FF00u, 0x278B27u, "alpha 100 above 50 is blended"},
      {0, 2, 255, 128, 5, 6, true, 0x00FF00u, 0x278B27u, "off, the picture's alpha blends unclipped"},
  };
  for (const Case& c : cases) {
    p->transp_enabled = c.enabled;
    p->transp_type = c.type;
    p->transp_alpha = c.alpha;
    p->alpha_ref = c.ref;
    p->src_blend = c.src;
    p->dst_blend = c.dst;
    p->set_tex(c.textured ? texture_of(w, halves).get() : nullptr);
    p->adjust_tex_format_on_transp_type_changed();
    w.update_all_views();
    EXPECT_TRUE(near_rgb(pixel(left.x, left.y), c.at_left)) << c.what << ": " << std::hex << pixel(left.x, left.y);
    EXPECT_TRUE(near_rgb(pixel(right.x, right.y), c.at_right)) << c.what << ": " << std::hex << pixel(right.x, right.y);
  }
  // Mirrored, the clipped half of the picture comes to the left.
  p->transf_tex_uv(UV_FLIP_H);
  w.update_all_views();
  EXPECT_TRUE(near_rgb(pixel(left.x, left.y), 0x278B27u)) << std::hex << pixel(left.x, left.y);
  EXPECT_TRUE(near_rgb(pixel(right.x, right.y), 0x00FF00u)) << std::hex << pixel(right.x, right.y);
  // Turned a quarter clockwise, the picture's left half lies at the top.
  p->transf_tex_uv(UV_FLIP_H);
  p->transf_tex_uv(UV_ROTATE_CW);
  w.update_all_views();
  EXPECT_TRUE(near_rgb(pixel(100, 50), 0x00FF00u)) << std::hex << pixel(100, 50);
  EXPECT_TRUE(near_rgb(pixel(100, 100), 0x278B27u)) << std::hex << pixel(100, 100);
}

TEST_F(WorldWindow, NavigationMapShowsItsArrowWhereTheViewLooksFrom) {
  w.ui_aera_cfg.set_auto_stretch_workaera(1);
  w.set_world_state(WS_UI_EDIT);
  w.show_ground = 0;
  w.display_flags &= ~3;
  CUiStage* page = w.ui_scene.get_active_stage();
  page->get_work_panel()->panel_color = 0xFF000000u;
  page->get_3d_aera_panel()->set_visible(0);
  auto map = IPanel::create_panel(&w, FRect(0.2f, 0.2f, 0.8f, 0.8f), 0xFF404040u, nullptr);
  map->panel_type = PANEL_NAVIMAP;
  page->panels = {map};
  // The eye at world (100, 50, -200) looking along +x: the map stands for
  // x from 0 to 400 and z from -400 (bottom) to 0 (top), so the eye is at a
  // quarter across and half down: pixel (70, 75).
  CCamera& cam = vp->get_camera();
  cam.set_view_params(VEC(100, 50, -200), VEC(200, 50, -200), VEC(0, 1, 0));
  map->navi_left = 0;
  map->navi_right = 400;
  map->navi_top = 0;
  map->navi_bottom = -400;
  w.update_all_views();
  EXPECT_EQ(pixel(70, 75), 0x404040u) << "no arrow picture, no arrow";

  // The arrow picture: red tip (top half), blue tail.
  map->set_navi_tex(texture_of(w, write_halves(dir, "arrow.png", 16, false, 0xFFFF0000u, 0xFF0000FFu)));
  w.update_all_views();
  // Looking along +x the tip points right.
  EXPECT_EQ(pixel(76, 75), 0xFF0000u);
  EXPECT_EQ(pixel(64, 75), 0x0000FFu);
  EXPECT_EQ(pixel(130, 75), 0x404040u);
  // Looking along +z it points up the map.
  cam.set_view_params(VEC(100, 50, -200), VEC(100, 50, 0), VEC(0, 1, 0));
  w.update_all_views();
  EXPECT_EQ(pixel(70, 69), 0xFF0000u);
  EXPECT_EQ(pixel(70, 81), 0x0000FFu);
  // An eye beyond the map's left edge shows no arrow, not even outside it.
  cam.set_view_params(VEC(-100, 50, -200), VEC(-100, 50, 0), VEC(0, 1, 0));
  w.update_all_views();
  EXPECT_EQ(pixel(10, 75), 0x000000u);
  EXPECT_EQ(pixel(70, 75), 0x404040u);
}

// Outlines a red square in its 3D drawing.
struct Marker : CMouseTool {
  gCore* core;
  explicit Marker(gCore* c) : CMouseTool("Marker", nullptr), core(c) {}
  void v_on_render_in_3d(gfx::Device*) override {
    simp_draw::draw_rect(core, IRect(10, 60, 40, 90), 0xFFFF0000u, false, false, gfx::CMP_ALWAYS);
  }
};

TEST_F(WorldWindow, AViewForViewersLeavesOutEveryEditingAid) {
  // Aids of every kind in the top view: the ground grid, a selected placed
  // camera (its shape and selection box), the tool's drawing, the debug text.
  auto cam = ICamObj::create_simple(&w, "Camera1", CCamera());
  w.cam_scene.cams.push_back(cam);
  w.selection.set_item(cam, 1);
  w.set_mt(new Marker(w.core));
  w.show_cam_coord = 1;
  // The pixels of the view that are not the background's grey.
  auto marked = [&]() {
    std::vector<std::uint32_t> px;
    w.device->get_dev()->read_back_buffer(gfx::Rect{0, 0, 200, 150}, px);
    int n = 0;
    for (std::uint32_t p : px) n += (p & 0xFFFFFFu) != 0x808080u;
    return n;
  };
  auto red_near = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (pixel(x + dx, y + dy) == 0xFF0000u) return true;
    return false;
  };
  w.update_all_views();
  EXPECT_TRUE(red_near(10, 75)) << "the tool's drawing";
  EXPECT_GT(marked(), 500);

  vp->set_editing_aids(0);
  w.update_all_views();
  EXPECT_EQ(marked(), 0);

  // Running, the interface page is drawn as designed, without the 3D
  // area's outline or the frame of a selected panel.
  auto panel = IPanel::create_panel(&w, FRect(0.5f, 0.5f, 1.0f, 1.0f), 0xFFFF0000u, nullptr);
  w.ui_scene.get_active_stage()->panels = {panel};
  w.selection.set_item(panel, 1);
  w.set_world_state(WS_RUN);
  w.update_all_views();
  std::vector<std::uint32_t> px;
  w.device->get_dev()->read_back_buffer(gfx::Rect{0, 0, 200, 150}, px);
  ASSERT_EQ(px.size(), 200u * 150u);
  int grey = 0, red = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) {
      const std::uint32_t p = px[std::size_t(y) * 200 + std::size_t(x)] & 0xFFFFFFu;
      (x >= 100 && y >= 75 ? red : grey) += p == (x >= 100 && y >= 75 ? 0xFF0000u : 0x808080u);
    }
  EXPECT_EQ(red, 100 * 75);
  EXPECT_EQ(grey, 200 * 150 - 100 * 75);

  // The same view with its aids back shows them again.
  vp->set_editing_aids(1);
  w.update_all_views();
  EXPECT_TRUE(red_near(10, 75));
  EXPECT_NE(pixel(100, 0), 0x808080u) << "the 3D area's outline";
}

// Draws in 2D over the picture what the test asks for.
struct Painter : CMouseTool {
  std::function<void(QPainter*)> paint;
  explicit Painter(std::function<void(QPainter*)> p) : CMouseTool("Painter", nullptr), paint(std::move(p)) {}
  void v_on_render_in_dc(QPainter* dc, const IRect*) override {
    if (paint) paint(dc);
  }
};

TEST_F(WorldWindow, ToolsDrawIn2DOverThePictureBeforeItIsShown) {
  w.show_ground = 0;
  w.update_all_views();
  ASSERT_EQ(pixel(30, 30), 0x808080u);
  // A tool that draws nothing leaves the picture as it was.
  w.set_mt(new Painter(nullptr));
  w.update_all_views();
  EXPECT_EQ(pixel(30, 30), 0x808080u);

  w.set_mt(new Painter([](QPainter* dc) {
    dc->fillRect(QRect(20, 20, 20, 10), QColor(255, 0, 0));
    dc->fillRect(QRect(100, 100, 10, 10), QColor(0, 0, 255, 128));
  }));
  w.update_all_views();
  EXPECT_EQ(pixel(25, 25), 0xFF0000u);
  EXPECT_EQ(pixel(39, 29), 0xFF0000u);
  EXPECT_EQ(pixel(40, 25), 0x808080u);
  EXPECT_EQ(pixel(25, 30), 0x808080u);
  // Half-transparent blue over the grey background.
  const std::uint32_t mix = pixel(105, 105);
  EXPECT_NEAR(int((mix >> 16) & 0xFF), 0x40, 2);
  EXPECT_NEAR(int(mix & 0xFF), 0xC0, 2);
  // The window shows the blended picture, not the picture alone.
  ASSERT_TRUE(lftest::wait_until([&] {
    QScreen* s = wnd->window()->screen();
    const QImage img = s ? s->grabWindow(wnd->get_present_window()->winId()).toImage() : QImage();
    return !img.isNull() && (img.pixel(25, 25) & 0xFFFFFF) == 0xFF0000u;
  }));
  w.clear_mt();
  w.update_all_views();
  EXPECT_EQ(pixel(25, 25), 0x808080u);
}

}  // namespace

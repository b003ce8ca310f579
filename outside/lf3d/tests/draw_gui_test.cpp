// The world in a window on the device: drawing through a view (background,
// ground grid) and mouse input reaching the world's tool through the window.
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "outside/lf3d/world.h"
#include "platform/gfx/device.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/rwnd/mousetool.h"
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

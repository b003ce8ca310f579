// An orbiting camera in the running player, moved with the display's own
// pointer and keyboard: it turns about its reference object (which keeps
// its place in the window while the rest of the scene goes round it), by a
// drag and by the turn keys, and a drag never takes its eye below its
// minimum height. Without a reference it turns about the scene's middle.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "core/file/filefun.h"
#include "outside/lf3d/tests/demoscene.h"
#include "outside/lf3d/world.h"
#include "outside/lfmdl/meshgen.h"
#include "platform/process/process.h"
#include "render/material/material.h"
#include "testsupport/pictures.h"
#include "testsupport/testsupport.h"
#include "testsupport/xkeys.h"

namespace {

bool red(QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; }
bool blue(QRgb p) { return qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60; }
bool green(QRgb p) { return qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60; }

// A part drawn in its emissive colour alone.
void add_part(CBaseWorld& w, const char* name, MeshPtr shape, const VEC& at, float r, float g, float b) {
  CMyComPtr<IMaterial> mtl = IMaterial::create_empty(w.core);
  gfx::Material& c = mtl->get_color();
  c.diffuse = c.ambient = c.specular = {0.0f, 0.0f, 0.0f, 1.0f};
  c.emissive = {r, g, b, 1.0f};
  auto m = IModel::create_empty(&w, name);
  m->set_main_mesh(IMesh::create_from_sys_mesh(w.core, shape, mtl));
  m->set_wts(MAT::get_pan_matrix(at));
  w.model_scene.models.push_back(m);
}

class PlayerOrbit : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    std::string why;
    if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
    setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
    scene_ = (dir.path() / "orbit.lfd").string();
  }
  void TearDown() override {
    if (thread_.joinable()) {
      { lftest::HeldKey esc(XK_Escape); }
      thread_.join();
    }
  }

  // A green ground, a red house at (300, 50, 0) and a blue tree at
  // (100, 30, -100), seen by an orbiting camera from (300, 400, -500)
  // looking at the house's middle; with_reference: the house is its
  // reference.
  bool save(bool with_reference, float min_height) {
    CBaseWorld w;
    add_part(w, "ground", meshgen::make_plane(1000.0f, 1.0f), VEC(0, 0, 0), 0, 1, 0);
    add_part(w, "house", meshgen::make_box(50, 50, 50), VEC(300, 50, 0), 1, 0, 0);
    add_part(w, "tree", meshgen::make_box(30, 30, 30), VEC(100, 30, -100), 0, 0, 1);
    CCamera c;
    c.set_view_params(VEC(300, 400, -500), VEC(300, 50, 0), VEC(0, 1, 0));
    c.set_proj_params(70.0f, 1.0f, 20000.0f);
    auto cam = ICamObj::create_simple(&w, "orbit", c);
    cam->set_cam_type(nullptr, CAM_ORBIT);
    if (with_reference) cam->ref_obj = w.model_scene.models[1]->get_id();
    cam->min_height = min_height;
    w.cam_scene.cams.push_back(cam);
    w.run_cfg.init_cam = cam->get_id();
    w.run_cfg.set_wnd_title("绕物");
    w.run_cfg.width = 320;
    w.run_cfg.height = 240;
    return w.save_project(scene_, nullptr) == 1;
  }
  // Starts the player and waits until it shows the house.
  bool start() {
    return start_player("绕物", [&]() { return grab().size() == QSize(320, 240) && where(red).x() >= 0; });
  }
  // Starts the player on the scene and waits for its window of that title
  // until it shows what `shown` looks for.
  bool start_player(const std::string& title, const std::function<bool()>& shown) {
    thread_ = std::thread([this]() {
      result_ = platform::process::run(filefun::get_module_path() + "LFD-Player.exe", {scene_}, 120000);
    });
    if (!lftest::wait_until([&]() { return (window_ = lftest::focus_window()).title == title; }, 30000)) return false;
    return lftest::wait_until(shown);
  }
  // The picture once it has changed from `before` and then stays as it is.
  QImage settled_after(const QImage& before) {
    QImage last = before;
    lftest::wait_until([&]() {
      const QImage now = grab();
      const bool settled = lftest::share_alike(now, before, 12) < 0.9 && now == last;
      last = now;
      return settled;
    });
    return last;
  }
  QImage grab() {
    return QGuiApplication::primaryScreen()->grabWindow(window_.id).toImage().convertToFormat(QImage::Format_RGB32);
  }
  QPoint where(bool (*is)(QRgb)) { return lftest::find_colour(grab(), is).centre; }
  long how_much(bool (*is)(QRgb)) { return lftest::find_colour(grab(), is).count; }
  // The left button held from the window's middle, moved by (dx, dy) in
  // steps of at most 10 pixels, and let go.
  bool drag(int dx, int dy) {
    int x = 160, y = 120;
    if (!lftest::move_pointer(window_.id, x, y) || !lftest::press_pointer(1)) return false;
    const int steps = std::max(std::abs(dx), std::abs(dy)) / 10 + 1;
    for (int i = 1; i <= steps; ++i)
      if (!lftest::move_pointer(window_.id, 160 + dx * i / steps, 120 + dy * i / steps)) return false;
    return lftest::release_pointer(1);
  }
  static double apart(const QPoint& a, const QPoint& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

  std::string scene_;
  lftest::FocusWindow window_;
  std::thread thread_;
  platform::process::Result result_;
};

TEST_F(PlayerOrbit, ADragAndTheTurnKeysGoRoundTheReference) {
  ASSERT_TRUE(save(true, 0.0f));
  ASSERT_TRUE(start()) << "the player did not show the scene";
  const QPoint house = where(red), tree = where(blue);
  ASSERT_GE(tree.x(), 0);
  ASSERT_TRUE(drag(60, 0));
  // The tree goes round; the house keeps its place.
  EXPECT_TRUE(lftest::wait_until([&]() {
    const QPoint t = where(blue);
    return t.x() < 0 || apart(t, tree) > 20;
  })) << "the drag did not turn the camera";
  EXPECT_LT(apart(where(red), house), 6.0) << "the camera did not turn about its reference";

  const QImage before = grab();
  {
    lftest::HeldKey right(XK_Right);
    EXPECT_TRUE(lftest::wait_until([&]() { return lftest::share_alike(grab(), before, 12) < 0.9; }))
        << "the turn key did not turn the camera";
  }
  EXPECT_LT(apart(where(red), house), 6.0) << "the key did not turn the camera about its reference";
}

TEST_F(PlayerOrbit, WithoutAReferenceTheCameraGoesRoundTheScenesMiddle) {
  ASSERT_TRUE(save(false, 0.0f));
  ASSERT_TRUE(start());
  const QPoint house = where(red);
  ASSERT_TRUE(drag(60, 0));
  EXPECT_TRUE(lftest::wait_until([&]() {
    const QPoint h = where(red);
    return h.x() < 0 || apart(h, house) > 20;
  })) << "the house kept its place without being the reference";
}

// A drag upwards takes the eye down round the house. At its minimum height
// (150) the camera stops and still sees the ground's top; with the minimum
// far below it goes under the ground, whose underside does not show.
TEST_F(PlayerOrbit, ADragNeverTakesTheEyeBelowTheMinimumHeight) {
  for (const float lowest : {150.0f, -10000.0f}) {
    SCOPED_TRACE(lowest);
    ASSERT_TRUE(save(true, lowest));
    ASSERT_TRUE(start());
    ASSERT_GT(how_much(green), 1000);
    const QImage before = grab();
    ASSERT_TRUE(drag(0, -300));
    if (lowest > 0.0f) {
      // It went down as far as it may (the picture changed and then stayed
      // as it was), and the ground still shows its top below the house.
      QImage last = before;
      EXPECT_TRUE(lftest::wait_until([&]() {
        const QImage now = grab();
        const bool settled = lftest::share_alike(now, before, 12) < 0.95 && lftest::share_alike(now, last, 2) > 0.999;
        last = now;
        return settled;
      })) << "the drag did not turn the camera down";
      EXPECT_GT(how_much(green), 300);
    } else {
      EXPECT_TRUE(lftest::wait_until([&]() { return how_much(green) == 0; })) << "the eye did not go under the ground";
    }
    { lftest::HeldKey esc(XK_Escape); }
    thread_.join();
    EXPECT_TRUE(result_.exited && result_.exit_code == 0);
  }
}

// The demo's orbiting camera turned about the tower by long, fast drags:
// down (the eye climbs towards the top and stops short of it), up (down to
// its minimum height, the horizon in view) and down again. The picture is
// never turned over: the ground stays below the sky, and shows.
TEST_F(PlayerOrbit, LongDragsRoundTheDemosTowerKeepTheGroundBelow) {
  scene_ = demoscene::orbiting_the_tower(dir.path() / "demo");
  ASSERT_FALSE(scene_.empty());
  ASSERT_TRUE(start_player("LFD 演示", [&]() { return demoscene::sky_and_ground(grab()).grass > 1000; }))
      << "the player did not show the scene";
  demoscene::drag_round_the_tower(window_.id, grab(), [&](const QImage& before) { return settled_after(before); });
}

}  // namespace

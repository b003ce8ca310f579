// The installed demo scene as the tests use it: a copy made as a user's own
// scene would be, and the copy with its orbiting camera set as a user sets
// it on the camera pages and in the project settings.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "core/file/filefun.h"
#include "outside/lf3d/world.h"
#include "testsupport/pictures.h"
#include "testsupport/xkeys.h"

namespace demoscene {

// A copy of the installed demo (scene, settings, script and textures) in
// `folder`; the scene's path.
inline std::string copy_of_demo(const std::filesystem::path& folder) {
  const std::string bin = filefun::get_module_path();
  std::filesystem::create_directories(folder);
  for (const char* f : {"demo.lfd", "demo.ini", "demo.script"}) std::filesystem::copy_file(bin + f, folder / f);
  std::filesystem::copy(bin + "demo_textures", folder / "demo_textures", std::filesystem::copy_options::recursive);
  return (folder / "demo.lfd").string();
}

// A copy of the demo whose Camera2 (its orbiting camera) turns about the
// tower (塔) and goes no lower than 150, and is the initial camera of a
// run; the scene's path, "" when it could not be made.
inline std::string orbiting_the_tower(const std::filesystem::path& folder) {
  const std::string scene = copy_of_demo(folder);
  CBaseWorld w;
  if (!w.open_project(scene)) return {};
  ICamObj* camera = nullptr;
  for (const auto& c : w.cam_scene.cams)
    if (c->get_name() == "Camera2") camera = c;
  IModel* tower = nullptr;
  for (const auto& m : w.model_scene.models)
    if (m->get_name() == "塔") tower = m;
  if (!camera || !tower || camera->get_cam_type() != CAM_ORBIT) return {};
  camera->ref_obj = tower->get_id();
  camera->min_height = 150.0f;
  w.run_cfg.init_cam = camera->get_id();
  return w.save_project(scene, nullptr) == 1 ? scene : std::string();
}

// The demo's sky (from its blue down to the pale horizon; not the full blue
// the editor draws its cameras in, nor the grey of the tower) and its
// grass, as a view draws them lit or not.
inline bool sky(QRgb p) {
  return qBlue(p) >= qGreen(p) && qBlue(p) > qRed(p) + 15 && qGreen(p) > qRed(p) + 8 && qBlue(p) < 245;
}
inline bool grass(QRgb p) { return qGreen(p) > qRed(p) + 30 && qGreen(p) > qBlue(p) + 40; }

// What a picture of the demo shows: how much sky and grass, and in how many
// columns the sky shows below the grass (a picture turned over).
struct SkyAndGround {
  long sky = 0, grass = 0;
  int turned_columns = 0;
};
inline SkyAndGround sky_and_ground(const QImage& img) {
  return {lftest::find_colour(img, sky).count, lftest::find_colour(img, grass).count,
          lftest::columns_sky_below_ground(img, sky, grass)};
}

// A drag down (dy > 0) or up the screen with the display's pointer over the
// window (its native id) from (x, y), the pointer moving `step` pixels at a
// time as a fast hand moves it: each step comes as one long move. False when
// the pointer cannot be driven here.
inline bool drag_vertically(unsigned long window, int x, int y, int dy, int step) {
  if (!lftest::move_pointer(window, x, y) || !lftest::press_pointer(1)) return false;
  const int steps = (std::abs(dy) + step - 1) / step;
  for (int i = 1; i <= steps; ++i)
    if (!lftest::move_pointer(window, x, y + dy * i / steps)) return false;
  return lftest::release_pointer(1);
}

// Long, fast drags over the window (its native id) showing the demo through
// its orbiting camera turned about the tower (orbiting_the_tower): down
// (the eye climbs towards the top and stops short of it), up (down to the
// minimum height, the horizon in view) and down again. After each the
// ground shows, below the sky and never above it. `after` gives the
// picture once the drag has been handled, from the one before it; `check`
// (when given) looks at what else should hold after each drag.
inline void drag_round_the_tower(unsigned long window, const QImage& first,
                                 const std::function<QImage(const QImage& before)>& after,
                                 const std::function<void()>& check = {}) {
  const SkyAndGround start = sky_and_ground(first);
  ASSERT_GT(start.grass, 1000) << "the ground does not show";
  ASSERT_EQ(start.turned_columns, 0) << "the first picture is turned over";
  const int x = first.width() / 2, top = first.height() / 8, bottom = first.height() * 7 / 8;
  struct Drag {
    const char* name;
    int from, to;
    bool low;  // at the minimum height: the horizon shows
  };
  const Drag drags[] = {{"down", top, bottom, false}, {"up", bottom, top, true}, {"down again", top, bottom, false}};
  QImage before = first;
  for (const Drag& d : drags) {
    SCOPED_TRACE(d.name);
    ASSERT_TRUE(drag_vertically(window, x, d.from, d.to - d.from, 200));
    const QImage now = after(before);
    const SkyAndGround shown = sky_and_ground(now);
    EXPECT_LT(lftest::share_alike(now, before, 12), 0.9) << "the drag did not turn the camera";
    EXPECT_EQ(shown.turned_columns, 0) << "the picture is turned over";
    EXPECT_GT(shown.grass, 1000) << "the ground went out of sight";
    if (d.low) {
      EXPECT_GT(shown.sky, 1000) << "the horizon is not in view at the lowest";
    }
    if (check) check();
    before = now;
  }
}

}  // namespace demoscene

// Screenshots of a view larger than the view: the size of the written
// picture, the file kind by extension, the averaging of the samples and a
// view left as it was; a mirrored model drawn from its outside there too.
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "outside/lf3d/expimg.h"
#include "outside/lf3d/world.h"
#include "outside/lfmdl/meshgen.h"
#include "platform/gfx/device.h"
#include "platform/imageio/imageio.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "outside/lf3d/tests/worldview.h"
#include "testsupport/pictures.h"
#include "testsupport/testsupport.h"

namespace {

namespace io = platform::imageio;

class ExpImg : public WorldViewTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(open_view(0));  // from the top: the grid's axes cross in the middle
  }
  std::string path(const char* name) const { return (dir.path() / name).string(); }
};

TEST_F(ExpImg, WritesTheKindItsExtensionNamesAtTheViewSizeTimesTheFactor) {
  struct Case {
    const char* name;
    int size, aa;
    io::FileFormat kind;
  } cases[] = {
      {"a.png", 1, 1, io::FileFormat::Png},  {"b.jpg", 2, 1, io::FileFormat::Jpeg},
      {"c.JPEG", 1, 2, io::FileFormat::Jpeg}, {"d.bmp", 3, 2, io::FileFormat::Bmp},
      {"e.Png", 2, 3, io::FileFormat::Png},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(expimg::exp_img(&w, path(c.name).c_str(), vp, c.size, c.aa), 1);
    io::ImageInfo info;
    ASSERT_TRUE(io::read_info_file(path(c.name), info));
    EXPECT_EQ(info.file_format, c.kind);
    EXPECT_EQ(info.width, 200 * c.size);
    EXPECT_EQ(info.height, 150 * c.size);
  }
  // Another extension, a bad factor or a folder that does not exist: nothing
  // written, and the reason for the caller's message.
  const struct {
    const char* name;
    int size, aa;
    const char* why;
  } failing[] = {
      {"f.gif", 1, 1, "only .jpg, .bmp and .png pictures can be written"},
      {"noext", 1, 1, "only .jpg, .bmp and .png pictures can be written"},
      {"g.png", 0, 1, "Invalid argument"},
      {"h.png", 1, 0, "Invalid argument"},
      {"none/i.png", 1, 1, "cannot create file: No such file or directory"},
  };
  for (const auto& f : failing) {
    std::string why;
    EXPECT_EQ(expimg::exp_img(&w, path(f.name).c_str(), vp, f.size, f.aa, &why), 0) << f.name;
    EXPECT_EQ(why, f.why) << f.name;
    EXPECT_FALSE(std::filesystem::exists(path(f.name))) << f.name;
  }
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(ExpImg, TheBlocksMakeOnePictureAndTheViewStaysAsItWas) {
  w.update_all_views();
  std::vector<std::uint32_t> shown;
  ASSERT_EQ(w.device->get_dev()->read_back_buffer(gfx::Rect{0, 0, 200, 150}, shown), gfx::OK);
  const CCamera before = vp->get_camera();

  // At the view's own size the picture is what the view shows.
  ASSERT_EQ(expimg::exp_img(&w, path("one.png").c_str(), vp, 1, 1), 1);
  io::Image one;
  ASSERT_TRUE(io::decode_file(path("one.png"), one));
  ASSERT_EQ(one.pixels.size(), shown.size());
  int differ = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) differ += (one.pixels[i] & 0xFFFFFF) != (shown[i] & 0xFFFFFF);
  EXPECT_EQ(differ, 0);

  // Twice the size in 2 x 2 blocks, each sampled 2 x 2: the axes still cross
  // in the middle of the whole picture and the corners keep the background.
  ASSERT_EQ(expimg::exp_img(&w, path("two.png").c_str(), vp, 2, 2), 1);
  io::Image two;
  ASSERT_TRUE(io::decode_file(path("two.png"), two));
  ASSERT_EQ(two.width(), 400);
  auto px = [&](int x, int y) { return two.pixels[std::size_t(y) * 400 + std::size_t(x)] & 0xFFFFFF; };
  bool dark_centre = false;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const std::uint32_t p = px(200 + dx, 150 + dy);
      dark_centre |= ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
    }
  EXPECT_TRUE(dark_centre);

  EXPECT_EQ(vp->get_aa_scale(), 1);
  EXPECT_EQ(vp->get_width(), 200);
  EXPECT_EQ(vp->get_height(), 150);
  EXPECT_EQ(vp->get_camera().get_ss_info().enabled, 0);
  EXPECT_TRUE(vp->get_camera().is_equal(before));
  EXPECT_EQ(w.device->get_dev()->get_render_target(), nullptr);
  gfx::Viewport v;
  w.device->get_dev()->get_viewport(v);
  w.update_all_views();
  std::vector<std::uint32_t> again;
  ASSERT_EQ(w.device->get_dev()->read_back_buffer(gfx::Rect{0, 0, 200, 150}, again), gfx::OK);
  EXPECT_EQ(again, shown);
}

// The picture is drawn block by block through a projection of its own; a
// model whose matrix mirrors shows there as it shows in the view: a box
// mirrored about its centre is the box, lit on the sun's side.
TEST_F(ExpImg, AMirroredBoxShowsAsTheBox) {
  w.show_ground = 0;
  w.env_scene.sun_dir = 30.0f;
  vp->get_camera().set_ortho_project(0);
  vp->get_camera().set_view_params(VEC(90, 80, 110), VEC(0, 0, 0), VEC(0, 1, 0));
  vp->get_camera().set_proj_params(60.0f, 1.0f, 1000.0f);
  auto box = IModel::create_empty(&w, "box");
  box->set_main_mesh(IMesh::create_from_sys_mesh(w.core, meshgen::make_box(20, 20, 20), nullptr));
  w.model_scene.models.push_back(box);
  io::Image plain, mirrored;
  ASSERT_EQ(expimg::exp_img(&w, path("plain.png").c_str(), vp, 2, 2), 1);
  ASSERT_TRUE(io::decode_file(path("plain.png"), plain));
  box->set_wts(MAT::get_scaling_matrix(-1, 1, 1));
  ASSERT_EQ(expimg::exp_img(&w, path("mirrored.png").c_str(), vp, 2, 2), 1);
  ASSERT_TRUE(io::decode_file(path("mirrored.png"), mirrored));
  const std::size_t shown = lftest::pixels_not(plain.pixels, 0x808080u);
  ASSERT_GT(shown, 8000u);
  EXPECT_LE(lftest::pixels_apart(mirrored.pixels, plain.pixels, 6), shown / 50);
}

}  // namespace

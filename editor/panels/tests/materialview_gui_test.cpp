// The material preview on a device of its own: the preview models from the
// build fill the view without leaving it, textures draw on the models' one
// set of coordinates, a model placed mirrored shows its outside, and a
// missing model file keeps the model shown.
#include <gtest/gtest.h>

#include <QWindow>

#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "core/log/log.h"
#include "editor/panels/material/materialview.h"
#include "outside/lf3d/world.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfmdl/meshgen.h"
#include "platform/gfx/device.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/material/material.h"
#include "render/tests/texsupport.h"
#include "render/texture/texture.h"
#include "testsupport/pictures.h"
#include "testsupport/testsupport.h"

namespace fs = std::filesystem;

namespace {

// Holds the three colour bytes only, because drawn() clears the top byte of each pixel before a
// test compares with it.
constexpr std::uint32_t kBackground = 0x808080u;

// Each test works on its own copies of the four model files in a temporary install folder, so a
// test may delete or rewrite one without touching the files of the build.
class MaterialViewTest : public lftest::TempEnvTest {
 protected:
  // Prepares the device and the exposed window but leaves InitView to init(), so that a test can
  // change the model files before the view first reads them.
  void SetUp() override {
    old_install_ = appinfo::set_install_path(dir.path().string() + "/");
    const fs::path from = fs::path(filefun::get_module_path()) / "SysDataE" / "models";
    models_ = dir.path() / "SysDataE" / "models";
    fs::create_directories(models_);
    for (const char* f : {"ball.lfd", "cube.lfd", "cylind.lfd", "plane.lfd"}) fs::copy_file(from / f, models_ / f);
    auto* dev = new CDevice(w.core);
    // The back buffer has to hold the view's square. The window is 100 by 100 and init() passes a
    // factor of 2, so the square is 200 by 200 and fits into 400 by 300.
    ASSERT_EQ(dev->create_windowed_device(nullptr, gfx::FMT_D24S8, 400, 300), 1);
    w.init_3d_envment(dev);
    view.resize(100, 100);
    view.show();
    // Showing a window only asks for it. The exposure arrives as a later event, so events have to
    // run until the present window reports it.
    ASSERT_TRUE(lftest::wait_until([&] { return view.get_present_window()->isExposed(); }));
  }
  void TearDown() override { appinfo::set_install_path(old_install_); }

  void init() { view.InitView(w.get_device(), 2, w.core); }
  // The view's rectangle of the back buffer (twice the window), ARGB rows.
  std::vector<std::uint32_t> drawn(int& size) {
    // The width serves for both sides, which holds because SetUp makes the view square; a test
    // that resizes it to another shape can't use this helper.
    size = static_cast<int>(view.get_rect().width);
    std::vector<std::uint32_t> px;
    w.get_device()->get_dev()->read_back_buffer(gfx::Rect{0, 0, size, size}, px);
    // The alpha byte is dropped so that a background pixel equals kBackground whatever alpha was
    // drawn.
    for (auto& p : px) p &= 0xFFFFFFu;
    return px;
  }
  // Gives only the newest entry, so it has to be read before another step logs something.
  std::string last_log() const {
    const auto& logs = w.core->log->get_logs();
    return logs.empty() ? std::string() : logs.back()->text;
  }

  // Declared before the view, so it is destroyed after it: the view goes while the world, its core
  // and the device are still there.
  CBaseWorld w;
  CMaterialView view;
  fs::path models_;
  lftest::MessageBoxRecorder boxes;

 private:
  std::string old_install_;
};

TEST_F(MaterialViewTest, EveryPreviewModelFitsTheView) {
  init();
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(CMaterialView::PreviewModelFile(k));
    view.LoadPreviewModel(k);
    // Null gives the model the plain look, so the share of covered pixels depends on the model's
    // shape and not on a material left from the pass before.
    view.SetPreviewMaterial(nullptr);
    ASSERT_TRUE(view.DrawPreview());
    int n = 0;
    const auto px = drawn(n);
    ASSERT_EQ(px.size(), static_cast<std::size_t>(n * n));
    int covered = 0, border = 0;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const bool model = px[static_cast<std::size_t>(y * n + x)] != kBackground;
        // The bool adds 0 or 1, so this counts the pixels that differ from the background.
        covered += model;
        if (x == 0 || y == 0 || x == n - 1 || y == n - 1) border += model;
      }
    // For a side of 200 there are 40000 pixels, so the model must cover more than 8000 and fewer
    // than 38000. A model far too small fails the first bound, and one that floods the view fails
    // the second.
    const double share = double(covered) / (n * n);
    EXPECT_GT(share, 0.20);
    EXPECT_LT(share, 0.95);
    EXPECT_EQ(border, 0);  // the model stays inside the view
  }
}

TEST_F(MaterialViewTest, TexturesUseTheModelsOneCoordinateSet) {
  init();
  auto mtl = IMaterial::create_empty(w.core);
  // The last column is the index expected on the shown material. Sets 1 and 7 are not in the
  // models and come back as 0, while 8 and -1 have to pass through unchanged.
  const struct {
    WHICH_TEX_OF_MATERIAL slot;
    int index;
    int shown;
  } cases[] = {{WTM_DIFFUSE, 1, 0}, {WTM_LIGHTMAP, 7, 0}, {WTM_ENVMAP, 8, 8}, {WTM_BUMPMAP, -1, -1}};
  for (const auto& c : cases) mtl->get_tex_from_index(c.slot)->set_tex_coord_inex_in_render(c.index);
  view.SetPreviewMaterial(mtl.get());
  // The later checks read through this same pointer, so the test relies on the mesh keeping one
  // material object that SetPreviewMaterial fills again.
  IMaterial* shown = view.GetPreviewModel()->get_first_mesh()->get_mtl().get();
  for (const auto& c : cases) EXPECT_EQ(shown->get_tex_from_index(c.slot)->get_tex_coord_inex_in_render(), c.shown);
  mtl->get_env_texture()->set_tex_coord_inex_in_render(0x30000);  // generated reflection
  view.SetPreviewMaterial(mtl.get());
  // A generated mode takes no coordinates from the model, so it has to survive the limit that
  // turned 1 and 7 into 0.
  EXPECT_EQ(shown->get_env_texture()->get_tex_coord_inex_in_render(), 0x30000);
  // The source keeps its own indices.
  EXPECT_EQ(mtl->get_dif_texture()->get_tex_coord_inex_in_render(), 1);

  // Red is shown first, so that the null that follows has something to undo. Without this step a
  // null that kept the last material would pass too.
  mtl->get_color().diffuse = {1, 0, 0, 1};
  view.SetPreviewMaterial(mtl.get());
  view.SetPreviewMaterial(nullptr);
  EXPECT_EQ(gfx::color_argb(shown->get_color().diffuse), gfx::color_argb(IMaterial::create_empty(w.core)->get_color().diffuse));
}

TEST_F(MaterialViewTest, LightMapOnTheSecondSetShowsOnThePreview) {
  init();
  view.LoadPreviewModel(CMaterialView::PREVIEW_PLANE);
  // A light map red on its left half and blue on its right, over white.
  std::vector<std::uint32_t> halves(16 * 16);
  // Columns 0 to 7 are red and 8 to 15 are blue, so both colours appear only if the coordinates
  // really run across the map.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) halves[static_cast<std::size_t>(y * 16 + x)] = x < 8 ? 0xFFFF0000u : 0xFF0000FFu;
  const std::string white = dir.write("white.bmp", texsupport::bmp_bytes(16, 16, 0xFFFFFF)).string();
  const std::string light = dir.write("light.bmp", texsupport::bmp_bytes(16, 16, 0, &halves)).string();
  auto mtl = IMaterial::create_empty(w.core);
  // White colours and no lighting leave the light map as the only source of colour in the picture.
  mtl->get_color().diffuse = mtl->get_color().ambient = {1, 1, 1, 1};
  mtl->set_use_light(0);
  struct Layer {
    ITexture* tex;
    const std::string& file;
    int set;
  };
  // The white texture takes set and stage 0, and the light map takes set and stage 1. The map
  // channel counts from one, so the light map gets channel 2 with set 1, a set the plane does not
  // have.
  for (const Layer& l : {Layer{mtl->get_dif_texture().get(), white, 0}, Layer{mtl->get_lightmap_texture().get(), light, 1}}) {
    l.tex->enable_texture(1);
    l.tex->create_tex_file(l.file.c_str(), nullptr, CTexFileCreateOpt(), 0);
    l.tex->set_map_channel_in_origin_data(l.set + 1);
    l.tex->set_tex_coord_inex_in_render(l.set);
    l.tex->set_tex_stage_in_render(l.set);
  }
  view.SetPreviewMaterial(mtl.get());
  ASSERT_TRUE(view.DrawPreview());
  int n = 0;
  const auto px = drawn(n);
  int red = 0, blue = 0;
  for (int x = 0; x < n; ++x) {
    // Reads the middle row, which is row 100 for a side of 200; it crosses the seam between the
    // two halves.
    const std::uint32_t p = px[static_cast<std::size_t>(n / 2 * n + x)];
    // The limits leave a gap between them, so blended pixels at the seam and the grey background,
    // with 128 in each channel, count as neither red nor blue.
    const int r = (p >> 16) & 255, b = p & 255;
    red += r > 150 && b < 80;
    blue += b > 150 && r < 80;
  }
  EXPECT_GT(red, 5);
  EXPECT_GT(blue, 5);

}

// A preview model exported with a matrix that mirrors it still shows its
// outside, lit where the light falls: a cube mirrored about its centre looks
// like the cube.
TEST_F(MaterialViewTest, AMirroredPreviewModelShowsItsOutside) {
  constexpr float kDeg = 0.017453292f;
  const MAT turn =
      MAT::get_rotation_axis(VEC(0, 1, 0), 35.0f * kDeg) * MAT::get_rotation_axis(VEC(1, 0, 0), -25.0f * kDeg);
  // Writes a box under the given matrix over the test's cube.lfd and draws what the view loads
  // from it, so the mirroring passes through the file. The same index is loaded each time, so the
  // view has to read the file again.
  auto picture_of = [&](const MAT& at) {
    {
      CBaseWorld maker;
      auto m = IModel::create_empty(&maker, "cube");
      m->set_main_mesh(IMesh::create_from_sys_mesh(maker.core, meshgen::make_box(23, 23, 23), nullptr));
      m->set_wts(at);
      maker.model_scene.models.push_back(m);
      // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to
      // return the picture.
      EXPECT_EQ(maker.save_project((models_ / "cube.lfd").string(), nullptr), 1);
    }
    view.LoadPreviewModel(CMaterialView::PREVIEW_CUBE);
    view.SetPreviewMaterial(nullptr);
    EXPECT_TRUE(view.DrawPreview());
    int n = 0;
    return drawn(n);
  };
  init();
  const std::vector<std::uint32_t> plain = picture_of(turn);
  const std::size_t shown = lftest::pixels_not(plain, kBackground);
  // Makes sure that there is a cube to compare; with nothing drawn, the comparison below would
  // hold for two empty pictures.
  ASSERT_GT(shown, plain.size() / 5);
  // The mirror comes first in the product, so it acts in the cube's own space, where a box maps
  // onto itself, and the outline stays. For 10000 shown pixels, at most 200 may differ.
  for (const MAT& mirror : {MAT::get_scaling_matrix(-1, 1, 1), MAT::get_scaling_matrix(1, 1, -1)})
    EXPECT_LE(lftest::pixels_apart(picture_of(mirror * turn), plain, 6), shown / 50);
}

TEST_F(MaterialViewTest, MissingModelFileIsLoggedAndTheModelStays) {
  // Removed before init(), so the view has never had the cube and the model it keeps is the one it
  // started with.
  fs::remove(models_ / "cube.lfd");
  init();
  IXFile* ball = view.GetPreviewModel();
  ASSERT_NE(ball, nullptr);
  view.LoadPreviewModel(CMaterialView::PREVIEW_CUBE);
  // The index follows the request even though the load failed, so the index alone doesn't tell
  // which model is on show.
  EXPECT_EQ(view.GetPreviewModelIndex(), CMaterialView::PREVIEW_CUBE);
  EXPECT_EQ(view.GetPreviewModel(), ball);
  EXPECT_EQ(last_log(), "Mtl Preview model NOT found! " + (models_ / "cube.lfd").string());
  EXPECT_TRUE(view.DrawPreview());
}

TEST_F(MaterialViewTest, NothingIsDrawnWithoutAnArea) {
  init();
  // The size drops to zero only after InitView has run at 100 by 100, so it is DrawPreview itself
  // that has to notice the missing area.
  view.resize(0, 0);
  EXPECT_FALSE(view.DrawPreview());
}

}  // namespace

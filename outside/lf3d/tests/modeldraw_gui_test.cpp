// Drawing of the world through a view on the device: models with their
// materials and textures, and the view's background around them. Pixels are
// read back from the back buffer.
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "outside/lf3d/world.h"
#include "outside/lfmdl/meshgen.h"
#include "platform/gfx/device.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/texture/texman.h"
#include "render/texture/texture.h"
#include "outside/lf3d/tests/worldview.h"
#include "testsupport/pictures.h"
#include "testsupport/testsupport.h"

namespace {

class ModelDraw : public WorldViewTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(open_view(3));
    look_from_front();
  }

  IModel* add_box(const VEC& at, float half) {
    auto m = IModel::create_empty(&w, "box");
    m->set_main_mesh(IMesh::create_from_sys_mesh(w.core, meshgen::make_box(half, half, half), nullptr));
    m->set_wts(MAT::get_pan_matrix(at));
    w.model_scene.models.push_back(m);
    return m;
  }

  // The whole view as drawn now.
  std::vector<std::uint32_t> picture() {
    w.update_all_views();
    std::vector<std::uint32_t> px;
    w.device->get_dev()->read_back_buffer(gfx::Rect{0, 0, 200, 150}, px);
    return px;
  }

  // An unlit box in the middle whose diffuse texture is a blue picture.
  void add_blue_textured_box(ITexture** texture) {
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(QColor(0, 0, 255));
    const std::string file = (dir.path() / "blue.png").string();
    ASSERT_TRUE(img.save(QString::fromStdString(file)));
    IMaterial* mtl = add_box(VEC(0, 0, 0), 10)->get_main_mesh()->get_mtl();
    mtl->set_use_light(0);
    ITexture* tex = mtl->get_tex_from_index(WTM_DIFFUSE);
    tex->enable_texture(1);
    tex->create_tex_file(file.c_str(), nullptr, CTexFileCreateOpt(), 0);
    *texture = tex;
  }
};

TEST_F(ModelDraw, ModelsShowTheirMaterialColourOnTheBackground) {
  IModel* box = add_box(VEC(0, 0, 0), 10);
  gfx::Material& c = box->get_main_mesh()->get_mtl()->get_color();
  c.diffuse = {0, 0, 0, 1};
  c.ambient = {0, 0, 0, 1};
  c.emissive = {1, 0, 0, 1};
  w.update_all_views();
  EXPECT_EQ(pixel(100, 75) & 0xFFFFFFu, 0xFF0000u);  // the box in the middle
  EXPECT_EQ(pixel(5, 5) & 0xFFFFFFu, 0x808080u);     // the view's background

  // Selected, it gets its selection box: white corner brackets where the
  // front top-left corner (-10, 10, -10) appears (x = 100 - 100 * 10 /
  // (90 tan 30), y = 75 - 75 * 10 / (90 tan 30 * 0.75)).
  auto white_near = [&](int cx, int cy) {
    for (int y = cy - 3; y <= cy + 3; ++y)
      for (int x = cx - 3; x <= cx + 3; ++x)
        if ((pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu) return true;
    return false;
  };
  EXPECT_FALSE(white_near(81, 56));
  w.selection.set_item(box, 1);
  w.update_all_views();
  EXPECT_TRUE(white_near(81, 56));
  w.selection.free(1);

  // Hidden models are not drawn; the fill mode "points" leaves the face's
  // middle empty.
  box->set_visible(0);
  w.update_all_views();
  EXPECT_EQ(pixel(100, 75) & 0xFFFFFFu, 0x808080u);
  box->set_visible(1);
  w.api_set_fillmode(LF_FILL_POINT);
  w.update_all_views();
  EXPECT_EQ(pixel(100, 75) & 0xFFFFFFu, 0x808080u);
}

TEST_F(ModelDraw, TexturedModelShowsItsTexture) {
  ITexture* tex = nullptr;
  ASSERT_NO_FATAL_FAILURE(add_blue_textured_box(&tex));
  ASSERT_TRUE(tex->can_render(0));
  w.update_all_views();
  EXPECT_EQ(pixel(100, 75) & 0xFFFFFFu, 0x0000FFu);
  EXPECT_EQ(boxes.count(), 0u);
}

// A model whose matrix mirrors has every face turned the other way round on
// screen; drawn as it is, its front faces would be culled and its inner faces
// shown. A box mirrored about a plane through its centre must look like the
// box: lit by the sun from one side, seen from a corner, each of its three
// faces in a shade of its own. Two-sided, nothing is culled, so the picture
// shows whether the mirrored normals still point outwards.
TEST_F(ModelDraw, MirroredBoxLooksLikeTheBox) {
  vp->get_camera().set_view_params(VEC(90, 80, 110), VEC(0, 0, 0), VEC(0, 1, 0));
  w.env_scene.sun_dir = 30.0f;
  const VEC at(8, -5, 3);
  IModel* box = add_box(at, 20);
  const MAT place = MAT::get_pan_matrix(at);
  const struct {
    const char* name;
    MAT mirror;
  } cases[] = {
      {"x", MAT::get_scaling_matrix(-1, 1, 1)},
      {"y", MAT::get_scaling_matrix(1, -1, 1)},
      {"z", MAT::get_scaling_matrix(1, 1, -1)},
      {"x and y", MAT::get_scaling_matrix(-1, -1, 1)},
      {"x, y and z", MAT::get_scaling_matrix(-1, -1, -1)},
      {"x, then a quarter turn", MAT::get_scaling_matrix(-1, 1, 1) * MAT::get_rotation_axis(VEC(0, 1, 0), 1.5707963f)},
  };
  IMaterial* mtl = box->get_main_mesh()->get_mtl();
  for (const int two_sided : {0, 1}) {
    mtl->set_two_sided(two_sided);
    box->set_wts(place);
    const std::vector<std::uint32_t> plain = picture();
    ASSERT_EQ(plain.size(), 200u * 150u);
    const std::size_t shown = lftest::pixels_not(plain, 0x808080u);
    ASSERT_GT(shown, 2000u);
    // The right, top and front faces in three shades.
    const VEC face_centres[3] = {VEC(20, 0, 0), VEC(0, 20, 0), VEC(0, 0, 20)};
    std::uint32_t shade[3];
    for (int i = 0; i < 3; ++i) {
      VEC s;
      ASSERT_TRUE(vp->proj_3dpos_to_screen(at + face_centres[i], s, MAT::get_identity()));
      shade[i] = plain.at(static_cast<std::size_t>(s.y) * 200 + static_cast<std::size_t>(s.x)) & 0xFFFFFFu;
    }
    ASSERT_NE(shade[0], shade[1]);
    ASSERT_NE(shade[1], shade[2]);
    ASSERT_NE(shade[0], shade[2]);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (two_sided ? ", two-sided" : ""));
      box->set_wts(c.mirror * place);
      EXPECT_LE(lftest::pixels_apart(picture(), plain, 6), shown / 50);
    }
  }
}

// A scene's pictures are built together once its file is read; a caller
// that defers them (start-up) finds them waiting instead.
TEST_F(ModelDraw, OpenedSceneDrawsItsTexturesUnlessTheCallerDefersThem) {
  ITexture* tex = nullptr;
  ASSERT_NO_FATAL_FAILURE(add_blue_textured_box(&tex));
  ASSERT_TRUE(tex->can_render(0));
  const std::string scene = (dir.path() / "blue.lfd").string();
  ASSERT_TRUE(w.save_project(scene, nullptr));
  CTexFileMan* man = w.core->tex_man;

  auto opened_texture = [&]() -> ITexture* {
    if (w.model_scene.models.size() != 1) return nullptr;
    return w.model_scene.models.front()->get_main_mesh()->get_mtl()->get_tex_from_index(WTM_DIFFUSE);
  };
  for (const bool caller_defers : {false, true}) {
    SCOPED_TRACE(caller_defers ? "caller defers" : "open builds");
    ASSERT_TRUE(w.new_project());
    man->set_defer_loading(caller_defers);
    ASSERT_TRUE(w.open_project(scene));
    ITexture* opened = opened_texture();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(man->is_defer_loading(), caller_defers);
    EXPECT_EQ(opened->can_render(0), !caller_defers);
    EXPECT_EQ(man->deferred_count() > 0, caller_defers);
    if (caller_defers) man->load_deferred_tex_files();
    ASSERT_TRUE(opened->can_render(0));
    w.update_all_views();
    EXPECT_EQ(pixel(100, 75) & 0xFFFFFFu, 0x0000FFu);
  }
  // A file that cannot be read leaves nothing waiting and deferring off.
  const std::string bad = (dir.path() / "bad.lfd").string();
  {
    std::FILE* f = std::fopen(bad.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a scene", f);
    std::fclose(f);
  }
  EXPECT_FALSE(w.open_project(bad));
  EXPECT_FALSE(man->is_defer_loading());
  EXPECT_EQ(man->deferred_count(), 0u);
}

}  // namespace

// Drawing of the world through a view on the device: models with their
// materials and textures, and the view's background around them. Pixels are
// read back from the back buffer.
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "outside/lf3d/world.h"
#include "outside/lfmdl/meshgen.h"
#include "platform/gfx/device.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/texture/texture.h"
#include "outside/lf3d/tests/worldview.h"
#include "testsupport/testsupport.h"

namespace {

class ModelDraw : public WorldViewTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(open_view(3));
    w.show_ground = 0;
    CCamera& cam = vp->get_camera();
    cam.set_ortho_project(0);
    cam.set_view_params(VEC(0, 0, -100), VEC(0, 0, 0), VEC(0, 1, 0));
    cam.set_proj_params(60.0f, 1.0f, 1000.0f);
  }

  IModel* add_box(const VEC& at, float half) {
    auto m = IModel::create_empty(&w, "box");
    m->set_main_mesh(IMesh::create_from_sys_mesh(w.core, meshgen::make_box(half, half, half), nullptr));
    m->set_wts(MAT::get_pan_matrix(at));
    w.model_scene.models.push_back(m);
    return m;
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
  QImage img(8, 8, QImage::Format_RGB32);
  img.fill(QColor(0, 0, 255));
  const std::string file = (dir.path() / "blue.png").string();
  ASSERT_TRUE(img.save(QString::fromStdString(file)));
  IModel* box = add_box(VEC(0, 0, 0), 10);
  IMaterial* mtl = box->get_main_mesh()->get_mtl();
  mtl->set_use_light(0);
  ITexture* tex = mtl->get_tex_from_index(WTM_DIFFUSE);
  tex->enable_texture(1);
  tex->create_tex_file(file.c_str(), nullptr, CTexFileCreateOpt(), 0);
  ASSERT_TRUE(tex->can_render(0));
  w.update_all_views();
  EXPECT_EQ(pixel(100, 75) & 0xFFFFFFu, 0x0000FFu);
  EXPECT_EQ(boxes.count(), 0u);
}

}  // namespace

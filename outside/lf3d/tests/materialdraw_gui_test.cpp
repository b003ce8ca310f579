// What each material setting does to the picture of a model drawn through a
// view: the layers on the coordinate sets their channels name, the blend
// operations and factors of the light map and the reflection, the
// coordinates a reflection kind generates, highlights by the specular
// colour and power, the transparency kinds, depth writing and priority, the
// bump kind and the filters. Unlit materials give exact colours: the lit
// colour is then white, and a stage's result is what its operation makes of
// the pictures' texels.
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/tests/worldview.h"
#include "outside/lf3d/world.h"
#include "outside/lfmdl/meshgen.h"
#include "outside/lfmdl/tests/twosets.h"
#include "platform/gfx/device.h"
#include "render/device/device.h"
#include "render/material/material.h"
#include "render/saveopt/saveopt.h"
#include "render/texture/texopt.h"
#include "render/texture/texture.h"
#include "testsupport/pictures.h"
#include "testsupport/testsupport.h"

namespace {

constexpr std::uint32_t kBackground = 0x808080u;

class MaterialDraw : public WorldViewTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(open_view(3));
    look_from_front();
  }

  // A picture of w x h pixels, colour(x, y) each, written as PNG.
  std::string image(const char* name, int width, int height, const std::function<QColor(int, int)>& colour) {
    QImage img(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) img.setPixelColor(x, y, colour(x, y));
    const std::string file = (dir.path() / name).string();
    EXPECT_TRUE(img.save(QString::fromStdString(file)));
    return file;
  }
  std::string plain(const char* name, QColor c) {
    return image(name, 16, 16, [c](int, int) { return c; });
  }

  IModel* add(const CMyComPtr<IMesh>& mesh, const VEC& at) {
    auto m = IModel::create_empty(&w, "model");
    m->set_main_mesh(mesh);
    m->set_wts(MAT::get_pan_matrix(at));
    w.model_scene.models.push_back(m);
    return m;
  }
  // An unlit box facing the eye, 60 wide, filling the view's middle.
  IMaterial* add_box(const VEC& at = VEC(0, 0, 0), float half = 30.0f) {
    IModel* m = add(IMesh::create_from_sys_mesh(w.core, meshgen::make_box(half, half, half), nullptr), at);
    IMaterial* mtl = m->get_main_mesh()->get_mtl();
    mtl->set_use_light(0);
    return mtl;
  }
  static ITexture* give(IMaterial* mtl, WHICH_TEX_OF_MATERIAL slot, const std::string& file) {
    ITexture* t = mtl->get_tex_from_index(slot);
    t->enable_texture(1);
    CTexFileCreateOpt opt;
    opt.set_desired_tex_type(mtl->get_tex_prop_type(slot));
    t->create_tex_file(file.c_str(), nullptr, opt, 0);
    return t;
  }

  std::vector<std::uint32_t> picture() {
    w.update_all_views();
    std::vector<std::uint32_t> px;
    w.device->get_dev()->read_back_buffer(gfx::Rect{0, 0, 200, 150}, px);
    for (std::uint32_t& p : px) p &= 0xFFFFFFu;
    return px;
  }
  std::uint32_t middle() {
    w.update_all_views();
    return pixel(100, 75) & 0xFFFFFFu;
  }
};

// Each channel within `tolerance` of the expected one.
::testing::AssertionResult near_colour(std::uint32_t got, std::uint32_t want, int tolerance = 3) {
  for (int shift : {16, 8, 0}) {
    const int a = static_cast<int>((got >> shift) & 0xFF), b = static_cast<int>((want >> shift) & 0xFF);
    if (std::abs(a - b) > tolerance) {
      char text[64];
      std::snprintf(text, sizeof text, "0x%06X is not near 0x%06X", static_cast<unsigned>(got),
                    static_cast<unsigned>(want));
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

// A picture whose left half is red and right half blue.
QColor halves(int x, int) { return x < 8 ? QColor(255, 0, 0) : QColor(0, 0, 255); }

TEST_F(MaterialDraw, EachLayerLiesOnTheCoordinateSetItsChannelNames) {
  // Set 0 (channel 1) points into the red half, set 1 (channel 2) into the
  // blue one.
  const std::string file = image("halves.png", 16, 16, halves);
  auto mesh =
      twosets::make_box(w.core, 30.0f, twosets::everywhere(VEC2(0.25f, 0.5f)), twosets::everywhere(VEC2(0.75f, 0.5f)));
  ASSERT_TRUE(mesh);
  add(mesh, VEC(0, 0, 0));
  IMaterial* mtl = mesh->get_mtl();
  mtl->set_use_light(0);
  ITexture* dif = give(mtl, WTM_DIFFUSE, file);
  EXPECT_EQ(dif->get_map_channel_in_origin_data(), 1);
  EXPECT_EQ(middle(), 0xFF0000u);
  dif->set_map_channel_in_origin_data(2);
  EXPECT_EQ(middle(), 0x0000FFu);
  // The stored coordinate index does not steer the drawing: the channel does.
  dif->set_tex_coord_inex_in_render(0);
  EXPECT_EQ(middle(), 0x0000FFu);

  // A light map on a mesh of two sets takes the second unless told
  // otherwise; modulating white by it shows it as it is.
  give(mtl, WTM_DIFFUSE, plain("white.png", Qt::white));
  dif->set_map_channel_in_origin_data(1);
  ITexture* light = give(mtl, WTM_LIGHTMAP, file);
  EXPECT_EQ(light->get_map_channel_in_origin_data(), 2);
  EXPECT_EQ(middle(), 0x0000FFu);
  light->set_map_channel_in_origin_data(1);
  EXPECT_EQ(middle(), 0xFF0000u);
}

TEST_F(MaterialDraw, ALightMapSwitchedOnForAMeshOfOneSetLiesOnThatSet) {
  IMaterial* mtl = add_box();
  give(mtl, WTM_DIFFUSE, plain("white.png", Qt::white));
  ITexture* light = mtl->get_tex_from_index(WTM_LIGHTMAP);
  EXPECT_EQ(light->get_map_channel_in_origin_data(), -1) << "a mesh of one set gives its light map no channel";
  light->enable_texture(1);
  light->create_tex_file(plain("blue.png", QColor(0, 0, 255)).c_str(), nullptr, CTexFileCreateOpt(), 0);
  EXPECT_EQ(middle(), 0x0000FFu) << "drawn before the mesh is rebuilt";
  w.model_scene.models[0]->get_main_mesh()->rebuild_mesh(1);
  EXPECT_EQ(light->get_map_channel_in_origin_data(), 1);
  EXPECT_EQ(light->get_tex_coord_inex_in_render(), 0);
  EXPECT_EQ(light->get_tex_stage_in_render(), 1);
  // So it can be drawn, a save that leaves out what cannot be drawn keeps it.
  EXPECT_EQ(light->can_render(1), 1);
  light->set_map_channel_in_origin_data(1);
  EXPECT_EQ(middle(), 0x0000FFu);
}

// Diffuse 0x804000 under a light map 0x004080, by each operation the blend
// page offers and the factors of "Use Blend Factor".
TEST_F(MaterialDraw, TheLayersBlendByTheirOperationAndFactor) {
  IMaterial* mtl = add_box();
  give(mtl, WTM_DIFFUSE, plain("under.png", QColor(0x80, 0x40, 0x00)));
  give(mtl, WTM_LIGHTMAP, plain("over.png", QColor(0x00, 0x40, 0x80)));
  const struct {
    const char* name;
    std::uint32_t op;
    int factor;
    std::uint32_t want;
  } cases[] = {
      {"No Blend", gfx::TOP_SELECTARG2, 128, 0x804000u},
      {"Modulate", gfx::TOP_MODULATE, 128, 0x001000u},
      {"Modulate2X", gfx::TOP_MODULATE2X, 128, 0x002000u},
      {"Add", gfx::TOP_ADD, 128, 0x808080u},
      {"Subtract", gfx::TOP_SUBTRACT, 128, 0x000080u},
      {"Use Blend Factor 0", gfx::TOP_BLENDFACTORALPHA, 0, 0x804000u},
      {"Use Blend Factor 128", gfx::TOP_BLENDFACTORALPHA, 128, 0x404040u},
      {"Use Blend Factor 255", gfx::TOP_BLENDFACTORALPHA, 255, 0x004080u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mtl->set_lightmap_op(c.op);
    mtl->set_lightmap_blend_factor(c.factor);
    EXPECT_TRUE(near_colour(middle(), c.want));
  }

  // The reflection blends over both by its own operation and factor, each
  // layer keeping its own factor: a third of the way to green.
  mtl->set_lightmap_op(gfx::TOP_BLENDFACTORALPHA);
  mtl->set_lightmap_blend_factor(128);
  give(mtl, WTM_ENVMAP, plain("green.png", QColor(0, 255, 0)));
  EXPECT_TRUE(near_colour(middle(), 0x20A020u)) << "the reflection's factor 128 by default";
  mtl->set_env_blend_factor(85);
  EXPECT_TRUE(near_colour(middle(), 0x2B802B)) << "a third";
  mtl->set_env_op(gfx::TOP_ADD);
  EXPECT_TRUE(near_colour(middle(), 0x40FF40u));
  mtl->set_env_op(gfx::TOP_SELECTARG2);
  EXPECT_TRUE(near_colour(middle(), 0x404040u));
}

// Generated coordinates, mapped as a sphere: on a ball, the reflection's
// top half shows above the middle and its bottom half below, for both
// kinds the page offers; a face turned to the eye shows the picture's
// middle.
TEST_F(MaterialDraw, TheReflectionKindsGenerateTheirCoordinates) {
  const std::string file =
      image("sky.png", 16, 16, [](int, int y) { return y < 8 ? QColor(255, 0, 0) : QColor(0, 0, 255); });
  IModel* ball = add(IMesh::create_from_sys_mesh(w.core, meshgen::make_sphere(35.0f, 32, 16), nullptr), VEC(0, 0, 0));
  IMaterial* mtl = ball->get_main_mesh()->get_mtl();
  mtl->set_use_light(0);
  ITexture* env = give(mtl, WTM_ENVMAP, file);
  env->set_filter_type(TEX_FILTER_POINT);
  mtl->set_env_op(gfx::TOP_SELECTARG1);
  for (const int kind : {0x10000, 0x30000}) {
    SCOPED_TRACE(kind);
    env->set_map_channel_in_origin_data(kind);
    const std::vector<std::uint32_t> px = picture();
    EXPECT_EQ(px.at(75 * 200 - 30 * 200 + 100), 0xFF0000u) << "above the middle";
    EXPECT_EQ(px.at(75 * 200 + 30 * 200 + 100), 0x0000FFu) << "below the middle";
  }
}

TEST_F(MaterialDraw, HighlightsFollowTheSpecularColourAndPower) {
  // A lit ball, the sun behind the eye: the highlight lies on its middle.
  w.env_scene.sun_height = 0.0f;
  w.env_scene.sun_dir = 180.0f;
  IModel* ball = add(IMesh::create_from_sys_mesh(w.core, meshgen::make_sphere(35.0f, 32, 16), nullptr), VEC(0, 0, 0));
  gfx::Material& c = ball->get_main_mesh()->get_mtl()->get_color();
  c.specular = {0, 0, 0, 1};
  c.power = 0;
  const std::vector<std::uint32_t> dull = picture();

  // Power 0 is no highlight, whatever the colour (a scene of defaults keeps
  // its picture).
  c.specular = {1, 1, 1, 1};
  EXPECT_EQ(picture(), dull);

  c.specular = {1, 0, 0, 1};
  c.power = 4;
  const std::vector<std::uint32_t> red = picture();
  EXPECT_GT(lftest::pixels_apart(red, dull, 8), 500u);
  const std::uint32_t before = dull.at(75 * 200 + 100), after = red.at(75 * 200 + 100);
  EXPECT_GT((after >> 16) & 0xFF, ((before >> 16) & 0xFF) + 40) << std::hex << before << " " << after;
  EXPECT_EQ(after & 0xFFFF, before & 0xFFFF) << "only red is added";

  // A higher power draws a smaller highlight.
  c.power = 60;
  const std::vector<std::uint32_t> sharp = picture();
  EXPECT_LT(lftest::pixels_apart(sharp, dull, 8), lftest::pixels_apart(red, dull, 8));
}

TEST_F(MaterialDraw, TransparencyKindsBlendAsThePageDescribes) {
  // A red box over the grey background; the blend factors "One" and "One"
  // are set throughout and used only by the kind "其它".
  IMaterial* mtl = add_box();
  const std::string half_alpha =
      image("half.png", 16, 16, [](int x, int) { return x < 8 ? QColor(255, 0, 0, 255) : QColor(255, 0, 0, 100); });
  give(mtl, WTM_DIFFUSE, half_alpha);
  mtl->set_src_blend(gfx::BLEND_ONE);
  mtl->set_dst_blend(gfx::BLEND_ONE);
  mtl->enable_transp(1);
  ITexture* dif = mtl->get_tex_from_index(WTM_DIFFUSE);
  dif->set_filter_type(TEX_FILTER_POINT);

  auto at = [&](const std::vector<std::uint32_t>& px, int x) { return px.at(75 * 200 + static_cast<std::size_t>(x)); };
  const int left = 85, right = 115;  // the picture's two halves
  const struct {
    const char* name;
    TRANSP_TYPE type;
    int opacity, ref;
    std::uint32_t left, right;
  } cases[] = {
      // The whole surface by its opacity, the picture's alpha ignored.
      {"整体透明 60", TRANSP_TYPE_FACTOR, 60, 16, 0x9E6262u, 0x9E6262u},
      {"整体透明 200", TRANSP_TYPE_FACTOR, 200, 16, 0xE41C1Cu, 0xE41C1Cu},
      // By the picture's alpha; the edge clip keeps what reaches it.
      {"贴图alpha, clip 16", TRANSP_TYPE_ALPHA, 128, 16, 0xFF0000u, 0xB24E4Eu},
      {"贴图alpha, clip 128", TRANSP_TYPE_ALPHA, 128, 128, 0xFF0000u, kBackground},
      // By the page's own factors: one and one add up.
      {"其它", TRANSP_TYPE_BLEND, 60, 16, 0xFF8080u, 0xFF8080u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mtl->set_transp_type(c.type);
    mtl->adjust_tex_format(w.device->get_dev(), WTM_DIFFUSE);
    mtl->set_transparent_factor(c.opacity);
    mtl->set_alpha_ref(c.ref);
    const std::vector<std::uint32_t> px = picture();
    EXPECT_TRUE(near_colour(at(px, left), c.left));
    EXPECT_TRUE(near_colour(at(px, right), c.right));
  }
}

// Two half-transparent boxes over each other: where they overlap, the one
// drawn last lies on top. Floors are drawn first; among equals the scene's
// order holds. Depth writing off lets what lies behind and comes later
// show through.
TEST_F(MaterialDraw, TransparentModelsByPriorityAndDepthWriting) {
  auto transparent = [&](const VEC& at, QColor c, const char* file) {
    IMaterial* mtl = add_box(at, 20.0f);
    give(mtl, WTM_DIFFUSE, plain(file, c));
    mtl->enable_transp(1);
    mtl->set_transparent_factor(128);
    return mtl;
  };
  IMaterial* near = transparent(VEC(0, 0, 0), QColor(255, 0, 0), "red.png");
  IMaterial* far = transparent(VEC(10, 0, 50), QColor(0, 0, 255), "blue.png");
  auto order = [&] {
    std::vector<IModel*> list;
    w.get_models_to_draw(vp, list);
    std::vector<IMaterial*> out;
    for (IModel* m : list) out.push_back(m->get_main_mesh()->get_mtl().get());
    return out;
  };
  EXPECT_EQ(order(), (std::vector<IMaterial*>{near, far}));
  // The near box writes depth: the far one, drawn after it, is hidden
  // where they overlap.
  const std::uint32_t written = middle();
  EXPECT_TRUE(near_colour(written, 0xBF4040u));
  near->set_zwrite(0);
  const std::uint32_t through = middle();
  EXPECT_NE(through, written);
  EXPECT_TRUE(near_colour(through, 0x6020A0u)) << "blue over red over grey";

  // The far one as the floor: drawn first, under the near one.
  far->set_transp_priority(-8);
  EXPECT_EQ(order(), (std::vector<IMaterial*>{far, near}));
  EXPECT_TRUE(near_colour(middle(), 0xA02060u)) << "red over blue over grey";
  far->set_transp_priority(0);
  EXPECT_EQ(order(), (std::vector<IMaterial*>{near, far}));
}

TEST_F(MaterialDraw, ABumpMaterialShowsTheReliefOfItsPicture) {
  IMaterial* mtl = add_box();
  // Bricks: the picture has edges for the relief to show.
  const std::string bricks = image("bricks.png", 64, 64, [](int x, int y) {
    return (x % 16 < 2 || y % 16 < 2) ? QColor(60, 60, 60) : QColor(180, 90, 60);
  });
  give(mtl, WTM_DIFFUSE, bricks);
  const std::vector<std::uint32_t> normal = picture();
  mtl->set_category(MTL_CATEGORY_BUMP);
  const std::vector<std::uint32_t> bump = picture();
  EXPECT_GT(lftest::pixels_apart(bump, normal, 8), 200u);
  // The depth is the bump factor: none is no relief.
  mtl->set_bump_factor(0);
  EXPECT_EQ(picture(), normal);
  mtl->set_bump_factor(255);
  EXPECT_GT(lftest::pixels_apart(picture(), normal, 8), lftest::pixels_apart(bump, normal, 8));

  // A picture without edges has no relief.
  mtl->set_bump_factor(128);
  give(mtl, WTM_DIFFUSE, plain("flat.png", QColor(180, 90, 60)));
  const std::vector<std::uint32_t> flat = picture();
  mtl->set_category(MTL_CATEGORY_NORMAL);
  EXPECT_EQ(lftest::pixels_apart(picture(), flat, 2), 0u);
}

// A picture of 2 x 2 squares stretched over the face: without filtering
// its squares meet sharply, filtered they fade into each other; far away,
// the mip levels average them.
TEST_F(MaterialDraw, TheFilterTypeChangesHowThePictureIsSampled) {
  IMaterial* mtl = add_box();
  ITexture* t = give(mtl, WTM_DIFFUSE, image("checks.png", 16, 16, [](int x, int y) {
                       return ((x / 8) + (y / 8)) % 2 ? QColor(255, 255, 255) : QColor(0, 0, 0);
                     }));
  std::vector<std::vector<std::uint32_t>> pictures;
  for (const TEX_FILTER_TYPE f : {TEX_FILTER_POINT, TEX_FILTER_LINEAR}) {
    t->set_filter_type(f);
    pictures.push_back(picture());
  }
  EXPECT_GT(lftest::pixels_apart(pictures[0], pictures[1], 16), 100u);
  // Near the middle, where the squares meet, point sampling shows only
  // black and white.
  for (int x = 90; x < 110; ++x) {
    const std::uint32_t p = pictures[0].at(60 * 200 + static_cast<std::size_t>(x));
    EXPECT_TRUE(p == 0 || p == 0xFFFFFFu) << std::hex << p;
  }

  // Small in the distance: a fine checker of 64 squares, trilinear against
  // bilinear.
  auto far_box = IMesh::create_from_sys_mesh(w.core, meshgen::make_box(30, 30, 30), nullptr);
  IMaterial* small = far_box->get_mtl();
  small->set_use_light(0);
  ITexture* fine = give(small, WTM_DIFFUSE, image("fine.png", 256, 256, [](int x, int y) {
                          return ((x / 4) + (y / 4)) % 2 ? QColor(255, 255, 255) : QColor(0, 0, 0);
                        }));
  w.model_scene.models.clear();
  add(far_box, VEC(0, 0, 400));
  fine->set_filter_type(TEX_FILTER_LINEAR);
  const std::vector<std::uint32_t> linear = picture();
  fine->set_filter_type(TEX_FILTER_MIPMAP);
  EXPECT_GT(lftest::pixels_apart(picture(), linear, 16), 20u);
}

}  // namespace

namespace {

// The stand-alone build saves only what can be drawn, its pictures turned
// into DDS files beside the scene: every layer that draws must come back.
TEST_F(MaterialDraw, AStandAloneBuildKeepsEveryLayerThatDraws) {
  IMaterial* mtl = add_box();
  give(mtl, WTM_DIFFUSE, plain("white.png", Qt::white));
  give(mtl, WTM_LIGHTMAP, plain("blue.png", QColor(0, 0, 255)));
  give(mtl, WTM_ENVMAP, plain("green.png", QColor(0, 255, 0)));
  mtl->set_lightmap_op(gfx::TOP_ADD);
  mtl->set_env_blend_factor(64);
  const std::uint32_t shown = middle();
  EXPECT_TRUE(near_colour(shown, 0xBFFFBFu)) << "white and blue added, a quarter of green over them";

  const std::string scene = (dir.path() / "build" / "demo.lfd").string();
  CSaveOpt opt;
  opt.copy_textures = 1;
  opt.convert_to_dds = 1;
  opt.write_all = 0;
  opt.tex_path = appinfo::get_lfd_texture_path(scene);
  std::filesystem::create_directories(opt.tex_path);
  ASSERT_EQ(w.save_project(scene, &opt), 1);
  ASSERT_TRUE(w.new_project());
  ASSERT_TRUE(w.open_project(scene));
  ASSERT_EQ(w.model_scene.models.size(), 1u);
  CCamera& cam = vp->get_camera();
  cam.set_view_params(VEC(0, 0, -100), VEC(0, 0, 0), VEC(0, 1, 0));
  cam.set_proj_params(60.0f, 1.0f, 1000.0f);
  EXPECT_TRUE(near_colour(middle(), shown));
}

}  // namespace

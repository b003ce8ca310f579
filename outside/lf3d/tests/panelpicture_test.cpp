// A panel's picture: the orientation its flips and turns add up to (kept in
// the file), the rectangle with the picture's proportions, the texture kind
// its transparency asks for, and its navigation model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pak/pakfile.h"
#include "outside/lf3d/nodeio.h"
#include "outside/lf3d/world.h"
#include "platform/imageio/imageio.h"
#include "render/texture/texfile.h"
#include "render/texture/texopt.h"
#include "render/texture/texture.h"
#include "testsupport/testsupport.h"

namespace {

// Where the picture's corners land: the texture coordinates drawn at the
// panel's top left, top right and bottom left.
std::vector<float> corner_uvs(const IPanel* p) {
  // The three corners are read in the panel's unit square, (0, 0) being the top left. Flips and
  // quarter turns are affine, so these three settle the fourth: it is top right plus bottom left
  // minus top left.
  std::vector<float> out;
  for (const VEC2& k : {VEC2(0, 0), VEC2(1, 0), VEC2(0, 1)}) {
    const VEC2 uv = IPanel::uv_of(p->get_uv_transf(), k.x, k.y);
    out.push_back(uv.x);
    out.push_back(uv.y);
  }
  return out;
}

// A picture in one plain colour; the tests care for its size and its being readable. The bytes go
// into the string by range, because a BMP header holds zero bytes that would end a C string early.
std::string write_bmp(const lftest::TempDir& dir, const char* name, int w, int h) {
  const std::vector<std::uint32_t> px(static_cast<std::size_t>(w * h), 0xFF336699u);
  const auto bytes = platform::imageio::encode_bmp24(px.data(), w, h, static_cast<std::size_t>(w), true);
  return dir.write(name, std::string(bytes.begin(), bytes.end())).string();
}

// The result of create_tex_file is dropped on purpose of use: an empty, missing or broken file
// still yields a texture object, which the aspect test passes on.
CMyComPtr<ITexture> texture_of(CBaseWorld& w, const std::string& file) {
  auto t = ITexture::create_empty(w.core, 0);
  t->create_tex_file(file.c_str(), nullptr, CTexFileCreateOpt(), 0);
  return t;
}

TEST(PanelPicture, FlipsAndTurnsAddUpAsThePictureShowsThem) {
  struct Case {
    std::vector<int> modes;
    // Pairs of u and v, compared exactly: whole turns and flips give plain zeros and ones, so no
    // tolerance is needed.
    std::vector<float> uvs;  // top left, top right, bottom left
    const char* what;
  };
  const Case cases[] = {
      {{}, {0, 0, 1, 0, 0, 1}, "as it is"},
      {{UV_FLIP_H}, {1, 0, 0, 0, 1, 1}, "mirrored left to right"},
      {{UV_FLIP_V}, {0, 1, 1, 1, 0, 0}, "mirrored top to bottom"},
      // Turned clockwise the picture's bottom left comes to the top left.
      {{UV_ROTATE_CW}, {0, 1, 0, 0, 1, 1}, "turned clockwise"},
      {{UV_ROTATE_CCW}, {1, 0, 1, 1, 0, 0}, "turned counter-clockwise"},
      {{UV_FLIP_H, UV_FLIP_H}, {0, 0, 1, 0, 0, 1}, "two flips undo each other"},
      {{UV_ROTATE_CW, UV_ROTATE_CCW}, {0, 0, 1, 0, 0, 1}, "a turn and its way back"},
      {{UV_ROTATE_CW, UV_ROTATE_CW, UV_ROTATE_CW, UV_ROTATE_CW}, {0, 0, 1, 0, 0, 1}, "four turns"},
      {{UV_ROTATE_CW, UV_ROTATE_CW}, {1, 1, 0, 1, 1, 0}, "half a turn"},
      {{UV_FLIP_H, UV_FLIP_V}, {1, 1, 0, 1, 1, 0}, "both flips are half a turn"},
      // Mirroring a turned picture mirrors it as it now stands.
      {{UV_ROTATE_CW, UV_FLIP_H}, {0, 0, 0, 1, 1, 0}, "turned, then mirrored"},
      {{7, -1}, {0, 0, 1, 0, 0, 1}, "unknown modes do nothing"},
  };
  CBaseWorld w;
  for (const Case& c : cases) {
    auto p = IPanel::create_panel(&w, FRect(0, 0, 1, 1), 0xFFFFFFFFu, nullptr);
    // Order counts, as each mode acts on what the panel shows by then. After UV_ROTATE_CW the
    // corners are (0, 1), (0, 0), (1, 1) and, bottom right, (1, 0); UV_FLIP_H then swaps left with
    // right, which gives (0, 0), (0, 1), (1, 0).
    for (int m : c.modes) p->transf_tex_uv(m);
    EXPECT_EQ(corner_uvs(p), c.uvs) << c.what;
  }
}

TEST(PanelPicture, OrientationIsKeptInTheFileAndOlderFilesShowThePictureAsItIs) {
  lftest::TempDir dir;
  CBaseWorld w;
  CUiStage* page = w.ui_scene.get_active_stage();
  auto p = IPanel::create_panel(&w, FRect(0.1f, 0.1f, 0.5f, 0.5f), 0xFFFFFFFFu, nullptr);
  // Turn, then flip gives the corners 1,1 1,0 0,1; flip, then turn would give 0,0 0,1 1,0, and
  // either step alone something else again. Losing a step or their order in the file would
  // therefore show.
  p->transf_tex_uv(UV_ROTATE_CW);
  p->transf_tex_uv(UV_FLIP_V);
  page->panels.push_back(p);
  const std::string path = (dir.path() / "flip.lfd").string();
  ASSERT_EQ(w.save_project(path, nullptr), 1);

  CBaseWorld back;
  ASSERT_EQ(back.open_project(path), 1);
  CUiStage* bp = back.ui_scene.get_active_stage();
  ASSERT_EQ(bp->panels.size(), 1u);
  EXPECT_EQ(corner_uvs(bp->panels[0]), corner_uvs(p));
  // Equal corners alone would also pass if neither panel had been turned at all; 0 is the picture
  // as it is.
  EXPECT_NE(bp->panels[0]->get_uv_transf(), 0);
  // A copy of the panel keeps it too.
  auto copy = make_com_ptr(new IPanel(*bp->panels[0]));
  EXPECT_EQ(copy->get_uv_transf(), p->get_uv_transf());

  // A panel node written before the orientation was kept: the panel it is
  // read into shows the picture as it is, whatever it showed before.
  const std::string old_file = (dir.path() / "old.tpk").string();
  {
    CPakFile out;
    ASSERT_TRUE(out.create(old_file));
    // p is still turned here, but this call and the hand-written type leave its orientation out of
    // the node, which makes it an old one.
    CPakNode* node = p->save_visitem_to_node(out.get_root(), "panel");
    ASSERT_NE(node, nullptr);
    lf3dio::put_int(node, "panel_type", PANEL_PICTURE);
    ASSERT_TRUE(out.close_file());
  }
  CPakFile in;
  ASSERT_TRUE(in.open(old_file, 1));
  auto reader = IPanel::create_panel(&w, FRect(0, 0, 1, 1), 0xFFFFFFFFu, nullptr);
  // Flipped beforehand, so that the 0 expected below proves that loading resets the orientation
  // and does not merely leave it alone.
  reader->transf_tex_uv(UV_FLIP_H);
  ASSERT_EQ(reader->load_panel_from_node(*in.get_root()->get_children().begin(), nullptr), 1);
  EXPECT_EQ(reader->get_uv_transf(), 0);
}

TEST(PanelPicture, AspectRectangleFollowsThePictureAndLeavesOthersAlone) {
  lftest::TempDir dir;
  const std::string wide = write_bmp(dir, "wide.bmp", 64, 32);
  const std::string broken = dir.write("broken.bmp", "not a picture").string();
  const FRect frt(0.125f, 0.25f, 0.375f, 0.5f);  // 200 x 150 pixels of an 800 x 600 work area
  struct Case {
    std::string file;
    bool turned;
    FRect want;
    const char* what;
  };
  // The width stays and the bottom edge moves. The 64 x 32 picture at 200 pixels wide is 200 * 32
  // / 64 = 100 high, 100 / 600 of the work area; turned it is 32 x 64, so 200 * 64 / 32 = 400
  // high.
  const Case cases[] = {
      {wide, false, FRect(0.125f, 0.25f, 0.375f, 0.25f + 100.0f / 600.0f), "200 wide keeps 2 : 1, so 100 high"},
      {wide, true, FRect(0.125f, 0.25f, 0.375f, 0.25f + 400.0f / 600.0f), "turned, the picture stands 1 : 2"},
      {"", false, frt, "no file"},
      {broken, false, frt, "a file that is no picture"},
      {(dir.path() / "missing.bmp").string(), false, frt, "a missing file"},
  };
  for (const Case& c : cases) {
    CBaseWorld w;
    CVport* vp = w.layout.get(0);
    vp->update_aera_for_client_size(800, 600);
    w.set_world_state(WS_UI_EDIT);
    // The expected fractions hold only if the work area is the full 800 x 600, so this is settled
    // first.
    ASSERT_EQ(IPanel::get_ui_aera(vp), IRect(0, 0, 800, 600));
    auto p = IPanel::create_panel(&w, frt, 0xFFFFFFFFu, nullptr);
    if (c.turned) p->transf_tex_uv(UV_ROTATE_CCW);
    auto tex = texture_of(w, c.file);
    // The turn comes from the panel, the proportions from the texture passed in; the panel itself
    // was created without one.
    const FRect got = p->get_frect_that_aspect_same_with_origin_file(frt, tex, vp);
    EXPECT_FLOAT_EQ(got.left, c.want.left) << c.what;
    EXPECT_FLOAT_EQ(got.top, c.want.top) << c.what;
    EXPECT_FLOAT_EQ(got.right, c.want.right) << c.what;
    EXPECT_FLOAT_EQ(got.bottom, c.want.bottom) << c.what;
  }
  // A view without a work area converts nothing.
  CBaseWorld w;
  CVport* vp = w.layout.get(0);
  // With a 0 x 0 area, turning pixels back into fractions would divide by zero, hence the check
  // for a finite result.
  vp->update_aera_for_client_size(0, 0);
  auto p = IPanel::create_panel(&w, frt, 0xFFFFFFFFu, nullptr);
  const FRect got = p->get_frect_that_aspect_same_with_origin_file(frt, texture_of(w, wide), vp);
  EXPECT_FLOAT_EQ(got.bottom, frt.bottom);
  EXPECT_TRUE(std::isfinite(got.bottom));
}

TEST(PanelPicture, TextureKeepsItsAlphaOnlyWhileThePanelIsBlendedByIt) {
  lftest::TempDir dir;
  CBaseWorld w;
  auto p = IPanel::create_panel(&w, FRect(0, 0, 1, 1), 0xFFFFFFFFu, texture_of(w, write_bmp(dir, "a.bmp", 8, 8)));
  CTexFile* file = p->get_tex()->get_tex_file();
  ASSERT_NE(file, nullptr);
  struct Step {
    int enabled, type;
    TEX_TYPE want;
  };
  // Alpha is kept for type 2 while transparency is enabled. The steps go back and forth so that
  // the change is seen in both directions, and {0, 2} follows {1, 2} so that the switch alone
  // makes the difference.
  const Step steps[] = {{1, 2, TEX_TYPE_COLOR_ALPHA}, {1, 1, TEX_TYPE_COLOR}, {1, 2, TEX_TYPE_COLOR_ALPHA},
                        {0, 2, TEX_TYPE_COLOR},       {1, 3, TEX_TYPE_COLOR}};
  for (const Step& s : steps) {
    p->transp_enabled = s.enabled;
    p->transp_type = s.type;
    p->adjust_tex_format_on_transp_type_changed();
    EXPECT_EQ(file->get_create_opt().get_desired_tex_type(), s.want) << s.enabled << " " << s.type;
  }
  // A texture without a file has nothing to adjust.
  auto bare = IPanel::create_panel(&w, FRect(0, 0, 1, 1), 0xFFFFFFFFu, nullptr);
  bare->transp_enabled = 1;
  bare->transp_type = 2;
  bare->adjust_tex_format_on_transp_type_changed();
  EXPECT_EQ(bare->get_tex()->get_tex_file(), nullptr);
}

TEST(PanelPicture, NavigationModelIsMadeOnceAndCleared) {
  CBaseWorld w;
  auto p = IPanel::create_panel(&w, FRect(0, 0, 1, 1), 0xFFFFFFFFu, nullptr);
  ASSERT_TRUE(p->navi_model.is_zero());
  p->create_navi_model();
  // A copy of the id, so the second call is compared with what the first one made. A zero id
  // stands for no model.
  const CGuid made = p->navi_model;
  EXPECT_FALSE(made.is_zero());
  p->create_navi_model();
  EXPECT_EQ(p->navi_model, made);
  p->set_navi_model(nullptr);
  EXPECT_TRUE(p->navi_model.is_zero());
}

}  // namespace

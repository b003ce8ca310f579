// What the world drawing shows in the editor's views for the debug window's
// switches (culling, front-to-back order, the models drawn and culled, the
// collision figures) and for the collision page's "显示碰撞场景": a scene
// file opened at start-up, seen through one of its cameras picked from the
// view menu, the switches clicked where a user clicks them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <cstdint>
#include <string>
#include <vector>

#include "editor/panels/pages/pages.h"
#include "editor/shell/bars/funcstrip.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/dialogs/debugdlg.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/camobj.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfmdl/meshgen.h"
#include "outside/lfui/buttonst.h"
#include "platform/gfx/device.h"
#include "render/device/device.h"
#include "render/material/material.h"
#include "testsupport/testsupport.h"

namespace {

constexpr float kUp = 500.0f;

// A model of the scene file: a box of half edge `half` at `at`.
struct Part {
  const char* name;
  VEC at;
  float half;
  bool visible;
  int collision;     // COL_SUBSTT_
  bool transparent;  // half-transparent, writing depth
};

// Every part stands 500 above the ground, and so does the camera "look":
// at (0, 500, -300) looking along +z, 60 degrees wide, from 1 to 2000. The
// ground grid stays in the lower half of the view, below the horizon.
class WorldDrawTest : public studiotest::EditorTest {
 protected:
  void open(const std::vector<Part>& parts) {
    const std::string scene = (dir.path() / "draw.lfd").string();
    {
      CBaseWorld maker;
      for (const Part& p : parts) {
        CMyComPtr<IMaterial> mtl = IMaterial::create_empty(maker.core);
        if (p.transparent) {
          mtl->enable_transp(1);
          mtl->set_transp_type(TRANSP_TYPE_FACTOR);
          mtl->set_transparent_factor(128);
          mtl->set_src_blend(5);
          mtl->set_dst_blend(6);
          mtl->set_zwrite(1);
        }
        auto mesh = IMesh::create_from_sys_mesh(maker.core, meshgen::make_box(p.half, p.half, p.half), mtl);
        auto m = IModel::create_empty(&maker, p.name);
        m->set_main_mesh(mesh);
        m->set_wts(MAT::get_pan_matrix(p.at + VEC(0, kUp, 0)));
        m->set_visible(p.visible ? 1 : 0);
        std::string err;
        m->set_col_substt_type(nullptr, p.collision, 0, nullptr, err);
        maker.model_scene.models.push_back(m);
      }
      CCamera cam;
      cam.set_view_params(VEC(0, kUp, -300), VEC(0, kUp, 0), VEC(0, 1, 0));
      cam.set_proj_params(60.0f, 1.0f, 2000.0f);
      // Its far plane as stored, not reaching what the scene holds.
      auto look = ICamObj::create_simple(&maker, "look", cam);
      look->auto_far = 0;
      maker.cam_scene.cams.push_back(look);
      ASSERT_EQ(maker.save_project(scene, nullptr), 1);
    }
    ASSERT_TRUE(start({scene}));
    hide_splash();
    ASSERT_NE(g_world, nullptr);
    ASSERT_EQ(g_world->model_scene.models.size(), parts.size());
    frame = g_mainframe;
    vp = g_world->get_active_view();
    ASSERT_NE(vp, nullptr);
    look_through("look");
  }

  // The debug window, opened by its menu command.
  CDlgDebugInfo* debug_window() {
    for (int i = 0; i < 12; ++i) {
      QMenu* menu = frame->GetMainMenuPopup(i);
      if (QAction* a = menu ? menufun::find_command(menu, 32949) : nullptr) {
        a->trigger();
        break;
      }
    }
    CDlgDebugInfo* dlg = frame->GetDebugInfoDlg();
    EXPECT_TRUE(dlg && dlg->isVisible());
    return dlg;
  }
  static QCheckBox* box(QWidget* dlg, int id) {
    return dlg->findChild<QCheckBox*>(QStringLiteral("ctl_%1").arg(id));
  }

  // The view drawn now, pixel by pixel (colour only).
  std::vector<std::uint32_t> picture() {
    std::vector<std::uint32_t> px = studiotest::view_picture(g_world, vp);
    for (std::uint32_t& p : px) p &= 0xFFFFFFu;
    return px;
  }
  std::uint32_t at(const std::vector<std::uint32_t>& px, float fx, float fy) const {
    const gfx::Viewport& r = vp->get_rect();
    const std::size_t x = static_cast<std::size_t>(fx * static_cast<float>(r.width));
    const std::size_t y = static_cast<std::size_t>(fy * static_cast<float>(r.height));
    return px.at(y * r.width + x);
  }
  // Yellow text in the top left corner of the view's 3D area.
  bool text_in_corner(const std::vector<std::uint32_t>& px) const {
    const IRect a = vp->get_3d_aera();
    const std::size_t w = vp->get_rect().width;
    for (int y = a.top; y < a.top + 40; ++y)
      for (int x = a.left; x < a.left + 160; ++x) {
        const std::uint32_t p = px.at(static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x));
        if (((p >> 16) & 0xFF) >= 0xC0 && ((p >> 8) & 0xFF) >= 0xC0 && (p & 0xFF) <= 0x40) return true;
      }
    return false;
  }
  std::vector<std::string> draw_order() {
    std::vector<IModel*> list;
    g_world->get_models_to_draw(vp, list);
    std::vector<std::string> names;
    for (IModel* m : list) names.push_back(m->get_name());
    return names;
  }

  lftest::MessageBoxRecorder boxes;
  CMainFrame* frame = nullptr;
  CVport* vp = nullptr;
};

// Two boxes in view; one beside it, one behind the eye and one past the far
// plane; one hidden.
const std::vector<Part> kSpread = {
    {"front", VEC(0, 0, 0), 10, true, COL_SUBSTT_ON, false},
    {"side", VEC(1500, 0, 0), 10, true, COL_SUBSTT_ON, false},
    {"behind", VEC(0, 0, -600), 10, true, COL_SUBSTT_NONE, false},
    {"right", VEC(60, 0, 100), 10, true, COL_SUBSTT_NONE, false},
    {"far", VEC(0, 0, 3000), 10, true, COL_SUBSTT_NONE, false},
    {"hidden", VEC(0, 0, 50), 10, false, COL_SUBSTT_NONE, false},
};

TEST_F(WorldDrawTest, CullingKeepsThePictureAndTheViewCountsWhatItLeavesOut) {
  ASSERT_NO_FATAL_FAILURE(open(kSpread));
  CDlgDebugInfo* dlg = debug_window();
  ASSERT_TRUE(dlg);
  QCheckBox* vfc = box(dlg, 3389);
  QCheckBox* info = box(dlg, 3388);
  ASSERT_TRUE(vfc && info);
  ASSERT_TRUE(vfc->isChecked());  // culling is on in a new editor
  ASSERT_FALSE(info->isChecked());

  const std::vector<std::uint32_t> culled = picture();
  ASSERT_FALSE(culled.empty());
  EXPECT_NE(at(culled, 0.5f, 0.5f), at(culled, 0.5f, 0.05f)) << "the front box stands in the middle";
  EXPECT_FALSE(text_in_corner(culled));
  EXPECT_EQ(draw_order(), (std::vector<std::string>{"front", "right"}));

  info->click();
  std::vector<std::uint32_t> px = picture();
  EXPECT_TRUE(text_in_corner(px));
  EXPECT_EQ(g_world->get_debug_text(vp), "VFC on: 2 drawn, 3 culled\n");

  info->click();
  vfc->click();
  EXPECT_EQ(g_world->model_scene.vfc_on, 0);
  EXPECT_EQ(picture(), culled) << "culling changes nothing that shows";
  EXPECT_EQ(draw_order(), (std::vector<std::string>{"front", "side", "behind", "right", "far"}));
  info->click();
  picture();
  EXPECT_EQ(g_world->get_debug_text(vp), "VFC off: 5 drawn, 0 culled\n");

  // Off again: the corner is the scene's.
  info->click();
  EXPECT_FALSE(text_in_corner(picture()));
}

TEST_F(WorldDrawTest, FrontToBackDrawsOpaqueModelsNearestFirstAndTransparentOnesLast) {
  // "glass", first in the list and nearest, covers the middle of "front"
  // and reaches past it; "back" lies behind both.
  ASSERT_NO_FATAL_FAILURE(open({
      {"glass", VEC(0, 0, -100), 30, true, COL_SUBSTT_NONE, true},
      {"back", VEC(-40, 0, 500), 10, true, COL_SUBSTT_NONE, false},
      {"front", VEC(0, 0, 0), 10, true, COL_SUBSTT_NONE, false},
      {"right", VEC(60, 0, 100), 10, true, COL_SUBSTT_NONE, false},
  }));
  CDlgDebugInfo* dlg = debug_window();
  ASSERT_TRUE(dlg);
  QCheckBox* order = box(dlg, 3390);
  ASSERT_TRUE(order);
  ASSERT_FALSE(order->isChecked());

  EXPECT_EQ(draw_order(), (std::vector<std::string>{"back", "front", "right", "glass"}));
  const std::vector<std::uint32_t> listed = picture();
  // Through the glass: the front box where it stands, the background beside
  // it. Had the glass been drawn first, writing depth, the box behind it
  // would not show through.
  EXPECT_NE(at(listed, 0.5f, 0.5f), at(listed, 0.5f, 0.5f - 0.12f));

  order->click();
  EXPECT_EQ(g_world->model_scene.front_to_back, 1);
  EXPECT_EQ(draw_order(), (std::vector<std::string>{"front", "right", "back", "glass"}));
  EXPECT_EQ(picture(), listed) << "the order changes nothing that shows";

  order->click();
  EXPECT_EQ(draw_order(), (std::vector<std::string>{"back", "front", "right", "glass"}));
}

TEST_F(WorldDrawTest, CollisionInformationCountsTheCollisionScene) {
  ASSERT_NO_FATAL_FAILURE(open(kSpread));
  CDlgDebugInfo* dlg = debug_window();
  ASSERT_TRUE(dlg);
  QCheckBox* collide = box(dlg, 3391);
  ASSERT_TRUE(collide);
  EXPECT_FALSE(text_in_corner(picture()));
  collide->click();
  EXPECT_EQ(g_world->collide_scene.info_on, 1);
  EXPECT_TRUE(text_in_corner(picture()));
  // "front" and "side" collide; nothing is built yet.
  EXPECT_EQ(g_world->get_debug_text(vp), "Collision: 2 models, 0 faces, 0 vertices, octree none\n");

  // Built on the collision page: two boxes of 12 faces and 24 vertices.
  QTest::mouseClick(frame->GetMainBar()->GetFuncStrip()->GetButton(PAGE_COLLISION), Qt::LeftButton);
  auto* rebuild = frame->findChild<QPushButton*>(QStringLiteral("ctl_3265"));
  ASSERT_TRUE(rebuild && rebuild->isVisible());
  rebuild->click();
  EXPECT_EQ(g_world->get_debug_text(vp), "Collision: 2 models, 24 faces, 48 vertices, octree built\n");

  collide->click();
  EXPECT_EQ(g_world->get_debug_text(vp), "");
}

TEST_F(WorldDrawTest, TheCollisionSwitchLaysTheCollisionSceneOverTheView) {
  // An invisible wall in the middle that collides; on the left a visible
  // box that does not.
  ASSERT_NO_FATAL_FAILURE(open({
      {"wall", VEC(0, 0, 0), 20, false, COL_SUBSTT_ON, false},
      {"plain", VEC(-100, 0, 0), 40, true, COL_SUBSTT_NONE, false},
  }));
  QTest::mouseClick(frame->GetMainBar()->GetFuncStrip()->GetButton(PAGE_COLLISION), Qt::LeftButton);
  auto* show = frame->findChild<CButtonST*>(QStringLiteral("ctl_3264"));
  ASSERT_TRUE(show && show->isVisible());
  ASSERT_EQ(show->GetCheck(), 0);

  const std::vector<std::uint32_t> before = picture();
  // Samples a little above the horizon, clear of the ground grid.
  const float wall = 0.5f, plain = 0.5f - 0.29f, row = 0.46f;
  EXPECT_EQ(at(before, wall, row), at(before, 0.5f, 0.05f)) << "the wall is invisible";
  EXPECT_NE(at(before, plain, row), at(before, 0.5f, 0.05f)) << "the plain box shows";

  show->click();
  ASSERT_EQ(g_world->model_scene.show_collide, 1);
  const std::vector<std::uint32_t> shown = picture();
  const std::uint32_t p = at(shown, wall, row);
  const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  EXPECT_GT(r, g) << std::hex << p;
  EXPECT_GT(g, b) << std::hex << p;  // orange over the grey background
  EXPECT_EQ(at(shown, plain, row), at(before, plain, row)) << "a model that does not collide is not covered";
  EXPECT_EQ(at(shown, 0.5f, 0.05f), at(before, 0.5f, 0.05f));

  show->click();
  EXPECT_EQ(picture(), before);
}

}  // namespace

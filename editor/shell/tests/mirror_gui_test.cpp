// Mirroring in the running editor, as the designer does it: "镜像" started
// from the object menu, the model of a scene picked with a click in the view
// and the axis buttons of the tool's panel clicked. A box or ball mirrored
// about its centre is the same box or ball, so the view must show the same
// picture, the model seen from its outside and lit on the sun's side,
// whichever axes it was mirrored on and whichever fill mode shows it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <cstdint>
#include <string>
#include <vector>

#include "editor/shell/frame/childview.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/camobj.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfmdl/meshgen.h"
#include "platform/gfx/device.h"
#include "render/rwnd/mousetool.h"
#include "render/device/device.h"
#include "testsupport/pictures.h"
#include "testsupport/testsupport.h"

namespace {

const VEC kCentre(30, 50, -20);
constexpr int kMirrorX = 3523, kMirrorY = 3522, kMirrorZ = 3521;

class MirrorTest : public studiotest::EditorTest {
 protected:
  // A scene of one model at kCentre, lit by a sun that shines on three faces
  // of a box differently, seen from a corner above through its camera
  // "corner".
  void open(const std::string& name, const MeshPtr& shape) {
    const std::string scene = (dir.path() / (name + ".lfd")).string();
    {
      CBaseWorld maker;
      auto m = IModel::create_empty(&maker, name);
      m->set_main_mesh(IMesh::create_from_sys_mesh(maker.core, shape, nullptr));
      m->set_wts(MAT::get_pan_matrix(kCentre));
      maker.model_scene.models.push_back(m);
      maker.env_scene.sun_dir = 30.0f;
      CCamera cam;
      cam.set_view_params(VEC(180, 180, 160), kCentre, VEC(0, 1, 0));
      cam.set_proj_params(60.0f, 1.0f, 2000.0f);
      maker.cam_scene.cams.push_back(ICamObj::create_simple(&maker, "corner", cam));
      ASSERT_EQ(maker.save_project(scene, nullptr), 1);
    }
    ASSERT_TRUE(start({scene}));
    hide_splash();
    ASSERT_NE(g_world, nullptr);
    vp = g_world->get_active_view();
    ASSERT_NE(vp, nullptr);
    look_through("corner");
  }

  // Runs a command of the object menu.
  static void command(int id) {
    QAction* a = menufun::find_command(g_mainframe->GetMainMenuPopup(5), id);
    ASSERT_NE(a, nullptr) << id;
    a->trigger();
  }

  // "镜像" started from the object menu, the model picked with a click on
  // its centre and the gizmo put in world axes: it stays as it is when the
  // model is mirrored, and so does the rest of the view but the model.
  void start_mirror() {
    ASSERT_NO_FATAL_FAILURE(command(ID_TRANSFORM_MIRROR));
    ASSERT_EQ(g_world->get_mt()->get_name(), "镜像物体");
    VEC at;
    ASSERT_TRUE(vp->proj_3dpos_to_screen(kCentre, at, MAT::get_identity()));
    QTest::mouseClick(g_mainframe->GetSingleView()->get_present_window(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(static_cast<int>(at.x), static_cast<int>(at.y)));
    ASSERT_TRUE(lftest::wait_until([]() { return g_world->selection.size() == 1; }));
    auto* axes = control<QComboBox>(1083);
    ASSERT_NE(axes, nullptr);
    axes->setCurrentIndex(1);
    ASSERT_EQ(axes->currentText(), QStringLiteral("World (世界)"));
  }

  // The mirror panel's control `id`, shown in the mouse-tool bar.
  template <class T>
  static T* control(int id) {
    for (T* c : g_mainframe->findChildren<T*>(QStringLiteral("ctl_%1").arg(id)))
      if (c->isVisibleTo(g_mainframe)) return c;
    return nullptr;
  }

  // The view drawn now, pixel by pixel.
  std::vector<std::uint32_t> picture() { return studiotest::view_picture(g_world, vp); }

  lftest::MessageBoxRecorder boxes;
  CVport* vp = nullptr;
};

TEST_F(MirrorTest, AMirroredBoxLooksLikeTheBox) {
  ASSERT_NO_FATAL_FAILURE(open("box", meshgen::make_box(40, 40, 40)));
  ASSERT_NO_FATAL_FAILURE(start_mirror());

  const std::vector<std::uint32_t> plain = picture();
  ASSERT_FALSE(plain.empty());
  const std::size_t box = lftest::pixels_not(plain, plain[0]);
  ASSERT_GT(box, 5000u);
  const struct {
    const char* name;
    std::vector<int> buttons;
  } cases[] = {
      {"x", {kMirrorX}},
      {"y", {kMirrorY}},
      {"z", {kMirrorZ}},
      {"x and y", {kMirrorX, kMirrorY}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int id : c.buttons) {
      auto* b = control<QPushButton>(id);
      ASSERT_NE(b, nullptr);
      ASSERT_TRUE(b->isEnabled());
      b->click();
    }
    const MAT& m = g_world->model_scene.models.front()->get_wts();
    EXPECT_EQ(m.have_flip(), c.buttons.size() % 2);
    EXPECT_LE(lftest::pixels_apart(picture(), plain, 6), box / 50);
    // Clicked again in the other order, the buttons put the box back.
    for (auto it = c.buttons.rbegin(); it != c.buttons.rend(); ++it) control<QPushButton>(*it)->click();
    EXPECT_EQ(g_world->model_scene.models.front()->get_wts().have_flip(), 0);
  }
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(MirrorTest, AMirroredBallShowsNothingOfItsFarSideInAnyFillMode) {
  // A ball whose edges are their own mirror image, with faces without area
  // where its cells meet at the poles; the camera looks down on it, so its
  // lower pole lies on the far side. Mirrored, it must show the picture of
  // the ball in every fill mode, set from the display menu: a few pixels may
  // come out the other way where the ends of lines round differently, and
  // in solid with wireframe where the lines fight the faces they lie on for
  // depth.
  ASSERT_NO_FATAL_FAILURE(open("ball", meshgen::make_fan_sphere(40, 16, 8)));
  ASSERT_NO_FATAL_FAILURE(start_mirror());
  const struct {
    const char* name;
    int command;
    int mode;
    std::size_t may_differ;
  } fills[] = {
      {"线框显示", 32849, LF_FILL_WIRE, 6},
      {"点显示", 32962, LF_FILL_POINT, 6},
      {"实体+线框显示", 32961, LF_FILL_SOLID_WIRE, 150},
      {"实体显示", 32848, LF_FILL_SOLID, 6},
  };
  for (const auto& f : fills) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(g_mainframe->OnCommand(f.command));
    ASSERT_EQ(g_world->fill_mode, f.mode);
    const std::vector<std::uint32_t> plain = picture();
    ASSERT_FALSE(plain.empty());
    for (int axis : {kMirrorX, kMirrorY}) {
      SCOPED_TRACE(axis == kMirrorX ? "x" : "y");
      auto* b = control<QPushButton>(axis);
      ASSERT_NE(b, nullptr);
      b->click();
      ASSERT_EQ(g_world->model_scene.models.front()->get_wts().have_flip(), 1);
      EXPECT_LE(lftest::pixels_apart(picture(), plain, 6), f.may_differ);
      b->click();
    }
  }
  EXPECT_EQ(boxes.count(), 0u);
}

}  // namespace

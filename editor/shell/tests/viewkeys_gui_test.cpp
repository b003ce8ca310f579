// Keys typed into a 3D view: they arrive at the view's native window, go to
// the world's keyboard processor first and on to the frame's accelerators
// when the processor leaves them; walking ends whenever the view can no
// longer see the releases of the keys held in it.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <QWindow>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/file/filefun.h"
#include "editor/panels/material/matlibpanel.h"
#include "editor/panels/model/brower.h"
#include "editor/panels/pages/creator.h"
#include "editor/panels/pages/pages.h"
#include "editor/shell/app/app.h"
#include "editor/shell/bars/funcstrip.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/toolbars.h"
#include "editor/shell/dialogs/copydlg.h"
#include "editor/shell/frame/childview.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/splash/logo.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/model.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfcom/modellist.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/iconcombo.h"
#include "outside/lfui/superedit.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfmdl/meshgen.h"
#include "platform/process/process.h"
#include "platform/ui/ui.h"
#include "testsupport/testsupport.h"
#include "testsupport/xkeys.h"

namespace {

class ViewKeysTest : public studiotest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    const std::string scene = studiotest::save_box_scene((dir.path() / "keys.lfd").string());
    ASSERT_FALSE(scene.empty());
    ASSERT_TRUE(start({scene}));
    hide_splash();
    view_ = g_mainframe->GetSingleView();
    ASSERT_NE(view_, nullptr);
    ASSERT_TRUE(focus(view_));
  }

  // The native window the view presents into: where the window system
  // delivers the keys typed into the view.
  QWindow* surface() const { return view_->get_present_window(); }
  static bool walking() {
    for (int k : g_world->move_keys)
      if (k) return true;
    return false;
  }

  using KeySeen = studiotest::KeySeen;

  lftest::MessageBoxRecorder boxes_;
  CChildView* view_ = nullptr;
};

TEST_F(ViewKeysTest, KeysOnTheViewsWindowReachTheProcessorAndTheAccelerators) {
  CWorld* w = g_world;
  ASSERT_EQ(w->model_scene.models.size(), 1u);
  w->selection.set_item(w->model_scene.models[0].get(), 1);

  // Delete is the processor's: the selection goes once (the accelerator of
  // the same key does not run as well).
  QTest::keyClick(surface(), Qt::Key_Delete);
  EXPECT_EQ(w->model_scene.models.size(), 0u);

  // Walk keys typed into the native window walk.
  QTest::keyPress(surface(), Qt::Key_W);
  EXPECT_EQ(w->move_keys[CMoveCtrl::MOVE_FORWARD], 1);
  QTest::keyRelease(surface(), Qt::Key_W);
  EXPECT_FALSE(walking());

  // Ctrl+N is left by the processor and reaches the frame's accelerator:
  // it asks about the deleted box, and the new scene has no name.
  ASSERT_FALSE(w->get_project_filename().empty());
  boxes_.answer(platform::ui::Answer::No);
  QTest::keyClick(surface(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(boxes_.texts(), std::vector<std::string>{"是否保存当前工程?"});
  EXPECT_TRUE(g_world->get_project_filename().empty());
}

TEST_F(ViewKeysTest, WalkingEndsWhenTheViewCannotSeeTheRelease) {
  CWorld* w = g_world;
  struct Case {
    const char* name;
    std::function<void(QWidget* view)> leave;
  };
  const Case cases[] = {
      {"a click on the command panel",
       [](QWidget*) {
         auto* edit = new QLineEdit(g_mainframe->GetMainBar());
         edit->show();
         edit->setFocus(Qt::MouseFocusReason);
       }},
      {"a pop-up",
       [](QWidget* view) {
         auto* menu = new QMenu(view);
         menu->addAction("x");
         menu->popup(view->mapToGlobal(QPoint(5, 5)));
         EXPECT_TRUE(lftest::wait_until([menu]() { return menu->isVisible(); }));
         menu->close();
         menu->deleteLater();
       }},
      {"a modal dialog",
       [](QWidget*) {
         QDialog dlg(g_mainframe);
         studiotest::when_modal<QDialog>([](QDialog* d) { d->reject(); });
         dlg.exec();
       }},
      {"the application turning inactive",
       [](QWidget*) { emit qApp->applicationStateChanged(Qt::ApplicationInactive); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(focus(view_));
    QTest::keyPress(surface(), Qt::Key_W);
    ASSERT_TRUE(walking());
    c.leave(view_);
    EXPECT_FALSE(walking());
    // Back in the view, the key held before walks again at its next press.
    ASSERT_TRUE(focus(view_));
    QTest::keyPress(surface(), Qt::Key_W, Qt::NoModifier);
    EXPECT_EQ(w->move_keys[CMoveCtrl::MOVE_FORWARD], 1);
    QTest::keyRelease(surface(), Qt::Key_W);
    EXPECT_FALSE(walking());
  }
}

TEST_F(ViewKeysTest, TwoKeysOfOneDirectionWalkUntilBothAreReleased) {
  CWorld* w = g_world;
  QTest::keyPress(surface(), Qt::Key_Up);
  QTest::keyPress(surface(), Qt::Key_W);
  // A held key repeats its press; only the first press counts.
  QTest::keyPress(surface(), Qt::Key_W, Qt::NoModifier);
  EXPECT_EQ(w->move_keys[CMoveCtrl::MOVE_FORWARD], 2);
  QTest::keyRelease(surface(), Qt::Key_W);
  EXPECT_TRUE(walking());
  QTest::keyRelease(surface(), Qt::Key_Up);
  EXPECT_FALSE(walking());
}

// The states of a pop-up's items as its opening leaves them.
std::map<int, std::pair<bool, bool>> opened_states(QMenu* menu) {
  menu->popup(QPoint(0, 0));
  EXPECT_TRUE(lftest::wait_until([menu]() { return menu->isVisible(); }));
  std::map<int, std::pair<bool, bool>> states;
  for (QAction* a : menu->actions())
    if (const int id = menufun::get_command(a)) states[id] = {a->isEnabled(), a->isChecked()};
  menu->close();
  return states;
}

QMenu* sub_menu(QMenu* menu, const char* title) {
  for (QAction* a : menu->actions())
    if (a->menu() && a->text() == QString::fromUtf8(title)) return a->menu();
  return nullptr;
}

TEST_F(ViewKeysTest, KeysOfTheViewChangeTheViewAndTheMenuShowsIt) {
  CWorld* w = g_world;
  QMenu* positions = sub_menu(g_mainframe->GetMainMenuPopup(4), "默认相机 ( 旋转 )");
  ASSERT_NE(positions, nullptr);

  // T looks from the top; only "顶视图" is ticked.
  ASSERT_TRUE(focus(view_));
  QTest::keyClick(surface(), Qt::Key_T);
  const auto states = opened_states(positions);
  ASSERT_EQ(states.size(), 9u);
  for (const auto& [id, st] : states) EXPECT_EQ(st.second, id == 32816) << id;

  // Shift with plus widens the view by 1.05 and leaves the speed alone
  // (the key comes with the modifiers it was typed with).
  ASSERT_TRUE(focus(view_));
  QTest::keyClick(surface(), Qt::Key_P);  // perspective, so the field of view counts
  ICamObj* cam = w->get_active_view()->get_def_cam_obj();
  const float fov = cam->cam.get_fov();
  const float speed = cam->speed;
  ASSERT_TRUE(focus(view_));
  QTest::keyClick(surface(), Qt::Key_Plus, Qt::ShiftModifier);
  EXPECT_NEAR(cam->cam.get_fov(), fov * 1.05f, 1e-5f);
  EXPECT_EQ(cam->speed, speed);
  ASSERT_TRUE(focus(view_));
  QTest::keyClick(surface(), Qt::Key_Plus);
  EXPECT_NEAR(cam->speed, speed * 1.2f, 1e-3f);
  EXPECT_NEAR(cam->cam.get_fov(), fov * 1.05f, 1e-5f);

  // Shift with the main keyboard's minus arrives as an underscore: it
  // narrows the view as Shift with the keypad's minus does.
  const struct {
    const char* key;
    Qt::Key code;
    Qt::KeyboardModifiers mods;
  } narrowing[] = {{"main keyboard", Qt::Key_Underscore, Qt::ShiftModifier},
                   {"keypad", Qt::Key_Minus, Qt::ShiftModifier | Qt::KeypadModifier}};
  for (const auto& k : narrowing) {
    SCOPED_TRACE(k.key);
    const float before = cam->cam.get_fov();
    ASSERT_TRUE(focus(view_));
    QTest::keyClick(surface(), k.code, k.mods);
    EXPECT_NEAR(cam->cam.get_fov(), before / 1.05f, 1e-5f);
    EXPECT_NEAR(cam->speed, speed * 1.2f, 1e-3f);
  }
}

TEST_F(ViewKeysTest, ShiftedCommaAndPeriodStepThroughTheCameras) {
  CWorld* w = g_world;
  for (const char* name : {"one", "two"})
    w->cam_scene.cams.push_back(ICamObj::create_simple(w, name, w->get_active_view()->get_camera()));
  auto looking_through = [w]() { return w->get_active_view()->get_def_cam_obj()->get_name(); };
  // Qt names the signs typed with Shift: greater and less.
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* then;
  } steps[] = {{Qt::Key_Period, Qt::NoModifier, "one"},
               {Qt::Key_Greater, Qt::ShiftModifier, "two"},
               {Qt::Key_Less, Qt::ShiftModifier, "one"},
               {Qt::Key_Less, Qt::ShiftModifier, "two"},
               {Qt::Key_Comma, Qt::NoModifier, "one"}};
  for (const auto& st : steps) {
    ASSERT_TRUE(focus(view_));
    QTest::keyClick(surface(), st.key, st.mods);
    EXPECT_EQ(looking_through(), st.then) << st.key;
  }
}

TEST_F(ViewKeysTest, MTogglesTheMaterialLibrary) {
  QMenu* script = g_mainframe->GetMainMenuPopup(8);
  ASSERT_NE(script, nullptr);
  for (bool shown : {true, false}) {
    ASSERT_TRUE(focus(view_));
    QTest::keyClick(surface(), Qt::Key_M);
    EXPECT_EQ(g_matlib_panel && g_matlib_panel->isVisible(), shown);
    EXPECT_EQ(opened_states(script)[32810].second, shown);
  }
}

// Keys that do what a menu command does leave the editor as the command
// does: the model list, the tool buttons and the property pages show the
// change at once. A scene of two boxes apart, a walking and an orbiting
// camera.
class KeyRefreshTest : public studiotest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    const std::string scene = (dir.path() / "refresh.lfd").string();
    {
      CBaseWorld w;
      studiotest::add_box(w, "box01", VEC(10, 10, 10), VEC(-60, 10, 0));
      studiotest::add_box(w, "box02", VEC(10, 10, 10), VEC(60, 10, 0));
      CCamera c;
      c.set_view_params(VEC(0, 170, -400), VEC(0, 170, 0), VEC(0, 1, 0));
      w.cam_scene.cams.push_back(ICamObj::create_simple(&w, "walker", c));
      auto orbiter = ICamObj::create_simple(&w, "orbiter", c);
      orbiter->set_cam_type(nullptr, CAM_DEFAULT);
      w.cam_scene.cams.push_back(orbiter);
      ASSERT_EQ(w.save_project(scene, nullptr), 1);
    }
    ASSERT_TRUE(start({scene}));
    hide_splash();
    view_ = g_mainframe->GetSingleView();
    ASSERT_NE(view_, nullptr);
    auto* brower = g_mainframe->findChild<CDlgBrower*>();
    ASSERT_NE(brower, nullptr);
    list_ = brower->GetList();
  }
  void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { press_in_view(view_, key, mods); }
  // The names the model list shows.
  std::vector<std::string> rows() const {
    std::vector<std::string> names;
    for (int i = 0; i < list_->get_item_count(); ++i) names.push_back(list_->get_binded_data(i)->captions.front());
    return names;
  }
  // A click on the model list's row of that name, as the user selects.
  void click_row(const std::string& name) {
    const auto names = rows();
    const auto at = std::find(names.begin(), names.end(), name);
    ASSERT_NE(at, names.end()) << name;
    EditorTest::click_row(list_, static_cast<int>(at - names.begin()));
  }
  static CButtonST* button(int id) {
    return g_mainframe->GetToolbarHost()->GetToolbar()->findChild<CButtonST*>(QStringLiteral("ctl_%1").arg(id));
  }
  // A control of the property pages of walking cameras.
  template <class T>
  static T* walker_page_control(int id) {
    auto* pages = g_mainframe->GetMainBar()->findChild<QWidget*>(QStringLiteral("cam_rollup_%1").arg(CAM_WALK));
    return pages ? pages->findChild<T*>(QStringLiteral("ctl_%1").arg(id)) : nullptr;
  }

  CChildView* view_ = nullptr;
  CModelReportList* list_ = nullptr;
};

TEST_F(KeyRefreshTest, DeleteAndCtrlVUpdateTheModelListAndTheUndoButton) {
  const auto undo = [] { return button(1105)->isEnabled(); };
  ASSERT_EQ(rows(), (std::vector<std::string>{"box01", "box02"}));
  ASSERT_FALSE(undo());

  click_row("box02");
  press(Qt::Key_Delete);
  EXPECT_EQ(rows(), std::vector<std::string>{"box01"});
  EXPECT_TRUE(undo());

  click_row("box01");
  studiotest::when_modal<CDlgCopy>([](CDlgCopy* d) { d->accept(); });
  press(Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(g_world->model_scene.models.size(), 2u);
  EXPECT_EQ(rows().size(), 2u);

  std::vector<std::string> models;
  for (const auto& m : g_world->model_scene.models) models.push_back(m->get_name());
  EXPECT_EQ(rows(), models);
}

TEST_F(KeyRefreshTest, ViewAndCameraKeysUpdateTheToolButtonsAndTheCameraPages) {
  // A key that gives the view a new angle empties the view-angle redo
  // list: "下一视角" goes grey at once. Each key starts from a view with one
  // step to redo, made through the camera menu and the "上一视角" button.
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int before;  // the camera menu command whose view the key changes
  };
  const Case cases[] = {
      {"T", Qt::Key_T, Qt::NoModifier, 32817},          {"F", Qt::Key_F, Qt::NoModifier, 32817},
      {"L", Qt::Key_L, Qt::NoModifier, 32817},          {"U", Qt::Key_U, Qt::NoModifier, 32817},
      {"P", Qt::Key_P, Qt::NoModifier, 32818},          {"Shift +", Qt::Key_Plus, Qt::ShiftModifier, 32817},
      {"Shift -", Qt::Key_Underscore, Qt::ShiftModifier, 32817}, {"Z", Qt::Key_Z, Qt::NoModifier, 32803},
  };
  click_row("box01");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_mainframe->OnCommand(c.before);
    g_mainframe->OnCommand(32816);
    QTest::mouseClick(button(1108), Qt::LeftButton);
    ASSERT_TRUE(button(1109)->isEnabled());
    press(c.key, c.mods);
    EXPECT_FALSE(button(1109)->isEnabled());
    EXPECT_TRUE(button(1108)->isEnabled());
  }

  // G: the ground button follows the ground.
  for (int i = 0; i < 2; ++i) {
    press(Qt::Key_G);
    EXPECT_EQ(button(1112)->GetCheck(), g_world->show_ground ? 1 : 0);
  }

  // The period key looks through the walking camera: of the two camera
  // modes only the walking one suits it now.
  ASSERT_TRUE(button(1091)->isEnabled());
  press(Qt::Key_Period);
  ASSERT_EQ(g_world->get_active_view()->get_def_cam_obj()->get_name(), "walker");
  EXPECT_FALSE(button(1091)->isEnabled());
  EXPECT_TRUE(button(1092)->isEnabled());

  // Its pages show what + and Q change: the speed, and flying.
  ASSERT_TRUE(g_mainframe->OnCommand(32905));
  auto* speed = walker_page_control<CSuperEdit>(3245);
  auto* fly = walker_page_control<QRadioButton>(3538);
  ASSERT_TRUE(speed && fly);
  ASSERT_FALSE(fly->isChecked());
  ICamObj* cam = g_world->get_active_view()->get_def_cam_obj();
  const float was = cam->speed;
  press(Qt::Key_Plus);
  ASSERT_NEAR(cam->speed, was * 1.2f, 1e-3f);
  EXPECT_NEAR(speed->get_pos(), cam->speed, 1e-3f);
  press(Qt::Key_Minus);
  EXPECT_NEAR(speed->get_pos(), was, 1e-3f);
  press(Qt::Key_Q);
  ASSERT_EQ(cam->walking, 0);
  EXPECT_TRUE(fly->isChecked());

  // The comma key goes to the orbiting camera, the camera list (C) back to
  // the view's own one.
  press(Qt::Key_Comma);
  ASSERT_EQ(g_world->get_active_view()->get_def_cam_obj()->get_name(), "orbiter");
  EXPECT_TRUE(button(1091)->isEnabled());
  press(Qt::Key_Period);
  ASSERT_FALSE(button(1091)->isEnabled());
  const auto old = menufun::set_menu_exec_handler([](QMenu* menu, const QPoint&) {
    for (QAction* a : menu->actions())
      if (a->text() == QStringLiteral("当前视图")) return a->data().toInt();
    return 0;
  });
  press(Qt::Key_C);
  menufun::set_menu_exec_handler(old);
  EXPECT_NE(g_world->get_active_view()->get_def_cam_obj()->get_name(), "walker");
  EXPECT_TRUE(button(1091)->isEnabled());
}

// A scene to walk in: a ground whose top is at height 0, a low platform
// across the way (top 40, from z 300 to 500) and a tall wall (from z 890),
// all of them collision models; a walking and a flying camera of body
// height 100 (so they keep 10 from what they collide with).
class WalkTest : public studiotest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    const std::string scene = (dir.path() / "walk.lfd").string();
    {
      CBaseWorld w;
      studiotest::add_box(w, "ground", VEC(2000, 5, 2000), VEC(0, -5, 0));
      studiotest::add_box(w, "platform", VEC(200, 20, 100), VEC(0, 20, 400));
      studiotest::add_box(w, "wall", VEC(200, 250, 10), VEC(0, 250, 900));
      add_cam(w, "Walker", 1, VEC(0, 100, 0), VEC(0, 100, 1000));
      add_cam(w, "Flyer", 0, VEC(-1000, 200, 0), VEC(-1000, 100, 100));
      ASSERT_EQ(w.save_project(scene, nullptr), 1);
    }
    ASSERT_TRUE(start({scene}));
    hide_splash();
    view_ = g_mainframe->GetSingleView();
    ASSERT_NE(view_, nullptr);
  }
  static void add_cam(CBaseWorld& w, const char* name, int walking, const VEC& eye, const VEC& target) {
    CCamera c;
    c.set_view_params(eye, target, VEC(0, 1, 0));
    auto cam = ICamObj::create_simple(&w, name, c);
    cam->walking = walking;
    cam->collision = 1;
    cam->body_height = 100.0f;
    cam->speed = 500.0f;
    cam->auto_speed = 0;
    w.cam_scene.cams.push_back(cam);
  }
  // Looks through the next camera of the scene, as the period key does.
  ICamObj* next_camera() {
    EXPECT_TRUE(focus(view_));
    QTest::keyClick(surface(), Qt::Key_Period);
    return g_world->get_active_view()->get_def_cam_obj();
  }
  // Holds the key on the view until done() holds for the camera's eye
  // (checked after every event), then lets it go.
  bool hold(Qt::Key key, const std::function<bool(const VEC&)>& done, ICamObj* cam) {
    EXPECT_TRUE(focus(view_));
    QTest::keyPress(surface(), key);
    const bool ok = studiotest::spin_until([&]() { return done(cam->cam.get_eye_pos()); });
    QTest::keyRelease(surface(), key);
    return ok;
  }
  // Lets the walk go on for a few more frames.
  static bool more_frames(int n) {
    const long until = g_world->walk_frames + n;
    return studiotest::spin_until([until]() { return g_world->walk_frames >= until; });
  }
  QWindow* surface() const { return view_->get_present_window(); }

  CChildView* view_ = nullptr;
};

TEST_F(WalkTest, WithGravityTheCameraWalksOnWhatIsBelowAndStopsAtTheWall) {
  ICamObj* cam = next_camera();
  ASSERT_EQ(cam->get_name(), "Walker");
  // W walks level, the eye body height above the ground, the platform and
  // the ground again, up to the wall and no further.
  float furthest = 0.0f;
  int off_height = 0;
  auto watch = [&](const VEC& eye) {
    furthest = std::max(furthest, eye.z);
    const bool on_platform = eye.z > 300.5f && eye.z < 499.5f;
    const bool on_ground = eye.z < 299.5f || eye.z > 500.5f;
    if ((on_platform && std::fabs(eye.y - 140.0f) > 0.01f) || (on_ground && std::fabs(eye.y - 100.0f) > 0.01f)) {
      ADD_FAILURE() << "eye at height " << eye.y << " at " << eye.z;
      ++off_height;
    }
    return eye.z > 879.0f || off_height > 0;
  };
  EXPECT_TRUE(focus(view_));
  QTest::keyPress(surface(), Qt::Key_W);
  EXPECT_TRUE(studiotest::spin_until([&]() { return watch(cam->cam.get_eye_pos()); }));
  EXPECT_TRUE(more_frames(5));
  watch(cam->cam.get_eye_pos());
  QTest::keyRelease(surface(), Qt::Key_W);
  EXPECT_EQ(off_height, 0);
  EXPECT_NEAR(furthest, 880.0f, 0.01f);
  EXPECT_NEAR(cam->cam.get_eye_pos().x, 0.0f, 0.01f);

  // Q rises: it takes the camera off the ground, to fly.
  EXPECT_TRUE(hold(Qt::Key_Q, [](const VEC& eye) { return eye.y > 150.0f; }, cam));
  EXPECT_EQ(cam->walking, 0);
  EXPECT_NE(g_world->is_project_need_save(), 0);
}

TEST_F(WalkTest, FlyingFollowsTheViewAndCollisionKeepsItOutOfTheGround) {
  next_camera();
  ICamObj* cam = next_camera();
  ASSERT_EQ(cam->get_name(), "Flyer");
  // Looking down at 45 degrees: W goes down along the view to the ground,
  // never into it, and slides along it.
  float lowest = 1e9f;
  EXPECT_TRUE(hold(Qt::Key_W,
                   [&](const VEC& eye) {
                     lowest = std::min(lowest, eye.y);
                     return eye.z > 250.0f;
                   },
                   cam));
  // It keeps its 10 from the ground, measured square to it.
  EXPECT_NEAR(lowest, 10.0f, 0.01f);
  EXPECT_NEAR(cam->cam.get_eye_pos().x, -1000.0f, 0.01f);
  const VEC eye = cam->cam.get_eye_pos();
  // The way it looks has not changed.
  const VEC f = cam->cam.get_forward_dir(true);
  EXPECT_NEAR(f.y, -0.7071f, 1e-3f);
  EXPECT_NEAR(f.z, 0.7071f, 1e-3f);

  // Collision off in the camera menu: W takes it through the ground.
  g_mainframe->OnCommand(40001);
  ASSERT_EQ(cam->collision, 0);
  EXPECT_TRUE(hold(Qt::Key_W, [&](const VEC& e) { return e.y < eye.y - 100.0f; }, cam));
  EXPECT_LT(cam->cam.get_eye_pos().y, -50.0f);
}


// The demo as the user first flies it: Camera1 from the camera menu, made
// to fly with collision on, and W held in the view. Its view looks down at
// the ground (800 x 800 in y = 0); the eye keeps the camera's 17 above it
// all the way over it.
class DemoFlight : public studiotest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ASSERT_TRUE(start({studiotest::copy_of_demo(dir.path() / "demo")}));
    hide_splash();
    view_ = g_mainframe->GetSingleView();
    ASSERT_NE(view_, nullptr);
  }
  // The camera menu's entry of the command, checked or not, as it opens.
  static bool checked(int id) {
    QMenu* menu = g_mainframe->GetMainMenuPopup(4);
    menu->popup(QPoint(0, 0));
    EXPECT_TRUE(lftest::wait_until([menu]() { return menu->isVisible(); }));
    bool on = false;
    for (QAction* a : menu->actions())
      if (menufun::get_command(a) == id) on = a->isChecked();
    menu->close();
    return on;
  }
  QWindow* surface() const { return view_->get_present_window(); }

  CChildView* view_ = nullptr;
};

TEST_F(DemoFlight, FlyingCameraOneDownItsViewStaysAboveTheGround) {
  ASSERT_NO_FATAL_FAILURE(look_through("Camera1"));
  ICamObj* cam = g_world->get_active_view()->get_def_cam_obj();
  ASSERT_EQ(cam->get_name(), "Camera1");
  ASSERT_TRUE(checked(40000));  // it walks
  g_mainframe->OnCommand(40000);
  ASSERT_FALSE(checked(40000));
  if (!checked(40001)) g_mainframe->OnCommand(40001);
  ASSERT_TRUE(checked(40001));
  const float radius = cam->body_height * 0.1f;
  ASSERT_NEAR(radius, 17.0f, 1e-3f);

  // Faster, so that the flight takes about a second.
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(focus(view_));
    QTest::keyClick(surface(), Qt::Key_Plus);
  }
  float lowest = 1e9f;
  int below = 0;
  ASSERT_TRUE(focus(view_));
  QTest::keyPress(surface(), Qt::Key_W);
  const bool over_the_edge = studiotest::spin_until(
      [&]() {
        const VEC eye = cam->cam.get_eye_pos();
        const bool over = std::fabs(eye.x) <= 400.0f && std::fabs(eye.z) <= 400.0f;
        if (!over) return true;
        lowest = std::min(lowest, eye.y);
        if (eye.y < radius - 0.01f && below++ < 3)
          ADD_FAILURE() << "eye at (" << eye.x << ", " << eye.y << ", " << eye.z << ")";
        return false;
      });
  QTest::keyRelease(surface(), Qt::Key_W);
  EXPECT_TRUE(over_the_edge);
  // It did come down to the ground on its way.
  EXPECT_NEAR(lowest, radius, 0.05f);
}

// Alt+W typed on the keyboard, with the focus in a view (the keyboard
// processor's key) or on the command panel (the frame's accelerator): the
// window system delivers it, and the shortcut machinery sees it first.
TEST_F(ViewKeysTest, AltWOnTheKeyboardSplitsOnlyWhileTheSceneIsEdited) {
  std::string why;
  if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
  CDlgToolbarFunc* strip = g_mainframe->GetMainBar()->GetFuncStrip();
  CButtonST* designer = strip->GetButton(PAGE_UI_DESIGNER);
  CButtonST* models = strip->GetButton(PAGE_MODEL);
  ASSERT_TRUE(designer && models);
  const auto split = []() { return g_mainframe->GetSplitWnd() != nullptr; };
  // The keys go through the X server. They are let go, as a hand lets them
  // go, once the editor has acted on the press: the views a split or a join
  // replaces are gone by then, and the release comes to the windows that
  // stand. (A release sent at once could reach the program for a window the
  // press has since closed, and the toolkit drops such an event.)
  const auto alt_w = [&split](QWidget* where, bool split_after) {
    ASSERT_TRUE(focus(where));
    ASSERT_TRUE(studiotest::has_keyboard(g_mainframe));
    KeySeen w_key(Qt::Key_W);
    {
      lftest::HeldKey alt(XK_Alt_L);
      lftest::HeldKey w(XK_w);
      ASSERT_TRUE(studiotest::spin_until([&]() { return w_key.pressed && split() == split_after; }))
          << "the editor did not act on the press";
    }
    ASSERT_TRUE(studiotest::spin_until([&]() { return w_key.released; })) << "the release did not come";
  };

  // The interface designer, chosen on the command panel's function strip.
  QTest::mouseClick(designer, Qt::LeftButton);
  ASSERT_EQ(g_world->world_state, WS_UI_EDIT);
  for (QWidget* where : {static_cast<QWidget*>(g_mainframe->GetViews().front()), static_cast<QWidget*>(designer)}) {
    SCOPED_TRACE(where->metaObject()->className());
    alt_w(where, false);
    EXPECT_FALSE(split());
    EXPECT_FALSE(walking());
  }

  // Back to the scene: the same keys split the view and join it again.
  QTest::mouseClick(models, Qt::LeftButton);
  ASSERT_EQ(g_world->world_state, WS_SCENE_EDIT);
  ASSERT_FALSE(split());
  alt_w(g_mainframe->GetViews().front(), true);
  EXPECT_TRUE(split());
  alt_w(models, false);
  EXPECT_FALSE(split());
  EXPECT_FALSE(walking());
}

}  // namespace

namespace {

// Esc typed on the keyboard while a drop list of the command panel is open:
// the list closes and nothing else happens; with no list open, the same key
// is the frame's "select none".
TEST_F(ViewKeysTest, EscClosesAnOpenListOfTheCommandPanelAndKeepsTheSelection) {
  std::string why;
  if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
  CMainBar* bar = g_mainframe->GetMainBar();
  CDlgCreator* creator = bar->GetCreator();
  auto* models = static_cast<CDlgBrower*>(g_panel_pages.front().upper.data());
  ASSERT_TRUE(creator && models);
  // The box chosen in the model list, as the user picks it.
  click_row(models->GetList(), 0);
  ASSERT_EQ(g_world->selection.size(), 1u);

  const auto type = [](unsigned long keysym, Qt::Key qt_key) { studiotest::type_key(keysym, qt_key); };
  const auto esc = [&type]() { type(XK_Escape, Qt::Key_Escape); };

  // The mode list opened with a click, then Esc: the list is closed, the
  // box still chosen, the mode the same.
  CIconComboBox* modes = creator->GetCombo();
  ASSERT_TRUE(studiotest::has_keyboard(g_mainframe));
  QTest::mouseClick(modes, Qt::LeftButton);
  QWidget* list = modes->view()->window();
  ASSERT_TRUE(studiotest::spin_until([&]() { return list->isVisible(); }));
  ASSERT_NO_FATAL_FAILURE(esc());
  EXPECT_TRUE(studiotest::spin_until([&]() { return !list->isVisible(); }));
  EXPECT_EQ(g_world->selection.size(), 1u);
  EXPECT_EQ(creator->GetCurKey(), PAGE_MODEL);

  // The list's own keys stay its own: Down and Return choose the next mode.
  QTest::mouseClick(modes, Qt::LeftButton);
  ASSERT_TRUE(studiotest::spin_until([&]() { return list->isVisible(); }));
  ASSERT_NO_FATAL_FAILURE(type(XK_Down, Qt::Key_Down));
  ASSERT_NO_FATAL_FAILURE(type(XK_Return, Qt::Key_Return));
  EXPECT_TRUE(studiotest::spin_until([&]() { return !list->isVisible(); }));
  EXPECT_EQ(creator->GetCurKey(), PAGE_CAMERA);
  EXPECT_EQ(g_world->selection.size(), 1u);

  // Esc again, with no list open: nothing is chosen any more.
  ASSERT_TRUE(focus(modes));
  ASSERT_TRUE(studiotest::has_keyboard(g_mainframe));
  ASSERT_NO_FATAL_FAILURE(esc());
  EXPECT_TRUE(studiotest::spin_until([&]() { return g_world->selection.empty(); }));
}

}  // namespace

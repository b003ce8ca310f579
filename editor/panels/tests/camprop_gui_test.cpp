// The camera property host and its pages, driven through their controls on
// a world of their own; in the editor, the centre of an orbiting camera
// picked with the pointer in the view.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QWindow>

#include <string>
#include <vector>

#include "editor/panels/camera/cambasic.h"
#include "editor/panels/camera/camorbit.h"
#include "editor/panels/camera/camlist.h"
#include "editor/panels/camera/campanel.h"
#include "editor/panels/camera/camprop.h"
#include "editor/panels/pages/pages.h"
#include "editor/panels/pages/mtlrollup.h"
#include "editor/shell/bars/funcstrip.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/tests/studiotest.h"
#include "outside/lf3d/model.h"
#include "outside/lfcom/camcontrol.h"
#include "outside/lfcom/commonworld.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/iconcombo.h"
#include "outside/lfui/superedit.h"
#include "render/rwnd/mousetool.h"
#include "outside/lfcom/menufun.h"
#include "testsupport/namefit.h"
#include "testsupport/testsupport.h"
#include "testsupport/xkeys.h"

namespace {

using platform::ui::Answer;

// The tests work in both directions: they set a camera's fields and call update_ui so that the
// controls show them, or they operate a control and read the camera back. A change of selection or
// type of camera is followed by update_ui(2), a change of values alone by update_ui(1).
class CamPropTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    host = new CDlgCamProp();
    host->resize(260, 600);
    host->init_3d_envment_once(&world);
    // A child's isVisible is true only while its ancestors are shown, so without this the
    // visibility checks on the label and the combo would fail.
    host->show();
    CVport* vp = world.layout.get(3);
    // A view of 400 by 300 puts its centre at pixel (200, 150), which is where the reference
    // object test clicks.
    vp->update_aera_for_client_size(400, 300);
    world.shown_views = {vp};
    world.set_active_view(vp);
  }
  // The host was given the address of the fixture's world, so it has to go here, before the
  // fixture's members are destroyed.
  void TearDown() override { delete host; }

  // A placed camera of the type, selected alone.
  ICamObj* select_new_camera(int type) {
    // The raw pointer handed back stays good because the scene's camera list goes on holding the
    // camera after the local handle is gone.
    auto cam = ICamObj::create_simple(&world, "Camera1", CCamera());
    cam->set_cam_type(nullptr, type);
    world.cam_scene.cams.push_back(cam);
    world.selection.set_item(cam.get(), 1);
    host->update_ui(2);
    return cam.get();
  }
  // The control of the shown rollup's pages (or of the host).
  template <class T>
  T* ctl(int id) const {
    const QString name = QStringLiteral("ctl_%1").arg(id);
    // The speed edit 3245, for one, is used under more than one camera type, so a plain search of
    // the host could hit the control of a hidden rollup. The shown window is therefore searched
    // first, and the host serves only for controls outside it or when no window is current.
    if (auto* w = host->GetSwitcher().CurrentWindow())
      if (T* c = w->findChild<T*>(name)) return c;
    return host->findChild<T*>(name);
  }
  std::vector<std::string> captions(int type) const {
    std::vector<std::string> out;
    CMtlRollup* r = host->GetRollup(type);
    // A type without a rollup gives an empty list, so the comparison fails with a readable message
    // instead of a null dereference.
    for (int i = 0; r && i < r->get_pages_count(); ++i) out.push_back(r->get_page_info(i)->caption);
    return out;
  }
  static void enter(CSuperEdit* e, const QString& text) {
    e->setFocus();
    // The edits show formatted text such as "250.00 (cm/s)". Selecting all of it lets the typed
    // keys replace it, as otherwise the digits would mix with the old number and its unit; Return
    // then commits the value.
    e->selectAll();
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
  }

  CCommonWorld world;
  CDlgCamProp* host = nullptr;
  lftest::MessageBoxRecorder boxes;
};

TEST_F(CamPropTest, EachTypeShowsItsRollup) {
  const std::vector<std::vector<std::string>> want = {
      {"基本参数", "移动速度", "正交投影"},
      {"基本参数", "移动速度", "形状、碰撞"},
      {"基本参数", "移动速度"},
      {"基本参数", "移动速度", "旋转参数"},
  };
  // The index of the wanted list is also the rollup's key: row 0 is the one shown for a view's own
  // camera, which alone has the orthographic page.
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(captions(t), want[std::size_t(t)]) << t;
    for (int i = 0; i < host->GetRollup(t)->get_pages_count(); ++i)
      EXPECT_EQ(host->GetRollup(t)->get_page_info(i)->expanded, 1) << t;
  }

  // A view's own camera: the text instead of the type combo.
  world.selection.set_item(world.layout.get(3)->get_own_cam_obj(), 1);
  host->update_ui(2);
  EXPECT_EQ(host->GetSwitcher().GetCurKey(), 0);
  EXPECT_TRUE(ctl<QLabel>(3336)->isVisible());
  EXPECT_FALSE(ctl<CIconComboBox>(3301)->isVisible());

  select_new_camera(CAM_ORBIT);
  EXPECT_EQ(host->GetSwitcher().GetCurKey(), CAM_ORBIT);
  EXPECT_FALSE(ctl<QLabel>(3336)->isVisible());
  EXPECT_TRUE(ctl<CIconComboBox>(3301)->isVisible());
  // Combo indices are not camera types. Index 0 stands for CAM_WALK and index 2 for CAM_ORBIT, as
  // the type change test also relies on.
  EXPECT_EQ(ctl<CIconComboBox>(3301)->currentIndex(), 2);
  // The rollups fill the marker, inset 2 and 4 pixels.
  const QRect marker = ctl<QWidget>(1193)->geometry();
  EXPECT_EQ(host->GetRollup(CAM_ORBIT)->geometry(), marker.adjusted(2, 4, -2, -4));
  // QRect::bottom is the last row inside, 599 for a height of 600, so equal bottoms mean that the
  // marker reaches the host's lower edge without a gap.
  EXPECT_EQ(marker.bottom(), host->rect().bottom());
}

TEST_F(CamPropTest, TypeChangeAsksAndCarriesTheHeight) {
  ICamObj* cam = select_new_camera(CAM_WALK);
  // The two heights differ on purpose: after the change to an orbiting camera height_param must
  // read 33, which shows that the walking height was carried over and the old 500 was not kept.
  cam->body_height = 33.0f;
  cam->height_param = 500.0f;
  CIconComboBox* combo = ctl<CIconComboBox>(3301);

  boxes.answer(Answer::No);
  combo->setCurrentIndex(2);
  // QComboBox emits activated only for a choice by the user, not for setCurrentIndex, so the test
  // moves the index and then emits the signal itself.
  emit combo->activated(2);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"这将会转换相机的模式，是否继续?"});
  EXPECT_EQ(cam->get_cam_type(), CAM_WALK);
  // After the refusal the host has to put the combo back by itself, since the test had moved it to
  // 2.
  EXPECT_EQ(combo->currentIndex(), 0);
  // This also shows that making and selecting the camera left the flag clear, so the bit found
  // after the Yes comes from the type change.
  EXPECT_EQ(world.cam_scene.get_modify_flag(), 0);

  boxes.answer(Answer::Yes);
  // The refusal returned the combo to index 0, so the choice has to be made again from the start.
  combo->setCurrentIndex(2);
  emit combo->activated(2);
  EXPECT_EQ(cam->get_cam_type(), CAM_ORBIT);
  EXPECT_EQ(cam->height_param, 33.0f);
  EXPECT_EQ(host->GetSwitcher().GetCurKey(), CAM_ORBIT);
  // The modify flag is a set of bits, so only the camera bit is tested and others may be set as
  // well.
  EXPECT_NE(world.cam_scene.get_modify_flag() & SCENE_CAM, 0);
  EXPECT_NE(dynamic_cast<CCamControl*>(world.get_mt()), nullptr);  // the tool for the view

  // Choosing the type it has asks nothing.
  boxes.clear();
  emit combo->activated(2);
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(CamPropTest, ClippingPlanesAndTheirAutomaticSwitches) {
  ICamObj* cam = select_new_camera(CAM_WALK);
  cam->auto_near = 1;
  host->update_ui(1);
  QCheckBox* near_auto = ctl<QCheckBox>(3311);
  CSuperEdit* near_edit = ctl<CSuperEdit>(3243);
  ASSERT_TRUE(near_auto->isChecked());
  EXPECT_FALSE(near_edit->isEnabled());

  boxes.answer(Answer::No);
  near_auto->click();
  // The click has already cleared the box when the question comes up, so a No must tick it again
  // as well as leave the camera alone.
  EXPECT_TRUE(near_auto->isChecked());
  EXPECT_EQ(cam->auto_near, 1);
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.boxes()[0].buttons, platform::ui::Buttons::YesNo);

  boxes.answer(Answer::Yes);
  near_auto->click();
  EXPECT_EQ(cam->auto_near, 0);
  EXPECT_TRUE(near_edit->isEnabled());
  near_auto->click();  // ticking it again asks nothing
  EXPECT_EQ(cam->auto_near, 1);
  // Two questions in all: one answered No, one answered Yes, and none for the click that turned
  // the switch back on.
  EXPECT_EQ(boxes.count(), 2u);

  // The planes stay apart and in front of the eye.
  cam->auto_near = cam->auto_far = 0;
  // The near edit is disabled while auto_near is 1, so both flags are cleared and shown before
  // anything is typed.
  host->update_ui(1);
  cam->cam.set_far_plane(100.0f);
  // The entry is corrected, not taken as typed. The checks ask only for the side of the limit, 0
  // giving a plane above 0 and 250 a plane below the far plane at 100, and leave the exact
  // distance open.
  enter(near_edit, "0");
  EXPECT_GT(cam->cam.get_near_plane(), 0.0f);
  enter(near_edit, "250");
  EXPECT_LT(cam->cam.get_near_plane(), 100.0f);
  cam->cam.set_near_plane(20.0f);
  // The near plane is at 20 and the far plane is typed as 20 too: equal planes are not enough, the
  // far one must end up strictly behind.
  enter(ctl<CSuperEdit>(3244), "20");
  EXPECT_GT(cam->cam.get_far_plane(), 20.0f);
  enter(ctl<CSuperEdit>(3242), "45");
  EXPECT_NEAR(cam->cam.get_fov_in_degree(), 45.0f, 1e-3f);
  EXPECT_NE(world.cam_scene.get_modify_flag() & SCENE_CAM, 0);
}

TEST_F(CamPropTest, DefaultCameraSpeedReachesEveryView) {
  ICamObj* own = world.layout.get(3)->get_own_cam_obj();
  world.selection.set_item(own, 1);
  host->update_ui(2);
  own->auto_speed = 1;
  host->update_ui(1);
  // Starting from auto_speed 1, this click turns it off. The loop below then checks that the
  // switch, and not only the speed, reached every view's camera.
  ctl<QCheckBox>(3312)->click();
  enter(ctl<CSuperEdit>(3245), "250");
  for (int i = 0; i < CLayout::kViews; ++i) {
    EXPECT_EQ(world.layout.get(i)->get_own_cam_obj()->speed, 250.0f) << i;
    EXPECT_EQ(world.layout.get(i)->get_own_cam_obj()->auto_speed, 0) << i;
  }
  EXPECT_EQ(ctl<CSuperEdit>(3245)->text(), "250.00 (cm/s)");

  // A placed camera keeps its speed to itself.
  ICamObj* cam = select_new_camera(CAM_WALK);
  cam->auto_speed = 0;
  host->update_ui(1);
  enter(ctl<CSuperEdit>(3245), "7");
  EXPECT_EQ(cam->speed, 7.0f);
  // The view camera still has the 250 typed earlier, so the 7 stayed with the placed camera.
  EXPECT_EQ(own->speed, 250.0f);
}

TEST_F(CamPropTest, WalkingPage) {
  ICamObj* cam = select_new_camera(CAM_WALK);
  // With the eye at 10 and a body height of 1.5 the feet stand at 8.5. Typing 2 must therefore
  // lift the eye to 8.5 + 2 = 10.5, a rise of 0.5 that the target shares, so the viewing direction
  // does not change.
  cam->body_height = 1.5f;
  cam->walking = 0;
  cam->collision = 0;
  cam->cam.set_view_params(VEC(0, 10, 0), VEC(0, 10, 50), VEC(0, 1, 0));
  host->update_ui(1);
  CSuperEdit* height = ctl<CSuperEdit>(3281);
  EXPECT_EQ(height->text(), "1.50 (cm)");
  EXPECT_TRUE(ctl<QCheckBox>(3537)->isEnabled());
  EXPECT_FALSE(ctl<QWidget>(3334)->isEnabled());

  // The feet stay: eye and target rise with the height.
  const VEC target = cam->cam.get_target_pos();
  enter(height, "2");
  EXPECT_EQ(cam->body_height, 2.0f);
  EXPECT_TRUE(cam->cam.get_eye_pos().is_coincide(VEC(0, 10.5f, 0), 1e-4f));
  EXPECT_TRUE(cam->cam.get_target_pos().is_coincide(target + VEC(0, 0.5f, 0), 1e-3f));

  ctl<QRadioButton>(3539)->click();
  EXPECT_EQ(cam->walking, 1);
  // Collision was 0 before the click: choosing to walk turns it on, and its check box is disabled
  // so that it cannot be turned off while walking.
  EXPECT_EQ(cam->collision, 1);
  EXPECT_FALSE(ctl<QCheckBox>(3537)->isEnabled());
  EXPECT_TRUE(ctl<QWidget>(3334)->isEnabled());
  ctl<QRadioButton>(3538)->click();
  EXPECT_EQ(cam->walking, 0);
  // Leaving the walking mode does not undo the collision it turned on; that takes a click on the
  // box, which is enabled again.
  EXPECT_EQ(cam->collision, 1);
  EXPECT_TRUE(ctl<QCheckBox>(3537)->isEnabled());
  ctl<QCheckBox>(3537)->click();
  EXPECT_EQ(cam->collision, 0);
  EXPECT_FALSE(ctl<QWidget>(3332)->isEnabled());
}

TEST_F(CamPropTest, OrthographicSwitchOfAViewCamera) {
  ICamObj* own = world.layout.get(3)->get_own_cam_obj();
  // A known start in perspective makes the single click below mean "switch on".
  own->cam.set_ortho_project(0);
  world.selection.set_item(own, 1);
  host->update_ui(2);
  ctl<QCheckBox>(1065)->click();
  EXPECT_EQ(own->cam.is_ortho_project(), 1);
  EXPECT_TRUE(ctl<QCheckBox>(1065)->isChecked());
}

TEST_F(CamPropTest, ReferenceObjectIsPickedInTheView) {
  auto model = IModel::create_empty(&world, "tower");
  model->set_box(CBox(VEC(-10, -10, -10), VEC(10, 10, 10)));
  world.model_scene.models.push_back(model);
  CCamera& view = world.layout.get(3)->get_camera();
  view.set_ortho_project(0);
  view.set_view_params(VEC(0, 0, -100), VEC(0, 0, 0), VEC(0, 1, 0));
  // From 100 away at 90 degrees the box covers only some twenty pixels to each side of the centre,
  // so (200, 150) hits it and (5, 5) misses it.
  view.set_proj_params(90.0f, 1.0f, 10000.0f);

  ICamObj* cam = select_new_camera(CAM_ORBIT);
  cam->cam.set_view_params(VEC(300, 0, 0), VEC(0, 0, 0), VEC(0, 1, 0));  // out of the way of the click
  CButtonST* pick = ctl<CButtonST>(3520);
  EXPECT_EQ(pick->text(), "None");
  EXPECT_EQ(pick->GetCheck(), 0);
  pick->click();
  CMouseTool* tool = world.get_mt();
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->get_name(), CDlgCamObserver::kPickToolName);
  EXPECT_EQ(pick->GetCheck(), 1);

  // A click on nothing changes nothing and keeps the tool.
  tool->v_on_lbutton_down(MK_LBUTTON, IPoint(5, 5));
  tool->v_on_lbutton_up(0, IPoint(5, 5));
  EXPECT_TRUE(cam->ref_obj == CGuid());
  // The tool's end comes after its click has been handled, so pending events are run first;
  // checking at once would pass even if an end had been queued.
  QCoreApplication::processEvents();
  EXPECT_EQ(world.get_mt(), tool);

  tool->v_on_lbutton_down(MK_LBUTTON, IPoint(200, 150));
  tool->v_on_lbutton_up(0, IPoint(200, 150));
  EXPECT_TRUE(cam->ref_obj == model->get_id());
  // The tool ends once its click has been handled, not inside it.
  EXPECT_EQ(world.get_mt(), tool);
  // Told by its name: the tool that follows may take the freed tool's place
  // in memory.
  ASSERT_TRUE(lftest::wait_until([&] {
    // No tool at all does not finish the wait: another tool has to be in place.
    const CMouseTool* now = world.get_mt();
    return now && now->get_name() != CDlgCamObserver::kPickToolName;
  }));
  host->update_ui(1);
  EXPECT_EQ(pick->text(), "tower");
  EXPECT_EQ(pick->GetCheck(), 0);
}

// The editor on a scene of the model "tower" and the orbiting camera
// "Orbit", both in view, the camera's 旋转参数 in front: Orbit chosen in
// the camera mode's list, then the properties tab clicked.
class CentrePickTest : public studiotest::EditorTest {
 protected:
  void open() {
    std::string why;
    if (!lftest::HeldKey::available(&why)) GTEST_SKIP() << why;
    const std::string scene = (dir.path() / "orbit.lfd").string();
    {
      // The maker world lives only in this block and is gone before the editor opens the file, so
      // all the editor knows comes from the saved scene.
      CBaseWorld maker;
      studiotest::add_box(maker, "tower", VEC(20, 20, 20), VEC(60, 20, 0));
      CCamera c;
      // The eye stands 120 units from the tower and looks straight at it, which gives the test two
      // separate points to click.
      c.set_view_params(VEC(-60, 20, 0), VEC(60, 20, 0), VEC(0, 1, 0));
      auto orbit = ICamObj::create_simple(&maker, "Orbit", c);
      orbit->set_cam_type(nullptr, CAM_ORBIT);
      maker.cam_scene.cams.push_back(orbit);
      ASSERT_EQ(maker.save_project(scene, nullptr), 1);
    }
    ASSERT_TRUE(start({scene}));
    // The later clicks go through the X server to whichever window is topmost, so a splash over
    // the view would take them.
    hide_splash();
    CMainBar* bar = g_mainframe->GetMainBar();
    QTest::mouseClick(bar->GetFuncStrip()->GetButton(PAGE_CAMERA), Qt::LeftButton);
    auto* cameras = g_mainframe->findChild<CDlgCamera*>();
    ASSERT_TRUE(cameras && cameras->isVisible());
    ASSERT_NO_FATAL_FAILURE(click_row(cameras->GetList(), 0));
    // This is the camera the editor loaded. The block above had a local of the same name, which
    // hid the field and ended with the block.
    orbit = g_world->cam_scene.cams[0].get();
    ASSERT_EQ(g_world->selection.get_list(), std::vector<IVisItem*>{orbit});
    CMyTabCtrl* tabs = bar->GetTabCtrl();
    const int index = CPageSwitcher::IndexOf(tabs->GetPageList().GetPages(), TAB_PROP);
    ASSERT_GE(index, 0);
    QTest::mouseClick(tabs->GetTabBar(), Qt::LeftButton, Qt::NoModifier, tabs->GetTabBar()->tabRect(index).center());
    // The page comes to the front through the event loop, and a CDlgCamObserver may exist without
    // being shown, so the visible one is waited for.
    ASSERT_TRUE(studiotest::spin_until([&]() {
      for (CDlgCamObserver* p : g_mainframe->findChildren<CDlgCamObserver*>())
        if (p->isVisible()) page = p;
      return page != nullptr;
    }));
    pick = page->findChild<CButtonST*>(QStringLiteral("ctl_3520"));
    ASSERT_NE(pick, nullptr);
    ASSERT_EQ(pick->text().toStdString(), "None");
    vp = g_world->get_active_view();
    ASSERT_NE(vp, nullptr);
    for (CChildView* v : g_mainframe->GetViews())
      if (v->get_view() == vp) view = v;
    ASSERT_NE(view, nullptr);
    // Opening the scene, selecting the camera and changing tabs must not count as a change, or the
    // later checks of this flag would prove nothing.
    ASSERT_EQ(g_world->is_project_need_save(), 0);
  }

  // The pointer's click on the X server where the view shows the point.
  void click_in_view(const VEC& point) {
    VEC at;
    // The point is already in world coordinates, hence the identity matrix. The result is a pixel
    // within the view, and the pointer is placed relative to that view's window.
    ASSERT_TRUE(vp->proj_3dpos_to_screen(point, at, MAT::get_identity()));
    QWindow* w = view->get_present_window();
    ASSERT_TRUE(lftest::move_pointer(w->winId(), static_cast<int>(at.x), static_cast<int>(at.y)));
    ASSERT_TRUE(lftest::click_pointer(1));
  }

  lftest::MessageBoxRecorder boxes;
  ICamObj* orbit = nullptr;
  CDlgCamObserver* page = nullptr;
  CButtonST* pick = nullptr;
  CVport* vp = nullptr;
  CChildView* view = nullptr;
};

TEST_F(CentrePickTest, TheButtonNamesThePickedCentreAtOnceAndTheCameraItselfIsRefused) {
  // An ASSERT inside a helper returns only from the helper, so the wrapper is needed to stop the
  // test when a step of it fails.
  ASSERT_NO_FATAL_FAILURE(open());
  // The camera itself, clicked in the view: refused with a word, nothing
  // changed; the pick goes on.
  QTest::mouseClick(pick, Qt::LeftButton);
  ASSERT_TRUE(studiotest::spin_until([&]() { return pick->GetCheck() == 1; })) << "the pick did not start";
  ASSERT_NO_FATAL_FAILURE(click_in_view(orbit->cam.get_eye_pos()));
  // A click from the X server arrives as an event some time later, so its effect is waited for and
  // not read at once.
  ASSERT_TRUE(studiotest::spin_until([&]() { return boxes.count() > 0; })) << "no word of the refusal";
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"不能选择相机自身作为旋转中心参照物！"});
  EXPECT_TRUE(orbit->ref_obj.is_zero());
  EXPECT_EQ(pick->text().toStdString(), "None");
  // The button is still pressed, which is why the tower can be clicked next without starting a new
  // pick.
  EXPECT_EQ(pick->GetCheck(), 1);
  EXPECT_EQ(g_world->is_project_need_save(), 0);

  // The tower: the button names it at once, and springs back as the pick
  // ends; the scene is changed.
  ASSERT_NO_FATAL_FAILURE(click_in_view(VEC(60, 20, 0)));
  ASSERT_TRUE(studiotest::spin_until([&]() { return pick->text() == QStringLiteral("tower"); }))
      << pick->text().toStdString();
  EXPECT_EQ(orbit->ref_obj, g_world->model_scene.models[0]->get_id());
  EXPECT_TRUE(studiotest::spin_until([&]() { return pick->GetCheck() == 0; })) << "the button stays pressed";
  EXPECT_TRUE(lftest::shows_name(pick, QStringLiteral("tower")));

  // Closing asks whether to save it.
  boxes.clear();
  // The answer is set before the command is triggered, because the question is put and answered
  // inside that call. The clear above drops the earlier refusal, so the texts hold just this
  // question.
  boxes.answer(platform::ui::Answer::No);
  QAction* exit = menufun::find_command(g_mainframe->GetMainMenuPopup(0), ID_APP_EXIT);
  ASSERT_NE(exit, nullptr);
  exit->trigger();
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"是否保存当前工程?"});
}

}  // namespace

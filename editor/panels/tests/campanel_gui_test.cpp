// The camera mode's page: the list of cameras, reordering, looking through
// a camera and picking the camera a view looks through; in the editor, the
// view after a camera is made or zoomed to still shows the scene around it,
// and a new camera's name is one no camera has, or the user is told why not.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdint>
#include <string>
#include <vector>

#include "editor/panels/camera/camlist.h"
#include "editor/panels/camera/campanel.h"
#include "editor/panels/pages/pages.h"
#include "editor/shell/bars/funcstrip.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/frame/childview.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/strinput.h"
#include "outside/lfcom/commonworld.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfmdl/meshgen.h"
#include "outside/lfui/buttonst.h"
#include "render/material/material.h"
#include "testsupport/testsupport.h"

namespace {

// A recorded camera animation (the world makes these while a run records).
class AnimatedCam : public ICamObj {
 public:
  explicit AnimatedCam(CBaseWorld* w) : ICamObj(w) { m_ani = 1; }
};

class CamPanelTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    page = new CDlgCamera();
    page->resize(260, 600);
    page->init_3d_envment_once(&world);
    page->show();
    vp = world.layout.get(3);
    vp->update_aera_for_client_size(400, 300);
    world.shown_views = {vp};
    world.set_active_view(vp);
    for (const char* name : {"A", "B", "C", "D"}) {
      auto c = ICamObj::create_simple(&world, name, CCamera());
      world.cam_scene.cams.push_back(c);
    }
    page->update_ui(-1);
  }
  void TearDown() override { delete page; }

  ICamObj* cam(const char* name) const {
    for (const auto& c : world.cam_scene.cams)
      if (c->get_name() == name) return c.get();
    return nullptr;
  }
  std::string order() const {
    std::string s;
    for (const auto& c : world.cam_scene.cams) s += c->get_name();
    return s;
  }
  template <class T>
  T* ctl(int id) const {
    return page->findChild<T*>(QStringLiteral("ctl_%1").arg(id));
  }

  CCommonWorld world;
  CVport* vp = nullptr;
  CDlgCamera* page = nullptr;
  lftest::MessageBoxRecorder boxes;
};

TEST_F(CamPanelTest, ReorderingMovesTheSelectedCamera) {
  const struct {
    const char* selected;
    int move;
    const char* order;
  } cases[] = {
      {"A", CDlgCamera::MOVE_UP, "ABCD"},     {"C", CDlgCamera::MOVE_UP, "ACBD"},
      {"B", CDlgCamera::MOVE_DOWN, "ACBD"},   {"D", CDlgCamera::MOVE_BOTTOM, "ABCD"},
      {"D", CDlgCamera::MOVE_TOP, "DABC"},    {"A", CDlgCamera::MOVE_TOP, "ABCD"},
      {"B", CDlgCamera::MOVE_BOTTOM, "ACDB"}, {"D", CDlgCamera::MOVE_DOWN, "ABCD"},
  };
  for (const auto& c : cases) {
    // Each case from A B C D.
    std::vector<CMyComPtr<ICamObj>> fresh;
    for (const char* n : {"A", "B", "C", "D"}) fresh.push_back(cam(n));
    world.cam_scene.cams = fresh;
    world.cam_scene.clear_modify_flag();
    world.selection.set_item(cam(c.selected), 1);
    const bool moves = order() != c.order;
    EXPECT_EQ(page->MoveSelectedCamera(c.move), moves ? 1 : 0) << c.selected << c.move;
    EXPECT_EQ(order(), c.order) << c.selected << c.move;
    EXPECT_EQ(world.cam_scene.get_modify_flag() != 0, moves) << c.selected << c.move;
  }

  // Through the button: the list follows the new order.
  world.selection.set_item(cam("C"), 1);
  ctl<CButtonST>(CDlgCamera::MOVE_TOP)->click();
  EXPECT_EQ(order().substr(0, 1), "C");
  EXPECT_EQ(page->GetList()->get_binded_data(0)->ptr, cam("C"));

  // Nothing selected, or a list of one: nothing moves.
  world.selection.free();
  EXPECT_EQ(page->MoveSelectedCamera(CDlgCamera::MOVE_BOTTOM), 0);
  world.cam_scene.cams.resize(1);
  world.selection.set_item(world.cam_scene.cams[0].get(), 1);
  EXPECT_EQ(page->MoveSelectedCamera(CDlgCamera::MOVE_BOTTOM), 0);
}

TEST_F(CamPanelTest, ListShowsTheCamerasWithTheirKinds) {
  CCamReportList* list = page->GetList();
  ASSERT_EQ(list->get_item_count(), 4);
  EXPECT_EQ(list->get_binded_data(1)->captions, std::vector<std::string>{"B"});
  EXPECT_EQ(list->get_binded_data(1)->image, CAM_WALK);
  cam("B")->set_cam_type(nullptr, CAM_ORBIT);
  CMyComPtr<ICamObj> rec = make_com_ptr<ICamObj>(new AnimatedCam(&world));
  rec->set_name("Rec");
  rec->set_cam_type(nullptr, CAM_HEIGHT);
  world.cam_scene.cams.push_back(rec);
  page->update_ui(1);  // without bit 4 no row is added
  EXPECT_EQ(list->get_item_count(), 4);
  EXPECT_EQ(list->get_binded_data(1)->image, CAM_ORBIT);
  page->update_ui(4);
  ASSERT_EQ(list->get_item_count(), 5);
  EXPECT_EQ(list->get_binded_data(4)->image, 4);  // icon 400, whatever its type
  EXPECT_EQ(list->image_list().size(), 5);

  // The world's selection shows in the list, and a choice in the list
  // becomes the world's selection.
  world.selection.set_item(cam("C"), 1);
  page->update_ui(1);
  EXPECT_EQ(list->get_ptr_binded_from_selected_items(), std::vector<void*>{cam("C")});
  EXPECT_TRUE(ctl<QWidget>(1110)->isEnabled());
  list->select_item(0, 1);
  emit list->item_clicked(list, 0);
  EXPECT_EQ(world.selection.get_last(0), cam("A"));
}

TEST_F(CamPanelTest, LookingThroughAndPickingTheViewsCamera) {
  world.selection.free();
  page->update_ui(1);
  EXPECT_FALSE(ctl<QWidget>(1110)->isEnabled());
  EXPECT_FALSE(ctl<QWidget>(1111)->isEnabled());
  ctl<QWidget>(1111)->setEnabled(true);  // the handler checks for itself
  ctl<CButtonST>(1111)->click();
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"当前视图没有使用相机!"});

  world.selection.set_item(cam("B"), 1);
  page->update_ui(1);
  ctl<CButtonST>(1110)->click();
  EXPECT_EQ(vp->get_def_cam_obj().get(), cam("B"));
  page->update_ui(1);
  EXPECT_TRUE(ctl<QWidget>(1111)->isEnabled());

  world.selection.free();
  ctl<CButtonST>(1111)->click();
  EXPECT_EQ(world.selection.get_list(), std::vector<IVisItem*>{cam("B")});
  EXPECT_EQ(boxes.count(), 1u);

  ctl<CButtonST>(3262)->click();
  EXPECT_EQ(boxes.texts().back(), "请按F5运行，然后按F11，开始录制相机动画！");
  EXPECT_EQ(ctl<CButtonST>(3262)->GetCheck(), 0);
}

// Name prompts answered from a script; each request recorded.
class NameScript {
 public:
  NameScript() {
    previous_ = set_str_input_handler([this](const StrInputRequest& r, std::string& out) {
      requests.push_back(r.prompt + "|" + r.default_text);
      if (answers.empty()) return false;
      out = answers.front();
      answers.erase(answers.begin());
      return true;
    });
  }
  ~NameScript() { set_str_input_handler(previous_); }
  std::vector<std::string> answers, requests;

 private:
  StrInputHandler previous_;
};

TEST_F(CamPanelTest, CreationIsRefusedInItsOrder) {
  NameScript names;
  ICamObj* own = vp->get_own_cam_obj();
  const std::string through = "无法在同一位置创建两个相机，请先按 P 键以退出该相机！";
  const std::string ortho = "不能在正交视图下创建相机，请先将视图相机调整为透视投影模式（快捷键 P）！";
  const std::string top = "顶视或俯视图模式下，无法创建行走相机。";
  const struct {
    bool through_placed, ortho;
    int position, type;
    std::string message;
  } cases[] = {
      {true, true, CAMPOS_TOP, CAM_WALK, through},
      {false, true, CAMPOS_TOP, CAM_WALK, ortho},
      {false, false, CAMPOS_TOP, CAM_WALK, top},
      {false, false, CAMPOS_BOTTOM, CAM_WALK, top},
  };
  for (const auto& c : cases) {
    boxes.clear();
    own->cam.set_ortho_project(c.ortho ? 1 : 0);
    own->set_cam_position(c.position);
    cam("A")->cam.set_ortho_project(c.ortho ? 1 : 0);
    vp->set_cam_obj(c.through_placed ? cam("A") : nullptr);
    EXPECT_EQ(page->CreateCameraAtView(c.type), nullptr) << c.message;
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.message});
  }
  EXPECT_TRUE(names.requests.empty());
  EXPECT_EQ(world.cam_scene.cams.size(), 4u);

  // The same top view makes an orbiting camera.
  names.answers = {"Orbit"};
  ICamObj* made = page->CreateCameraAtView(CAM_ORBIT);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->get_cam_type(), CAM_ORBIT);
  EXPECT_EQ(made->get_name(), "Orbit");

  // Without an active view nothing is made and nobody is asked.
  world.set_active_view(nullptr);
  names.requests.clear();
  EXPECT_EQ(page->CreateCameraAtView(CAM_ORBIT), nullptr);
  EXPECT_TRUE(names.requests.empty());
}

TEST_F(CamPanelTest, CreatedCameraStandsWhereTheViewStands) {
  NameScript names;
  ICamObj* own = vp->get_own_cam_obj();
  own->cam.set_ortho_project(0);
  own->set_cam_position(CAMPOS_PERSPECTIVE);
  own->cam.set_view_params(VEC(5, 6, 7), VEC(5, 6, 100), VEC(0, 1, 0));
  world.cam_scene.cams.clear();  // an empty scene
  world.cam_scene.clear_modify_flag();

  // A cancelled or empty name makes nothing.
  EXPECT_EQ(page->CreateCameraAtView(CAM_WALK), nullptr);
  names.answers = {""};
  EXPECT_EQ(page->CreateCameraAtView(CAM_WALK), nullptr);
  EXPECT_EQ(names.requests, (std::vector<std::string>{"Camera name|Camera1", "Camera name|Camera1"}));
  EXPECT_TRUE(world.cam_scene.cams.empty());
  EXPECT_EQ(world.cam_scene.get_modify_flag(), 0);

  // The flying camera's button: a walking camera that does not walk.
  names.answers = {"Flyer"};
  page->findChild<CButtonST*>("ctl_3261")->click();
  ASSERT_EQ(world.cam_scene.cams.size(), 1u);
  ICamObj* fly = world.cam_scene.cams[0].get();
  EXPECT_EQ(fly->get_name(), "Flyer");
  EXPECT_EQ(fly->get_cam_type(), CAM_WALK);
  EXPECT_EQ(fly->walking, 0);
  EXPECT_FLOAT_EQ(fly->body_height, 0.1f);  // a tenth of an empty scene's unit edge
  EXPECT_TRUE(fly->cam.get_eye_pos().is_coincide(VEC(5, 6, 7), 1e-4f));
  EXPECT_EQ(world.selection.get_list(), std::vector<IVisItem*>{fly});
  EXPECT_NE(world.cam_scene.get_modify_flag() & SCENE_CAM, 0);
  EXPECT_EQ(page->findChild<CButtonST*>("ctl_3261")->GetCheck(), 0);
  EXPECT_EQ(page->GetList()->get_item_count(), 1);

  names.answers = {"Walker"};
  page->findChild<CButtonST*>("ctl_3260")->click();
  ASSERT_EQ(world.cam_scene.cams.size(), 2u);
  EXPECT_EQ(world.cam_scene.cams[1]->walking, 1);
  EXPECT_EQ(boxes.count(), 0u);
}

// The editor on a field of red boxes standing on the ground, seen by the
// view that starts in front (perspective, from above at a slant).
class CamViewTest : public studiotest::EditorTest {
 protected:
  // Nine red boxes 30 wide, 200 apart, and a walking camera "Look" high
  // above the front left corner (its shape 4 wide).
  void open() {
    const std::string scene = (dir.path() / "field.lfd").string();
    {
      CBaseWorld maker;
      CMyComPtr<IMaterial> red = IMaterial::create_empty(maker.core);
      gfx::Material c = red->get_color();
      c.diffuse = {1, 0, 0, 1};
      c.ambient = {1, 0, 0, 1};
      red->set_color(c);
      for (int i = 0; i < 9; ++i) {
        auto m = IModel::create_empty(&maker, ("box" + std::to_string(i)).c_str());
        m->set_main_mesh(IMesh::create_from_sys_mesh(maker.core, meshgen::make_box(15, 15, 15), red));
        m->set_wts(MAT::get_pan_matrix(static_cast<float>(i % 3 - 1) * 200.0f, 15.0f,
                                       static_cast<float>(i / 3 - 1) * 200.0f));
        maker.model_scene.models.push_back(m);
      }
      CCamera cam;
      cam.set_view_params(VEC(-250, 300, -250), VEC(0, 0, 0), VEC(0, 1, 0));
      auto look = ICamObj::create_simple(&maker, "Look", cam);
      look->set_cam_type(nullptr, CAM_WALK);
      look->body_height = 20.0f;
      maker.cam_scene.cams.push_back(look);
      ASSERT_EQ(maker.save_project(scene, nullptr), 1);
    }
    ASSERT_TRUE(start({scene}));
    hide_splash();
    vp = g_world->get_active_view();
    ASSERT_NE(vp, nullptr);
    ASSERT_EQ(vp->get_def_cam_obj()->get_cam_type(), CAM_DEFAULT);
    ASSERT_FALSE(vp->get_camera().is_ortho_project());
    // The camera mode, from its button in the command panel's strip.
    CButtonST* mode = g_mainframe->GetMainBar()->GetFuncStrip()->GetButton(PAGE_CAMERA);
    ASSERT_NE(mode, nullptr);
    mode->click();
    page = g_mainframe->findChild<CDlgCamera*>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isVisible());
  }

  // What the view shows now: pixels of the red boxes and of the ground's
  // grid lines.
  struct Shown {
    std::size_t boxes = 0, grid = 0;
  };
  Shown shown() {
    Shown s;
    for (std::uint32_t p : studiotest::view_picture(g_world, vp)) {
      const std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (r > 40 && g < 16 && b < 16) ++s.boxes;
      p &= 0xFFFFFFu;
      if (p == 0x202020u || p == 0x505050u || p == 0x6A6A6Au) ++s.grid;
    }
    return s;
  }

  lftest::MessageBoxRecorder boxes;
  CVport* vp = nullptr;
  CDlgCamera* page = nullptr;
};

TEST_F(CamViewTest, ANewCameraLeavesTheGroundAndTheModelsInTheView) {
  ASSERT_NO_FATAL_FAILURE(open());
  const Shown before = shown();
  ASSERT_GT(before.boxes, 500u);
  ASSERT_GT(before.grid, 500u);

  // "行走相机", then a name typed into the name dialog.
  studiotest::when_modal<QDialog>([](QDialog* dlg) {
    auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("ctl_1000"));
    auto* buttons = dlg->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(name && buttons);
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Walker"));
    buttons->button(QDialogButtonBox::Ok)->click();
  });
  page->findChild<CButtonST*>(QStringLiteral("ctl_3260"))->click();
  ASSERT_EQ(g_world->cam_scene.cams.size(), 2u);
  ICamObj* walker = g_world->cam_scene.cams[1].get();
  EXPECT_EQ(walker->get_name(), "Walker");
  EXPECT_EQ(g_world->selection.get_list(), std::vector<IVisItem*>{walker});

  // The view came close to the camera and looks on as it did: the boxes
  // and the ground ahead are still there.
  const Shown after = shown();
  EXPECT_GT(after.boxes, 200u);
  EXPECT_GT(after.grid, 200u);
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(CamViewTest, ZoomingToASelectedCameraKeepsTheSceneAroundIt) {
  ASSERT_NO_FATAL_FAILURE(open());
  // "Look" picked in the page's list, then Z typed into the view.
  CCamReportList* list = page->GetList();
  ASSERT_EQ(list->get_item_count(), 1);
  click_row(list, 0);
  ASSERT_EQ(g_world->selection.get_list(), std::vector<IVisItem*>{g_world->cam_scene.cams[0].get()});
  const CCamera before = vp->get_camera();
  press_in_view(g_mainframe->GetSingleView(), Qt::Key_Z);
  ASSERT_TRUE(lftest::wait_until([&] { return !vp->get_camera().is_equal(before); }));
  // The view stands by the camera, high above the front left box.
  EXPECT_LT((vp->get_camera().get_eye_pos() - VEC(-250, 300, -250)).len(), 100.0f);
  const Shown after = shown();
  EXPECT_GT(after.boxes, 200u);
  EXPECT_GT(after.grid, 200u);
}

// A new scene into which 文件 › 导入物体 brought a scene of the cameras
// "Camera1" and "Camera2"; the camera mode shown.
class CamNamesTest : public studiotest::EditorTest {
 protected:
  void open() {
    const std::string scene = (dir.path() / "two.lfd").string();
    {
      CBaseWorld maker;
      for (const char* name : {"Camera1", "Camera2"})
        maker.cam_scene.cams.push_back(ICamObj::create_simple(&maker, name, CCamera()));
      ASSERT_EQ(maker.save_project(scene, nullptr), 1);
    }
    ASSERT_TRUE(start());
    hide_splash();
    lftest::FileDialogScript files;
    files.accept({scene});
    QAction* import = menufun::find_command(g_mainframe->GetMainMenuPopup(0), ID_IMPORT_OBJECTS);
    ASSERT_NE(import, nullptr);
    import->trigger();
    ASSERT_EQ(names(), (std::vector<std::string>{"Camera1", "Camera2"}));
    QTest::mouseClick(g_mainframe->GetMainBar()->GetFuncStrip()->GetButton(PAGE_CAMERA), Qt::LeftButton);
    page = g_mainframe->findChild<CDlgCamera*>();
    ASSERT_TRUE(page && page->isVisible());
  }
  static std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& c : g_world->cam_scene.cams) out.push_back(c->get_name());
    return out;
  }
  // Answers the name prompt each time it shows, as the user does: notes the
  // name it offers, types the next name over it and presses OK, or presses
  // Cancel for an empty one.
  void answer_prompts(std::vector<std::string> typed) {
    if (typed.empty()) return;
    lftest::when_modal(QStringLiteral("str_input"), [this, typed](QDialog* d) {
      auto* edit = d->findChild<QLineEdit*>(QStringLiteral("ctl_1000"));
      auto* buttons = d->findChild<QDialogButtonBox*>();
      ASSERT_TRUE(edit && buttons);
      offered.push_back(edit->text().toStdString());
      const std::vector<std::string> rest(typed.begin() + 1, typed.end());
      answer_prompts(rest);
      if (typed.front().empty()) {
        buttons->button(QDialogButtonBox::Cancel)->click();
        return;
      }
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(edit, QString::fromStdString(typed.front()));
      buttons->button(QDialogButtonBox::Ok)->click();
    });
  }

  CDlgCamera* page = nullptr;
  lftest::MessageBoxRecorder boxes;
  std::vector<std::string> offered;
};

TEST_F(CamNamesTest, TheNameOfferedIsFreeAndATakenNameIsRefusedWithAWord) {
  ASSERT_NO_FATAL_FAILURE(open());
  const std::string taken = "已有相机名为“Camera1”，请换一个名称！";
  const struct {
    const char* what;
    int button;
    std::vector<std::string> typed;  // one per prompt; "" cancels
    std::vector<std::string> offered;
    std::vector<std::string> boxes;
    std::vector<std::string> cameras;  // afterwards
  } cases[] = {
      {"飞行相机, the offer taken", 3261, {"Camera3"}, {"Camera3"}, {}, {"Camera1", "Camera2", "Camera3"}},
      {"绕物旋转相机, a taken name, then another", 3263, {"Camera1", "Orbit"}, {"Camera4", "Camera1"}, {taken},
       {"Camera1", "Camera2", "Camera3", "Orbit"}},
      {"飞行相机, a taken name, then Cancel", 3261, {"Camera1", ""}, {"Camera4", "Camera1"}, {taken},
       {"Camera1", "Camera2", "Camera3", "Orbit"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    offered.clear();
    boxes.clear();
    answer_prompts(c.typed);
    auto* button = page->findChild<CButtonST*>(QStringLiteral("ctl_%1").arg(c.button));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(offered, c.offered);
    EXPECT_EQ(boxes.texts(), c.boxes);
    EXPECT_EQ(names(), c.cameras);
  }
  EXPECT_EQ(g_world->cam_scene.cams[3]->get_cam_type(), CAM_ORBIT);
}

}  // namespace

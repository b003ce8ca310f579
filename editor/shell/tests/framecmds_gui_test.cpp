// The main frame's commands on the world: menu states as a pop-up shows
// them, the camera lists, the script editor, the changed-texture check on
// activation, the preview and the help command.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "core/log/status.h"
#include "editor/panels/camera/campanel.h"
#include "editor/panels/camera/camwalk.h"
#include "editor/shell/app/app.h"
#include "editor/shell/bars/flickbtn.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/splash/logo.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/strinput.h"
#include "outside/lfcom/cmdtest.h"
#include "outside/lfcom/dlgrun.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfmdl/meshgen.h"
#include "platform/imageio/imageio.h"
#include "platform/process/process.h"
#include "platform/tests/testvideo.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"
#include "render/material/material.h"
#include "render/texture/texopt.h"
#include "render/texture/texture.h"
#include "testsupport/opener.h"
#include "testsupport/testsupport.h"

namespace fs = std::filesystem;

namespace {

struct ItemState {
  bool enabled = false;
  bool checked = false;
};

class FrameCmdsTest : public studiotest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ASSERT_TRUE(start());
    hide_splash();
    ASSERT_NE(g_world, nullptr);
    frame = g_mainframe;
  }

  QMenu* popup(int index) const { return frame->GetMainMenuPopup(index); }
  static QMenu* sub(QMenu* menu, const char* title) {
    for (QAction* a : menu->actions())
      if (a->menu() && a->text() == QString::fromUtf8(title)) return a->menu();
    return nullptr;
  }
  // Opens the pop-up as a user does (its updaters run as it shows) and
  // reads its items by command.
  static std::map<int, ItemState> open(QMenu* menu) {
    menu->popup(QPoint(0, 0));
    EXPECT_TRUE(lftest::wait_until([menu]() { return menu->isVisible(); }));
    std::map<int, ItemState> states;
    for (QAction* a : menu->actions())
      if (const int id = menufun::get_command(a)) states[id] = {a->isEnabled(), a->isChecked()};
    menu->close();
    return states;
  }
  // The texts of the pop-up's entries after it opened.
  static std::vector<std::string> entries(QMenu* menu) {
    open(menu);
    std::vector<std::string> out;
    for (QAction* a : menu->actions()) out.push_back(a->text().toStdString());
    return out;
  }
  IModel* add_model(const char* name) {
    auto m = IModel::create_empty(g_world, name);
    m->set_box(CBox(VEC(-10.0f, 0.0f, -10.0f), VEC(10.0f, 20.0f, 10.0f)));
    g_world->model_scene.models.push_back(m);
    return m;
  }
  ICamObj* add_camera(const std::string& name, bool animated) {
    auto c = ICamObj::create_simple(g_world, name, CCamera());
    c->set_ani_cam(animated);
    g_world->cam_scene.cams.push_back(c);
    return c;
  }

  lftest::MessageBoxRecorder boxes;
  CMainFrame* frame = nullptr;
};

TEST_F(FrameCmdsTest, MenuStatesFollowTheWorld) {
  CWorld* w = g_world;
  // One fill mode ticked: the one chosen.
  ASSERT_TRUE(frame->OnCommand(32849));
  auto display = open(popup(3));
  for (int id : {32848, 32849, 32961, 32962}) EXPECT_EQ(display[id].checked, id == 32849) << id;
  EXPECT_TRUE(display[32781].checked);  // the ground is shown
  EXPECT_FALSE(display[40002].enabled);

  // Nothing selected: delete and properties off; undo off without steps.
  auto edit = open(popup(1));
  EXPECT_FALSE(edit[32881].enabled);
  EXPECT_FALSE(edit[32980].enabled);
  auto object = open(popup(5));
  EXPECT_FALSE(object[32881].enabled);
  EXPECT_FALSE(object[32887].enabled);

  // A deleted object gives an undo step; the 2D interface designer keeps
  // undo and redo to itself.
  w->selection.set_item(add_model("box01"), 1);
  EXPECT_TRUE(open(popup(5))[32887].enabled);
  ASSERT_TRUE(frame->OnCommand(32881));
  EXPECT_TRUE(w->model_scene.models.empty());
  EXPECT_TRUE(open(popup(1))[32980].enabled);
  w->set_world_state(WS_UI_EDIT);
  EXPECT_FALSE(open(popup(1))[32980].enabled);
  EXPECT_FALSE(frame->OnCommand(32980));
  w->set_world_state(WS_SCENE_EDIT);

  // The view's own camera: its position ticked, walking and collision off.
  QMenu* positions = sub(popup(4), "默认相机 ( 旋转 )");
  ASSERT_NE(positions, nullptr);
  ASSERT_TRUE(frame->OnCommand(32816));
  EXPECT_TRUE(open(positions)[32816].checked);
  auto camera = open(popup(4));
  EXPECT_FALSE(camera[40000].enabled);
  EXPECT_FALSE(camera[40001].enabled);

  // The log entry and the log button share one state, whichever is used.
  for (int round = 0; round < 2; ++round) {
    if (round == 0)
      frame->GetLogButton()->click();
    else
      ASSERT_TRUE(frame->OnCommand(32928));
    EXPECT_EQ(open(popup(2))[32928].checked, frame->GetLogButton()->GetCheck() != 0) << round;
  }

  // Commands without a handler stay off.
  for (int id : {32821, 32944, 32799, 32943}) EXPECT_FALSE(frame->IsCommandEnabled(id)) << id;
}

// Name prompts answered with one name.
class NameAnswer {
 public:
  explicit NameAnswer(std::string name) {
    previous_ = set_str_input_handler([name](const StrInputRequest&, std::string& out) {
      out = name;
      return true;
    });
  }
  ~NameAnswer() { set_str_input_handler(previous_); }

 private:
  StrInputHandler previous_;
};

TEST_F(FrameCmdsTest, AWalkingCameraOfTheCameraPanelSharesWalkAndCollisionWithTheMenu) {
  CWorld* w = g_world;
  add_model("box01");
  // A camera as a user makes one: "新建相机..." shows the camera page, its
  // walking camera button makes a camera where the view stands, and
  // "应用到视图" looks through it.
  ASSERT_TRUE(frame->OnCommand(32817));  // perspective: cameras are made there
  ASSERT_TRUE(frame->OnCommand(32907));
  auto* panel = frame->findChild<CDlgCamera*>();
  ASSERT_NE(panel, nullptr);
  {
    NameAnswer name("Walker");
    panel->findChild<QPushButton*>(QStringLiteral("ctl_3260"))->click();
  }
  ASSERT_EQ(w->cam_scene.cams.size(), 1u);
  ICamObj* cam = w->cam_scene.cams[0].get();
  panel->findChild<QPushButton*>(QStringLiteral("ctl_1110"))->click();
  ASSERT_EQ(w->get_active_view()->get_def_cam_obj().get(), cam);
  w->cam_scene.clear_modify_flag();

  auto* page = frame->findChild<CDlgCamWalk*>();
  ASSERT_NE(page, nullptr);
  auto* walk = page->findChild<QRadioButton*>(QStringLiteral("ctl_3539"));
  auto* fly = page->findChild<QRadioButton*>(QStringLiteral("ctl_3538"));
  auto* collide = page->findChild<QCheckBox*>(QStringLiteral("ctl_3537"));
  ASSERT_TRUE(walk && fly && collide);
  QMenu* positions = sub(popup(4), "默认相机 ( 旋转 )");
  ASSERT_NE(positions, nullptr);
  for (const auto& [id, st] : open(positions)) EXPECT_FALSE(st.checked) << id;

  // Walking: ticked; collision is a flying camera's choice.
  auto camera = open(popup(4));
  EXPECT_TRUE(camera[40000].enabled);
  EXPECT_TRUE(camera[40000].checked);
  EXPECT_FALSE(camera[40001].enabled);
  EXPECT_TRUE(walk->isChecked());

  // The menu makes it fly: its page says so, and the scene needs a save.
  menufun::find_command(popup(4), 40000)->trigger();
  EXPECT_EQ(cam->walking, 0);
  EXPECT_TRUE(fly->isChecked());
  EXPECT_TRUE(collide->isEnabled());
  EXPECT_NE(w->cam_scene.get_modify_flag(), 0);
  camera = open(popup(4));
  EXPECT_FALSE(camera[40000].checked);
  EXPECT_TRUE(camera[40001].enabled);
  EXPECT_FALSE(camera[40001].checked);
  EXPECT_FALSE(collide->isChecked());

  // Collision on from the menu, off again from the page.
  menufun::find_command(popup(4), 40001)->trigger();
  EXPECT_EQ(cam->collision, 1);
  EXPECT_TRUE(collide->isChecked());
  EXPECT_TRUE(open(popup(4))[40001].checked);
  collide->click();
  EXPECT_EQ(cam->collision, 0);
  EXPECT_FALSE(open(popup(4))[40001].checked);

  // Walking chosen on the page ticks the menu's entry again.
  walk->click();
  camera = open(popup(4));
  EXPECT_TRUE(camera[40000].checked);
  EXPECT_FALSE(camera[40001].enabled);
  EXPECT_EQ(cam->collision, 1);

  // Back to the view's own camera (P): neither applies.
  ASSERT_TRUE(frame->OnCommand(32817));
  camera = open(popup(4));
  EXPECT_FALSE(camera[40000].enabled);
  EXPECT_FALSE(camera[40001].enabled);
  EXPECT_TRUE(open(positions)[32817].checked);
}

TEST_F(FrameCmdsTest, AFlyingCameraOfASceneFileIsOneInTheMenu) {
  const std::string scene = (dir.path() / "fly.lfd").string();
  {
    CBaseWorld file;
    auto c = ICamObj::create_simple(&file, "Flyer", CCamera());
    c->walking = 0;
    c->collision = 1;
    file.cam_scene.cams.push_back(c);
    auto o = ICamObj::create_simple(&file, "Orbit", CCamera());
    o->set_cam_type(nullptr, CAM_ORBIT);
    file.cam_scene.cams.push_back(o);
    ASSERT_EQ(file.save_project(scene, nullptr), 1);
  }
  ASSERT_EQ(OpenSceneFile(scene), 1);
  QMenu* fixed = sub(popup(4), "定点相机");
  ASSERT_NE(fixed, nullptr);
  open(fixed);
  fixed->actions().at(0)->trigger();
  ASSERT_EQ(g_world->get_active_view()->get_def_cam_obj()->get_name(), "Flyer");
  auto camera = open(popup(4));
  EXPECT_TRUE(camera[40000].enabled);
  EXPECT_FALSE(camera[40000].checked);
  EXPECT_TRUE(camera[40001].enabled);
  EXPECT_TRUE(camera[40001].checked);
  // Walking from the menu is saved with the camera.
  ASSERT_TRUE(frame->OnCommand(40000));
  EXPECT_TRUE(open(popup(4))[40000].checked);
  EXPECT_NE(g_world->is_project_need_save(), 0);
  ASSERT_TRUE(frame->OnCommand(32789));  // Save
  {
    CBaseWorld file;
    ASSERT_EQ(file.open_project(scene), 1);
    ASSERT_EQ(file.cam_scene.cams.size(), 2u);
    EXPECT_EQ(file.cam_scene.cams[0]->walking, 1);
  }

  // An orbiting camera neither walks nor takes a position's tick.
  open(fixed);
  fixed->actions().at(1)->trigger();
  ASSERT_EQ(g_world->get_active_view()->get_def_cam_obj()->get_name(), "Orbit");
  camera = open(popup(4));
  EXPECT_FALSE(camera[40000].enabled);
  EXPECT_FALSE(camera[40001].enabled);
  for (const auto& [id, st] : open(sub(popup(4), "默认相机 ( 旋转 )"))) EXPECT_FALSE(st.checked) << id;
}

TEST_F(FrameCmdsTest, WithoutWorldTheWorldCommandsAreOff) {
  CWorld* w = g_world;
  g_world = nullptr;
  for (int id : {32980, 32881, 32849, 32781, 32816, 40000, 40001, 32893, 32887, 40010, 32935})
    EXPECT_FALSE(frame->IsCommandEnabled(id)) << id;
  g_world = w;
}

TEST_F(FrameCmdsTest, CameraEntriesPickTheirCameraAndTheScriptCommandTheEditor) {
  for (int i = 0; i < 5; ++i) add_camera("fixed" + std::to_string(i), false);
  add_camera("animated0", true);
  ICamObj* second_animated = add_camera("animated1", true);
  QMenu* fixed = sub(popup(4), "定点相机");
  QMenu* animated = sub(popup(4), "动画相机");
  ASSERT_TRUE(fixed && animated);
  EXPECT_EQ(entries(fixed), (std::vector<std::string>{"fixed0", "fixed1", "fixed2", "fixed3", "fixed4"}));
  EXPECT_EQ(entries(animated), (std::vector<std::string>{"animated0", "animated1"}));
  // The second animated entry shares its command with the first fixed one.
  open(animated);
  animated->actions().at(1)->trigger();
  EXPECT_EQ(g_world->get_active_view()->get_def_cam_obj().get(), second_animated);

  // The script editor, although the fifth fixed camera's entry has its
  // command; the view keeps its camera.
  std::vector<std::string> edited;
  auto old = CDlgCmdTest::set_handler([&](const std::string& name, CBaseWorld* world, QWidget* parent) {
    edited.push_back(name);
    EXPECT_EQ(world, g_world);
    EXPECT_EQ(parent, frame);
    return 1;
  });
  QAction* script = menufun::find_command(popup(8), 40010);
  ASSERT_NE(script, nullptr);
  script->trigger();
  CDlgCmdTest::set_handler(old);
  EXPECT_EQ(edited, std::vector<std::string>{""});
  EXPECT_EQ(g_world->get_active_view()->get_def_cam_obj().get(), second_animated);

  // A new scene has no cameras: both lists say so.
  boxes.answer(platform::ui::Answer::No);
  frame->OnFileNew();
  EXPECT_EQ(entries(fixed), std::vector<std::string>{"无"});
  EXPECT_EQ(entries(animated), std::vector<std::string>{"无"});
  EXPECT_FALSE(fixed->actions().at(0)->isEnabled());
}

TEST_F(FrameCmdsTest, TheScriptEditorOpensOnTheScenesScript) {
  const std::string scene = (dir.path() / "script.lfd").string();
  {
    CBaseWorld file;
    for (const char* name : {"door_OnClick", "lamp_OnEnter"}) {
      auto f = IFunc::create_func(name);
      f->set_script(std::string("-- ") + name);
      ASSERT_EQ(file.config_scene.add_function(f, 1, nullptr), 1);
    }
    ASSERT_EQ(file.save_project(scene, nullptr), 1);
  }
  ASSERT_EQ(OpenSceneFile(scene), 1);
  ASSERT_EQ(g_world->is_project_need_save(), 0);
  std::vector<std::string> listed;
  std::string first_text;
  studiotest::when_modal<QDialog>([&](QDialog* dlg) {
    auto* list = dlg->findChild<QListWidget*>(QStringLiteral("ctl_func_list"));
    auto* text = dlg->findChild<QPlainTextEdit*>(QStringLiteral("ctl_script"));
    ASSERT_TRUE(list && text);
    for (int i = 0; i < list->count(); ++i) listed.push_back(list->item(i)->text().toStdString());
    first_text = text->toPlainText().toStdString();
    list->setCurrentRow(1);
    text->setPlainText(QStringLiteral("turn_on()"));
    dlg->accept();
  });
  menufun::find_command(popup(8), 40010)->trigger();
  EXPECT_EQ(listed, (std::vector<std::string>{"door_OnClick", "lamp_OnEnter"}));
  EXPECT_EQ(first_text, "-- door_OnClick");
  EXPECT_EQ(g_world->config_scene.find_function("lamp_OnEnter")->get_script(), "turn_on()");
  EXPECT_EQ(g_world->config_scene.find_function("door_OnClick")->get_script(), "-- door_OnClick");
  EXPECT_NE(g_world->is_project_need_save(), 0);
}

class ChangedTexturesTest : public FrameCmdsTest {
 protected:
  // A model whose material names the file (each its own model, so that any
  // number of files can be named).
  void name_texture(const fs::path& file) {
    auto mesh = IMesh::create_from_sys_mesh(g_world->core, meshgen::make_box(1, 1, 1), nullptr);
    mesh->get_mtl()->get_tex_from_index(WTM_DIFFUSE)->create_tex_file(file.string().c_str(), nullptr,
                                                                       CTexFileCreateOpt(), 0);
    meshes_.push_back(mesh);
  }
  // The meshes go before the world whose core holds their textures.
  void TearDown() override {
    meshes_.clear();
    FrameCmdsTest::TearDown();
  }
  std::vector<CMyComPtr<IMesh>> meshes_;
};

TEST_F(ChangedTexturesTest, ChangedFilesAreListedOnceAndReloaded) {
  const fs::path tex = dir.path() / "tex";
  const fs::path wood = dir.write("tex/wood.jpg", std::string(70, '\0'));
  const fs::path sky = dir.write("tex/sky.bmp", std::string(70, '\0'));
  name_texture(wood);
  name_texture(sky);
  dir.write("tex/wood.jpg", std::string(90, '\1'));
  fs::remove(sky);
  dir.write("tex/sky.png", std::string(70, '\0'));

  // Deactivation never checks.
  frame->OnActivateApp(false);
  EXPECT_TRUE(boxes.texts().empty());
  frame->OnActivateApp(true);
  const std::string d = tex.string();
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{
                               "有2个贴图文件已经被其它软件所修改，LFD-Studio将重新加载它们以使其生效。\n\n"
                               "  文件被修改: " + d + "/wood.jpg\n"
                               "  文件被替换: " + d + "/sky.bmp 替换为 " + d + "/sky.png"});
  // Reloaded: nothing to say the next time.
  frame->OnActivateApp(true);
  EXPECT_EQ(boxes.texts().size(), 1u);
}

TEST_F(ChangedTexturesTest, TwentyChangesListSeventeenAndReloadAll) {
  std::vector<fs::path> files;
  for (int i = 0; i < 20; ++i) {
    files.push_back(dir.write("t" + std::to_string(100 + i) + ".bmp", std::string(70, '\0')));
    name_texture(files.back());
  }
  for (const fs::path& f : files) dir.write(f.filename().string(), std::string(80, '\2'));
  frame->OnActivateApp(true);
  ASSERT_EQ(boxes.texts().size(), 1u);
  const std::string text = boxes.texts()[0];
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; at <= text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), 2u + 17u + 1u);
  EXPECT_EQ(lines[0], "有20个贴图文件已经被其它软件所修改，LFD-Studio将重新加载它们以使其生效。");
  EXPECT_EQ(lines[2], "  文件被修改: " + files[0].string());
  EXPECT_EQ(lines.back(), "  ......");
  frame->OnActivateApp(true);
  EXPECT_EQ(boxes.texts().size(), 1u);
}

TEST_F(ChangedTexturesTest, ActivationDuringTheBoxIsIgnored) {
  name_texture(dir.write("wood.jpg", std::string(70, '\0')));
  dir.write("wood.jpg", std::string(90, '\1'));
  int shown = 0;
  auto old = platform::ui::set_message_box_handler([&](const platform::ui::MessageBoxRequest&) {
    // Switching away and back while the box is open.
    ++shown;
    frame->OnActivateApp(true);
    return platform::ui::Answer::Ok;
  });
  frame->OnActivateApp(true);
  platform::ui::set_message_box_handler(old);
  EXPECT_EQ(shown, 1);
}

TEST_F(ChangedTexturesTest, NoWorldNoCheck) {
  name_texture(dir.write("wood.jpg", std::string(70, '\0')));
  dir.write("wood.jpg", std::string(90, '\1'));
  CWorld* w = g_world;
  g_world = nullptr;
  frame->OnActivateApp(true);
  g_world = w;
  EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(FrameCmdsTest, ARefusedRunConfigurationLeavesTheFrame) {
  g_world->run_cfg.width = 5;
  frame->showNormal();
  ASSERT_TRUE(frame->OnCommand(32935));
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"运行窗口太小: 5 x 600!"});
  EXPECT_FALSE(frame->isMinimized());
}

TEST_F(FrameCmdsTest, APreviewGivesTheFrameBackAsItWas) {
  g_world->run_cfg.width = 320;
  g_world->run_cfg.height = 240;
  const struct {
    const char* name;
    Qt::WindowStates state;
  } cases[] = {{"maximised", Qt::WindowMaximized}, {"normal", Qt::WindowNoState}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    frame->setWindowState(c.state);
    frame->show();
    ASSERT_EQ(frame->windowState(), c.state);
    bool seen = false;
    studiotest::when_modal<CRunWnd>([&](CRunWnd* run) {
      seen = true;
      EXPECT_TRUE(frame->isMinimized());
      QTest::keyClick(run->GetView(), Qt::Key_Escape);
    });
    ASSERT_TRUE(frame->OnCommand(32935));
    EXPECT_TRUE(seen);
    EXPECT_EQ(frame->windowState(), c.state);
    // Active again: the keys go to the editor, not to the window that went.
    EXPECT_TRUE(lftest::wait_until([&]() { return frame->isActiveWindow(); }));
  }
}

TEST_F(FrameCmdsTest, APreviewEndedByEscRestoresTheEditor) {
  CWorld* w = g_world;
  w->run_cfg.set_wnd_title("预览");
  w->run_cfg.width = 320;
  w->run_cfg.height = 240;
  CVport* active = w->get_active_view();
  const std::vector<CVport*> shown = w->shown_views;
  IInputProcessor* proc = w->get_input_processor();
  bool seen = false;
  studiotest::when_modal<CRunWnd>([&](CRunWnd* run) {
    seen = true;
    EXPECT_EQ(run->windowTitle().toStdString(), "预览");
    EXPECT_EQ(run->size(), QSize(320, 240));
    EXPECT_EQ(w->get_world_state(), WS_RUN);
    EXPECT_EQ(w->shown_views, std::vector<CVport*>{run->GetVport()});
    EXPECT_EQ(w->get_input_processor(), run->GetProcessor());
    // The walk keys walk in the preview's view.
    EXPECT_TRUE(lftest::wait_until([run]() { return QApplication::focusWidget() == run->GetView(); }));
    QTest::keyPress(run->GetView(), Qt::Key_W);
    EXPECT_EQ(w->move_keys[CMoveCtrl::MOVE_FORWARD], 1);
    QTest::keyClick(run->GetView(), Qt::Key_Escape);
  });
  ASSERT_TRUE(frame->OnCommand(32935));
  EXPECT_TRUE(seen);
  EXPECT_EQ(w->get_active_view(), active);
  EXPECT_EQ(w->shown_views, shown);
  EXPECT_EQ(w->get_world_state(), WS_SCENE_EDIT);
  EXPECT_EQ(w->get_input_processor(), proc);
  EXPECT_EQ(w->move_keys[CMoveCtrl::MOVE_FORWARD], 0);
  EXPECT_FALSE(frame->isMinimized());
}

// 帮助 → 帮助 opens the help page as one path; a page that is missing, or
// that no desktop opener can show (none along PATH, or one that cannot
// start), is said in a box that names the page, why, and its path to open by
// hand, and logged as a warning.
TEST_F(FrameCmdsTest, HelpOpensTheFileAsOnePathOrSaysWhyNot) {
  // The start-up's own lines are in the log first (the programs it starts
  // after the first frame, from the installation folder).
  ASSERT_TRUE(studiotest::spin_until([&] { return app->OutsideProgramsStarted(); }));
  const fs::path install = dir.path() / "my tools";
  const std::string page = install.string() + "/help/lfd-help.html";
  const std::string old = appinfo::set_install_path(install.string() + "/");
  for (const lftest::UnshownPage& c : lftest::unshown_page_cases(page)) {
    SCOPED_TRACE(c.what);
    if (c.opener) dir.write("my tools/help/lfd-help.html", "x");
    std::optional<lftest::NoOpener> no_opener;
    if (c.opener) no_opener.emplace(dir.path() / "bin", *c.opener);
    boxes.clear();
    const auto logged = g_world->core->log->get_logs().size();
    ASSERT_TRUE(frame->OnCommand(32941));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.said});
    ASSERT_EQ(g_world->core->log->get_logs().size(), logged + 1);
    EXPECT_EQ(g_world->core->log->get_logs().back()->get_level(), log_warning);
    EXPECT_EQ(g_world->core->log->get_logs().back()->get_text(), c.said);
  }
  EXPECT_TRUE(opened.empty());

  boxes.clear();
  ASSERT_TRUE(frame->OnCommand(32941));
  appinfo::set_install_path(old);
  EXPECT_EQ(opened, std::vector<std::string>{page});
  EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(FrameCmdsTest, VideoPicturesBecomeOneJpegEachInOrder) {
  const fs::path video = dir.path() / "clip one.avi";
  ASSERT_EQ(testvideo::write(video, testvideo::Kind::MjpegAvi, 6, 64, 48), "");
  const fs::path out = dir.path() / "frames";
  fs::create_directories(out);
  lftest::FileDialogScript dialogs;
  dialogs.accept({video.string()});
  dialogs.accept({out.string()});
  ASSERT_TRUE(frame->OnCommand(32960));
  EXPECT_TRUE(boxes.texts().empty());
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names, (std::vector<std::string>{"clip one_0000.jpg", "clip one_0001.jpg", "clip one_0002.jpg",
                                             "clip one_0003.jpg", "clip one_0004.jpg", "clip one_0005.jpg"}));
  // Each of the video's size, and in the video's order (the top half's red
  // grows from picture to picture).
  int last_red = -1;
  for (const std::string& n : names) {
    platform::imageio::Image img;
    ASSERT_TRUE(platform::imageio::decode_file((out / n).string(), img)) << n;
    EXPECT_EQ(img.width(), 64);
    EXPECT_EQ(img.height(), 48);
    const int red = static_cast<int>((img.pixels[static_cast<std::size_t>(4 * 64 + 32)] >> 16) & 0xFF);
    EXPECT_GT(red, last_red) << n;
    last_red = red;
  }
}

// Keeps the range and the positions a progress display is given.
class RecordingStatus : public CBaseStatus {
 public:
  void show_progress(int steps) override { shown.push_back(steps); }
  void set_pos(int position) override { positions.push_back(position); }
  std::vector<int> shown, positions;
};

// Writes v as four little-endian bytes at the given distance after the
// first occurrence of tag; false when the tag is not there.
bool patch_le32(std::string& bytes, const char* tag, std::size_t offset, std::uint32_t v) {
  const std::size_t at = bytes.find(tag);
  if (at == std::string::npos || at + offset + 4 > bytes.size()) return false;
  for (int i = 0; i < 4; ++i) bytes[at + offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return true;
}

TEST_F(FrameCmdsTest, AVideoClaimingMoreFramesThanAnIntHoldsWritesTheFramesItHas) {
  // The headers' frame counts (the main header's total and the stream's
  // length) claim far more pictures than the file holds and than an int
  // counts; the progress range stops at the largest int.
  const struct {
    const char* name;
    std::uint32_t frames;
    int shown;
  } cases[] = {
      {"six", 6, 6},
      {"all bits", 0xFFFFFFFFu, INT_MAX},
      {"just beyond int", 0x80000000u, INT_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path plain = dir.path() / "plain.avi";
    ASSERT_EQ(testvideo::write(plain, testvideo::Kind::MjpegAvi, 6, 64, 48), "");
    std::string bytes = lftest::TempDir::read(plain);
    // dwTotalFrames of "avih", dwLength of "strh" (after the chunk sizes).
    ASSERT_TRUE(patch_le32(bytes, "avih", 8 + 16, c.frames));
    ASSERT_TRUE(patch_le32(bytes, "strh", 8 + 32, c.frames));
    const fs::path video = dir.write(std::string("claims ") + c.name + ".avi", bytes);
    const fs::path out = dir.path() / c.name;
    fs::create_directories(out);
    lftest::FileDialogScript dialogs;
    dialogs.accept({video.string()});
    dialogs.accept({out.string()});
    RecordingStatus status;
    CBaseStatus* const before = g_world->core->status;
    g_world->core->status = &status;
    const bool ran = frame->OnCommand(32960);
    g_world->core->status = before;
    ASSERT_TRUE(ran);
    EXPECT_TRUE(boxes.texts().empty());
    ASSERT_FALSE(status.shown.empty());
    EXPECT_EQ(status.shown.front(), c.shown);
    EXPECT_EQ(status.positions, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names.size(), 6u);
  }
}

TEST_F(FrameCmdsTest, AnUndecodableVideoWritesNothing) {
  const fs::path video = dir.write("broken.avi", std::string(4096, 'x'));
  const fs::path out = dir.path() / "frames";
  fs::create_directories(out);
  lftest::FileDialogScript dialogs;
  dialogs.accept({video.string()});
  dialogs.accept({out.string()});
  ASSERT_TRUE(frame->OnCommand(32960));
  ASSERT_EQ(boxes.texts().size(), 1u);
  EXPECT_NE(boxes.texts()[0].find(video.string()), std::string::npos);
  EXPECT_TRUE(fs::is_empty(out));
}

}  // namespace

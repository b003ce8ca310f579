// The material library panel: applying an entry to the selected models,
// renaming and deleting user entries, the two tabs, and how the panel is
// shown, hidden and destroyed with the editor.
#include <gtest/gtest.h>

#include <QTest>

#include <signal.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "editor/panels/material/materialpanel.h"
#include "editor/panels/material/matlibpanel.h"
#include "editor/panels/model/modelprop.h"
#include "editor/panels/pages/pages.h"
#include "editor/shell/app/app.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/world/world.h"
#include "outside/lf3d/camobj.h"
#include "outside/lf3d/matlib.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/strinput.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfmdl/meshgen.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/imagelist.h"
#include "platform/imageio/imageio.h"
#include "render/camera/camera.h"
#include "render/core/core.h"
#include "render/material/material.h"
#include "render/texture/texture.h"
#include "testsupport/forkedchild.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;
using platform::ui::Answer;

// All pixels share one colour, so two pictures differ by their size only. Tests use 8 by 8 against
// 16 by 16 to tell by the bytes which picture they got back.
std::string bmp_bytes(int w, int h) {
  std::vector<std::uint32_t> px(std::size_t(w) * h, 0xFF336699u);
  const auto bytes = platform::imageio::encode_bmp24(px.data(), w, h, std::size_t(w), true);
  return std::string(bytes.begin(), bytes.end());
}

// Runs the real editor frame and world in a temporary install folder, with text prompts answered
// from a queue and message boxes recorded, so the panel's handlers can be called without a modal
// window blocking the test.
class MatLibPanelTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    old_install_ = appinfo::set_install_path(dir.path().string() + "/");
    // Both paths end in a slash because the tests append entry names to them directly.
    sys = dir.path().string() + "/SysDataE/matlib/";
    user = dir.path().string() + "/Userdata/matlib/";
    fs::create_directories(sys);
    fs::create_directories(user);
    // Replaces the text prompt. It notes the prompt with its default text and hands out the
    // answers from the front of the queue.
    old_input_ = set_str_input_handler([this](const StrInputRequest& r, std::string& out) {
      prompts.push_back(r.prompt + " [" + r.default_text + "]");
      // An empty queue counts as Cancel, so a handler that keeps asking until the name is good
      // ends here instead of looping.
      if (answers.empty()) return false;
      out = answers.front();
      answers.pop_front();
      return true;
    });
    frame = new CMainFrame();
    ASSERT_TRUE(frame->LoadFrame());
    frame->resize(1000, 800);
    frame->show();
    world = new CWorld();
    frame->SetWorld(world);
  }
  void TearDown() override {
    // A test may have closed the frame already, so the world is looked up through the global and
    // not through the fixture's pointer. The selection is released before the close so that it
    // holds no items of a world that is going away.
    if (g_world) {
      g_world->selection.free(1);
      frame->CloseDown();
    }
    delete frame;
    // The handler of SetUp captures this fixture, so it has to be replaced before the fixture is
    // destroyed.
    set_str_input_handler(old_input_);
    appinfo::set_install_path(old_install_);
  }

  // A library entry: a material of the colour with a texture, its preview.
  void entry(const std::string& folder, const std::string& name, float red) {
    CMyComPtr<IMaterial> mtl = IMaterial::create_empty(world->core);
    mtl->get_color().diffuse = {red, 0.5f, 0.25f, 1.0f};
    const std::string tex = dir.write("pics/" + name + ".bmp", bmp_bytes(8, 8)).string();
    ITexture* t = mtl->get_tex_from_index(WTM_DIFFUSE);
    t->enable_texture(1);
    t->create_tex_file(tex.c_str(), nullptr, CTexFileCreateOpt(), 0);
    // The save also copies the texture into a folder beside the material, so the entry "a" ends up
    // as a.material, a_textures and the a.jpg written below. A failed ASSERT leaves only this
    // helper, and the test goes on.
    ASSERT_EQ(matlib::save_mtl_to_mtl_file(mtl, folder + name + ".material"), 1);
    // The list goes by the .jpg, so the entry needs one, even if its bytes here are those of a
    // BMP. The path is made relative because write() takes names below the temporary folder.
    dir.write(fs::relative(folder + name + ".jpg", dir.path()).string(), bmp_bytes(4, 4));
  }
  // The scene's list keeps the model alive and the caller gets a plain pointer. After open_project
  // the models are new objects, so tests find them again by name.
  IModel* add_model(const std::string& name, bool with_mesh = true) {
    auto m = IModel::create_empty(world, name);
    if (with_mesh) m->set_main_mesh(IMesh::create_from_sys_mesh(world->core, meshgen::make_box(1, 1, 1), nullptr));
    world->model_scene.models.push_back(m);
    return m;
  }
  ICamObj* add_camera() {
    auto c = ICamObj::create_simple(world, "Camera01", CCamera());
    world->cam_scene.cams.push_back(c);
    return c;
  }
  // Changing the selection and telling the editor about it are separate steps; the value 2 is the
  // refresh for a changed selection.
  void select(const std::vector<IVisItem*>& items) {
    world->selection.set_by_list(items);
    world->update_ui(2);
  }
  // Needs a model with a shown mesh; there is no check for null, so it can't be used on a model
  // made with with_mesh set to false.
  static float red_of(IModel* m) { return m->get_show_mesh()->get_mtl()->get_color().diffuse.r; }
  static std::string texture_of(IModel* m) {
    return m->get_show_mesh()->get_mtl()->get_tex_from_index(WTM_DIFFUSE)->get_tex_filename();
  }
  // Lists one level, files and folders alike, so a comparison with the exact set also catches
  // temporary files that an operation left behind.
  std::set<std::string> names(const std::string& folder) const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
  }
  // Reads the global again on each call instead of keeping a pointer, because closing the frame
  // sets it back to null.
  CDlgMatLib* panel() {
    CreateMatLibPanel(1);
    return g_matlib_panel;
  }

  lftest::MessageBoxRecorder boxes;
  CMainFrame* frame = nullptr;
  CWorld* world = nullptr;
  std::string sys, user;
  // Filled by a test before the call that asks. The prompts below get one entry for each question,
  // whether it was answered or cancelled.
  std::deque<std::string> answers;
  std::vector<std::string> prompts;

 private:
  std::string old_install_;
  StrInputHandler old_input_;
};

TEST_F(MatLibPanelTest, ApplyMessages) {
  entry(sys, "Wood", 0.75f);
  CDlgMatLib* p = panel();
  ASSERT_EQ(p->GetSysList()->get_item_count(), 1);
  ICamObj* cam = add_camera();
  IModel* bare = add_model("no mesh", false);

  // Each of the three calls gets one check further: nothing is selected, then a camera but no
  // library entry, then an entry but still no model.
  p->OnOK();
  select({cam});
  p->OnOK();
  p->GetSysList()->select_item(0, 0);
  p->OnOK();
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Please select model first!",
                                                     "Please select a material from the list below.",
                                                     "No model in selection, Nothing's material applied!"}));
  // A model without a shown mesh: no message, nothing changed.
  boxes.clear();
  // One model in the selection is enough to pass the last check, so the message stays away even
  // though there is no mesh to dress.
  select({cam, bare});
  p->OnOK();
  EXPECT_EQ(boxes.count(), 0u);
  EXPECT_EQ(world->is_project_need_save(), 0);
}

TEST_F(MatLibPanelTest, DoubleClickOnASystemEntryDressesEverySelectedModelAndItIsSaved) {
  entry(sys, "Wood", 0.75f);
  IModel* a = add_model("box01");
  IModel* b = add_model("box02");
  IModel* untouched = add_model("box03");
  // The camera stands between the two models, so an apply that stopped at the first item that
  // isn't a model would leave box02 undressed.
  select({a, add_camera(), b});
  CDlgMatLib* p = panel();
  p->GetSysList()->select_item(0, 0);
  // Raises the list's signal directly, which tests the panel's connection without depending on
  // where the item is drawn.
  emit p->GetSysList()->item_double_clicked(0);
  for (IModel* m : {a, b}) {
    EXPECT_FLOAT_EQ(red_of(m), 0.75f) << m->get_name();
    EXPECT_EQ(fs::path(texture_of(m)).filename(), "Wood.bmp") << m->get_name();
  }
  EXPECT_NE(red_of(untouched), 0.75f);
  EXPECT_EQ(world->is_project_need_save(), 1);

  const std::string scene = (dir.path() / "scene.lfd").string();
  ASSERT_EQ(world->save_project(scene, nullptr), 1);
  // Loading replaces the models, so the pointers a and b are not used from here on and the loop
  // goes by name.
  ASSERT_EQ(world->open_project(scene), 1);
  int dressed = 0;
  for (const auto& m : world->model_scene.models)
    if (m->get_name() != "box03" && m->get_show_mesh()) {
      EXPECT_FLOAT_EQ(red_of(m.get()), 0.75f);
      EXPECT_EQ(fs::path(texture_of(m.get())).filename(), "Wood.bmp");
      ++dressed;
    }
  // Without the count, a scene that came back empty would pass, as the loop would have checked
  // nothing.
  EXPECT_EQ(dressed, 2);
}

TEST_F(MatLibPanelTest, ApplyMarksTheSceneSoClosingAsks) {
  entry(sys, "Wood", 0.75f);
  select({add_model("box01")});
  CDlgMatLib* p = panel();
  p->GetSysList()->select_item(0, 0);
  p->OnOK();
  // Queued before the close, because the question comes up while close() is still running.
  boxes.answer(Answer::No);
  frame->close();
  ASSERT_GE(boxes.count(), 1u);
  EXPECT_EQ(boxes.texts()[0], "是否保存当前工程?");
  EXPECT_EQ(g_matlib_panel, nullptr);  // gone with the frame's close
}

// A scene saved after an apply keeps its textures whatever the library does
// to the entry afterwards: the save brings them beside the scene.
TEST_F(MatLibPanelTest, SavedSceneKeepsAppliedTexturesWhateverTheLibraryDoes) {
  enum class Later { remove, rename, overwrite };
  for (const Later later : {Later::remove, Later::rename, Later::overwrite}) {
    SCOPED_TRACE(static_cast<int>(later));
    // Empties the library between the passes, so that the entry made below is the only one and
    // sits at index 0.
    fs::remove_all(user);
    fs::create_directories(user);
    const fs::path scenes = dir.path() / ("scenes" + std::to_string(static_cast<int>(later)));
    fs::create_directories(scenes);
    const std::string scene = (scenes / "hall.lfd").string();
    // The scene is a file of its own before the apply.
    world->selection.free(1);
    // The selection is cleared first so that it holds no models of the project that is being
    // replaced.
    world->new_project();
    ASSERT_EQ(world->save_project(scene, nullptr), 1);
    ASSERT_EQ(world->open_project(scene), 1);

    entry(user, "a", 0.5f);
    // Taken before the library changes, since each of the three cases removes, moves or overwrites
    // this file.
    const std::string applied_picture = lftest::TempDir::read(user + "a_textures/a.bmp");
    IModel* box = add_model("box01");
    select({box});
    CDlgMatLib* p = panel();
    p->ShowTab(1);
    // The panel stays open from one pass to the next and the entry was written to disk behind it,
    // so the list has to be read again.
    p->RefillUserList();
    p->GetUserList()->select_item(0, 0);
    p->OnOK();
    ASSERT_EQ(fs::path(texture_of(box)).filename(), "a.bmp");
    ASSERT_EQ(frame->OnFileSave(), 1);

    switch (later) {
      case Later::remove:
        boxes.answer(Answer::Yes);
        p->OnDelete();
        ASSERT_FALSE(fs::exists(user + "a_textures"));
        break;
      case Later::rename:
        // OnRename acts on the selected item, which is still the entry that was just applied.
        answers = {"b"};
        p->OnRename();
        ASSERT_TRUE(fs::exists(user + "b_textures/a.bmp"));
        ASSERT_FALSE(fs::exists(user + "a_textures"));
        break;
      case Later::overwrite: {
        // Another model's material, with another picture of the same name,
        // stored under the entry's name.
        IModel* other = add_model("other");
        ITexture* t = other->get_show_mesh()->get_mtl()->get_tex_from_index(WTM_DIFFUSE);
        t->enable_texture(1);
        // The name is again a.bmp but the picture is 16 by 16, so a scene that went by the file
        // name would be caught by the bytes.
        const std::string pic = dir.write("pics2/a.bmp", bmp_bytes(16, 16)).string();
        t->create_tex_file(pic.c_str(), nullptr, CTexFileCreateOpt(), 0);
        select({other});
        // The property tab has to be shown for the selected model before the material panel can be
        // used, as the check below makes sure.
        frame->GetMainBar()->GetTabCtrl()->ShowPage(TAB_PROP);
        ASSERT_NE(g_material_panel, nullptr);
        // The name "a" is taken, so the store asks whether to overwrite it; both the button and
        // the name are queued before the call.
        boxes.answer(Answer::Yes);
        answers = {"a"};
        g_material_panel->OnAddToMatLib();
        // Proves that the library really holds the other picture now; otherwise the check of the
        // scene's copy would show nothing.
        ASSERT_EQ(lftest::TempDir::read(user + "a_textures/a.bmp"), bmp_bytes(16, 16));
        break;
      }
    }
    // A later save still finds every texture, and the copies that applying
    // made are not needed (a new session has none).
    ASSERT_EQ(frame->OnFileSave(), 1);
    fs::remove_all(matlib::applied_textures_root());
    world->selection.free(1);
    ASSERT_EQ(world->open_project(scene), 1);
    int found = 0;
    for (const auto& m : world->model_scene.models) {
      if (m->get_name() != "box01") continue;
      ++found;
      const std::string tex = texture_of(m.get());
      // For hall.lfd the textures belong in hall_textures beside it, so a path into the library or
      // into the temporary copies fails here.
      EXPECT_EQ(fs::path(tex).parent_path(), scenes / "hall_textures") << tex;
      // Compares the bytes as well, because in the overwrite case a wrong picture would have the
      // right name.
      EXPECT_EQ(lftest::TempDir::read(tex), applied_picture) << tex;
    }
    EXPECT_EQ(found, 1);
  }
}

// Two entries whose pictures share a file name: the scene keeps both.
TEST_F(MatLibPanelTest, SavedSceneKeepsSameNamedPicturesOfTwoEntriesApart) {
  const std::string scene = (dir.path() / "scenes" / "hall.lfd").string();
  fs::create_directories(dir.path() / "scenes");
  ASSERT_EQ(world->save_project(scene, nullptr), 1);
  ASSERT_EQ(world->open_project(scene), 1);
  // The two sizes tell the pictures apart, as both are stored under the name wood.bmp.
  const std::string pictures[] = {bmp_bytes(8, 8), bmp_bytes(16, 16)};
  IModel* dressed[] = {add_model("box01"), add_model("box02")};
  CDlgMatLib* p = panel();
  p->ShowTab(1);
  for (int i = 0; i < 2; ++i) {
    CMyComPtr<IMaterial> mtl = IMaterial::create_empty(world->core);
    // The sources are pics0/wood.bmp and pics1/wood.bmp, so the clash of names arises only when
    // the save brings both into one folder.
    const std::string pic = dir.write("pics" + std::to_string(i) + "/wood.bmp", pictures[i]).string();
    ITexture* t = mtl->get_tex_from_index(WTM_DIFFUSE);
    t->enable_texture(1);
    t->create_tex_file(pic.c_str(), nullptr, CTexFileCreateOpt(), 0);
    const std::string name = "e" + std::to_string(i);
    ASSERT_EQ(matlib::save_mtl_to_mtl_file(mtl, user + name + ".material"), 1);
    dir.write("Userdata/matlib/" + name + ".jpg", bmp_bytes(4, 4));
    p->RefillUserList();
    select({dressed[i]});
    // Looks the entry up by its preview file, since the second pass has two entries and their
    // order in the list is up to the list.
    p->GetUserList()->select_item(p->GetUserList()->find_from_filename(user + name + ".jpg"), 0);
    p->OnOK();
  }
  ASSERT_EQ(frame->OnFileSave(), 1);
  // Removes the library and the copies made by applying, so that the scene's own files are the
  // only place the pictures can still come from.
  fs::remove_all(user);
  fs::remove_all(matlib::applied_textures_root());
  world->selection.free(1);
  ASSERT_EQ(world->open_project(scene), 1);
  std::vector<std::string> seen;
  for (const auto& m : world->model_scene.models) seen.push_back(lftest::TempDir::read(texture_of(m.get())));
  // The comparison relies on the models coming back in the order in which they were added. If one
  // picture had replaced the other, both places would hold the same bytes.
  EXPECT_EQ(seen, (std::vector<std::string>{pictures[0], pictures[1]}));
}

TEST_F(MatLibPanelTest, RenameMovesTheWholeEntryAndApplyFindsIt) {
  entry(user, "a", 0.5f);
  CDlgMatLib* p = panel();
  p->ShowTab(1);
  ASSERT_EQ(p->GetUserList()->get_item_count(), 1);
  p->GetUserList()->select_item(0, 0);
  answers = {"b"};
  p->OnRename();
  // The old name is offered without its folder or extension.
  EXPECT_EQ(prompts, std::vector<std::string>{"Input New Name [a]"});
  EXPECT_EQ(names(user), (std::set<std::string>{"b.material", "b.jpg", "b_textures"}));
  EXPECT_EQ(p->GetUserList()->get_filename(0), user + "b.jpg");

  IModel* m = add_model("box01");
  select({m});
  // The list isn't clicked again after the rename, so this also needs the renamed entry to have
  // stayed selected.
  p->OnOK();
  EXPECT_FLOAT_EQ(red_of(m), 0.5f);
  // Only the folder takes the new name. The picture inside keeps its own, so the material has to
  // find b_textures/a.bmp.
  EXPECT_EQ(fs::path(texture_of(m)).filename(), "a.bmp");
  EXPECT_TRUE(fs::exists(user + "b_textures/a.bmp"));
}

TEST_F(MatLibPanelTest, RenameAsksAgainForATakenOrUnsafeName) {
  entry(user, "a", 0.5f);
  entry(user, "Taken", 0.5f);
  CDlgMatLib* p = panel();
  p->ShowTab(1);
  p->GetUserList()->select_item(p->GetUserList()->find_from_filename(user + "a.jpg"), 0);
  // "TAKEN" differs from the entry "Taken" only in case and is still refused, even where the file
  // system would allow both. "../x" would lead out of the library folder.
  answers = {"TAKEN", "../x", "a"};  // the last: its own name, nothing to do
  p->OnRename();
  // Two messages for three answers: giving the entry its own name ends the loop without a
  // complaint.
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Such name already exist, please reinput!",
                                                     "名称中不能含有 / \\ 或控制字符!"}));
  EXPECT_EQ(prompts.size(), 3u);
  EXPECT_EQ(names(user), (std::set<std::string>{"a.material", "a.jpg", "a_textures", "Taken.material", "Taken.jpg",
                                                "Taken_textures"}));
  // Had "../x" been accepted, the renamed files would lie here, beside the matlib folder.
  EXPECT_EQ(names(dir.path().string() + "/Userdata/"), std::set<std::string>{"matlib"});

  // Cancel, or no text, ends at once.
  prompts.clear();
  // The queue is empty by now, so the handler reports Cancel and one prompt is all that may
  // appear.
  p->OnRename();
  EXPECT_EQ(prompts.size(), 1u);
}

TEST_F(MatLibPanelTest, DeleteRemovesTheEntryAndTheSystemTabRefusesBoth) {
  entry(sys, "Wood", 0.5f);
  entry(user, "a", 0.5f);
  CDlgMatLib* p = panel();
  ASSERT_EQ(p->GetCurTab(), 0);
  EXPECT_FALSE(p->findChild<QWidget*>("ctl_1192")->isEnabled());
  EXPECT_FALSE(p->findChild<QWidget*>("ctl_1191")->isEnabled());
  p->GetSysList()->select_item(0, 0);
  // An answer is waiting, so a rename that did ask would go through and show up in the file names
  // below.
  answers = {"x"};
  // The handlers are called directly because disabled buttons can't be clicked; they have to
  // refuse on their own.
  p->OnRename();
  p->OnDelete();
  EXPECT_TRUE(prompts.empty());
  EXPECT_EQ(boxes.count(), 0u);
  EXPECT_EQ(names(sys), (std::set<std::string>{"Wood.material", "Wood.jpg", "Wood_textures"}));

  p->ShowTab(1);
  EXPECT_TRUE(p->findChild<QWidget*>("ctl_1191")->isEnabled());
  p->GetUserList()->select_item(0, 0);
  boxes.clear();
  // No comes first and has to leave all three parts of the entry in place. Yes then removes them,
  // and the question is recorded both times.
  boxes.answer(Answer::No);
  p->OnDelete();
  EXPECT_EQ(names(user).size(), 3u);
  boxes.answer(Answer::Yes);
  p->OnDelete();
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Are you sure to delete the selected material? ",
                                                     "Are you sure to delete the selected material? "}));
  EXPECT_EQ(names(user), std::set<std::string>{});
  EXPECT_EQ(p->GetUserList()->get_item_count(), 0);
}

TEST_F(MatLibPanelTest, WithoutAUserFolderTheUserTabIsEmptyAndInert) {
  fs::remove_all(dir.path() / "Userdata");
  // A plain file of that name keeps the folder from being created, so there is no user library at
  // all.
  dir.write("Userdata", "a file where the folder would be");
  ASSERT_EQ(appinfo::get_user_matlib_path(), "");
  fs::create_directories(dir.path() / "cwd");
  dir.write("cwd/near.jpg", bmp_bytes(4, 4));
  const fs::path old_cwd = fs::current_path();
  // The panel is built while a folder with a picture is the current one, so a list that fell back
  // to the current folder would show near.jpg.
  fs::current_path(dir.path() / "cwd");
  CDlgMatLib* p = panel();
  // Set back at once, because the current folder belongs to the whole process and the temporary
  // one is going to be deleted.
  fs::current_path(old_cwd);
  p->ShowTab(1);
  EXPECT_EQ(p->GetUserList()->get_item_count(), 0);
  EXPECT_EQ(p->GetUserList()->get_cur_path(), "");
  // With an answer queued, only a rename that stops before asking leaves the prompts empty.
  answers = {"b"};
  p->OnRename();
  p->OnDelete();
  EXPECT_TRUE(prompts.empty());
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(MatLibPanelTest, ShownAndHiddenByTheCommandTheButtonAndEscape) {
  EXPECT_EQ(g_matlib_panel, nullptr);
  EXPECT_TRUE(frame->OnCommand(ID_MATLIB));
  ASSERT_NE(g_matlib_panel, nullptr);
  EXPECT_TRUE(g_matlib_panel->isVisible());
  EXPECT_EQ(g_matlib_panel->parentWidget(), frame);
  // Kept to compare with later: hiding and showing has to reuse this panel and not build another.
  CDlgMatLib* first = g_matlib_panel;
  EXPECT_TRUE(frame->OnCommand(ID_MATLIB));
  EXPECT_FALSE(g_matlib_panel->isVisible());
  EXPECT_TRUE(frame->OnCommand(ID_MATLIB));
  EXPECT_EQ(g_matlib_panel, first);  // made once
  bool key_m = false;
  // Goes through the whole accelerator table; one entry that binds the M key to the panel's
  // command is enough.
  for (const auto& [seq, id] : main_accelerators()) key_m |= seq == QKeySequence(Qt::Key_M) && id == ID_MATLIB;
  EXPECT_TRUE(key_m);

  // The material panel's button follows the panel after the world's update.
  select({add_model("box01")});
  frame->GetMainBar()->GetTabCtrl()->ShowPage(TAB_PROP);
  ASSERT_NE(g_material_panel, nullptr);
  auto* show = g_material_panel->findChild<CButtonST*>("ctl_1196");
  ASSERT_NE(show, nullptr);
  // The button was made after the panel was shown, so it needs a refresh to learn the panel's
  // state. The hiding and showing below must reach it without another refresh.
  world->update_ui(1);
  EXPECT_EQ(show->GetCheck(), 1);
  QTest::keyClick(g_matlib_panel, Qt::Key_Escape);
  EXPECT_FALSE(g_matlib_panel->isVisible());
  EXPECT_EQ(show->GetCheck(), 0);
  show->click();
  EXPECT_TRUE(g_matlib_panel->isVisible());
  EXPECT_EQ(show->GetCheck(), 1);
  // Closing the window must not destroy the panel, which the pointer comparison below makes sure
  // of; only the closing of the frame does that.
  g_matlib_panel->close();  // the close box hides it too
  EXPECT_FALSE(g_matlib_panel->isVisible());
  EXPECT_EQ(g_matlib_panel, first);

  frame->CloseDown();
  EXPECT_EQ(g_matlib_panel, nullptr);
}

TEST_F(MatLibPanelTest, StoringAMaterialOpensTheUserTabOnTheNewEntry) {
  entry(user, "older", 0.5f);
  select({add_model("box01")});
  frame->GetMainBar()->GetTabCtrl()->ShowPage(TAB_PROP);
  ASSERT_NE(g_material_panel, nullptr);
  // A preview from an earlier store (the panel only replaces it when its
  // preview view could draw): the entry is replaced after the question.
  dir.write("Userdata/matlib/mine.jpg", bmp_bytes(4, 4));
  // The preview file alone makes the name "mine" count as taken, so the overwrite question comes
  // even though there is no mine.material yet.
  boxes.answer(Answer::Yes);
  answers = {"mine"};
  g_material_panel->OnAddToMatLib();
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Such material name already exist, Overwrite?"});
  ASSERT_TRUE(fs::exists(user + "mine.material"));
  ASSERT_NE(g_matlib_panel, nullptr);
  EXPECT_TRUE(g_matlib_panel->isVisible());
  EXPECT_EQ(g_matlib_panel->GetCurTab(), 1);
  CImageListCtrl* list = g_matlib_panel->GetUserList();
  EXPECT_EQ(list->get_item_count(), 2);
  // The new entry is found by its preview file, so the check holds wherever the list sorts it,
  // before or after "older".
  EXPECT_EQ(list->get_selected_indices(), std::vector<int>{list->find_from_filename(user + "mine.jpg")});
}

// Storing over an entry: the material panel's store, cut short by a failing
// step or by the death of the process that stores, never leaves an entry
// whose material and pictures disagree.
class MatLibStoreTest : public MatLibPanelTest {
 protected:
  void SetUp() override {
    MatLibPanelTest::SetUp();
    // The models differ in red, 0.25 against 1.0, and in picture size, 8 against 16. An entry
    // mixed from both would read as 0.25 with the large picture or 1.0 with the small one, and
    // neither pair is accepted.
    old_model = picture_model("old", 0.25f, bmp_bytes(8, 8));
    new_model = picture_model("new", 1.0f, bmp_bytes(16, 16));
    frame->GetMainBar()->GetTabCtrl()->ShowPage(TAB_PROP);
  }
  void TearDown() override {
    // The hook is global, so it is taken out first, before the editor closes and before another
    // test stores something.
    matlib::set_store_fault_hook({});
    MatLibPanelTest::TearDown();
  }
  // A model dressed in a material of the red with the picture "wood.bmp".
  IModel* picture_model(const std::string& name, float red, const std::string& picture) {
    IModel* m = add_model(name);
    IMaterial* mtl = m->get_show_mesh()->get_mtl();
    mtl->get_color().diffuse = {red, 0.5f, 0.25f, 1.0f};
    ITexture* t = mtl->get_tex_from_index(WTM_DIFFUSE);
    t->enable_texture(1);
    // Both models use the name wood.bmp in folders of their own, so only the bytes tell which
    // picture an entry holds.
    const std::string pic = dir.write(name + "/wood.bmp", picture).string();
    t->create_tex_file(pic.c_str(), nullptr, CTexFileCreateOpt(), 0);
    return m;
  }
  // The material panel stores the model's material as "a", replacing it.
  // The panel has no device here, so its preview cannot draw: "a" keeps a
  // preview picture of its own.
  void store_as_a(IModel* m) {
    // With a.jpg in place the name counts as taken on the first store too, so the overwrite
    // question comes each time and uses up the Yes queued below.
    dir.write("Userdata/matlib/a.jpg", "old preview");
    select({m});
    ASSERT_NE(g_material_panel, nullptr);
    boxes.answer(Answer::Yes);
    answers = {"a"};
    g_material_panel->OnAddToMatLib();
  }
  // Applies "a" from the user tab to a fresh model: its red and the bytes of
  // its picture, read through the library as a user's scene gets them.
  std::pair<float, std::string> applied_a() {
    // A new model for each call, so that the values read can't be left over from an earlier apply.
    IModel* m = add_model("target");
    select({m});
    CDlgMatLib* p = panel();
    p->ShowTab(1);
    const int i = p->GetUserList()->find_from_filename(user + "a.jpg");
    // The panel may still have a selection from an earlier call, and only "a" is to be applied.
    p->GetUserList()->clear_selected_items();
    // If "a" isn't listed nothing is selected, the model stays undressed, and the pair returned
    // has an empty picture.
    if (i >= 0) p->GetUserList()->select_item(i, 0);
    p->OnOK();
    const std::string tex = texture_of(m);
    return {red_of(m), fs::path(tex).filename() == "wood.bmp" ? lftest::TempDir::read(tex) : std::string()};
  }

  IModel* old_model = nullptr;
  IModel* new_model = nullptr;
};

TEST_F(MatLibStoreTest, AFailingStepSaysSoAndKeepsTheOldEntry) {
  store_as_a(old_model);
  ASSERT_TRUE(fs::exists(user + "a.material"));
  const std::set<std::string> before = names(user);
  boxes.clear();
  // A true result makes that one step fail, and 0 lets the other steps go on.
  matlib::set_store_fault_hook([](matlib::StoreStep s) { return s == matlib::StoreStep::folder_swapped; });
  store_as_a(new_model);
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Such material name already exist, Overwrite?",
                                                     user + "a.material, 保存失败, 原有文件未改变。\n"
                                                            "无法替换 (a_textures/: Input/output error)"}));
  // The exact set of names shows that the failed store also cleared away its working files.
  EXPECT_EQ(names(user), before);
  EXPECT_EQ(lftest::TempDir::read(user + "a.jpg"), "old preview");
  // A failure at this step goes back to the old entry, while a process killed at the same step, in
  // the test below, is settled to the new one.
  EXPECT_EQ(applied_a(), std::make_pair(0.25f, bmp_bytes(8, 8)));
}

// The process storing over "a" is killed at a step; the library, opened
// afterwards, shows "a" whole: old before the new entry was complete, new
// from then on.
TEST_F(MatLibStoreTest, AStoreKilledMidwayIsSettledWhenTheLibraryOpens) {
  struct Case {
    matlib::StoreStep step;
    bool is_new;
  };
  // The commit is the turning point: killed after the textures are copied, the old entry stays;
  // killed at the commit or later, the new one is completed.
  const Case cases[] = {{matlib::StoreStep::textures_copied, false},
                        {matlib::StoreStep::committed, true},
                        {matlib::StoreStep::folder_swapped, true},
                        {matlib::StoreStep::preview_swapped, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.step));
    // Puts the old entry back first, since the pass before may have ended with the new one.
    store_as_a(old_model);
    ASSERT_EQ(applied_a(), std::make_pair(0.25f, bmp_bytes(8, 8)));
    // Destroyed so that the command below has to build a new panel, which is when an unfinished
    // store gets settled.
    DestroyMatLibPanel();
    // Another process stores the new model's material as "a" and dies.
    IMaterial* next = new_model->get_show_mesh()->get_mtl();
    // The child is a copy of this process, so the hook it sets stays in the child and the store of
    // the next pass runs undisturbed.
    lftest::ForkedChild child([&]() {
      matlib::set_store_fault_hook([&](matlib::StoreStep at) {
        // SIGKILL can't be caught, so no destructor or clean-up runs and the files stay exactly as
        // the step left them.
        if (at == c.step) ::raise(SIGKILL);
        return 0;
      });
      // Calls the store itself and not the panel, so no question comes up; the callback writes a
      // preview whose text differs from the old one.
      matlib::store_mtl_entry(next, user + "a.material", [](const std::string& jpg) {
        std::ofstream(jpg, std::ios::binary) << "new preview";
        return true;
      });
    });
    // Also proves that the step was reached: a store that ran to its end would not have been ended
    // by the signal.
    ASSERT_EQ(child.ended(), SIGKILL);

    // The library opens with the key's command.
    EXPECT_TRUE(frame->OnCommand(ID_MATLIB));
    ASSERT_NE(g_matlib_panel, nullptr);
    // Exactly the three parts of one entry, so whatever the killed store had set aside is gone
    // once the library is open.
    EXPECT_EQ(names(user), (std::set<std::string>{"a.material", "a.jpg", "a_textures"}));
    EXPECT_EQ(lftest::TempDir::read(user + "a.jpg"), c.is_new ? "new preview" : "old preview");
    // Red and picture are compared as a pair, so an entry with one part old and the other new
    // fails in each case.
    EXPECT_EQ(applied_a(), c.is_new ? std::make_pair(1.0f, bmp_bytes(16, 16)) : std::make_pair(0.25f, bmp_bytes(8, 8)));
    DestroyMatLibPanel();
  }
}

}  // namespace

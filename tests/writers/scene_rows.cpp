// The scene's own writers: File > Save (also with the textures of an
// applied material library entry kept beside the scene, and when leaving
// the scene answers 是 to saving it), Save As (copying the textures, also
// into a texture folder that cannot take them, and converting them to DDS
// files), Backup and Export selected of an opened scene.
#include <QLineEdit>
#include <QTest>

#include "core/log/log.h"
#include "editor/panels/model/brower.h"
#include "editor/panels/pages/pages.h"
#include "editor/shell/bars/funcstrip.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/frame/statusbar.h"
#include "editor/shell/tests/saveasanswer.h"
#include "editor/shell/world/world.h"
#include "outside/lfcom/modellist.h"
#include "outside/lfui/buttonst.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"
#include "testsupport/modal.h"
#include "testsupport/testsupport.h"
#include "tests/writers/writers.h"

namespace writers {

namespace {

// The scene changed as the user changes it: its first model picked in the
// model list and renamed on the property page.
void rename_a_model(Run& run) {
  QTest::mouseClick(run.frame()->GetMainBar()->GetFuncStrip()->GetButton(PAGE_MODEL), Qt::LeftButton);
  auto* browser = run.frame()->findChild<CDlgBrower*>();
  ASSERT_NE(browser, nullptr);
  CModelReportList* list = browser->GetList();
  const QModelIndex first = list->model()->index(0, 0);
  ASSERT_TRUE(first.isValid()) << "the demo lists no model";
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(first).center());
  ASSERT_EQ(run.world()->selection.size(), 1);
  run.frame()->GetMainBar()->GetTabCtrl()->ShowPage(TAB_PROP);
  auto* name = run.frame()->findChild<QLineEdit*>(QStringLiteral("ctl_3249"));
  ASSERT_NE(name, nullptr);
  name->setFocus();
  QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(name, QStringLiteral("renamed"));
  QTest::keyClick(name, Qt::Key_Return);
  ASSERT_TRUE(run.world()->is_project_need_save()) << "the rename did not change the scene";
}

// The demo scene copied into the row's folder "scenes/" and opened through
// File > Open, then changed; returns the folder.
fs::path opened_demo(Run& run) {
  const std::string scene = demo_scene(run);
  if (!run.open_editor()) return {};
  open_scene(run, scene);
  rename_a_model(run);
  if (::testing::Test::HasFatalFailure()) return {};
  return fs::path(scene).parent_path();
}

// The same with the demo's textures beside it ("demo_textures/"), so that
// a save copying them has pictures to copy; returns the scene's folder.
fs::path opened_demo_with_textures(Run& run) {
  const fs::path folder = run.dir().path() / "scenes";
  fs::create_directories(folder);
  fs::copy(Run::build_install() / "demo_textures", folder / "demo_textures", fs::copy_options::recursive);
  return opened_demo(run);
}

// File > Save As to `target`, browsed to, with the textures copied (as the
// files they were loaded from, or in the format they are loaded in).
void save_as_copying_textures(Run& run, const fs::path& target, bool as_loaded = false) {
  lftest::FileDialogScript dialogs;
  dialogs.accept({target.string()});
  studiotest::answer_save_as(true, as_loaded);
  EXPECT_TRUE(run.frame()->OnCommand(ID_FILE_SAVE_AS));
}

// The scene keeps its name and counts as not saved.
void scene_as_before(Run& run) {
  EXPECT_EQ(run.world()->get_project_filename(), (run.folder / "demo.lfd").string());
  EXPECT_TRUE(run.world()->is_project_need_save()) << "the failed save counts as not saved";
}

// The demo opened with its textures, and the texture folder of a scene
// "other.lfd" beside it: where a Save As under that name puts them.
fs::path other_textures_of_opened_demo(Run& run) {
  const fs::path scenes = opened_demo_with_textures(run);
  if (scenes.empty()) return fs::path();
  fs::create_directories(scenes / "other_textures");
  return scenes / "other_textures";
}

// A Save As to "other.lfd" that could not keep the textures: the scene
// keeps its name and its changes, and no scene without its textures is made.
void scene_kept_its_name_and_no_other_made(Run& run) {
  const fs::path scenes = run.folder.parent_path();
  EXPECT_EQ(run.world()->get_project_filename(), (scenes / "demo.lfd").string());
  EXPECT_TRUE(run.world()->is_project_need_save());
  EXPECT_FALSE(fs::exists(scenes / "other.lfd")) << "a scene without its textures";
}

}  // namespace

std::vector<Row> scene_rows() {
  std::vector<Row> rows;
  for (Disk disk : {Disk::read_only, Disk::full}) {
    Row r;
    r.writer = "scene File > Save";
    r.disk = disk;
    r.prepare = opened_demo;
    r.act = [](Run& run) { run.frame()->OnCommand(ID_FILE_SAVE); };
    // Whatever stopped the write (no new file in a read-only folder, no room
    // on a full disk), the box begins with the scene and the system's reason.
    r.told = {"场景文件保存失败: {folder}/demo.lfd, 写入文件失败 (", "{why})!\nSave Failed!"};
    r.check = scene_as_before;
    rows.push_back(r);

    // Save As into the same folder under a new name, its textures copied.
    r.writer = "scene File > Save As (textures copied)";
    r.act = [](Run& run) {
      save_as_copying_textures(run, run.folder / "other.lfd");
    };
    r.told = {"场景文件保存失败: {folder}/other.lfd, ", "{why}"};
    rows.push_back(r);

    // Save As copying the textures into the new scene's texture folder,
    // which cannot take them (the scene's own folder can).
    r.writer = "scene File > Save As: the textures copied beside the new scene";
    r.prepare = other_textures_of_opened_demo;
    r.act = [](Run& run) {
      save_as_copying_textures(run, run.folder.parent_path() / "other.lfd");
    };
    r.told = {"other_textures/: {why}"};
    r.check = scene_kept_its_name_and_no_other_made;
    rows.push_back(r);
    r.check = scene_as_before;
    r.prepare = opened_demo;

    // Save As converting the textures into DDS files of the new scene's
    // texture folder, which cannot take them.
    r.writer = "scene File > Save As: the textures converted to DDS beside the new scene";
    r.prepare = other_textures_of_opened_demo;
    r.act = [](Run& run) { save_as_copying_textures(run, run.folder.parent_path() / "other.lfd", true); };
    r.told = {"other_textures/: {why}"};
    r.check = scene_kept_its_name_and_no_other_made;
    r.then = [](Run& run) {
      save_as_copying_textures(run, run.folder.parent_path() / "other.lfd", true);
      EXPECT_EQ(run.world()->get_project_filename(), (run.folder.parent_path() / "other.lfd").string());
      EXPECT_FALSE(lftest::TempDir::names_in(run.folder).empty()) << "no texture was kept";
      // The small disk has no room for the converted pictures: the save
      // keeps the files they came from instead.
      if (run.disk == Disk::read_only) {
        for (const std::string& name : lftest::TempDir::names_in(run.folder))
          EXPECT_EQ(fs::path(name).extension(), ".dds") << name;
      }
    };
    rows.push_back(r);
    r.then = nullptr;

    // File > Save of a scene that wears a material library entry: the
    // entry's textures (in the editor's working copy) go into the scene's
    // texture folder, which cannot take them; the scene's folder can.
    r.writer = "scene File > Save: an applied library material's textures kept beside the scene";
    r.prepare = [](Run& run) {
      const fs::path scenes = opened_demo(run);
      if (scenes.empty()) return fs::path();
      apply_library_material(run, "Brick");
      fs::create_directories(scenes / "demo_textures");
      return scenes / "demo_textures";
    };
    r.act = [](Run& run) { run.frame()->OnCommand(ID_FILE_SAVE); };
    r.told = {"brick.png -> demo_textures/: {why}"};
    r.check = [](Run& run) {
      EXPECT_EQ(run.world()->get_project_filename(), (run.folder.parent_path() / "demo.lfd").string());
      EXPECT_TRUE(run.world()->is_project_need_save()) << "the failed save counts as not saved";
    };
    r.then = [](Run& run) {
      run.frame()->OnCommand(ID_FILE_SAVE);
      EXPECT_FALSE(run.world()->is_project_need_save()) << ::testing::PrintToString(run.boxes->texts());
      EXPECT_TRUE(fs::is_regular_file(run.folder / "brick.png")) << "the texture was not kept";
    };
    rows.push_back(r);
    r.then = nullptr;
    r.check = scene_as_before;
    r.prepare = opened_demo;

    // Leaving a changed scene asks 是否保存当前工程?; 是 saves it, and a save
    // that fails leaves the scene open as it was. File > New on the
    // read-only folder, 退出 on the full disk.
    {
      const int command = disk == Disk::read_only ? ID_FILE_NEW : ID_APP_EXIT;
      r.writer = command == ID_FILE_NEW ? "scene saved on leaving it (File > New, 是否保存当前工程? 是)"
                                        : "scene saved on leaving it (退出, 是否保存当前工程? 是)";
      r.act = [command](Run& run) {
        run.boxes->answer(platform::ui::Answer::Yes);
        EXPECT_TRUE(run.frame()->OnCommand(command));
      };
      r.told = {"是否保存当前工程?", "{folder}/demo.lfd", "{why}"};
      r.check = [](Run& run) {
        scene_as_before(run);
        EXPECT_TRUE(run.frame()->isVisible()) << "the editor went without its scene";
      };
      rows.push_back(r);
    }
    r.check = scene_as_before;

    // File > 备份 and 导出选中: a copy of the scene (of its selection) with
    // its textures, the scene itself untouched.
    for (const bool selected : {false, true}) {
      r.writer = selected ? "scene File > Export selected" : "scene File > Backup";
      r.act = [selected](Run& run) {
        if (selected) {
          ASSERT_TRUE(run.frame()->OnCommand(32893));  // 选择 > 所有可见对象
        }
        lftest::FileDialogScript dialogs;
        dialogs.accept({(run.folder / "copy.lfd").string()});
        EXPECT_TRUE(run.frame()->OnCommand(selected ? ID_EXPORT_SELECTED : ID_FILE_BACKUP));
      };
      r.told = {"{folder}/copy.lfd", "{why}"};
      // One box says it all, the backup's failure first; the info bar and
      // the status bar name the copy as the box does, never a file of the
      // save's own.
      r.check = [](Run& run) {
        scene_as_before(run);
        const std::vector<std::string> said = run.boxes->texts();
        EXPECT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
        if (!said.empty()) {
          EXPECT_EQ(said[0].rfind("备份过程中发生错误!\n", 0), 0u) << said[0];
        }
        bool named = false;
        for (const CLogItem* item : run.world()->core->log->get_logs()) {
          const std::string& line = item->get_text();
          EXPECT_EQ(line.find("-temp-"), std::string::npos) << line;
          named = named || (line.find("copy.lfd") != std::string::npos && line.find(run.why) != std::string::npos);
        }
        EXPECT_TRUE(named) << "the log does not say which file failed and why";
        const std::string status = run.frame()->GetMessageBar()->GetPaneText(1);
        EXPECT_NE(status.find("copy.lfd"), std::string::npos) << status;
        EXPECT_EQ(status.find("-temp-"), std::string::npos) << status;
      };
      rows.push_back(r);
    }
  }
  {
    // Room for the scene file but not for its side files (".ini" beside
    // it): the scene is not saved either, and the box names the side file
    // as the scene's, never by its temporary name.
    Row r;
    r.writer = "scene File > Save with room for the scene file but not its side files";
    r.disk = Disk::full;
    r.room = pages(fs::file_size(Run::build_install() / "demo.lfd"));
    r.prepare = opened_demo;
    r.act = [](Run& run) { run.frame()->OnCommand(ID_FILE_SAVE); };
    r.told = {"{folder}/demo.lfd", "demo.ini: {why}"};
    r.check = scene_as_before;
    r.then = [](Run& run) {
      run.frame()->OnCommand(ID_FILE_SAVE);
      EXPECT_FALSE(run.world()->is_project_need_save()) << ::testing::PrintToString(run.boxes->texts());
      EXPECT_TRUE(fs::is_regular_file(run.folder / "demo.ini"));
    };
    rows.push_back(r);
  }
  return rows;
}

}  // namespace writers

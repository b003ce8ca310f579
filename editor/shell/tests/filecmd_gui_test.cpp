// The scene file commands with a main window: the title it carries, opening
// from the File menu's recent entries and from the open button's pop-up; and
// the same commands reached through the running editor's frame.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/shell/app/app.h"
#include "editor/shell/filecmd/filecmd.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/tests/studiotest.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/frame/statusbar.h"
#include "editor/shell/world/world.h"
#include "platform/process/process.h"
#include "editor/shell/recent/mrulist.h"
#include "outside/lf3d/world.h"
#include "outside/lfcom/menufun.h"
#include "core/pak/pakfile.h"
#include "testsupport/modal.h"
#include "testsupport/namedpipe.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;
using platform::ui::Answer;

class WindowHost : public IFileCmdHost {
 public:
  CBaseWorld* get_world() override { return &world; }
  QWidget* get_main_window() override { return &window; }
  void refresh_receivers(int flags) override { refreshes.push_back(flags); }
  // As the editor does it: the refresh with -1 sets the title.
  void refresh_views_and_focus() override {
    ++views_and_focus;
    if (commands) commands->UpdateTitle(-1);
    window.setFocus();
  }
  void update_all_views() override {}

  CBaseWorld world;
  QMainWindow window;
  CFileCommands* commands = nullptr;
  std::vector<int> refreshes;
  int views_and_focus = 0;
};

// A scene file whose tree reads but whose model is broken, as a save killed
// while it wrote the model leaves its temporary file.
std::string write_damaged_scene(const fs::path& path) {
  CPakFile pak;
  EXPECT_TRUE(pak.create(path.string()));
  CPakNode* info = pak.get_root()->create_dir_node("lfd_info");
  info->create_data_node("LF_TYPE", NODE_STR32, "LfdScene");
  int version = 1;
  info->create_data_node("version", NODE_INT, &version);
  pak.get_root()->create_dir_node("models")->create_dir_node("model");
  EXPECT_TRUE(pak.close_file());
  return path.string();
}

// What the editor says of that file, opened as a scene.
std::string damaged_scene_said(const std::string& path) {
  return "场景文件打开失败: " + path + ", 模型节点 \"model\" 损坏!";
}

std::vector<std::string> model_names(const CBaseWorld& w) {
  std::vector<std::string> out;
  for (const auto& m : w.model_scene.models) out.push_back(m->get_name());
  return out;
}

class FileCmdWindowTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    folder = dir.path() / "scenes";
    fs::create_directories(folder);
    file_menu = host.window.menuBar()->addMenu("文件(&F)");
    file_menu->addAction("新建(&N)")->setData(32791);
    file_menu->addAction("最近文件")->setData(ID_FILE_MRU_FIRST);
    mru.set_file_menu(file_menu);
    mru.load();
    host.commands = &cmds;
  }
  void TearDown() override { menufun::set_menu_exec_handler({}); }

  std::string write_scene(const std::string& name, const std::string& model) {
    CBaseWorld w;
    w.model_scene.models.push_back(IModel::create_empty(&w, model));
    const std::string path = (folder / name).string();
    EXPECT_EQ(w.save_project(path, nullptr), 1);
    return path;
  }

  fs::path folder;
  WindowHost host;
  CMruList mru;
  CFileCommands cmds{&host, &mru};
  QMenu* file_menu = nullptr;
};

TEST_F(FileCmdWindowTest, TitleFollowsTheSceneName) {
  cmds.UpdateTitle(-1);
  EXPECT_EQ(host.window.windowTitle().toStdString(), "LFD编辑器4.0731 - [未命名]");

  const std::string path = (folder / "R&D 大厅.lfd").string();
  lftest::FileDialogScript dialogs;
  dialogs.accept({path});
  lftest::MessageBoxRecorder boxes;
  ASSERT_EQ(cmds.OnFileSaveAs(), 1);
  EXPECT_EQ(host.window.windowTitle().toStdString(), "LFD编辑器4.0731 - [ " + path + " ]");
  ASSERT_EQ(dialogs.requests().size(), 1u);
  EXPECT_EQ(dialogs.requests()[0].parent, &host.window);

  // The saved scene is the first entry of the File menu, its '&' as itself.
  QAction* entry = menufun::find_command(file_menu, ID_FILE_MRU_FIRST);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->iconText().toStdString(), "1 " + path);

  cmds.OnFileNew();
  EXPECT_EQ(host.window.windowTitle().toStdString(), "LFD编辑器4.0731 - [未命名]");
}

TEST_F(FileCmdWindowTest, RecentEntryAndOpenButtonAskBeforeOpening) {
  const std::string a = write_scene("a.lfd", "from_a");
  const std::string b = write_scene("b.lfd", "from_b");
  mru.add(a);
  mru.add(b);
  mru.update_menu();
  host.world.model_scene.models.push_back(IModel::create_empty(&host.world, "unsaved"));
  host.world.set_modified();

  // The recent entry: Cancel keeps the scene.
  lftest::MessageBoxRecorder boxes;
  boxes.answer(Answer::Cancel);
  cmds.OnOpenRecent(ID_FILE_MRU_FIRST + 1);
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(model_names(host.world), std::vector<std::string>{"unsaved"});

  boxes.answer(Answer::No);
  cmds.OnOpenRecent(ID_FILE_MRU_FIRST + 1);
  EXPECT_EQ(model_names(host.world), std::vector<std::string>{"from_a"});
  EXPECT_EQ(mru.get_paths(), (std::vector<std::string>{a, b}));
  EXPECT_EQ(menufun::find_command(file_menu, ID_FILE_MRU_FIRST)->text().toStdString(), "&1 " + a);

  // The open button's pop-up: the second entry is b.
  QPushButton button("open", &host.window);
  host.world.set_modified();
  menufun::set_menu_exec_handler([](QMenu*, const QPoint&) { return ID_FILE_MRU_FIRST + 1; });
  boxes.answer(Answer::No);
  cmds.OnOpenButtonList(&button);
  EXPECT_EQ(boxes.count(), 3u);
  EXPECT_EQ(model_names(host.world), std::vector<std::string>{"from_b"});
  EXPECT_EQ(mru.get_paths(), (std::vector<std::string>{b, a}));
  EXPECT_EQ(host.views_and_focus, 2);

  // Dismissing the pop-up opens nothing and asks nothing.
  menufun::set_menu_exec_handler([](QMenu*, const QPoint&) { return 0; });
  host.world.set_modified();
  cmds.OnOpenButtonList(&button);
  EXPECT_EQ(boxes.count(), 3u);
}

// The running editor: its frame routes the menu commands to the file commands.
class StudioFileCmdTest : public studiotest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    folder = dir.path() / "scenes";
    fs::create_directories(folder);
  }

  std::string write_scene(const std::string& name, const std::string& model) {
    CBaseWorld w;
    w.model_scene.models.push_back(IModel::create_empty(&w, model));
    const std::string path = (folder / name).string();
    EXPECT_EQ(w.save_project(path, nullptr), 1);
    return path;
  }

  std::string title() const { return g_mainframe->windowTitle().toStdString(); }
  std::string entry(int i) const {
    QAction* a = menufun::find_command(g_mainframe->GetMainMenuPopup(0), ID_FILE_MRU_FIRST + i);
    return a ? a->text().toStdString() : std::string("<none>");
  }

  fs::path folder;
};

TEST_F(StudioFileCmdTest, MenuCommandsReachTheFileCommands) {
  const std::string a = write_scene("a.lfd", "from_a");
  const std::string b = write_scene("R&D.lfd", "from_b");
  const std::string part = write_scene("part.lfd", "imported");
  lftest::FileDialogScript dialogs;
  lftest::MessageBoxRecorder boxes;
  app = std::make_unique<CLFApp>();
  ASSERT_TRUE(app->InitInstance({b}));
  CMainFrame* frame = g_mainframe;
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(title(), "LFD编辑器4.0731 - [ " + b + " ]");
  EXPECT_EQ(entry(0), "&1 " + std::string(folder / "R&&D.lfd"));

  // Import: the scene gains the file's model and the refresh runs.
  dialogs.accept({part});
  EXPECT_TRUE(frame->OnCommand(ID_IMPORT_OBJECTS));
  ASSERT_EQ(model_names(*g_world), (std::vector<std::string>{"from_b", "imported"}));
  EXPECT_EQ(g_world->is_project_need_save(), 1);

  // Backup: a copy; the scene keeps its name, its changes and the list.
  const std::string copy = (folder / "copy.lfd").string();
  dialogs.accept({copy});
  EXPECT_TRUE(frame->OnCommand(ID_FILE_BACKUP));
  EXPECT_TRUE(fs::exists(copy));
  EXPECT_EQ(g_world->get_project_filename(), b);
  EXPECT_EQ(g_world->is_project_need_save(), 1);
  EXPECT_EQ(g_mru_list.get_paths(), std::vector<std::string>{b});

  // A recent entry asks before the changed scene goes; Cancel keeps it.
  g_mru_list.add(a);
  g_mru_list.update_menu();
  boxes.answer(Answer::Cancel);
  EXPECT_TRUE(frame->OnCommand(ID_FILE_MRU_FIRST));
  ASSERT_EQ(boxes.texts(), std::vector<std::string>{"是否保存当前工程?"});
  EXPECT_EQ(model_names(*g_world), (std::vector<std::string>{"from_b", "imported"}));

  // Save: the scene's own file, safely; then New asks nothing.
  EXPECT_TRUE(frame->OnCommand(ID_FILE_SAVE));
  EXPECT_EQ(g_world->is_project_need_save(), 0);
  CBaseWorld check;
  ASSERT_EQ(check.open_project(b), 1);
  EXPECT_EQ(model_names(check), (std::vector<std::string>{"from_b", "imported"}));
  EXPECT_TRUE(frame->OnCommand(ID_FILE_NEW));
  EXPECT_EQ(boxes.count(), 1u);
  EXPECT_EQ(title(), "LFD编辑器4.0731 - [未命名]");

  // The second entry opens without a question (nothing changed).
  EXPECT_TRUE(frame->OnCommand(ID_FILE_MRU_FIRST + 1));
  EXPECT_EQ(model_names(*g_world), (std::vector<std::string>{"from_b", "imported"}));
  EXPECT_EQ(g_mru_list.get_paths(), (std::vector<std::string>{b, a}));
  EXPECT_EQ(boxes.count(), 1u);
}

// A scene that is no file to read (a named pipe, a folder or a device by a
// scene's name) is refused wherever a scene comes from (the command line,
// 文件 → 打开, 导入物体, a recent entry) in the box a text by a scene's name
// gets, with the one reader's words; only the status bar said so before.
// Each was a scene the editor opened before it was replaced, so it has its
// recent entry. The scene that is open stays as it was, and nothing waits on
// the named pipe.
TEST_F(StudioFileCmdTest, ASceneThatIsNoFileGetsTheBoxOfADamagedOne) {
  struct Case {
    const char* what;
    std::string path;
    std::string why;
  };
  std::vector<Case> cases{
      {"a text", write_scene("text.lfd", "m"), "不是一个有效的tpk格式文件"},
      {"a named pipe", write_scene("pipe.lfd", "m"), "是命名管道, 不是普通文件, 无法读取"},
      {"a folder", write_scene("folder.lfd", "m"), "是文件夹, 不是文件"},
      {"a device", write_scene("device.lfd", "m"), "是设备, 不是普通文件, 无法读取"},
  };
  const std::string open_scene = write_scene("hall.lfd", "in_hall");
  lftest::FileDialogScript dialogs;
  lftest::MessageBoxRecorder boxes;
  ASSERT_TRUE(start());
  CMainFrame* frame = g_mainframe;
  ASSERT_NE(frame, nullptr);
  for (const std::string& path : {cases[0].path, cases[1].path, cases[2].path, cases[3].path, open_scene}) {
    dialogs.accept({path});
    ASSERT_TRUE(frame->OnCommand(ID_FILE_OPEN));
    ASSERT_EQ(g_world->get_project_filename(), path);
  }
  // Each replaced by what its case is.
  std::optional<lftest::NamedPipe> pipe;
  for (const Case& c : cases) fs::remove(c.path);
  dir.write(fs::relative(cases[0].path, dir.path()).string(), "a shopping list, not a scene\n");
  pipe.emplace(cases[1].path);
  fs::create_directories(cases[2].path);
  fs::create_symlink("/dev/null", cases[3].path);
  ASSERT_TRUE(boxes.texts().empty()) << ::testing::PrintToString(boxes.texts());

  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> entries{
      {"文件 → 打开",
       [&](const std::string& path) {
         dialogs.accept({path});
         EXPECT_TRUE(frame->OnCommand(ID_FILE_OPEN));
       }},
      {"导入物体",
       [&](const std::string& path) {
         dialogs.accept({path});
         EXPECT_TRUE(frame->OnCommand(ID_IMPORT_OBJECTS));
       }},
      {"最近文件",
       [&](const std::string& path) {
         const std::vector<std::string> recent = g_mru_list.get_paths();
         const auto at = std::find(recent.begin(), recent.end(), path);
         ASSERT_NE(at, recent.end()) << "no recent entry";
         EXPECT_TRUE(frame->OnCommand(ID_FILE_MRU_FIRST + int(at - recent.begin())));
       }},
  };
  for (const Case& c : cases)
    for (const auto& [entry, open] : entries) {
      SCOPED_TRACE(std::string(c.what) + " from " + entry);
      boxes.clear();
      open(c.path);
      EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.path + " , " + c.why + "!"});
      EXPECT_EQ(g_world->get_project_filename(), open_scene);
      EXPECT_EQ(model_names(*g_world), std::vector<std::string>{"in_hall"});
    }
  finish();

  // From the command line, one box each in their order.
  boxes.clear();
  ASSERT_TRUE(start({cases[0].path, cases[1].path, cases[2].path, cases[3].path}));
  std::vector<std::string> expected;
  for (const Case& c : cases) expected.push_back(c.path + " , " + c.why + "!");
  EXPECT_EQ(boxes.texts(), expected);
  EXPECT_FALSE(pipe->waited()) << "the editor waited on the named pipe";
}

// A scene whose file reads as a tree but whose model is broken (what a
// killed save leaves), or one that is gone, is said in the box of a scene
// that cannot be opened wherever the user opened it (文件 → 打开, 导入物体,
// a recent entry, the command line), as the player says it; the status bar
// alone said so before. The scene that is open stays as it was.
TEST_F(StudioFileCmdTest, ASceneDamagedInsideOrGoneIsSaidInABoxWhereverTheUserOpenedIt) {
  const std::string damaged = write_scene("killed.lfd", "m");
  const std::string gone = write_scene("gone.lfd", "m");
  const std::string open_scene = write_scene("hall.lfd", "in_hall");
  lftest::FileDialogScript dialogs;
  lftest::MessageBoxRecorder boxes;
  ASSERT_TRUE(start());
  CMainFrame* frame = g_mainframe;
  ASSERT_NE(frame, nullptr);
  // Each was opened before, so each has its recent entry.
  for (const std::string& path : {damaged, gone, open_scene}) {
    dialogs.accept({path});
    ASSERT_TRUE(frame->OnCommand(ID_FILE_OPEN));
    ASSERT_EQ(g_world->get_project_filename(), path);
  }
  write_damaged_scene(damaged);
  fs::remove(gone);
  ASSERT_TRUE(boxes.texts().empty()) << ::testing::PrintToString(boxes.texts());

  auto from_recent = [&](const std::string& path) {
    const std::vector<std::string> recent = g_mru_list.get_paths();
    const auto at = std::find(recent.begin(), recent.end(), path);
    ASSERT_NE(at, recent.end()) << "no recent entry";
    EXPECT_TRUE(frame->OnCommand(ID_FILE_MRU_FIRST + int(at - recent.begin())));
  };
  auto from_dialog = [&](int command) {
    return [&dialogs, frame, command](const std::string& path) {
      dialogs.accept({path});
      EXPECT_TRUE(frame->OnCommand(command));
    };
  };
  const struct {
    const char* what;
    std::function<void(const std::string&)> open;
    std::string path, said;
  } cases[] = {
      {"damaged, 文件 → 打开", from_dialog(ID_FILE_OPEN), damaged, damaged_scene_said(damaged)},
      {"damaged, 导入物体", from_dialog(ID_IMPORT_OBJECTS), damaged,
       "导入物体失败: " + damaged + ", 模型节点 \"model\" 损坏!"},
      {"damaged, 最近文件", from_recent, damaged, damaged_scene_said(damaged)},
      {"gone, 最近文件", from_recent, gone, "场景文件打开失败: " + gone + ", 文件不存在!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    c.open(c.path);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.said});
    EXPECT_EQ(g_world->get_project_filename(), open_scene);
    EXPECT_EQ(model_names(*g_world), std::vector<std::string>{"in_hall"});
  }
  finish();

  // From the command line, one box each in their order; the editor starts
  // with an untitled scene.
  boxes.clear();
  ASSERT_TRUE(start({damaged, gone}));
  EXPECT_EQ(boxes.texts(),
            (std::vector<std::string>{damaged_scene_said(damaged), "场景文件打开失败: " + gone + ", 文件不存在!"}));
  EXPECT_TRUE(g_world->get_project_filename().empty());
}

// The box itself, as the user answers it: a scene damaged inside, named on
// the command line and then chosen in 文件 → 打开's own dialog, each time
// one box of the editor's, its text the reader's reason with the file's
// whole path (which can be taken from it); the editor goes on untitled.
TEST_F(StudioFileCmdTest, ADamagedSceneIsSaidInTheBoxTheUserAnswers) {
  const std::string damaged = write_damaged_scene(folder / "hall-temp-1234.lfd");
  std::vector<std::string> said;
  auto answer_the_box = [&said]() {
    lftest::when_modal<QMessageBox>([&said](QMessageBox* box) {
      said.push_back(box->text().remove(QChar::LineSeparator).toStdString());
      EXPECT_EQ(box->windowTitle().toStdString(), "LFD-Studio");
      EXPECT_EQ(box->icon(), QMessageBox::Warning);
      EXPECT_TRUE(box->textInteractionFlags() & Qt::TextSelectableByMouse);
      QAbstractButton* ok = box->button(QMessageBox::Ok);
      ASSERT_NE(ok, nullptr);
      QTest::mouseClick(ok, Qt::LeftButton);
    });
  };
  answer_the_box();
  ASSERT_TRUE(start({damaged}));
  EXPECT_EQ(said, std::vector<std::string>{damaged_scene_said(damaged)});
  EXPECT_TRUE(g_world->get_project_filename().empty());
  hide_splash();

  lftest::when_modal<QFileDialog>([&](QFileDialog* dlg) {
    auto* buttons = dlg->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
    ASSERT_NE(open, nullptr);
    answer_the_box();
    dlg->selectFile(QString::fromStdString(damaged));
    QTest::mouseClick(open, Qt::LeftButton);
  });
  menufun::find_command(g_mainframe->GetMainMenuPopup(0), ID_FILE_OPEN)->trigger();
  EXPECT_TRUE(studiotest::spin_until([&] { return said.size() == 2 && !QApplication::activeModalWidget(); }));
  EXPECT_EQ(said, (std::vector<std::string>{damaged_scene_said(damaged), damaged_scene_said(damaged)}));
  EXPECT_TRUE(g_world->get_project_filename().empty());
}

// After 文件 → 关闭 (and 新建) the status bar no longer names the scene that
// was open: it says what was done.
TEST_F(StudioFileCmdTest, AfterCloseTheStatusBarNoLongerNamesTheClosedScene) {
  const std::string scene = write_scene("hall.lfd", "in_hall");
  lftest::FileDialogScript dialogs;
  lftest::MessageBoxRecorder boxes;
  ASSERT_TRUE(start());
  hide_splash();
  QMenu* file = g_mainframe->GetMainMenuPopup(0);
  auto status = []() { return g_mainframe->GetMessageBar()->GetPaneText(1); };
  for (const auto& [command, said] : {std::pair<int, std::string>{ID_FILE_CLOSE, "场景已关闭"},
                                      std::pair<int, std::string>{ID_FILE_NEW, "已新建场景"}}) {
    SCOPED_TRACE(said);
    dialogs.accept({scene});
    menufun::find_command(file, ID_FILE_OPEN)->trigger();
    ASSERT_EQ(g_world->get_project_filename(), scene);
    EXPECT_EQ(status(), "场景文件已打开: " + scene);
    menufun::find_command(file, command)->trigger();
    EXPECT_EQ(g_world->get_project_filename(), "");
    EXPECT_EQ(title(), "LFD编辑器4.0731 - [未命名]");
    QCoreApplication::processEvents();
    // The pane's whole text (its tip when shortened) is that.
    EXPECT_EQ(status(), said);
  }
  EXPECT_TRUE(boxes.texts().empty()) << ::testing::PrintToString(boxes.texts());
}

}  // namespace

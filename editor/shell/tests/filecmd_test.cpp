// The scene file commands against a real world and real files, with the
// dialogs and the question answered by script: the save question, new and
// open asking first, save and save as, backup and export as copies, import,
// and the title text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/math/mat.h"
#include "editor/shell/filecmd/filecmd.h"
#include "editor/shell/filecmd/safesave.h"
#include "editor/shell/recent/mrulist.h"
#include "outside/lf3d/world.h"
#include "render/saveopt/saveopt.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;
using platform::ui::Answer;

// Notes each save and open before handing it to the real world, so a call that fails is listed
// too. The tests read the lists to see which path and options the file commands passed down.
class RecordingWorld : public CBaseWorld {
 public:
  int save_project(const std::string& path, CSaveOpt* opt) override {
    // The options are copied, since the caller's object may be gone when a test looks. A null opt
    // is noted as a default CSaveOpt, so the list can't tell the two apart.
    saves.push_back({path, opt ? *opt : CSaveOpt()});
    return CBaseWorld::save_project(path, opt);
  }
  int open_project(const std::string& path) override {
    opened.push_back(path);
    return CBaseWorld::open_project(path);
  }
  struct Save {
    std::string path;
    CSaveOpt opt;
  };
  std::vector<Save> saves;
  std::vector<std::string> opened;
};

// Stands in for the editor's frame without a window. The refresh calls do nothing but leave a
// trace, so a test can check how often and with which flags the commands asked for them.
class TestHost : public IFileCmdHost {
 public:
  CBaseWorld* get_world() override { return world; }
  QWidget* get_main_window() override { return nullptr; }
  void refresh_receivers(int flags) override { refreshes.push_back(flags); }
  void refresh_views_and_focus() override { ++views_and_focus; }
  void update_all_views() override { ++all_views; }
  int choose_save_as(std::string& path, CSaveOpt& opt) override {
    // The base runs the file dialog first and the test's wish is applied afterwards, so nothing
    // the base puts in opt can undo it. A cancelled dialog returns 0 and leaves copy_textures
    // alone.
    const int ok = IFileCmdHost::choose_save_as(path, opt);
    if (ok && copy_textures) opt.copy_textures = 1;
    return ok;
  }

  // Not owned. The fixture points it at its own world in SetUp, and TitleTexts sets it to null for
  // a while.
  CBaseWorld* world = nullptr;
  int copy_textures = 0;
  std::vector<int> refreshes;
  int views_and_focus = 0;
  int all_views = 0;
};

// Gives each model its own matrix, so swapped or lost placements show up after a reload. For x = 2
// the angle is 0.5 and the fourth row starts 2, 2.5, -2.
MAT placed(float x) {
  MAT m = MAT::get_rotation_axis(VEC(0.0f, 1.0f, 0.0f), 0.25f * x);
  m._41 = x;
  m._42 = 2.5f;
  m._43 = -x;
  return m;
}

// Models "<tag>_1".."<tag>_n" placed apart, and one script function.
void add_models(CBaseWorld& w, const std::string& tag, int n = 2) {
  // Counts from 1, so tag "a" with n = 2 gives a_1 and a_2, and model i sits at list index i - 1.
  for (int i = 1; i <= n; ++i) {
    auto m = IModel::create_empty(&w, tag + "_" + std::to_string(i));
    m->set_wts(placed(static_cast<float>(i)));
    w.model_scene.models.push_back(m);
  }
  // The models were pushed straight into the list, so the change is marked by hand here. The tests
  // of the save question depend on this mark.
  w.set_modified();
}

// Keeps the order of the list, so a comparison with expected names checks the order as well as the
// content.
std::vector<std::string> model_names(const CBaseWorld& w) {
  std::vector<std::string> out;
  for (const auto& m : w.model_scene.models) out.push_back(m->get_name());
  return out;
}

// A scene file with the models of tag, written by a world of its own.
void write_scene(const fs::path& path, const std::string& tag, int n = 2) {
  // A separate plain world does the writing, so the fixture's world keeps its scene and its lists
  // of saves and opens.
  CBaseWorld w;
  add_models(w, tag, n);
  // An ASSERT in a helper leaves the helper and not the calling test, which would run on and fail
  // again later for want of the file.
  ASSERT_EQ(w.save_project(path.string(), nullptr), 1);
}

// Binary mode keeps the bytes as they are on disk. A file that can't be opened reads as an empty
// string, so two missing files would compare equal.
std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Joins a recording world, a host and an empty recent list to the commands under test. Tests queue
// the dialog and box answers before they call a command, then look at the world, the disk and the
// host's counters.
class FileCmdTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    folder = dir.path() / "scenes";
    fs::create_directories(folder);
    host.world = &world;
  }
  // The hook is set through a free function and not held by the fixture, so it would outlive a
  // test and make the saves of the next one fail.
  void TearDown() override { set_safe_save_fault_hook({}); }

  // The world holds scene "a.lfd" as saved, then gets a change.
  void open_changed_scene() {
    write_scene(folder / "a.lfd", "a");
    ASSERT_EQ(world.open_project((folder / "a.lfd").string()), 1);
    // From here the world holds a_1, a_2 and unsaved_1 while the file has just the first two.
    // Tests tell a save from a discard by that third name.
    add_models(world, "unsaved", 1);
    ASSERT_EQ(world.is_project_need_save(), 1);
    // The open above went through the recording world too. Clearing both lists lets a test count
    // from zero what its command does, so saves[0] is the command's own save.
    world.saves.clear();
    world.opened.clear();
  }

  fs::path folder;
  RecordingWorld world;
  TestHost host;
  CMruList mru;
  // Keeps pointers to host and mru, so it is declared after them: members are built in this order
  // and destroyed in reverse.
  CFileCommands cmds{&host, &mru};
};

TEST_F(FileCmdTest, SaveCloseAndReopenGiveTheSameScene) {
  add_models(world, "hall", 3);
  auto f = IFunc::create_func("on_start");
  f->set_script("print(\"大厅\")");
  world.config_scene.add_function(f, 1, nullptr);
  world.env_scene.fog_on = 1;
  world.env_scene.fog_end = 1234.5f;
  // The ids are taken before the save because New empties the model list. They are compared after
  // the reopen to show that identity survives as well as names.
  std::vector<CGuid> ids;
  for (const auto& m : world.model_scene.models) ids.push_back(m->get_id());

  const std::string path = (folder / "大厅.lfd").string();
  lftest::FileDialogScript dialogs;
  lftest::MessageBoxRecorder boxes;
  // The answer is queued before the command, because the command runs its dialog inside the call
  // and has returned by the next line.
  dialogs.accept({path});
  ASSERT_EQ(cmds.OnFileSave(), 1);  // untitled: Save As
  EXPECT_EQ(world.get_project_filename(), path);
  EXPECT_EQ(world.is_project_need_save(), 0);
  EXPECT_EQ(mru.get_paths(), std::vector<std::string>{path});
  ASSERT_EQ(dialogs.requests().size(), 1u);
  EXPECT_EQ(dialogs.requests()[0].mode, platform::ui::FileDialogMode::Save);

  cmds.OnFileNew();  // nothing to ask: saved
  EXPECT_TRUE(world.model_scene.models.empty());
  EXPECT_EQ(world.get_project_filename(), "");

  dialogs.accept({path});
  cmds.OnFileOpen();
  ASSERT_EQ(dialogs.requests().size(), 2u);
  const auto& open = dialogs.requests()[1];
  EXPECT_EQ(open.mode, platform::ui::FileDialogMode::Open);
  ASSERT_FALSE(open.filters.empty());
  EXPECT_EQ(open.filters[0].patterns, std::vector<std::string>{"*.lfd"});
  // rfind with start 0 can match at the very beginning alone, so this tests for a prefix and lets
  // the rest of the description vary.
  EXPECT_EQ(open.filters[0].description.rfind("lfd场景", 0), 0u);

  EXPECT_EQ(model_names(world), (std::vector<std::string>{"hall_1", "hall_2", "hall_3"}));
  for (std::size_t i = 0; i < world.model_scene.models.size(); ++i) {
    EXPECT_EQ(world.model_scene.models[i]->get_id(), ids[i]);
    // Index i holds the model numbered i + 1, so index 0 is compared with placed(1). The matrices
    // must match exactly, without a tolerance.
    EXPECT_EQ(world.model_scene.models[i]->get_wts(), placed(static_cast<float>(i + 1)));
  }
  ASSERT_EQ(world.config_scene.funcs.size(), 1u);
  EXPECT_EQ(world.config_scene.funcs[0]->get_script(), "print(\"大厅\")");
  EXPECT_EQ(world.env_scene.fog_on, 1);
  EXPECT_EQ(world.env_scene.fog_end, 1234.5f);
  EXPECT_EQ(world.get_project_filename(), path);
  EXPECT_EQ(world.is_project_need_save(), 0);
  EXPECT_EQ(boxes.count(), 0u);
}

// The save question: each answer with its outcome.
struct QuestionCase {
  const char* name;
  Answer answer;
  bool titled;
  bool save_fails;
  // What AskSaveProject returns: 1 when the caller may go on and drop the scene, 0 when it must
  // stop. No gives 1 although nothing was saved.
  int result;
  bool written;
};

// Lets gtest print a case by its name in failure messages; without it the parameter would be shown
// as raw bytes.
std::ostream& operator<<(std::ostream& os, const QuestionCase& c) { return os << c.name; }

class SaveQuestionTest : public FileCmdTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(SaveQuestionTest, AnswerDecides) {
  const QuestionCase& c = GetParam();
  add_models(world, "q");
  const std::string path = (folder / "q.lfd").string();
  // Sets the name alone and writes nothing, so the file can exist at the end just when the answer
  // led to a finished save.
  if (c.titled) world.set_project_filename(path);
  // The hook is asked at steps of the save and returns an errno to fail one, or 0 to let it pass.
  // Here the step that puts the new file in place fails with EIO.
  if (c.save_fails)
    set_safe_save_fault_hook([](SafeSaveStep s, const std::string&) { return s == SafeSaveStep::replace_scene ? EIO : 0; });
  lftest::FileDialogScript dialogs;
  dialogs.cancel();  // the Save As of an untitled scene
  lftest::MessageBoxRecorder boxes;
  boxes.answer(c.answer);

  EXPECT_EQ(cmds.AskSaveProject(), c.result);
  // At least one box, not exactly one: a save that fails after Yes may report it in another box,
  // and the question is the first in either case.
  ASSERT_GE(boxes.count(), 1u);
  const auto box = boxes.boxes()[0];
  EXPECT_EQ(box.text, "是否保存当前工程?");
  EXPECT_EQ(box.buttons, platform::ui::Buttons::YesNoCancel);
  EXPECT_EQ(box.icon, platform::ui::Icon::Question);
  EXPECT_EQ(fs::exists(path), c.written);
  // No lets the caller go on but leaves the scene marked as changed. The mark goes when the scene
  // is saved or replaced, not when the question is answered.
  EXPECT_EQ(world.is_project_need_save(), c.written ? 0 : 1);
  EXPECT_EQ(world.get_project_filename(), c.titled ? path : "");
}

// The names become part of the test names, so each must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Answers, SaveQuestionTest,
                         ::testing::Values(QuestionCase{"YesSaves", Answer::Yes, true, false, 1, true},
                                           QuestionCase{"NoDiscards", Answer::No, true, false, 1, false},
                                           QuestionCase{"CancelStops", Answer::Cancel, true, false, 0, false},
                                           QuestionCase{"YesUntitledCancelledSaveAs", Answer::Yes, false, false, 0, false},
                                           QuestionCase{"YesFailedSave", Answer::Yes, true, true, 0, false}),
                         [](const ::testing::TestParamInfo<QuestionCase>& i) { return std::string(i.param.name); });

TEST_F(FileCmdTest, NoQuestionWithoutChanges) {
  add_models(world, "q");
  world.set_project_filename((folder / "q.lfd").string());
  lftest::MessageBoxRecorder boxes;
  // This save clears the changed mark that add_models set. The boxes are cleared after it so that
  // the count below covers the question alone.
  ASSERT_EQ(cmds.OnFileSave(), 1);
  boxes.clear();
  EXPECT_EQ(cmds.AskSaveProject(), 1);
  EXPECT_EQ(boxes.count(), 0u);
}

// New, Open and an entry of the recent list discard the open scene only
// after the save question.
enum class Discarding { New, Open, Recent };
struct DiscardCase {
  const char* name;
  Discarding command;
  Answer answer;
};

std::ostream& operator<<(std::ostream& os, const DiscardCase& c) { return os << c.name; }

class DiscardTest : public FileCmdTest, public ::testing::WithParamInterface<DiscardCase> {};

// Runs one command with one answer on a changed a.lfd, with c.lfd as the scene to go to. Cancel
// must leave world, file and views untouched; Yes and No both replace the scene and differ in what
// a.lfd holds afterwards.
TEST_P(DiscardTest, AsksFirst) {
  const DiscardCase& c = GetParam();
  open_changed_scene();
  const std::string a = (folder / "a.lfd").string();
  const std::string other = (folder / "c.lfd").string();
  write_scene(other, "c");
  const std::string old_bytes = read_bytes(a);
  // The list was empty, so c.lfd becomes its first entry and ID_FILE_MRU_FIRST opens it in the
  // Recent case.
  mru.add(other);

  lftest::FileDialogScript dialogs;
  // Queued for each command, though New and Recent ask for no file name; just the Open case uses
  // it.
  dialogs.accept({other});
  lftest::MessageBoxRecorder boxes;
  boxes.answer(c.answer);
  switch (c.command) {
    case Discarding::New: cmds.OnFileNew(); break;
    case Discarding::Open: cmds.OnFileOpen(); break;
    case Discarding::Recent: cmds.OnOpenRecent(ID_FILE_MRU_FIRST); break;
  }
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.texts()[0], "是否保存当前工程?");

  if (c.answer == Answer::Cancel) {
    EXPECT_EQ(model_names(world), (std::vector<std::string>{"a_1", "a_2", "unsaved_1"}));
    EXPECT_EQ(world.get_project_filename(), a);
    EXPECT_EQ(world.is_project_need_save(), 1);
    EXPECT_EQ(host.views_and_focus, 0);
    // Cancel must stop the command before it tries to read the other file, not merely restore the
    // old scene afterwards.
    EXPECT_TRUE(world.opened.empty());
    EXPECT_EQ(read_bytes(a), old_bytes);
    return;
  }
  // Yes saved the changes first; No left the file as it was.
  if (c.answer == Answer::Yes) {
    // The fixture's world has moved on to another scene by now, so a second world reads a.lfd back
    // from disk.
    CBaseWorld check;
    ASSERT_EQ(check.open_project(a), 1);
    EXPECT_EQ(model_names(check), (std::vector<std::string>{"a_1", "a_2", "unsaved_1"}));
  } else {
    EXPECT_EQ(read_bytes(a), old_bytes);
  }
  EXPECT_EQ(host.views_and_focus, 1);
  if (c.command == Discarding::New) {
    EXPECT_TRUE(world.model_scene.models.empty());
    EXPECT_EQ(world.get_project_filename(), "");
  } else {
    EXPECT_EQ(model_names(world), (std::vector<std::string>{"c_1", "c_2"}));
    EXPECT_EQ(world.get_project_filename(), other);
    EXPECT_EQ(mru.get_paths().front(), other);
  }
  // Holds after No as well: the unsaved changes went with the old scene, and the new one starts
  // unchanged.
  EXPECT_EQ(world.is_project_need_save(), 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, DiscardTest,
                         ::testing::Values(DiscardCase{"NewCancel", Discarding::New, Answer::Cancel},
                                           DiscardCase{"NewNo", Discarding::New, Answer::No},
                                           DiscardCase{"NewYes", Discarding::New, Answer::Yes},
                                           DiscardCase{"OpenCancel", Discarding::Open, Answer::Cancel},
                                           DiscardCase{"OpenNo", Discarding::Open, Answer::No},
                                           DiscardCase{"OpenYes", Discarding::Open, Answer::Yes},
                                           DiscardCase{"RecentCancel", Discarding::Recent, Answer::Cancel},
                                           DiscardCase{"RecentNo", Discarding::Recent, Answer::No},
                                           DiscardCase{"RecentYes", Discarding::Recent, Answer::Yes}),
                         [](const ::testing::TestParamInfo<DiscardCase>& i) { return std::string(i.param.name); });

TEST_F(FileCmdTest, FailedOpenKeepsSceneAndRecentList) {
  add_models(world, "kept");
  const fs::path bad = folder / "bad.lfd";
  // The stream is a temporary, so it is closed and its text is on file at the end of this
  // statement, before the open reads it.
  std::ofstream(bad) << "not a scene";
  mru.add("/s/x.lfd");
  mru.add("/s/y.lfd");
  const auto before = mru.get_paths();
  lftest::MessageBoxRecorder boxes;
  // No lets the command past the save question, so the failure tested is that of the read itself.
  // With Cancel the file would not be tried.
  boxes.answer(Answer::No);
  EXPECT_EQ(cmds.OpenSceneAsking(bad.string()), 0);
  EXPECT_EQ(mru.get_paths(), before);
  EXPECT_EQ(model_names(world), (std::vector<std::string>{"kept_1", "kept_2"}));
  EXPECT_EQ(host.views_and_focus, 0);
}

TEST_F(FileCmdTest, SaveWritesTheOwnFileWithItsTextureFolder) {
  open_changed_scene();
  lftest::MessageBoxRecorder boxes;
  ASSERT_EQ(cmds.OnFileSave(), 1);
  ASSERT_EQ(world.saves.size(), 1u);
  const CSaveOpt& o = world.saves[0].opt;
  EXPECT_EQ(o.copy_textures, 0);
  // The folder name comes from the scene's own: a.lfd gives a_textures/ beside it. It is filled in
  // even though copy_textures is 0.
  EXPECT_EQ(o.tex_path, (folder / "a_textures/").string());
  EXPECT_EQ(o.convert_to_dds, 0);
  EXPECT_EQ(o.write_all, 1);
  EXPECT_EQ(o.selected_only, 0);
  EXPECT_EQ(world.is_project_need_save(), 0);
  EXPECT_EQ(host.refreshes, std::vector<int>{1});
  // A save to the scene's own name leaves the recent list alone.
  EXPECT_TRUE(mru.get_paths().empty());
}

TEST_F(FileCmdTest, SaveAsNamesTheSceneAndReopensOnlyWithCopiedTextures) {
  for (int copy : {0, 1}) {
    SCOPED_TRACE(copy);
    // Each round rewrites and reopens a.lfd and clears the world's lists. The host's counter is
    // not part of that, so it is reset separately below.
    open_changed_scene();
    host.copy_textures = copy;
    host.views_and_focus = 0;
    const std::string path = (folder / ("copy" + std::to_string(copy) + ".lfd")).string();
    lftest::FileDialogScript dialogs;
    dialogs.accept({path});
    lftest::MessageBoxRecorder boxes;
    ASSERT_EQ(cmds.OnFileSaveAs(), 1);
    EXPECT_EQ(world.get_project_filename(), path);
    EXPECT_EQ(world.is_project_need_save(), 0);
    EXPECT_EQ(mru.get_paths().front(), path);
    ASSERT_FALSE(world.saves.empty());
    EXPECT_EQ(world.saves[0].opt.tex_path, (folder / ("copy" + std::to_string(copy) + "_textures/")).string());
    // With copy = 1 the saved file is opened again, once; with 0 nothing is opened. The views are
    // refreshed along with the reopen, so copy itself is the expected count.
    EXPECT_EQ(world.opened, copy ? std::vector<std::string>{path} : std::vector<std::string>{});
    EXPECT_EQ(host.views_and_focus, copy);
  }
}

TEST_F(FileCmdTest, FailedOrCancelledSaveAsKeepsTheName) {
  open_changed_scene();
  const std::string a = (folder / "a.lfd").string();
  lftest::FileDialogScript dialogs;
  lftest::MessageBoxRecorder boxes;
  dialogs.cancel();
  EXPECT_EQ(cmds.OnFileSaveAs(), 0);
  // Set after the cancelled try, so the two calls fail for different reasons: the first has no
  // path, the second has one but can't flush its file.
  set_safe_save_fault_hook([](SafeSaveStep s, const std::string&) { return s == SafeSaveStep::flush ? EIO : 0; });
  dialogs.accept({(folder / "new.lfd").string()});
  EXPECT_EQ(cmds.OnFileSaveAs(), 0);
  EXPECT_FALSE(fs::exists(folder / "new.lfd"));
  EXPECT_EQ(world.get_project_filename(), a);
  EXPECT_EQ(world.is_project_need_save(), 1);
  EXPECT_TRUE(mru.get_paths().empty());
  // Both ended with the title refreshed.
  EXPECT_EQ(host.refreshes, (std::vector<int>{1, 1}));
}

TEST_F(FileCmdTest, BackupIsACopy) {
  open_changed_scene();
  const std::string a = (folder / "a.lfd").string();
  const std::string copy = (folder / "backup.lfd").string();
  mru.add(a);
  lftest::FileDialogScript dialogs;
  dialogs.accept({copy});
  lftest::MessageBoxRecorder boxes;
  EXPECT_EQ(cmds.SaveCopy(0), 1);
  EXPECT_EQ(boxes.count(), 0u);

  CBaseWorld check;
  ASSERT_EQ(check.open_project(copy), 1);
  // The copy holds the scene as it is in memory, unsaved_1 included, and not as a.lfd has it on
  // disk.
  EXPECT_EQ(model_names(check), model_names(world));
  ASSERT_EQ(world.saves.size(), 1u);
  const CSaveOpt& o = world.saves[0].opt;
  // A copy takes its textures along into its own folder, unlike a plain save, which passes 0 here.
  EXPECT_EQ(o.copy_textures, 1);
  EXPECT_EQ(o.tex_path, (folder / "backup_textures/").string());
  EXPECT_EQ(o.selected_only, 0);
  EXPECT_EQ(o.convert_to_dds, 0);
  // The open scene is still a.lfd, still changed, and the list is as it was.
  EXPECT_EQ(world.get_project_filename(), a);
  EXPECT_EQ(world.is_project_need_save(), 1);
  EXPECT_EQ(mru.get_paths(), std::vector<std::string>{a});
  // The scene's name and its changed mark stay as they were, so there is no new title to show.
  EXPECT_TRUE(host.refreshes.empty());
}

TEST_F(FileCmdTest, ExportWritesTheSelectionAsACopy) {
  open_changed_scene();
  // Index 1 is the second model, a_2, which is then the single name expected in the exported file.
  world.selection.set_item(world.model_scene.models[1], 1);
  const std::string out = (folder / "part.lfd").string();
  lftest::FileDialogScript dialogs;
  dialogs.accept({out});
  lftest::MessageBoxRecorder boxes;
  EXPECT_EQ(cmds.SaveCopy(1), 1);
  ASSERT_EQ(world.saves.size(), 1u);
  EXPECT_EQ(world.saves[0].opt.selected_only, 1);
  EXPECT_EQ(world.saves[0].opt.copy_textures, 1);
  CBaseWorld check;
  ASSERT_EQ(check.open_project(out), 1);
  EXPECT_EQ(model_names(check), std::vector<std::string>{"a_2"});
  EXPECT_EQ(world.is_project_need_save(), 1);
  EXPECT_EQ(world.get_project_filename(), (folder / "a.lfd").string());
}

TEST_F(FileCmdTest, ExportWithNothingSelectedWritesNothing) {
  open_changed_scene();
  world.selection.free();
  lftest::FileDialogScript dialogs;
  lftest::MessageBoxRecorder boxes;
  EXPECT_EQ(cmds.SaveCopy(1), 0);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"没有任何物体被选择，无法导出!"});
  // The selection is checked before the file dialog, so the user isn't asked for a name that would
  // go unused.
  EXPECT_TRUE(dialogs.requests().empty());
  EXPECT_TRUE(world.saves.empty());
}

TEST_F(FileCmdTest, FailedBackupSaysSoWithTheFileAndTheReasonInOneBox) {
  open_changed_scene();
  set_safe_save_fault_hook([](SafeSaveStep s, const std::string&) { return s == SafeSaveStep::replace_scene ? EIO : 0; });
  lftest::FileDialogScript dialogs;
  dialogs.accept({(folder / "backup.lfd").string()});
  lftest::MessageBoxRecorder boxes;
  EXPECT_EQ(cmds.SaveCopy(0), 0);
  const std::string backup = (folder / "backup.lfd").string();
  // One text carries the failed action, the scene file with its reason, and the save step's own
  // message. The hook's EIO appears in it as the system's words, "Input/output error".
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"备份过程中发生错误!\n场景文件保存失败: " + backup +
                                                    ", 写入文件失败 (backup.lfd: Input/output error)!\n"
                                                    "Save Failed! Err = Rename Err. " + backup +
                                                    " (backup.lfd: Input/output error)"});
  EXPECT_FALSE(fs::exists(folder / "backup.lfd"));
}

TEST_F(FileCmdTest, ImportTakesFilesInDialogOrderAndRefreshesOnce) {
  add_models(world, "base", 1);
  const fs::path files[] = {folder / "one.lfd", folder / "two.lfd", folder / "three.lfd"};
  write_scene(files[0], "one", 1);
  write_scene(files[1], "two", 2);
  write_scene(files[2], "three", 1);
  lftest::FileDialogScript dialogs;
  // Chosen as three, one, two, unlike both the order of writing and the alphabet, so the model
  // order below can come from the dialog alone.
  dialogs.accept({files[2].string(), files[0].string(), files[1].string()});
  lftest::MessageBoxRecorder boxes;
  // Counts files and not models: the three files bring in four models, which go behind base_1.
  EXPECT_EQ(cmds.OnImportObjects(), 3);
  EXPECT_EQ(model_names(world), (std::vector<std::string>{"base_1", "three_1", "one_1", "two_1", "two_2"}));
  EXPECT_EQ(host.refreshes, std::vector<int>{-1});
  EXPECT_EQ(host.all_views, 1);
  ASSERT_EQ(dialogs.requests().size(), 1u);
  EXPECT_EQ(dialogs.requests()[0].mode, platform::ui::FileDialogMode::OpenMany);
  EXPECT_EQ(dialogs.requests()[0].filters[0].description.rfind("lfd文件", 0), 0u);

  // Nothing chosen: nothing imported, no refresh.
  dialogs.cancel();
  EXPECT_EQ(cmds.OnImportObjects(), 0);
  // Still the one refresh of the first import, since the host's list was not cleared in between.
  EXPECT_EQ(host.refreshes.size(), 1u);
}

TEST_F(FileCmdTest, TitleTexts) {
  EXPECT_EQ(CFileCommands::make_title(""), "LFD编辑器4.0731 - [未命名]");
  EXPECT_EQ(CFileCommands::make_title("/s/大厅.lfd"), "LFD编辑器4.0731 - [ /s/大厅.lfd ]");

  // Without a world nothing is refreshed.
  host.world = nullptr;
  cmds.UpdateTitle(-1);
  EXPECT_TRUE(host.refreshes.empty());
  host.world = &world;
  cmds.UpdateTitle(4);
  // The flag reaches the host unchanged, and the call made without a world has left nothing
  // behind.
  EXPECT_EQ(host.refreshes, std::vector<int>{4});
}

}  // namespace

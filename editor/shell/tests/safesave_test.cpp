// The safe save: what lands in the scene's folder when every step works and
// when any one of them fails. A failed save must leave the old scene and its
// side files exactly as they were (or nothing, when there was no scene) and
// no temporary file; a successful one the complete new scene with its own
// side files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/log/log.h"
#include "editor/shell/filecmd/safesave.h"
#include "outside/lf3d/world.h"
#include "render/core/core.h"
#include "render/saveopt/saveopt.h"
#include "editor/shell/tests/taggedscene.h"
#include "testsupport/limitnames.h"
#include "testsupport/notafile.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;
using namespace taggedscene;

// A world that records where it was asked to save and can be made to fail.
class RecordingWorld : public CBaseWorld {
 public:
  int save_project(const std::string& path, CSaveOpt* opt) override {
    saved_to.push_back(path);
    if (save_hook) return save_hook(path, opt);
    return CBaseWorld::save_project(path, opt);
  }
  std::vector<std::string> saved_to;
  std::function<int(const std::string&, CSaveOpt*)> save_hook;
};

// "b-temp-<digits>.lfd".
bool is_temp_name(const std::string& name) {
  const std::string head = "b-temp-", tail = ".lfd";
  if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  const std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
  return digits.find_first_not_of("0123456789") == std::string::npos;
}

// The side files the world writes for a whole scene of fill_scene(tag),
// from their format: the ".ini" file's start and the first view's speed,
// and the whole ".script" text.
void expect_ini_of(const std::string& ini, const std::string& tag) {
  EXPECT_EQ(ini.rfind("[lfd_scene]\r\nversion=1\r\nselected_only=0\r\n", 0), 0u) << ini;
  const std::size_t view0 = ini.find("[view0]\r\n");
  const std::size_t view1 = ini.find("[view1]\r\n");
  ASSERT_NE(view0, std::string::npos);
  EXPECT_NE(ini.substr(view0, view1 - view0).find("\r\nspeed=" + std::to_string(tag_speed(tag)) + "\r\n"),
            std::string::npos)
      << ini;
}
std::string expected_script(const std::string& tag) {
  return "function " + tag + "_func\r\nprint(\"" + tag + "\")\r\nend\r\n\r\n";
}

// The folder holds exactly the scene "b.lfd" of that tag with its own side
// files, and nothing else.
void expect_complete_scene(const fs::path& folder, const std::string& tag) {
  EXPECT_EQ(scene_tag(folder / "b.lfd"), tag);
  expect_ini_of(lftest::TempDir::read(folder / "b.ini"), tag);
  EXPECT_EQ(lftest::TempDir::read(folder / "b.script"), expected_script(tag));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"b.ini", "b.lfd", "b.script"}));
}

class SafeSaveTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    folder = dir.path() / "scenes";
    fs::create_directories(folder);
    target = (folder / "b.lfd").string();
  }
  void TearDown() override {
    set_safe_save_fault_hook({});
    set_safe_save_number_source({});
  }

  // Writes the old scene "old" through a plain safe save.
  void write_old_scene() {
    RecordingWorld old;
    fill_scene(old, "old");
    lftest::MessageBoxRecorder quiet;
    ASSERT_EQ(SafeSaveProject(&old, target, nullptr), 1);
    ASSERT_EQ(quiet.count(), 0u);
  }

  std::string last_log(CBaseWorld& w) {
    const auto& logs = w.core->log->get_logs();
    return logs.empty() ? std::string() : logs.back()->get_text();
  }

  fs::path folder;
  std::string target;
};

TEST_F(SafeSaveTest, WritesThroughAUniqueTemporaryNameAndLeavesOnlyTheScene) {
  write_old_scene();
  RecordingWorld w;
  fill_scene(w, "new");
  lftest::MessageBoxRecorder boxes;
  ASSERT_EQ(SafeSaveProject(&w, target, nullptr), 1);

  // The world wrote "b-temp-<number>.lfd" beside the scene.
  ASSERT_EQ(w.saved_to.size(), 1u);
  const fs::path written(w.saved_to[0]);
  EXPECT_EQ(written.parent_path(), folder);
  EXPECT_TRUE(is_temp_name(written.filename().string())) << written.filename();
  expect_complete_scene(folder, "new");
  EXPECT_EQ(boxes.count(), 0u);
  const CLogItem* last = w.core->log->get_logs().back();
  EXPECT_EQ(last->get_level(), log_info);
  EXPECT_EQ(last->get_text(), "Save OK, b.lfd");
}

TEST_F(SafeSaveTest, FirstSaveAndMissingSideFilesSucceed) {
  RecordingWorld w;
  fill_scene(w, "first");
  lftest::MessageBoxRecorder boxes;
  ASSERT_EQ(SafeSaveProject(&w, target, nullptr), 1);
  expect_complete_scene(folder, "first");

  // An old scene whose side files are gone.
  fs::remove(folder / "b.ini");
  fs::remove(folder / "b.script");
  fill_scene(w, "second");
  ASSERT_EQ(SafeSaveProject(&w, target, nullptr), 1);
  expect_complete_scene(folder, "second");
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(SafeSaveTest, TemporaryNamesAreCreatedExclusively) {
  // The files of other saves that still run (they hold their locks) under
  // the first two numbers stay untouched.
  std::ofstream(folder / "b-temp-5.lfd") << "not ours";
  std::ofstream(folder / "b-temp-6.ini") << "not ours either";
  const int running[] = {::open((folder / "b-temp-5.lfd").c_str(), O_RDONLY | O_CLOEXEC),
                         ::open((folder / "b-temp-6.ini").c_str(), O_RDONLY | O_CLOEXEC)};
  for (int fd : running) ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  std::vector<std::uint32_t> numbers{5, 6, 7};
  std::size_t next = 0;
  set_safe_save_number_source([&] { return numbers[std::min(next++, numbers.size() - 1)]; });

  RecordingWorld w;
  fill_scene(w, "new");
  lftest::MessageBoxRecorder boxes;
  ASSERT_EQ(SafeSaveProject(&w, target, nullptr), 1);
  ASSERT_EQ(w.saved_to.size(), 1u);
  EXPECT_EQ(fs::path(w.saved_to[0]).filename(), "b-temp-7.lfd");
  EXPECT_EQ(lftest::TempDir::read(folder / "b-temp-5.lfd"), "not ours");
  EXPECT_EQ(lftest::TempDir::read(folder / "b-temp-6.ini"), "not ours either");
  EXPECT_EQ(scene_tag(folder / "b.lfd"), "new");
  EXPECT_FALSE(fs::exists(folder / "b-temp-7.ini"));
  for (int fd : running) ::close(fd);
}

TEST_F(SafeSaveTest, NewFilesKeepThePermissionsOfTheOldOnes) {
  write_old_scene();
  fs::permissions(folder / "b.lfd", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  RecordingWorld w;
  fill_scene(w, "new");
  lftest::MessageBoxRecorder boxes;
  ASSERT_EQ(SafeSaveProject(&w, target, nullptr), 1);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// One injected fault: the step, and which file it hits (a suffix of the path).
struct Fault {
  SafeSaveStep step;
  const char* path_suffix;
  const char* mark;  // the failure's line up to the scene's name
  const char* file;  // the file the box says failed: by the name it is written for
};

std::ostream& operator<<(std::ostream& os, const Fault& f) {
  return os << static_cast<int>(f.step) << " " << f.path_suffix;
}

class SafeSaveFaultTest : public SafeSaveTest, public ::testing::WithParamInterface<Fault> {
 protected:
  void inject(const Fault& f) {
    set_safe_save_fault_hook([f](SafeSaveStep step, const std::string& path) {
      const std::string suffix = f.path_suffix;
      const bool hit = step == f.step && path.size() >= suffix.size() &&
                       path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
      return hit ? EIO : 0;
    });
  }

  // Runs the failing save and checks what the user is told: the scene and
  // the file by their own names and the system's reason in the box, never
  // a temporary name; the failure's line with the scene's name in the log,
  // which names no temporary file either.
  void failing_save(RecordingWorld& w, const Fault& f) {
    lftest::MessageBoxRecorder boxes;
    EXPECT_EQ(SafeSaveProject(&w, target, nullptr), 0);
    ASSERT_EQ(boxes.count(), 1u);
    // Whichever step failed, the box begins as that of a world that could
    // not write: the scene and the system's reason.
    const std::string first = "场景文件保存失败: " + target + ", 写入文件失败 (" + f.file + ": Input/output error)!";
    EXPECT_EQ(boxes.texts()[0], first + "\n" + f.mark + target + " (" + f.file + ": Input/output error)");
    EXPECT_EQ(boxes.boxes()[0].icon, platform::ui::Icon::Error);
    // The log says it so as well, in that order.
    std::vector<std::string> errors;
    for (const CLogItem* item : w.core->log->get_logs()) {
      if (item->get_level() == log_error) errors.push_back(item->get_text());
      EXPECT_EQ(item->get_text().find("-temp-"), std::string::npos) << item->get_text();
    }
    ASSERT_GE(errors.size(), 2u) << ::testing::PrintToString(errors);
    EXPECT_EQ(errors[errors.size() - 2], first);
    EXPECT_EQ(errors.back().rfind(f.mark + std::string("b.lfd"), 0), 0u) << errors.back();
  }
};

TEST_P(SafeSaveFaultTest, OldSceneStaysCompleteAndNothingIsLeftBehind) {
  write_old_scene();
  const auto before = snapshot(folder);
  RecordingWorld w;
  fill_scene(w, "new");
  w.set_project_filename(target);
  inject(GetParam());
  failing_save(w, GetParam());
  EXPECT_EQ(snapshot(folder), before);
  expect_complete_scene(folder, "old");
  // The open scene still has its changes to save.
  EXPECT_EQ(w.is_project_need_save(), 1);

  // The same save without the fault goes through.
  set_safe_save_fault_hook({});
  lftest::MessageBoxRecorder boxes;
  EXPECT_EQ(SafeSaveProject(&w, target, nullptr), 1);
  expect_complete_scene(folder, "new");
  EXPECT_EQ(w.is_project_need_save(), 0);
}

// A first save has no old files to back up.
class FirstSaveFaultTest : public SafeSaveFaultTest {};

TEST_P(FirstSaveFaultTest, NothingAppears) {
  RecordingWorld w;
  fill_scene(w, "new");
  inject(GetParam());
  failing_save(w, GetParam());
  EXPECT_TRUE(snapshot(folder).empty());
}

const Fault kWriteFaults[] = {
    {SafeSaveStep::reserve, ".lfd", "Save Failed! Err = Temp File Err. ", "b.lfd"},
    {SafeSaveStep::write, ".lfd", "Save Failed! ", "b.lfd"},
    {SafeSaveStep::flush, ".lfd", "Save Failed! Err = Flush Err. ", "b.lfd"},
    {SafeSaveStep::flush, ".ini", "Save Failed! Err = Flush Err. ", "b.ini"},
    {SafeSaveStep::flush, ".script", "Save Failed! Err = Flush Err. ", "b.script"},
    {SafeSaveStep::replace_scene, "b.lfd", "Save Failed! Err = Rename Err. ", "b.lfd"},
    {SafeSaveStep::replace_ini, "b.ini", "Save Failed! Err = Rename Err. ", "b.ini"},
    {SafeSaveStep::replace_script, "b.script", "Save Failed! Err = Rename Err. ", "b.script"},
};
const Fault kBackupFaults[] = {
    {SafeSaveStep::backup, "b.lfd", "Save Failed! Err = Backup Err. ", "b.lfd"},
    {SafeSaveStep::backup, "b.ini", "Save Failed! Err = Backup Err. ", "b.ini"},
};

INSTANTIATE_TEST_SUITE_P(EveryStep, SafeSaveFaultTest, ::testing::ValuesIn(kWriteFaults));
INSTANTIATE_TEST_SUITE_P(Backup, SafeSaveFaultTest, ::testing::ValuesIn(kBackupFaults));
INSTANTIATE_TEST_SUITE_P(EveryStep, FirstSaveFaultTest, ::testing::ValuesIn(kWriteFaults));

TEST_F(SafeSaveTest, AWorldThatFailsHalfWayLeavesTheOldSceneAndSaysWhy) {
  write_old_scene();
  const auto before = snapshot(folder);
  RecordingWorld w;
  fill_scene(w, "new");
  // Half a scene and one side file written, then the disk is full.
  w.save_hook = [&w](const std::string& path, CSaveOpt*) {
    std::ofstream(path, std::ios::binary) << "tpk\x01 half";
    std::ofstream(fs::path(path).replace_extension(".ini")) << "[lfd";
    w.core->log->add_log(log_error, "场景文件保存失败: ", path.c_str(), ", 磁盘已满!");
    return 0;
  };
  lftest::MessageBoxRecorder boxes;
  EXPECT_EQ(SafeSaveProject(&w, target, nullptr), 0);
  EXPECT_EQ(snapshot(folder), before);
  ASSERT_EQ(boxes.count(), 1u);
  // The world's reason, then the failure of the save, both naming the scene
  // saved to rather than the temporary file the world wrote.
  EXPECT_EQ(boxes.texts()[0], "场景文件保存失败: " + target + ", 磁盘已满!\nSave Failed! " + target);
  // The log says it so as well.
  std::vector<std::string> log;
  for (const CLogItem* item : w.core->log->get_logs()) log.push_back(item->get_text());
  EXPECT_NE(std::find(log.begin(), log.end(), "场景文件保存失败: " + target + ", 磁盘已满!"), log.end())
      << ::testing::PrintToString(log);
}

TEST_F(SafeSaveTest, AWorldThatLeavesOutASideFileFails) {
  write_old_scene();
  const auto before = snapshot(folder);
  RecordingWorld w;
  fill_scene(w, "new");
  w.save_hook = [&w](const std::string& path, CSaveOpt* opt) {
    const int ok = w.CBaseWorld::save_project(path, opt);
    fs::remove(fs::path(path).replace_extension(".script"));
    return ok;
  };
  lftest::MessageBoxRecorder boxes;
  EXPECT_EQ(SafeSaveProject(&w, target, nullptr), 0);
  EXPECT_EQ(snapshot(folder), before);
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_NE(boxes.texts()[0].find(".script"), std::string::npos);
}

TEST_F(SafeSaveTest, WhenPuttingTheOldSceneBackFailsItIsKeptAndNamed) {
  write_old_scene();
  const std::string old_scene = lftest::TempDir::read(folder / "b.lfd");
  RecordingWorld w;
  fill_scene(w, "new");
  set_safe_save_fault_hook([](SafeSaveStep step, const std::string&) {
    return step == SafeSaveStep::replace_ini || step == SafeSaveStep::restore ? EIO : 0;
  });
  lftest::MessageBoxRecorder boxes;
  EXPECT_EQ(SafeSaveProject(&w, target, nullptr), 0);
  ASSERT_EQ(boxes.count(), 1u);
  // The message names the file that holds the old scene, and it does.
  const std::string text = boxes.texts()[0];
  const std::size_t at = text.find("kept as ");
  ASSERT_NE(at, std::string::npos) << text;
  const std::string kept = text.substr(at + 8, text.find('\n', at) - at - 8);
  EXPECT_TRUE(kept.size() > 8 && kept.compare(kept.size() - 8, 8, "-old.lfd") == 0) << kept;
  EXPECT_EQ(lftest::TempDir::read(kept), old_scene);
  EXPECT_EQ(scene_tag(kept), "old");
  // No temporary scene or side file is left; the old side files are in place.
  EXPECT_EQ(lftest::TempDir::read(folder / "b.script"), expected_script("old"));
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name.rfind("b.", 0) == 0 || name.find("-old.") != std::string::npos) << name;
  }
}

// Names a scene cannot be saved under: a folder, and names that its own
// side files would take over.
TEST_F(SafeSaveTest, NamesThatAreNoSceneFileAreRefused) {
  struct Case {
    const char* name;
    const char* reason;
  };
  const Case cases[] = {
      {"hall.lfd", "hall.lfd: Is a directory"},
      {"hall.ini", "hall.ini: Invalid argument"},
      {"hall.script", "hall.script: Invalid argument"},
  };
  fs::create_directories(folder / "hall.lfd");
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto before = names();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWorld w;
    fill_scene(w, "new");
    lftest::MessageBoxRecorder boxes;
    EXPECT_EQ(SafeSaveProject(&w, (folder / c.name).string(), nullptr), 0);
    EXPECT_TRUE(w.saved_to.empty());
    EXPECT_EQ(names(), before);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_NE(boxes.texts()[0].find(c.reason), std::string::npos) << boxes.texts()[0];
  }
}

// ---------------------------------------------------------------- names at the limit

// Scene names as long as a user gives them: 80 Chinese characters, a mixed
// name, and the longest name whose ".script" side file still fits (252
// bytes with ".lfd"). Each saves in place, over an old scene and first, with
// no file of another name left beside it, and the open scene counts as saved.
TEST_F(SafeSaveTest, ScenesOfTheLongestNamesSaveInPlace) {
  const struct {
    const char* piece;
    std::size_t bytes;
  } names[] = {
      {"一个很长的场景名称用来试试", 244}, {"Hall 大厅 #2 — ", 246},
      {"一个很长的场景名称用来试试", 252}, {"Hall 大厅 #2 — ", 252},
  };
  for (const auto& n : names) {
    const std::string name = lftest::name_of_bytes(n.piece, n.bytes, ".lfd");
    const std::string stem = name.substr(0, name.size() - 4);
    SCOPED_TRACE(name);
    const std::string scene = (folder / name).string();
    for (const char* tag : {"old", "new"}) {
      RecordingWorld w;
      fill_scene(w, tag);
      w.set_project_filename(scene);
      w.set_modified();
      lftest::MessageBoxRecorder boxes;
      ASSERT_EQ(SafeSaveProject(&w, scene, nullptr), 1) << ::testing::PrintToString(boxes.texts());
      EXPECT_EQ(boxes.count(), 0u);
      ASSERT_EQ(w.saved_to.size(), 1u);
      const std::string written = fs::path(w.saved_to[0]).filename().string();
      EXPECT_LE(written.size() + std::string("-old.script").size() - 4, lftest::kNameLimit) << written;
      EXPECT_EQ(w.is_project_need_save(), 0);
      EXPECT_EQ(last_log(w), "Save OK, " + name);
      EXPECT_EQ(scene_tag(scene), tag);
      expect_ini_of(lftest::TempDir::read(folder / (stem + ".ini")), tag);
      EXPECT_EQ(lftest::TempDir::read(folder / (stem + ".script")), expected_script(tag));
      EXPECT_EQ(lftest::TempDir::names_in(folder), (std::set<std::string>{name, stem + ".ini", stem + ".script"}));
    }
    for (const auto& e : fs::directory_iterator(folder)) fs::remove(e.path());
  }
}

// A scene whose name leaves no room for the ".script" of its side file (253
// to 255 bytes with ".lfd") cannot be saved with it: the save says which
// file cannot have its name and the limit, before it writes anything.
TEST_F(SafeSaveTest, ASceneWhoseSideFileCannotHaveItsNameIsNotSaved) {
  for (const char* piece : {"一个很长的场景名称用来试试", "Hall 大厅 #2 — "})
    for (std::size_t bytes : {253u, 254u, 255u}) {
      const std::string name = lftest::name_of_bytes(piece, bytes, ".lfd");
      const std::string stem = name.substr(0, name.size() - 4);
      SCOPED_TRACE(name);
      // The old scene, as a user copied it here under its long name.
      write_old_scene();
      fs::rename(target, folder / name);
      fs::rename(folder / "b.ini", folder / (stem + ".ini"));
      fs::remove(folder / "b.script");
      const auto before = snapshot(folder);
      RecordingWorld w;
      fill_scene(w, "new");
      lftest::MessageBoxRecorder boxes;
      EXPECT_EQ(SafeSaveProject(&w, (folder / name).string(), nullptr), 0);
      EXPECT_TRUE(w.saved_to.empty());
      EXPECT_EQ(snapshot(folder), before);
      const std::string why = " (" + stem + ".script: 文件名超过系统允许的 255 字节)";
      EXPECT_EQ(boxes.texts(), std::vector<std::string>{"场景文件保存失败: " + (folder / name).string() + ", 写入文件失败" +
                                                        why + "!\nSave Failed! " + (folder / name).string() + why});
      EXPECT_EQ(last_log(w), "Save Failed! " + name + " (" + stem + ".script: 文件名超过系统允许的 255 字节)");
      EXPECT_EQ(w.is_project_need_save(), 1);
      for (const auto& e : fs::directory_iterator(folder)) fs::remove(e.path());
    }
}

// A side file of the scene's name that is no file: a folder, a named pipe,
// a device. The save replaces none of them and says why in the reader's
// words, before it writes anything; a pipe is never waited on.
TEST_F(SafeSaveTest, ASideFileThatIsNoFileIsNotReplaced) {
  using lftest::NotAFile;
  const struct {
    const char* side;
    NotAFile::Kind kind;
    const char* why;
  } cases[] = {
      {"b.ini", NotAFile::folder, "是文件夹, 不是文件"},
      {"b.ini", NotAFile::pipe, "是命名管道, 不是普通文件, 无法读取"},
      {"b.ini", NotAFile::device, "是设备, 不是普通文件, 无法读取"},
      {"b.script", NotAFile::folder, "是文件夹, 不是文件"},
      {"b.script", NotAFile::pipe, "是命名管道, 不是普通文件, 无法读取"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.side) + " " + NotAFile::name(c.kind));
    write_old_scene();
    NotAFile side(folder / c.side, c.kind);
    const auto before = snapshot(folder);
    RecordingWorld w;
    fill_scene(w, "new");
    lftest::MessageBoxRecorder boxes;
    EXPECT_EQ(SafeSaveProject(&w, target, nullptr), 0);
    EXPECT_TRUE(w.saved_to.empty());
    EXPECT_EQ(snapshot(folder), before);
    const std::string why = std::string(" (") + c.side + ": " + c.why + ")";
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"场景文件保存失败: " + target + ", 写入文件失败" + why +
                                                      "!\nSave Failed! " + target + why});
    EXPECT_FALSE(side.waited()) << "the save waited on the named pipe";
  }
}

TEST_F(SafeSaveTest, TemporaryNameFormat) {
  EXPECT_EQ(safe_save_temp_name("/s/hall.lfd", 1234), "/s/hall-temp-1234.lfd");
  EXPECT_EQ(safe_save_temp_name("/s/a.b.lfd", 7), "/s/a.b-temp-7.lfd");
  EXPECT_EQ(safe_save_temp_name("rel/scene", 0x80000001u), "rel/scene-temp-1.lfd");
}

TEST_F(SafeSaveTest, NoWorldOrNoFileNameSavesNothing) {
  lftest::MessageBoxRecorder boxes;
  EXPECT_EQ(SafeSaveProject(nullptr, target, nullptr), 0);
  RecordingWorld w;
  EXPECT_EQ(SafeSaveProject(&w, (folder / "").string(), nullptr), 0);
  EXPECT_TRUE(w.saved_to.empty());
  EXPECT_TRUE(snapshot(folder).empty());
  EXPECT_EQ(boxes.count(), 1u);
}

}  // namespace

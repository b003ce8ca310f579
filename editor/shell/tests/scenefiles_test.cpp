// The scene file and its side files on a real disk, reached through the file
// commands as a user reaches them (Save, Save As, backup and export, with the
// file dialog and the message boxes answered by script): side files that
// cannot be written, side files of a new name that belong to the user, a
// write-protected scene, a scene opened through a symbolic link, and the
// leftovers of saves that were killed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "editor/shell/filecmd/filecmd.h"
#include "editor/shell/filecmd/safesave.h"
#include "editor/shell/recent/mrulist.h"
#include "outside/lf3d/world.h"
#include "render/saveopt/saveopt.h"
#include "editor/shell/tests/taggedscene.h"
#include "testsupport/limitnames.h"
#include "testsupport/owndisk.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;
using namespace taggedscene;
using platform::ui::Answer;

class TestHost : public IFileCmdHost {
 public:
  CBaseWorld* get_world() override { return world; }
  QWidget* get_main_window() override { return nullptr; }
  void refresh_receivers(int) override {}
  void refresh_views_and_focus() override {}
  void update_all_views() override {}
  CBaseWorld* world = nullptr;
};

// The first view's camera speed of the scene at path, read back by a fresh
// world (the ".ini" side file keeps it); 0 when it cannot be opened.
float view_speed(const fs::path& path) {
  CBaseWorld reader;
  if (!reader.open_project(path.string())) return 0.0f;
  return reader.layout.get(0)->get_own_cam_obj()->speed;
}

class SceneFilesTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    folder = dir.path() / "场景";
    fs::create_directories(folder);
    host.world = &world;
  }
  void TearDown() override {
    set_safe_save_fault_hook({});
    set_safe_save_number_source({});
  }

  // Writes the scene of a tag to path through a world of its own.
  static void write_scene(const fs::path& path, const std::string& tag) {
    CBaseWorld w;
    fill_scene(w, tag);
    lftest::MessageBoxRecorder quiet;
    ASSERT_EQ(SafeSaveProject(&w, path.string(), nullptr), 1);
  }

  // The editor holds the scene at path (opened as the user opens it), then
  // its contents change to those of tag.
  void open_and_change(const fs::path& path, const std::string& tag) {
    ASSERT_EQ(cmds.OpenSceneFile(path.string()), 1);
    const std::string name = world.get_project_filename();
    fill_scene(world, tag);
    world.set_project_filename(name);
    world.set_modified();
    ASSERT_EQ(world.is_project_need_save(), 1);
  }

  fs::path folder;
  CBaseWorld world;
  TestHost host;
  CMruList mru;
  CFileCommands cmds{&host, &mru};
};

// ---------------------------------------------------------------- full disk

// Runs fn in a child process in which the folder `at` is a file system of
// its own of `bytes` bytes (a tmpfs in a mount namespace of the child's, with
// a user namespace where the process is no superuser). fn's text comes back;
// nothing when this system lets no process make one.
std::optional<std::string> on_small_disk(const fs::path& at, std::size_t bytes, const std::function<std::string()>& fn) {
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    auto put = [&](const std::string& text) {
      std::size_t done = 0;
      while (done < text.size()) {
        const ssize_t n = ::write(out[1], text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
    };
    auto write_map = [](const char* file, const std::string& text) {
      std::ofstream f(file);
      f << text;
      f.close();
      return !f.fail();
    };
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    bool ok = ::unshare(CLONE_NEWNS | (uid != 0 ? CLONE_NEWUSER : 0)) == 0;
    if (ok && uid != 0)
      ok = write_map("/proc/self/setgroups", "deny") && write_map("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           write_map("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    ok = ok && owndisk::mount_small_disk(at, bytes);
    if (ok) put("+" + fn());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (text.empty()) return std::nullopt;
  return text.substr(1);
}

TEST_F(SceneFilesTest, ADiskTooFullForTheSideFilesFailsTheSaveAndTheOldOnesStay) {
  const fs::path small = folder / "small";
  fs::create_directories(small);
  const fs::path b = small / "b.lfd";
  const auto report = on_small_disk(small, 1024 * 1024, [&] {
    std::string r;
    write_scene(b, "old");
    if (cmds.OpenSceneFile(b.string()) != 1) return std::string("not opened");
    fill_scene(world, "new");  // a scene file of the old one's size
    world.set_project_filename(b.string());
    world.set_modified();
    // Room for the new scene file and not a byte more.
    const std::uintmax_t scene = fs::file_size(b);
    struct statvfs st {};
    ::statvfs(small.c_str(), &st);
    const std::uintmax_t unit = st.f_frsize, needed = (scene + unit - 1) / unit;
    const std::uintmax_t filler = (st.f_bavail - needed) * unit;
    {
      std::ofstream f(small / "filler", std::ios::binary);
      f << std::string(filler, 'x');
    }
    ::statvfs(small.c_str(), &st);
    r += "room=" + std::to_string(st.f_bavail == needed) + "\n";
    auto before = snapshot(small);

    lftest::MessageBoxRecorder boxes;
    r += "saved=" + std::to_string(cmds.OnFileSave()) + "\n";
    r += "same=" + std::to_string(snapshot(small) == before) + "\n";
    r += "changed=" + std::to_string(world.is_project_need_save()) + "\n";
    r += "box=" + (boxes.count() == 1 ? boxes.texts()[0] : std::string("?")) + "\n";

    // With room again the same save goes through, views and all.
    fs::remove(small / "filler");
    r += "again=" + std::to_string(cmds.OnFileSave()) + "\n";
    r += "script=" + std::to_string(lftest::TempDir::read(small / "b.script").find("new_func") != std::string::npos) + "\n";
    r += "speed=" + std::to_string(view_speed(b) == static_cast<float>(tag_speed("new"))) + "\n";
    return r;
  });
  if (!report) GTEST_SKIP() << "no process may make a file system of its own here";
  const std::string& r = *report;
  EXPECT_NE(r.find("room=1\n"), std::string::npos) << r;
  EXPECT_NE(r.find("saved=0\n"), std::string::npos) << r;
  EXPECT_NE(r.find("same=1\n"), std::string::npos) << r;
  EXPECT_NE(r.find("changed=1\n"), std::string::npos) << r;
  // The scene and its side file by their own names, and the system's reason.
  EXPECT_NE(r.find("box=场景文件保存失败: " + b.string() + ", 写入文件失败 (b.ini: No space left on device)!\nSave Failed! " +
                   b.string() + "\n"),
            std::string::npos)
      << r;
  EXPECT_NE(r.find("again=1\nscript=1\nspeed=1\n"), std::string::npos) << r;
}

// ---------------------------------------------------------------- the user's own side files

enum class Command { SaveAs, Backup, Export };

struct UserFilesCase {
  const char* name;
  Command command;
  bool ini;     // "n.ini" of the user's exists
  bool script;  // "n.script" of the user's exists
};

std::ostream& operator<<(std::ostream& os, const UserFilesCase& c) { return os << c.name; }

class UserSideFilesTest : public SceneFilesTest, public ::testing::WithParamInterface<UserFilesCase> {
 protected:
  int run(Command c) {
    switch (c) {
      case Command::SaveAs: return cmds.OnFileSaveAs();
      case Command::Backup: return cmds.SaveCopy(0);
      case Command::Export: return cmds.SaveCopy(1);
    }
    return -1;
  }
};

TEST_P(UserSideFilesTest, AreAskedAboutBeforeTheyAreReplaced) {
  const UserFilesCase& c = GetParam();
  write_scene(folder / "a.lfd", "a");
  open_and_change(folder / "a.lfd", "new");
  world.selection.set_item(world.model_scene.models[0], 1);
  const fs::path n = folder / "n.lfd";
  std::vector<std::string> existing;
  if (c.ini) {
    std::ofstream(folder / "n.ini") << "[mine]\nkeep=1\n";
    existing.push_back((folder / "n.ini").string());
  }
  if (c.script) {
    std::ofstream(folder / "n.script") << "my notes";
    existing.push_back((folder / "n.script").string());
  }
  const auto before = snapshot(folder);
  std::string question = existing[0];
  for (std::size_t i = 1; i < existing.size(); ++i) question += "\n" + existing[i];
  question += existing.size() > 1 ? " 已存在。\n要替换它们吗?" : " 已存在。\n要替换它吗?";

  // No: the dialog again, then cancelled: nothing is written.
  lftest::FileDialogScript dialogs;
  lftest::MessageBoxRecorder boxes;
  dialogs.accept({n.string()});
  dialogs.cancel();
  boxes.answer(Answer::No);
  EXPECT_EQ(run(c.command), 0);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{question});
  EXPECT_EQ(dialogs.requests().size(), 2u);
  EXPECT_EQ(snapshot(folder), before);

  // Yes: the scene is written with its own side files.
  dialogs.accept({n.string()});
  boxes.answer(Answer::Yes);
  EXPECT_EQ(run(c.command), 1);
  EXPECT_EQ(boxes.count(), 2u);
  EXPECT_NE(lftest::TempDir::read(folder / "n.ini").find("[lfd_scene]"), std::string::npos);
  EXPECT_EQ(lftest::TempDir::read(folder / "n.script").find("my notes"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Commands, UserSideFilesTest,
                         ::testing::Values(UserFilesCase{"SaveAsBoth", Command::SaveAs, true, true},
                                           UserFilesCase{"SaveAsIni", Command::SaveAs, true, false},
                                           UserFilesCase{"BackupScript", Command::Backup, false, true},
                                           UserFilesCase{"ExportBoth", Command::Export, true, true}),
                         [](const ::testing::TestParamInfo<UserFilesCase>& i) { return std::string(i.param.name); });

TEST_F(SceneFilesTest, AnExistingSceneIsAskedAboutAloneAndANewNameNotAtAll) {
  write_scene(folder / "a.lfd", "a");
  write_scene(folder / "old.lfd", "old");
  open_and_change(folder / "a.lfd", "new");
  lftest::FileDialogScript dialogs;
  lftest::MessageBoxRecorder boxes;
  // The scene's own side files go with it: one question, about the scene.
  dialogs.accept({(folder / "old.lfd").string()});
  boxes.answer(Answer::Yes);
  EXPECT_EQ(cmds.SaveCopy(0), 1);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{(folder / "old.lfd").string() + " 已存在。\n要替换它吗?"});
  EXPECT_EQ(scene_tag(folder / "old.lfd"), "new");
  dialogs.accept({(folder / "fresh.lfd").string()});
  EXPECT_EQ(cmds.SaveCopy(0), 1);
  EXPECT_EQ(boxes.count(), 1u);
}

// ---------------------------------------------------------------- write-protected files

struct ProtectedCase {
  const char* name;
  const char* file;  // the file made read-only
  bool save_as;      // through Save As onto the scene (else Save)
};

std::ostream& operator<<(std::ostream& os, const ProtectedCase& c) { return os << c.name; }

class ProtectedTest : public SceneFilesTest, public ::testing::WithParamInterface<ProtectedCase> {};

TEST_P(ProtectedTest, IsNotReplaced) {
  const ProtectedCase& c = GetParam();
  write_scene(folder / "b.lfd", "old");
  write_scene(folder / "a.lfd", "a");
  open_and_change(folder / (c.save_as ? "a.lfd" : "b.lfd"), "new");
  const std::string name = world.get_project_filename();
  fs::permissions(folder / c.file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const auto before = snapshot(folder);

  lftest::FileDialogScript dialogs;
  lftest::MessageBoxRecorder boxes;
  int result;
  if (c.save_as) {
    dialogs.accept({(folder / "b.lfd").string()});
    boxes.answer(Answer::Yes);  // replace b.lfd
    result = cmds.OnFileSaveAs();
  } else {
    result = cmds.OnFileSave();
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(snapshot(folder), before);
  EXPECT_EQ(fs::status(folder / c.file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ASSERT_FALSE(boxes.texts().empty());
  const std::string why = std::string(" (") + c.file + ": Permission denied)";
  EXPECT_EQ(boxes.texts().back(), "场景文件保存失败: " + (folder / "b.lfd").string() + ", 写入文件失败" + why +
                                      "!\nSave Failed! " + (folder / "b.lfd").string() + why);
  EXPECT_EQ(world.get_project_filename(), name);
  EXPECT_EQ(world.is_project_need_save(), 1);

  // Writable again, the same command goes through.
  fs::permissions(folder / c.file, fs::perms::owner_write, fs::perm_options::add);
  if (c.save_as) {
    dialogs.accept({(folder / "b.lfd").string()});
    boxes.answer(Answer::Yes);
    EXPECT_EQ(cmds.OnFileSaveAs(), 1);
  } else {
    EXPECT_EQ(cmds.OnFileSave(), 1);
  }
  EXPECT_EQ(scene_tag(folder / "b.lfd"), "new");
}

INSTANTIATE_TEST_SUITE_P(Files, ProtectedTest,
                         ::testing::Values(ProtectedCase{"Scene", "b.lfd", false},
                                           ProtectedCase{"Ini", "b.ini", false},
                                           ProtectedCase{"Script", "b.script", false},
                                           ProtectedCase{"SceneBySaveAs", "b.lfd", true}),
                         [](const ::testing::TestParamInfo<ProtectedCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- symbolic links

struct LinkCase {
  const char* name;
  // Makes the links in folder "links" to the scene "real/b.lfd" (the folders
  // given) and returns the link the user opens.
  std::function<fs::path(const fs::path& links, const fs::path& real)> make;
};

std::ostream& operator<<(std::ostream& os, const LinkCase& c) { return os << c.name; }

class LinkTest : public SceneFilesTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkTest, SavesIntoTheLinkedFileAndTheLinkStays) {
  const fs::path links = folder / "links", real = folder / "real";
  fs::create_directories(links);
  fs::create_directories(real);
  write_scene(real / "b.lfd", "old");
  const fs::path link = GetParam().make(links, real);
  const auto links_before = snapshot(links);

  open_and_change(link, "new");
  world.layout.get(0)->get_own_cam_obj()->speed = 4321.0f;
  lftest::MessageBoxRecorder boxes;
  ASSERT_EQ(cmds.OnFileSave(), 1);
  EXPECT_EQ(boxes.count(), 0u);
  EXPECT_EQ(snapshot(links), links_before);
  EXPECT_EQ(lftest::TempDir::names_in(real), (std::set<std::string>{"b.ini", "b.lfd", "b.script"}));
  EXPECT_EQ(scene_tag(real / "b.lfd"), "new");
  EXPECT_NE(lftest::TempDir::read(real / "b.script").find("new_func"), std::string::npos);
  EXPECT_EQ(world.get_project_filename(), link.string());
  EXPECT_EQ(world.is_project_need_save(), 0);
  // Opened through the link again, the views come from the linked side files.
  EXPECT_EQ(view_speed(link), 4321.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LinkTest,
    ::testing::Values(LinkCase{"Relative",
                               [](const fs::path& links, const fs::path&) {
                                 fs::create_symlink("../real/b.lfd", links / "b.lfd");
                                 return links / "b.lfd";
                               }},
                      LinkCase{"AbsoluteOtherName",
                               [](const fs::path& links, const fs::path& real) {
                                 fs::create_symlink(real / "b.lfd", links / "view.lfd");
                                 return links / "view.lfd";
                               }},
                      LinkCase{"Chain",
                               [](const fs::path& links, const fs::path&) {
                                 fs::create_symlink("../real/b.lfd", links / "second.lfd");
                                 fs::create_symlink("second.lfd", links / "first.lfd");
                                 return links / "first.lfd";
                               }}),
    [](const ::testing::TestParamInfo<LinkCase>& i) { return std::string(i.param.name); });

TEST_F(SceneFilesTest, ALinkToNothingYetGetsItsFileAndALoopIsRefused) {
  const fs::path real = folder / "real";
  fs::create_directories(real);
  fs::create_symlink("real/new.lfd", folder / "new.lfd");
  fill_scene(world, "fresh");
  lftest::FileDialogScript dialogs;
  lftest::MessageBoxRecorder boxes;
  dialogs.accept({(folder / "new.lfd").string()});
  ASSERT_EQ(cmds.OnFileSaveAs(), 1);
  EXPECT_TRUE(fs::is_symlink(folder / "new.lfd"));
  EXPECT_EQ(lftest::TempDir::names_in(real), (std::set<std::string>{"new.ini", "new.lfd", "new.script"}));
  EXPECT_EQ(scene_tag(folder / "new.lfd"), "fresh");

  fs::create_symlink("loop2.lfd", folder / "loop1.lfd");
  fs::create_symlink("loop1.lfd", folder / "loop2.lfd");
  const auto before = snapshot(folder);
  EXPECT_EQ(SafeSaveProject(&world, (folder / "loop1.lfd").string(), nullptr), 0);
  EXPECT_EQ(snapshot(folder), before);
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_NE(boxes.texts()[0].find("Too many levels of symbolic links"), std::string::npos) << boxes.texts()[0];
}

// ---------------------------------------------------------------- leftovers of killed saves

// Runs fn in a child process and returns its wait status.
int run_in_child(const std::function<void()>& fn) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    fn();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A save of "b.lfd" with the scene "killed" in a child process, killed (as
// by kill -9) when it reaches the step on a file whose name ends so.
void killed_save(const fs::path& target, SafeSaveStep at, const std::string& file_end) {
  const int status = run_in_child([&] {
    set_safe_save_fault_hook([&](SafeSaveStep step, const std::string& path) {
      if (step == at && ends_with(path, file_end)) ::raise(SIGKILL);
      return 0;
    });
    CBaseWorld w;
    fill_scene(w, "killed");
    SafeSaveProject(&w, target.string(), nullptr);
  });
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

struct KillCase {
  const char* name;
  SafeSaveStep step;
  const char* file_end;
};

std::ostream& operator<<(std::ostream& os, const KillCase& c) { return os << c.name; }

class KilledSaveTest : public SceneFilesTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KilledSaveTest, LeftoversGoWithTheNextSave) {
  const fs::path b = folder / "b.lfd";
  write_scene(b, "old");
  // Two saves killed at the same step leave two sets of files.
  killed_save(b, GetParam().step, GetParam().file_end);
  killed_save(b, GetParam().step, GetParam().file_end);
  const std::set<std::string> left = lftest::TempDir::names_in(folder);
  EXPECT_GT(left.size(), 3u) << "the killed saves left nothing to remove";

  open_and_change(b, "next");
  lftest::MessageBoxRecorder boxes;
  ASSERT_EQ(cmds.OnFileSave(), 1);
  EXPECT_EQ(boxes.count(), 0u);
  EXPECT_EQ(lftest::TempDir::names_in(folder), (std::set<std::string>{"b.ini", "b.lfd", "b.script"}));
  EXPECT_EQ(scene_tag(b), "next");
}

INSTANTIATE_TEST_SUITE_P(
    Steps, KilledSaveTest,
    ::testing::Values(KillCase{"WhileWriting", SafeSaveStep::write, ".lfd"},
                      KillCase{"WhileFlushing", SafeSaveStep::flush, ".script"},
                      KillCase{"AfterTheFirstBackup", SafeSaveStep::backup, "b.ini"},
                      KillCase{"AfterTheSceneMovedIn", SafeSaveStep::replace_ini, "b.ini"},
                      KillCase{"BeforeTheLastRename", SafeSaveStep::replace_script, "b.script"}),
    [](const ::testing::TestParamInfo<KillCase>& i) { return std::string(i.param.name); });

// A scene of the longest name whose side files fit: the names of its
// saves' files are shortened, and the next save still knows the leftovers
// of its killed saves as its own.
TEST_F(SceneFilesTest, LeftoversOfALongNamedSceneGoWithTheNextSave) {
  const std::string name = lftest::name_of_bytes("一个很长的场景名称", 252, ".lfd");
  const std::string stem = name.substr(0, name.size() - 4);
  const fs::path scene = folder / name;
  write_scene(scene, "old");
  // Killed while writing, and once the old ".ini" was kept.
  const struct {
    SafeSaveStep step;
    std::string file_end;
  } kills[] = {{SafeSaveStep::write, ".lfd"}, {SafeSaveStep::backup, stem + ".ini"}};
  for (const auto& k : kills) killed_save(scene, k.step, k.file_end);
  const std::set<std::string> left = lftest::TempDir::names_in(folder);
  EXPECT_GT(left.size(), 3u) << "the killed saves left nothing to remove";
  for (const std::string& n : left) EXPECT_LE(n.size(), lftest::kNameLimit) << n;

  open_and_change(scene, "next");
  lftest::MessageBoxRecorder boxes;
  ASSERT_EQ(cmds.OnFileSave(), 1);
  EXPECT_EQ(boxes.count(), 0u);
  EXPECT_EQ(lftest::TempDir::names_in(folder), (std::set<std::string>{name, stem + ".ini", stem + ".script"}));
  EXPECT_EQ(scene_tag(scene), "next");
}

// Waits up to timeout_ms for a byte on fd; false on time-out or end of file.
bool wait_for_byte(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) != 1) return false;
  char c;
  return ::read(fd, &c, 1) == 1;
}

TEST_F(SceneFilesTest, TheFilesOfASaveThatStillRunsStay) {
  const fs::path b = folder / "b.lfd";
  write_scene(b, "old");
  int reached[2], go_on[2];
  ASSERT_EQ(::pipe(reached), 0);
  ASSERT_EQ(::pipe(go_on), 0);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    // A save that stops just before its scene moves in, until told to go on.
    ::close(reached[0]);
    ::close(go_on[1]);
    set_safe_save_fault_hook([&](SafeSaveStep step, const std::string&) {
      if (step == SafeSaveStep::replace_scene) {
        char c = 1;
        if (::write(reached[1], &c, 1) != 1) ::_exit(3);
        while (::read(go_on[0], &c, 1) > 0) {
        }
      }
      return 0;
    });
    CBaseWorld w;
    fill_scene(w, "running");
    ::_exit(SafeSaveProject(&w, b.string(), nullptr) == 1 ? 0 : 2);
  }
  ::close(reached[1]);
  ::close(go_on[0]);
  ASSERT_TRUE(wait_for_byte(reached[0], lftest::kStateWaitMs));
  std::vector<std::string> running;
  for (const std::string& n : lftest::TempDir::names_in(folder))
    if (n.rfind("b-temp-", 0) == 0) running.push_back(n);
  ASSERT_GE(running.size(), 4u);  // its scene, side files and backups

  open_and_change(b, "meanwhile");
  {
    lftest::MessageBoxRecorder boxes;
    EXPECT_EQ(cmds.OnFileSave(), 1);
  }
  std::vector<std::string> after;
  for (const std::string& n : lftest::TempDir::names_in(folder))
    if (n.rfind("b-temp-", 0) == 0) after.push_back(n);
  EXPECT_EQ(after, running);

  // The other save finishes as if nothing happened.
  ::close(go_on[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(reached[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(lftest::TempDir::names_in(folder), (std::set<std::string>{"b.ini", "b.lfd", "b.script"}));
  EXPECT_EQ(scene_tag(b), "running");
}

// Which files in the scene's folder the next save removes, with nobody
// holding a lock on any of them.
TEST_F(SceneFilesTest, OnlyFilesOfThisScenesSavesInTheirExactFormAreRemoved) {
  const fs::path b = folder / "b.lfd";
  write_scene(b, "old");
  const fs::path elsewhere = dir.path() / "elsewhere.lfd";
  std::ofstream(elsewhere) << "not in the folder";
  struct Entry {
    const char* name;
    bool removed;
  };
  const Entry entries[] = {
      {"b-temp-5.lfd", true},      {"b-temp-5.ini", true},       {"b-temp-5.script", true},
      {"b-temp-5-old.lfd", true},  {"b-temp-5-old.ini", true},   {"b-temp-5-old.script", true},
      {"b-temp-0.lfd", true},      {"b-temp-2147483647.ini", true},
      {"b-temp-05.lfd", false},    {"b-temp-5.lfd.bak", false},  {"b-temp-.lfd", false},
      {"b-temp-5.txt", false},     {"b-temp-5-old.txt", false},  {"c-temp-5.lfd", false},
      {"xb-temp-5.lfd", false},    {"b-temp-12345678901.lfd", false},
  };
  for (const Entry& e : entries) std::ofstream(folder / e.name) << e.name;
  // Not regular files: a link (and what it points to) and a folder stay, and
  // so does every file of the save that has the link among its files.
  fs::create_symlink(elsewhere, folder / "b-temp-6.lfd");
  fs::create_directories(folder / "b-temp-7.lfd");
  std::ofstream(folder / "b-temp-8.lfd") << "with a linked side file";
  fs::create_symlink(elsewhere, folder / "b-temp-8.ini");

  open_and_change(b, "new");
  lftest::MessageBoxRecorder boxes;
  ASSERT_EQ(cmds.OnFileSave(), 1);
  for (const Entry& e : entries) EXPECT_EQ(!fs::exists(folder / e.name), e.removed) << e.name;
  EXPECT_TRUE(fs::is_symlink(folder / "b-temp-6.lfd"));
  EXPECT_TRUE(fs::is_directory(folder / "b-temp-7.lfd"));
  EXPECT_TRUE(fs::exists(folder / "b-temp-8.lfd"));
  EXPECT_TRUE(fs::is_symlink(folder / "b-temp-8.ini"));
  EXPECT_EQ(lftest::TempDir::read(elsewhere), "not in the folder");
  // The log says how many went.
  bool said = false;
  for (const CLogItem* item : world.core->log->get_logs())
    said = said || item->get_text() == "Removed the leftovers of unfinished saves of b.lfd (8 files)";
  EXPECT_TRUE(said);
}

TEST_F(SceneFilesTest, ALockedLeftoverAndTheOpenSceneStay) {
  const fs::path b = folder / "b.lfd";
  write_scene(b, "old");
  std::ofstream(folder / "b-temp-3.lfd") << "a save that runs";
  std::ofstream(folder / "b-temp-3.ini") << "its side file";
  std::ofstream(folder / "b-temp-4.lfd") << "unlocked";
  std::ofstream(folder / "b-temp-4-old.lfd") << "locked backup";
  const int held = ::open((folder / "b-temp-3.lfd").c_str(), O_RDONLY | O_CLOEXEC);
  const int held_backup = ::open((folder / "b-temp-4-old.lfd").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ASSERT_EQ(::flock(held_backup, LOCK_EX), 0);
  // A scene the user opened from a leftover's name is no leftover.
  write_scene(folder / "b-temp-9.lfd", "recovered");

  open_and_change(folder / "b-temp-9.lfd", "recovered2");
  lftest::FileDialogScript dialogs;
  lftest::MessageBoxRecorder boxes;
  dialogs.accept({b.string()});
  boxes.answer(Answer::Yes);
  // Save As b.lfd: saving b.lfd cleans b's leftovers.
  ASSERT_EQ(cmds.OnFileSaveAs(), 1);
  for (const char* kept : {"b-temp-3.lfd", "b-temp-3.ini", "b-temp-4.lfd", "b-temp-4-old.lfd", "b-temp-9.lfd"})
    EXPECT_TRUE(fs::exists(folder / kept)) << kept;
  ::close(held);
  ::close(held_backup);
}

}  // namespace

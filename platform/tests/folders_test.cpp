/*
 * Checks the folder lookups: where the program and its library live, the configuration and
 * temporary folders under different environments, and the private work folder. The tests take
 * their scratch folders from the fixture's dir, and EnvGuard changes a variable for one block.
 * PlantedName points TMPDIR at a fresh folder, so that a test can occupy the usual private name
 * before asking for the folder; expect_private_folder then checks whichever folder is given.
 */
#include "platform/folders/folders.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "testsupport/forkedchild.h"
#include "testsupport/testsupport.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Sets or unsets an environment variable for one scope.
class EnvGuard {
 public:
  EnvGuard(const char* name, const char* value) : name_(name) {
    // Copied at once, because the text getenv points to may not survive the setenv or unsetenv
    // that follows.
    if (const char* old = std::getenv(name)) old_ = std::string(old);
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~EnvGuard() {
    if (old_) setenv(name_, old_->c_str(), 1); else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard; string literals do.
  const char* name_;
  // Empty when the variable was not set, which the destructor restores by unsetting it, not by
  // setting an empty value.
  std::optional<std::string> old_;
};

std::string slashed(const fs::path& p) { return p.string() + "/"; }

// Uses lstat, so a link reports itself and not its target. A failure gives 0, which passes neither
// the directory check nor the 0700 check.
mode_t mode_of(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode;
}

// Exists for its address alone, which lies in the test program and not in the library.
void local_function() {}

class FoldersTest : public lftest::TempEnvTest {};

TEST_F(FoldersTest, ModuleFolders) {
  // The test program lives in the build's tests/ folder, lfcore in bin/.
  const std::string exe_folder = slashed(fs::canonical(program_invocation_name).parent_path());
  EXPECT_EQ(folders::module_folder(), exe_folder);
  EXPECT_EQ(folders::module_folder_of(reinterpret_cast<const void*>(&local_function)), exe_folder);
  EXPECT_EQ(folders::module_folder_of(nullptr), exe_folder);

  // The address of a function that lives in the shared library must lead to the library's folder,
  // not to the program's.
  const std::string lib_folder =
      folders::module_folder_of(reinterpret_cast<const void*>(&folders::module_folder));
  ASSERT_FALSE(lib_folder.empty());
  EXPECT_EQ(lib_folder.back(), '/');
  EXPECT_NE(lib_folder, exe_folder);
  EXPECT_TRUE(fs::exists(lib_folder + "liblfcore.so")) << lib_folder;
}

TEST_F(FoldersTest, ConfigAndWindowsFolders) {
  const fs::path home = dir.path() / "home";
  fs::create_directories(home);
  // The fallback is built from HOME, so HOME is moved into the scratch folder before
  // XDG_CONFIG_HOME is spoiled or unset below.
  EnvGuard home_env("HOME", home.c_str());

  EXPECT_EQ(folders::config_home(), slashed(dir.config()));
  const std::string windows = folders::windows_folder();
  EXPECT_EQ(windows, slashed(dir.config() / "lumenfield"));
  EXPECT_TRUE(fs::is_directory(windows));
  EXPECT_EQ(mode_of(windows) & 0777, 0700u);

  {
    EnvGuard xdg("XDG_CONFIG_HOME", "relative/path");  // not absolute: ignored
    EXPECT_EQ(folders::config_home(), slashed(home / ".config"));
  }
  {
    EnvGuard xdg("XDG_CONFIG_HOME", nullptr);
    // Asking for the folder also creates it: the test itself made only home, not .config or what
    // lies below it.
    EXPECT_EQ(folders::windows_folder(), slashed(home / ".config" / "lumenfield"));
    EXPECT_TRUE(fs::is_directory(home / ".config" / "lumenfield"));
  }
  {
    EnvGuard xdg("XDG_CONFIG_HOME", (dir.path() / "x/").c_str());
    EXPECT_EQ(folders::config_home(), (dir.path() / "x/").string());  // one slash at the end
  }
}

TEST_F(FoldersTest, TemporaryFolder) {
  EXPECT_EQ(folders::temp_folder(), slashed(dir.tmp()));
  {
    EnvGuard tmp("TMPDIR", nullptr);
    EXPECT_EQ(folders::temp_folder(), "/tmp/");
  }
  {
    EnvGuard tmp("TMPDIR", "not/absolute");
    EXPECT_EQ(folders::temp_folder(), "/tmp/");
  }
  EXPECT_EQ(folders::with_slash("/a"), "/a/");
  EXPECT_EQ(folders::with_slash("/a/"), "/a/");
  // An empty path stays empty; a slash added to it would name the root folder.
  EXPECT_EQ(folders::with_slash(""), "");
}

TEST_F(FoldersTest, PrivateWorkFolderIsOursAlone) {
  // The usual name ends in the effective user id, so users who share a temporary folder get
  // different names.
  const std::string usual = slashed(dir.tmp() / ("lumenfield-" + std::to_string(::geteuid())));
  const std::string folder = folders::private_work_folder();
  EXPECT_EQ(folder, usual);
  EXPECT_TRUE(S_ISDIR(mode_of(folder)));
  EXPECT_EQ(mode_of(folder) & 0777, 0700u);
  EXPECT_EQ(folders::private_work_folder(), folder);  // the same folder every time

  // Removed behind our back: made again.
  fs::remove_all(folder);
  EXPECT_EQ(folders::private_work_folder(), folder);
  EXPECT_TRUE(fs::is_directory(folder));
}

// Something already holds the usual name in a fresh temporary folder.
class PlantedName : public FoldersTest {
 protected:
  // Members are initialised in the order they are declared, so tmp must stand before usual, which
  // is built from it.
  fs::path tmp = dir.path() / "shared-tmp";
  std::string usual = (tmp / ("lumenfield-" + std::to_string(::geteuid()))).string();
  // Optional so that the guard can start in SetUp, once the folder exists; it restores TMPDIR when
  // the fixture is destroyed.
  std::optional<EnvGuard> env;

  void SetUp() override {
    fs::create_directories(tmp);
    env.emplace("TMPDIR", tmp.c_str());
  }

  // The answer must be a private folder of ours directly in the temporary folder.
  std::string expect_private_folder() {
    std::string folder = folders::private_work_folder();
    EXPECT_FALSE(folder.empty());
    if (folder.empty()) return folder;
    EXPECT_EQ(folder.back(), '/');
    // The slash must go first: with it, lstat would follow a link, and parent_path would give the
    // folder itself instead of the one above.
    std::string bare = folder.substr(0, folder.size() - 1);
    EXPECT_EQ(fs::path(bare).parent_path(), tmp);
    struct stat st;
    EXPECT_EQ(::lstat(bare.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    return folder;
  }
};

TEST_F(PlantedName, LinkIsNotFollowed) {
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directories(elsewhere);
  // Opened to everyone so that a change shows: had the lookup followed the link and tightened the
  // mode to 0700, the permission check below would fail.
  fs::permissions(elsewhere, fs::perms::all);
  fs::create_directory_symlink(elsewhere, usual);

  const std::string folder = expect_private_folder();
  EXPECT_NE(folder, usual + "/");
  EXPECT_TRUE(fs::is_symlink(usual));
  EXPECT_EQ(fs::status(elsewhere).permissions() & fs::perms::all, fs::perms::all);  // left alone
  // The replacement is kept for the rest of the run; a second call does not make another.
  EXPECT_EQ(folders::private_work_folder(), folder);
}

TEST_F(PlantedName, FileInTheWay) {
  // The path is given relative to the scratch folder, as in shared-tmp/lumenfield-1000 for user
  // 1000.
  dir.write(fs::relative(usual, dir.path()).string(), "x");
  const std::string folder = expect_private_folder();
  EXPECT_NE(folder, usual + "/");
}

TEST_F(PlantedName, OwnFolderWithLooseModeIsTightened) {
  ASSERT_EQ(::mkdir(usual.c_str(), 0700), 0);
  // mkdir cuts its mode by the umask, 0777 becoming 0755 under 022, so chmod sets the loose mode
  // outright.
  ASSERT_EQ(::chmod(usual.c_str(), 0777), 0);
  EXPECT_EQ(expect_private_folder(), usual + "/");
}

// A fresh folder is its run's alone: once that run has ended, the next run
// that clears leftovers removes it; the usual name's owner is left alone.
TEST_F(PlantedName, FreshFoldersOfEndedRunsGoAtTheNextRun) {
  // The file in the way forces both the child below and this process onto fresh folders instead of
  // the usual name.
  dir.write(fs::relative(usual, dir.path()).string(), "x");
  const fs::path note = dir.path() / "ended";
  {
    // The child is a run of its own that ends here, leaving a folder with a file in it. It passes
    // the folder's name back through note, since a forked process shares no ordinary memory with
    // its parent.
    lftest::ForkedChild ended([&note]() {
      const std::string f = folders::private_work_folder();
      std::ofstream(f + "picture.bmp") << "pixels";
      std::ofstream(note) << f;
    });
    ASSERT_TRUE(ended.work_done());
  }
  const std::string ended_folder = lftest::TempDir::read(note);
  ASSERT_TRUE(fs::exists(ended_folder + "picture.bmp"));
  const std::string folder = expect_private_folder();
  ASSERT_NE(folder, ended_folder);

  // Two fresh folders exist now, but only the child's counts: this process is still running, so
  // its own must survive. The second call finds nothing left and returns 0.
  EXPECT_EQ(folders::remove_abandoned_private_folders(), 1);
  EXPECT_FALSE(fs::exists(ended_folder));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(lftest::TempDir::read(usual), "x");
  EXPECT_EQ(folders::remove_abandoned_private_folders(), 0);
  EXPECT_EQ(folders::private_work_folder(), folder);
}

TEST_F(PlantedName, SomebodyElsesFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  ASSERT_EQ(::mkdir(usual.c_str(), 0700), 0);
  // Name, type and mode are all as the lookup wants them, so the owner is the only ground for
  // turning this folder down.
  ASSERT_EQ(::chown(usual.c_str(), 65534, 65534), 0);
  const std::string folder = expect_private_folder();
  EXPECT_NE(folder, usual + "/");
}

}  // namespace

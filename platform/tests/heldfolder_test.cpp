// Working folders held by the run that made them: what runs that ended left
// goes, a folder that a running process holds never does, and nothing else
// in the shared folder is touched (other names, other users' folders, links
// and what they point at).
#include "platform/folders/heldfolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "testsupport/forkedchild.h"
#include "testsupport/testsupport.h"

namespace fs = std::filesystem;
namespace folders = platform::folders;

namespace {

TEST(FolderPattern, TakesOnlyTheNamesItMakes) {
  const folders::FolderPattern unpack{"lfsfx-", false};
  const folders::FolderPattern process{"", true};
  const struct {
    const folders::FolderPattern& pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {unpack, "lfsfx-Ab12Cd", true},   {unpack, "lfsfx-Ab12C", false},  {unpack, "lfsfx-Ab12Cde", false},
      {unpack, "lfsfx-Ab.2Cd", false},  {unpack, "xlfsfx-Ab12Cd", false}, {unpack, "lfsfx-", false},
      {unpack, "LFSFX-Ab12Cd", false},  {process, "4711-Ab12Cd", true},   {process, "1-abcdef", true},
      {process, "-Ab12Cd", false},      {process, "4711Ab12Cd", false},   {process, "47a1-Ab12Cd", false},
      {process, "4711-Ab12C", false},   {process, "4711-Ab12Cd/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.pattern.matches(c.name), c.matches) << c.name;
}

class HeldFolderTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override { fs::create_directories(parent); }

  std::set<std::string> names() const { return lftest::TempDir::names_in(parent); }
  static std::string leaf(const std::string& folder) { return fs::path(folder).filename().string(); }

  // Another run that makes its folder, puts a picture and a link to
  // `elsewhere` in it, and keeps it as long as it runs.
  std::string folder_of_other_run(lftest::ForkedChild& child, const std::string& note) {
    EXPECT_TRUE(child.work_done());
    return lftest::TempDir::read(dir.path() / note);
  }
  std::function<void()> make_and_keep(const std::string& note) const {
    return [this, note]() {
      // Kept until the run ends: the child never returns from its work's wait.
      auto* kept = new folders::HeldFolder(folders::HeldFolder::make(parent.string(), pattern));
      std::ofstream(kept->path() + "/picture.bmp") << "pixels";
      fs::create_directory_symlink(elsewhere, kept->path() + "/link");
      std::ofstream(dir.path() / note) << kept->path();
    };
  }

  fs::path parent = dir.path() / "shared";
  fs::path elsewhere = dir.path() / "elsewhere";
  folders::FolderPattern pattern{"lfsfx-", false};
};

TEST_F(HeldFolderTest, MadePrivateAndRemovedWithEverythingInItButNotThroughLinks) {
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "keep.bmp") << "pixels";
  folders::HeldFolder made = folders::HeldFolder::make(parent.string() + "/", pattern);
  ASSERT_TRUE(made.held());
  EXPECT_EQ(fs::path(made.path()).parent_path(), parent);
  EXPECT_TRUE(pattern.matches(leaf(made.path()))) << made.path();
  struct stat st;
  ASSERT_EQ(::lstat(made.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(made.still_there());

  fs::create_directories(made.path() + "/BIN/deep");
  std::ofstream(made.path() + "/BIN/deep/player") << "program";
  fs::create_directory_symlink(elsewhere, made.path() + "/BIN/linked");
  fs::create_symlink(elsewhere / "keep.bmp", made.path() + "/picture.bmp");

  // A child made with fork shares the folder but never removes it.
  {
    lftest::ForkedChild child([&made]() { made.remove(); });
    ASSERT_TRUE(child.work_done());
  }
  EXPECT_TRUE(made.still_there());
  EXPECT_EQ(folders::remove_abandoned_folders(parent.string(), pattern), 0);

  const std::string path = made.path();
  EXPECT_TRUE(made.remove());
  EXPECT_FALSE(made.held());
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  EXPECT_EQ(lftest::TempDir::read(elsewhere / "keep.bmp"), "pixels");
  EXPECT_EQ(names(), std::set<std::string>{});

  // A parent that is not there: nothing is made, errno says why.
  errno = 0;
  EXPECT_FALSE(folders::HeldFolder::make((dir.path() / "missing").string(), pattern).held());
  EXPECT_EQ(errno, ENOENT);
}

// Folders of ended runs go; this run's own, those of runs that still run,
// and whatever else lies there stay.
TEST_F(HeldFolderTest, OnlyFoldersLeftByEndedRunsAreRemoved) {
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "keep.bmp") << "pixels";
  folders::HeldFolder own = folders::HeldFolder::make(parent.string(), pattern);
  ASSERT_TRUE(own.held());
  lftest::ForkedChild running(make_and_keep("running"));
  const std::string running_folder = folder_of_other_run(running, "running");
  lftest::ForkedChild killed(make_and_keep("killed"));
  const std::string killed_folder = folder_of_other_run(killed, "killed");
  killed.kill();
  ASSERT_TRUE(fs::exists(killed_folder + "/picture.bmp"));

  // What runs never make, or another user's: a link named like a folder of
  // the pattern (its target is not touched), a file and a folder of such
  // names, a folder of another name.
  fs::create_directory_symlink(elsewhere, parent / "lfsfx-abcdef");
  std::ofstream(parent / "lfsfx-ghijkl") << "a file";
  fs::create_directories(parent / "lfsfx-other");
  fs::create_directories(parent / "keep");
  std::set<std::string> others{"lfsfx-abcdef", "lfsfx-ghijkl", "lfsfx-other", "keep"};
  if (::geteuid() == 0) {
    // Nobody holds it, and it is not ours.
    fs::create_directories(parent / "lfsfx-Nob0dy");
    ASSERT_EQ(::chown((parent / "lfsfx-Nob0dy").c_str(), 65534, 65534), 0);
    others.insert("lfsfx-Nob0dy");
  }

  EXPECT_EQ(folders::remove_abandoned_folders(parent.string(), pattern), 1);
  std::set<std::string> expected = others;
  expected.insert({leaf(own.path()), leaf(running_folder)});
  EXPECT_EQ(names(), expected);
  EXPECT_TRUE(fs::exists(running_folder + "/picture.bmp"));
  EXPECT_EQ(lftest::TempDir::read(elsewhere / "keep.bmp"), "pixels");
  EXPECT_TRUE(own.still_there());

  // Once the other run has ended, its folder goes too.
  running.kill();
  EXPECT_EQ(folders::remove_abandoned_folders(parent.string(), pattern), 1);
  expected.erase(leaf(running_folder));
  EXPECT_EQ(names(), expected);
  EXPECT_EQ(lftest::TempDir::read(elsewhere / "keep.bmp"), "pixels");
  EXPECT_TRUE(own.remove());
}

}  // namespace

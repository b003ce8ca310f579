// Working folders of running processes: each process has its own, marked
// as in use while it runs; the folders of processes that ended are cleared,
// those of processes still running never.
#include "platform/folders/processfolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "testsupport/forkedchild.h"
#include "testsupport/testsupport.h"

namespace fs = std::filesystem;
namespace folders = platform::folders;

namespace {

class ProcessFolderTest : public lftest::TempEnvTest {
 protected:
  std::string parent = (dir.path() / "work" / "copies").string();

  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(parent)) out.insert(e.path().filename().string());
    return out;
  }
  static std::string leaf(const std::string& folder) { return fs::path(folder).parent_path().filename().string(); }
  // Another process that makes its folder under parent, puts a file in it
  // and says where through a file of its own.
  std::string other_process_folder(lftest::ForkedChild& child, const std::string& note) {
    EXPECT_TRUE(child.work_done());
    return lftest::TempDir::read(dir.path() / note);
  }
  std::function<void()> make_folder_and_tell(const std::string& note) const {
    return [this, note]() {
      const std::string f = folders::process_folder(parent);
      std::ofstream(f + "picture.bmp") << "pixels";
      std::ofstream(dir.path() / note) << f;
    };
  }
};

TEST_F(ProcessFolderTest, OwnFolderIsPrivateKeptAndMadeAgain) {
  const std::string own = folders::process_folder(parent);
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(own.back(), '/');
  EXPECT_EQ(fs::path(own).parent_path().parent_path(), fs::path(parent));
  EXPECT_EQ(leaf(own).rfind(std::to_string(::getpid()) + "-", 0), 0u) << own;
  struct stat st;
  ASSERT_EQ(::lstat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(folders::process_folder(parent), own);  // the same while it exists

  // A copy put in its place (a disk mounted over it, holding what it held)
  // is taken as ours, and held: nobody takes it for a leftover.
  std::ofstream(own + "picture.bmp") << "pixels";
  const fs::path aside = dir.path() / "aside";
  fs::rename(own, aside);
  fs::create_directory(own);
  fs::permissions(own, fs::perms::owner_all);
  fs::copy_file(aside / "picture.bmp", own + "picture.bmp");
  EXPECT_EQ(folders::process_folder(parent), own);
  EXPECT_EQ(folders::remove_abandoned_process_folders(parent), 0);
  EXPECT_EQ(lftest::TempDir::read(own + "picture.bmp"), "pixels");

  // Removed behind our back: a new one.
  fs::remove_all(own);
  const std::string again = folders::process_folder(parent);
  ASSERT_FALSE(again.empty());
  EXPECT_TRUE(fs::is_directory(again));

  // Removed with its contents when the process is done with it.
  std::ofstream(again + "picture.bmp") << "pixels";
  folders::remove_process_folder(parent);
  EXPECT_FALSE(fs::exists(again));
  EXPECT_TRUE(fs::is_directory(parent));
  folders::remove_process_folder(parent);  // nothing left: nothing happens
}

// Folders of ended processes go; this process's own, those of processes that
// still run, and whatever else lies there stay.
TEST_F(ProcessFolderTest, OnlyFoldersOfEndedProcessesAreCleared) {
  const std::string own = folders::process_folder(parent);
  std::ofstream(own + "mine.bmp") << "pixels";
  lftest::ForkedChild running(make_folder_and_tell("running"));
  const std::string running_folder = other_process_folder(running, "running");
  lftest::ForkedChild ended(make_folder_and_tell("ended"));
  const std::string ended_folder = other_process_folder(ended, "ended");
  ended.kill();
  // What process folders never are: a link named like one (its target is
  // not touched), a plain folder and a file.
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "keep.bmp") << "pixels";
  fs::create_directory_symlink(elsewhere, fs::path(parent) / "1-abcdef");
  fs::create_directories(fs::path(parent) / "notes");
  std::ofstream(fs::path(parent) / "2-ghijkl") << "a file";
  ASSERT_EQ(names().count(leaf(ended_folder)), 1u);

  EXPECT_EQ(folders::remove_abandoned_process_folders(parent), 1);
  EXPECT_EQ(names(), (std::set<std::string>{leaf(own), leaf(running_folder), "1-abcdef", "notes", "2-ghijkl"}));
  EXPECT_TRUE(fs::exists(own + "mine.bmp"));
  EXPECT_TRUE(fs::exists(running_folder + "picture.bmp"));
  EXPECT_TRUE(fs::exists(elsewhere / "keep.bmp"));

  // Once the other process has ended, its folder goes too.
  running.kill();
  EXPECT_EQ(folders::remove_abandoned_process_folders(parent), 1);
  EXPECT_EQ(names(), (std::set<std::string>{leaf(own), "1-abcdef", "notes", "2-ghijkl"}));
  folders::remove_process_folder(parent);
}

}  // namespace

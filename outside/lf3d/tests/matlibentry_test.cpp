// Renaming and removing a material library entry: its ".material" file, its
// ".jpg" preview and its "_textures" folder move and go together.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "outside/lf3d/matlib.h"
#include "testsupport/owndisk.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

class MatlibEntry : public ::testing::Test {
 protected:
  // An entry whose part names are spelled as given.
  void entry(const std::string& material, const std::string& jpg, const std::string& textures) {
    if (!material.empty()) dir.write("lib/" + material, "mtl");
    if (!jpg.empty()) dir.write("lib/" + jpg, "jpg");
    if (!textures.empty()) dir.write("lib/" + textures + "/wood.png", "png");
  }
  std::string lib(const std::string& name = "") const { return (dir.path() / "lib" / name).string(); }
  // The names in the library folder, recursively, relative to it.
  std::set<std::string> listing() const {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir.path() / "lib"))
      out.insert(fs::relative(e.path(), dir.path() / "lib").string());
    return out;
  }
  lftest::TempDir dir;
};

TEST_F(MatlibEntry, RenameMovesTheThreePartsFoundInAnyLetterCase) {
  entry("a.MATERIAL", "A.jpg", "a_Textures");
  ASSERT_EQ(matlib::rename_mtl_file(lib("a.material"), lib("b.material")), 1);
  EXPECT_EQ(listing(), (std::set<std::string>{"b.material", "b.jpg", "b_textures", "b_textures/wood.png"}));
}

TEST_F(MatlibEntry, RenameMovesWhatThereIs) {
  entry("a.material", "", "");
  ASSERT_EQ(matlib::rename_mtl_file(lib("a.material"), lib("b.material")), 1);
  EXPECT_EQ(listing(), std::set<std::string>{"b.material"});
  // No material file: nothing to rename.
  entry("", "c.jpg", "");
  EXPECT_EQ(matlib::rename_mtl_file(lib("c.material"), lib("d.material")), 0);
  EXPECT_TRUE(fs::exists(lib("c.jpg")));
}

TEST_F(MatlibEntry, RenameRefusesATakenPartAndMovesNothing) {
  entry("a.material", "a.jpg", "a_textures");
  entry("", "", "b_textures");
  EXPECT_EQ(matlib::rename_mtl_file(lib("a.material"), lib("b.material")), 0);
  EXPECT_EQ(listing(), (std::set<std::string>{"a.material", "a.jpg", "a_textures", "a_textures/wood.png",
                                              "b_textures", "b_textures/wood.png"}));
}

TEST_F(MatlibEntry, FailedMoveMovesBackWhatWasMoved) {
  entry("a.material", "a.jpg", "a_textures");
  fs::create_directories(lib("a_textures/sub"));
  // The folder cannot move into itself: the last move fails after the first two.
  std::string why;
  EXPECT_EQ(matlib::rename_mtl_file(lib("a.material"), lib("a_textures/sub/b.material"), &why), 0);
  EXPECT_EQ(listing(), (std::set<std::string>{"a.material", "a.jpg", "a_textures", "a_textures/wood.png",
                                              "a_textures/sub"}));
  EXPECT_EQ(why, "无法重命名 (a_textures/: " + std::string(std::strerror(EINVAL)) + ")");
}

// A part that cannot go keeps the whole entry, the parts moved before it
// back under their names: here the texture folder, a mount point of its own.
TEST_F(MatlibEntry, RemoveIsAllOrNothing) {
  owndisk::ThreadMounts mounts;
  if (!mounts.ok()) GTEST_SKIP() << "no mount namespace for the test thread";
  entry("a.material", "a.jpg", "a_textures");
  const auto before = listing();
  ASSERT_TRUE(owndisk::make_read_only(lib("a_textures")));
  std::string why;
  EXPECT_EQ(matlib::remove_mtl_file(lib("a.material"), &why), 0);
  EXPECT_EQ(why, "无法删除 (a_textures/: " + std::string(std::strerror(EBUSY)) + ")");
  EXPECT_EQ(listing(), before);
  // Without the mount the entry goes whole.
  ASSERT_TRUE(owndisk::unmount(lib("a_textures")));
  EXPECT_EQ(matlib::remove_mtl_file(lib("a.material")), 1);
  EXPECT_EQ(listing(), std::set<std::string>{});
}

TEST_F(MatlibEntry, RemoveDeletesTheThreePartsWithoutFollowingLinks) {
  entry("a.Material", "a.JPG", "A_textures");
  EXPECT_EQ(matlib::remove_mtl_file(lib("a.material")), 1);
  EXPECT_EQ(listing(), std::set<std::string>{});

  // Linked parts lose their links; what they point at stays.
  const fs::path outside = dir.write("outside/keep/wood.png", "png");
  const fs::path outside_jpg = dir.write("outside/keep.jpg", "jpg");
  entry("b.material", "", "");
  fs::create_directory_symlink(outside.parent_path(), lib("b_textures"));
  fs::create_symlink(outside_jpg, lib("b.jpg"));
  EXPECT_EQ(matlib::remove_mtl_file(lib("b.material")), 1);
  EXPECT_EQ(listing(), std::set<std::string>{});
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(outside_jpg));
}

}  // namespace

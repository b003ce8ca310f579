// Recognising installations: the release in a 3dsmax.exe, whole
// installation folders, the folders remembered in lfxmax.cfg, start-menu
// links and the level-by-level search below the home folders.
#include <gtest/gtest.h>

#include <filesystem>

#include "maxplug/installer/maxfinder.h"
#include "testsupport/maxfixture.h"

namespace {

namespace fs = std::filesystem;
using lftest::max_version_record;

class MaxFinderTest : public lftest::MaxInstallTest {};

TEST_F(MaxFinderTest, ReleaseIsTheHighHalfOfTheFileVersion) {
  const std::string elf = std::string("\x7F" "ELF", 4) + std::string(29, '\x01');
  struct Case {
    const char* what;
    std::string bytes;
    int release;
  };
  const Case cases[] = {
      {"record of 7.0", max_version_record(0x00070000, 0x00070000), 7},
      {"minor version ignored", max_version_record(0x00050001, 0x00050001), 5},
      {"file version, not product version", max_version_record(0x00060000, 0x00090000), 6},
      {"record after program bytes", elf + max_version_record(0x00080000, 0x00080000), 8},
      {"first record counts", max_version_record(0x00070000, 0) + max_version_record(0x00050000, 0), 7},
      {"record cut short", elf + max_version_record(0x00070000, 0x00070000).substr(0, 40), 0},
      {"signature without record version", std::string("\xBD\x04\xEF\xFE\x00\x00\x02\x00", 8) +
                                               max_version_record(0x00070000, 0).substr(8), 0},
      {"no record", elf, 0},
      {"empty file", "", 0},
  };
  for (const Case& c : cases) {
    const fs::path exe = dir.write("v/3dsmax.exe", c.bytes);
    EXPECT_EQ(get_max_version(exe.string()), c.release) << c.what;
  }
  EXPECT_EQ(get_max_version((T() / "missing.exe").string()), 0);
}

TEST_F(MaxFinderTest, FolderIsValidForTheReleaseOfItsExeWhenWhole) {
  EXPECT_EQ(check_max_folder(folder(max(7))), 7);
  EXPECT_EQ(check_max_folder(max(9).string()), 9);  // the slash is optional
  EXPECT_EQ(check_max_folder(folder(T() / "bad")), 0);
  EXPECT_EQ(check_max_folder(folder(T() / "nowhere")), 0);
  EXPECT_EQ(check_max_folder(""), 0);
  fs::remove(max(5) / "3dsmax.ini");
  EXPECT_EQ(check_max_folder(folder(max(5))), 0);
  fs::remove(max(6) / "stdplugs");
  EXPECT_EQ(check_max_folder(folder(max(6))), 0);
}

TEST_F(MaxFinderTest, RememberedFoldersAreKeptOnlyForTheirOwnRelease) {
  dir.write("config/lumenfield/lfxmax.cfg", "[setting]\r\nmax5_path=" + folder(max(5)) + "\r\nmax6_path=" +
                                                folder(max(6)) + "\r\nmax7_path=" + folder(max(9)) +
                                                "\r\nmax8_path=" + folder(T() / "gone") + "\r\n");
  std::string m5 = "x", m6 = "x", m7 = "x", m8 = "x";
  read_max_paths(m5, m6, m7, m8);
  EXPECT_EQ(m5, folder(max(5)));
  EXPECT_EQ(m6, folder(max(6)));
  EXPECT_EQ(m7, "");  // a release 9 folder
  EXPECT_EQ(m8, "");  // no longer there

  // A release 7 folder remembered as release 5 is no release 5 folder.
  dir.write("config/lumenfield/lfxmax.cfg", "[setting]\r\nmax5_path=" + folder(max(7)) + "\r\n");
  read_max_paths(m5, m6, m7, m8);
  EXPECT_EQ(m5, "");
  EXPECT_EQ(m6, "");
}

TEST_F(MaxFinderTest, ShortcutIsASymbolicLinkReadRelativeToItsFolder) {
  EXPECT_EQ(resolve_shortcut((home() / "a" / "b" / "3DS MAX 7.LNK").string()), (max(7) / "3dsmax.exe").string());
  EXPECT_EQ(resolve_shortcut((home() / "c" / "3ds max 6.lnk").string()), folder(home() / "c") + "../../max7/3dsmax.exe");
  EXPECT_EQ(resolve_shortcut((max(7) / "3dsmax.exe").string()), "");  // a plain file
  EXPECT_EQ(resolve_shortcut((home() / "none.lnk").string()), "");
}

TEST_F(MaxFinderTest, SearchMatchesNamesWithoutCaseAndNeverEntersLinkedFolders) {
  const std::vector<std::string> roots = {folder(home())};
  std::string found;
  ASSERT_EQ(find_file_breadth_first(roots, "3ds max 7.lnk", found), 1);
  EXPECT_EQ(found, folder(home() / "a" / "b") + "3DS MAX 7.LNK");
  // A link matches by its name even though it is never entered.
  ASSERT_EQ(find_file_breadth_first(roots, "LOOP", found), 1);
  EXPECT_EQ(found, folder(home() / "a") + "loop");
  // The link back to the root does not make the walk endless.
  found = "kept";
  EXPECT_EQ(find_file_breadth_first(roots, "3ds max 5.lnk", found), 0);
  EXPECT_EQ(found, "kept");
}

TEST_F(MaxFinderTest, SearchFindsTheShallowestMatchFirst) {
  fs::create_directories(home() / "z");
  dir.write("home/z/3ds max 7.lnk", "");
  std::string found;
  ASSERT_EQ(find_file_breadth_first({folder(home())}, "3ds max 7.lnk", found), 1);
  EXPECT_EQ(found, folder(home() / "z") + "3ds max 7.lnk");
}

TEST_F(MaxFinderTest, StopEndsTheSearchAtTheNextEntry) {
  max_search().stop_requested = true;
  std::string found;
  EXPECT_EQ(find_file_breadth_first({folder(home())}, "a", found), 0);
  max_search().stop_requested = false;
  EXPECT_EQ(find_file_breadth_first({folder(home())}, "a", found), 1);
}

TEST(MaxSearchRoots, DefaultIsTheFolderOfTheHomeFoldersAndTestsSetOthers) {
  const char* home = std::getenv("HOME");
  const std::string saved = home ? home : "";
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(max_search_roots(), std::vector<std::string>{"/home/"});
  setenv("HOME", "/", 1);
  EXPECT_EQ(max_search_roots(), std::vector<std::string>{"/"});
  set_max_search_roots({"/elsewhere/"});
  EXPECT_EQ(max_search_roots(), std::vector<std::string>{"/elsewhere/"});
  set_max_search_roots({});
  setenv("HOME", saved.c_str(), 1);
}

}  // namespace

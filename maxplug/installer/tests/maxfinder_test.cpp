// Recognising installations: the release in a 3dsmax.exe, whole
// installation folders, the folders remembered in lfxmax.cfg, start-menu
// links and the level-by-level search below the home folders.
#include <gtest/gtest.h>

#include <filesystem>

#include "maxplug/installer/maxfinder.h"
#include "maxplug/installer/shelllink.h"
#include "testsupport/maxfixture.h"

namespace {

namespace fs = std::filesystem;
using lftest::max_version_record;

// Gives the tests of this file a suite name of their own; the folders and helpers they use come
// from the fixture below it.
class MaxFinderTest : public lftest::MaxInstallTest {};

TEST_F(MaxFinderTest, ReleaseIsTheHighHalfOfTheFileVersion) {
  // 33 bytes, so a record appended to them starts at an odd offset and is found only by a search
  // that does not assume alignment.
  const std::string elf = std::string("\x7F" "ELF", 4) + std::string(29, '\x01');
  struct Case {
    const char* what;
    std::string bytes;
    int release;
  };
  // The release is the upper 16 bits of the first argument: 0x00050001 gives 5 and drops the 1.
  // Where the second argument differs, as in 0x00060000 with 0x00090000, the answer must still be
  // 6.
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
    // Each case overwrites the same file, so a result remembered by path would show up as a wrong
    // release.
    const fs::path exe = dir.write("v/3dsmax.exe", c.bytes);
    EXPECT_EQ(get_max_version(exe.string()), c.release) << c.what;
  }
  EXPECT_EQ(get_max_version((T() / "missing.exe").string()), 0);
}

TEST_F(MaxFinderTest, FolderIsValidForTheReleaseOfItsExeWhenWhole) {
  EXPECT_EQ(check_max_folder(folder(max(7))), 7);
  // 9 comes back as it is: this check reports the release and does not limit it to the supported
  // ones.
  EXPECT_EQ(check_max_folder(max(9).string()), 9);  // the slash is optional
  EXPECT_EQ(check_max_folder(folder(T() / "bad")), 0);
  EXPECT_EQ(check_max_folder(folder(T() / "nowhere")), 0);
  EXPECT_EQ(check_max_folder(""), 0);
  // From here on one part is taken away from a folder that still has its 3dsmax.exe, so a readable
  // release alone must not be enough.
  fs::remove(max(5) / "3dsmax.ini");
  EXPECT_EQ(check_max_folder(folder(max(5))), 0);
  fs::remove(max(6) / "stdplugs");
  EXPECT_EQ(check_max_folder(folder(max(6))), 0);
}

TEST_F(MaxFinderTest, RememberedFoldersAreKeptOnlyForTheirOwnRelease) {
  dir.write("config/lumenfield/lfxmax.cfg", "[setting]\r\nmax5_path=" + folder(max(5)) + "\r\nmax6_path=" +
                                                folder(max(6)) + "\r\nmax7_path=" + folder(max(9)) +
                                                "\r\nmax8_path=" + folder(T() / "gone") + "\r\n");
  // Filled beforehand, so that an empty result proves that the function cleared the string and did
  // not just leave it alone.
  std::string m5 = "x", m6 = "x", m7 = "x", m8 = "x";
  read_max_paths(m5, m6, m7, m8);
  EXPECT_EQ(m5, folder(max(5)));
  EXPECT_EQ(m6, folder(max(6)));
  EXPECT_EQ(m7, "");  // a release 9 folder
  EXPECT_EQ(m8, "");  // no longer there

  // A release 7 folder remembered as release 5 is no release 5 folder.
  dir.write("config/lumenfield/lfxmax.cfg", "[setting]\r\nmax5_path=" + folder(max(7)) + "\r\n");
  // m6 still holds the folder from the first call. It must become empty although the new settings
  // have no max6_path at all.
  read_max_paths(m5, m6, m7, m8);
  EXPECT_EQ(m5, "");
  EXPECT_EQ(m6, "");
}

TEST_F(MaxFinderTest, ShortcutIsASymbolicLinkReadRelativeToItsFolder) {
  EXPECT_EQ(resolve_shortcut((home() / "a" / "b" / "3DS MAX 7.LNK").string()), (max(7) / "3dsmax.exe").string());
  // The target's text is appended to the link's folder without folding the ".." parts. The link is
  // named for release 6 but leads to max7, so the name plays no part in the result.
  EXPECT_EQ(resolve_shortcut((home() / "c" / "3ds max 6.lnk").string()), folder(home() / "c") + "../../max7/3dsmax.exe");
  EXPECT_EQ(resolve_shortcut((max(7) / "3dsmax.exe").string()), "");  // a plain file
  EXPECT_EQ(resolve_shortcut((home() / "none.lnk").string()), "");
}

// A compatibility prefix below the home folders, as a program installed
// there leaves it: P = home/u/.wine with drive_c/, dosdevices/c: -> ../drive_c
// and d: -> T/ddrive; a release 7 installation in "drive_c/Program
// Files/Autodesk/3dsmax7/" and its start-menu folder.
class ShellLinkTest : public MaxFinderTest {
 protected:
  ShellLinkTest() {
    fs::create_directories(prefix() / "dosdevices");
    fs::create_directories(T() / "ddrive");
    // The relative target does not exist yet; a symbolic link may dangle, and install_max creates
    // drive_c just below. The dosdevices folder itself has to be there first.
    fs::create_symlink("../drive_c", prefix() / "dosdevices" / "c:");
    fs::create_symlink(T() / "ddrive", prefix() / "dosdevices" / "d:");
    install_max(installed());
    fs::create_directories(menu());
  }
  fs::path prefix() const { return home() / "u" / ".wine"; }
  fs::path installed() const { return prefix() / "drive_c" / "Program Files" / "Autodesk" / "3dsmax7"; }
  fs::path menu() const { return prefix() / "drive_c" / "users" / "u" / "Start Menu" / "Programs" / "Autodesk"; }
  // A copy of the release 7 installation of the fixture.
  void install_max(const fs::path& to) const {
    fs::create_directories(to / "stdplugs");
    fs::copy_file(max(7) / "3dsmax.exe", to / "3dsmax.exe");
    fs::copy_file(max(7) / "3dsmax.ini", to / "3dsmax.ini");
  }
  // With the default name every call replaces the previous link, so a test that needs two links at
  // once must name one of them.
  std::string link(const lftest::ShellLinkSpec& spec, const std::string& name = "3ds max 7.lnk") {
    return dir.write((menu() / name).lexically_relative(T()).string(), lftest::shell_link_bytes(spec)).string();
  }
  static lftest::ShellLinkSpec local(const std::string& path, bool unicode = false) {
    lftest::ShellLinkSpec s;
    s.local_base_path = path;
    s.local_base_unicode = unicode;
    return s;
  }
  // Leaves out the item list and sets no local path, so the target can only come from the relative
  // path or the working folder.
  static lftest::ShellLinkSpec relative(const std::string& rel, const std::string& work, bool unicode = true) {
    lftest::ShellLinkSpec s;
    s.item_list = false;
    s.relative_path = rel;
    s.working_dir = work;
    s.unicode_strings = unicode;
    return s;
  }
};

TEST_F(ShellLinkTest, LinkFilesLeadThroughTheDrivesOfTheirPrefix) {
  // Through a drive the path is the disk's own; relative to the link it is
  // the link's folder with the relative path.
  const std::string exe = fs::canonical(installed() / "3dsmax.exe").string();
  // Not canonical, unlike exe. The five ".." of the cases climb from the menu folder Autodesk over
  // Programs, Start Menu, u and users to drive_c, from where the path goes down again.
  const std::string rel_exe = (installed() / "3dsmax.exe").string();
  fs::path on_d = T() / "ddrive" / "Max7";
  install_max(on_d);
  lftest::ShellLinkSpec both = local("C:\\Program Files\\Autodesk\\3dsmax7\\3dsmax.exe");
  // Leads to no file, so the expected target can only come from the local path.
  both.relative_path = "..\\..\\nowhere\\3dsmax.exe";
  const struct {
    const char* what;
    lftest::ShellLinkSpec spec;
    std::string target;
  } cases[] = {
      {"local path", local("C:\\Program Files\\Autodesk\\3dsmax7\\3dsmax.exe"), exe},
      {"local path in other letter cases", local("c:\\PROGRAM FILES\\autodesk\\3DSMAX7\\3dsmax.EXE"), exe},
      {"local path in UTF-16 too", local("C:\\Program Files\\Autodesk\\3dsmax7\\3dsmax.exe", true), exe},
      {"drive D: of the prefix", local("D:\\Max7\\3dsmax.exe"), fs::canonical(on_d / "3dsmax.exe").string()},
      {"local path before the relative one", both, exe},
      {"relative path only, UTF-16", relative("..\\..\\..\\..\\..\\Program Files\\Autodesk\\3dsmax7\\3dsmax.exe", ""), rel_exe},
      {"relative path only, code page", relative("..\\..\\..\\..\\..\\Program Files\\Autodesk\\3dsmax7\\3dsmax.exe", "", false), rel_exe},
      {"working folder when the relative path leads nowhere",
       relative("..\\gone\\3dsmax.exe", "C:\\Program Files\\Autodesk\\3dsmax7"), exe},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_shortcut(link(c.spec)), c.target) << c.what;

  // A symbolic link to a link file leads where the file does.
  const std::string file = link(local("C:\\Program Files\\Autodesk\\3dsmax7\\3dsmax.exe"), "real.lnk");
  // The symbolic link lies outside the prefix, so drive C: can only be found from the place of the
  // file it points to.
  fs::create_symlink(file, home() / "3ds max 7.lnk");
  EXPECT_EQ(resolve_shortcut((home() / "3ds max 7.lnk").string()), exe);
  // A drive the prefix does not have, and a link outside of any prefix.
  EXPECT_EQ(resolve_shortcut(link(local("Q:\\Max7\\3dsmax.exe"))), "");
  const fs::path outside = dir.write("elsewhere/3ds max 7.lnk", lftest::shell_link_bytes(local("C:\\x\\3dsmax.exe")));
  EXPECT_EQ(resolve_shortcut(outside.string()), "");
}

TEST_F(ShellLinkTest, DamagedOrCutShortLinksLeadNowhere) {
  // Uses the item list, both spellings of the local path and two strings, so that the cuts below
  // fall into every kind of part the reader handles.
  lftest::ShellLinkSpec full = local("C:\\Program Files\\Autodesk\\3dsmax7\\3dsmax.exe", true);
  full.relative_path = "..\\..\\..\\..\\..\\Program Files\\Autodesk\\3dsmax7\\3dsmax.exe";
  full.working_dir = "C:\\Program Files\\Autodesk\\3dsmax7";
  const std::string whole = lftest::shell_link_bytes(full);
  shell_link_paths paths;
  ASSERT_TRUE(read_shell_link(whole, paths));
  EXPECT_EQ(paths.local_base_path, "C:\\Program Files\\Autodesk\\3dsmax7\\3dsmax.exe");
  EXPECT_EQ(paths.working_dir, "C:\\Program Files\\Autodesk\\3dsmax7");
  // Stops one byte short of the whole link. Even the longest cut must fail, because the closing
  // block then has 3 of its 4 bytes.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    const std::string cut = whole.substr(0, n);
    EXPECT_FALSE(read_shell_link(cut, paths)) << "cut at " << n;
  }
  // A cut file on disk gives no target either.
  EXPECT_EQ(resolve_shortcut(dir.write("home/cut.lnk", whole.substr(0, whole.size() / 2)).string()), "");

  // Offsets of the parts, as the writer lays them out.
  const std::size_t items = 76;                     // item list size
  // The item list is a 2-byte count and 22 bytes of items, so the link information starts at 76 +
  // 2 + 22 = 100.
  const std::size_t info = items + 2 + 22;          // link information
  // Takes the link by value, so each case damages a fresh copy in one place. Writes 4 bytes,
  // lowest first; half_at does the same with 2.
  auto word_at = [](std::string s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  auto half_at = [](std::string s, std::size_t at, std::uint32_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    return s;
  };
  // Reads only the lower 2 bytes of the 4-byte size, which holds as long as the block stays below
  // 65536 bytes.
  const std::uint32_t info_size = static_cast<std::uint32_t>(
      static_cast<unsigned char>(whole[info]) | (static_cast<unsigned char>(whole[info + 1]) << 8));
  // The count of the first string, directly behind the link information.
  const std::size_t strings = info + info_size;
  // Most cases sit close to a limit: header 0x20 lies between the valid 0x1C and 0x24, the UTF-16
  // offset info_size is the first byte behind the block, and a closing block changed to 5 is
  // neither an end (below 4) nor a full block (8 or more). The last 4 bytes of the link are the
  // closing block.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"header size", word_at(whole, 0, 0x4D)},
      {"class", half_at(whole, 4, 0x1402)},
      {"item list past the end", half_at(whole, items, 0xFFFF)},
      {"link information past the end", word_at(whole, info, 0xFFFFFF)},
      {"link information smaller than its header", word_at(whole, info, 0x10)},
      {"link information header between the two sizes", word_at(whole, info + 4, 0x20)},
      {"local path offset past the block", word_at(whole, info + 16, info_size + 4)},
      {"local path offset inside the header", word_at(whole, info + 16, 4)},
      {"UTF-16 path offset past the block", word_at(whole, info + 28, info_size)},
      {"string longer than the file", half_at(whole, strings, 0x7FFF)},
      {"extra data block of 5 bytes", word_at(whole, whole.size() - 4, 5)},
      {"extra data block past the end", word_at(whole, whole.size() - 4, 64)},
      {"no closing block", whole.substr(0, whole.size() - 4)},
      {"not a link at all", std::string(200, 'x')},
  };
  for (const auto& c : cases) {
    // Checked twice: the reader must refuse the bytes, and resolve_shortcut must not make up a
    // target from the same bytes on disk.
    EXPECT_FALSE(read_shell_link(c.bytes, paths)) << c.what;
    EXPECT_EQ(resolve_shortcut(dir.write("home/bad.lnk", c.bytes).string()), "") << c.what;
  }
}

TEST_F(MaxFinderTest, SearchMatchesNamesWithoutCaseAndNeverEntersLinkedFolders) {
  const std::vector<std::string> roots = {folder(home())};
  std::string found;
  ASSERT_EQ(find_file_breadth_first(roots, "3ds max 7.lnk", found), 1);
  // The result carries the name as it is spelled on disk, not as it was asked for.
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
  // One level above the match in home/a/b. A search that went down into "a" before looking into
  // "z" could return the deeper one. The file is empty, as only its name counts.
  dir.write("home/z/3ds max 7.lnk", "");
  std::string found;
  ASSERT_EQ(find_file_breadth_first({folder(home())}, "3ds max 7.lnk", found), 1);
  EXPECT_EQ(found, folder(home() / "z") + "3ds max 7.lnk");
}

TEST_F(MaxFinderTest, StopEndsTheSearchAtTheNextEntry) {
  // Set before the search starts and still obeyed, so a search does not clear the flag on entry.
  // The state is shared between calls, which is why the test resets it itself.
  max_search().stop_requested = true;
  std::string found;
  // "a" lies directly in the root and is found by the same call below, so the 0 comes from the
  // flag alone.
  EXPECT_EQ(find_file_breadth_first({folder(home())}, "a", found), 0);
  max_search().stop_requested = false;
  EXPECT_EQ(find_file_breadth_first({folder(home())}, "a", found), 1);
}

TEST(MaxSearchRoots, DefaultIsTheFolderOfTheHomeFoldersAndTestsSetOthers) {
  const char* home = std::getenv("HOME");
  // HOME belongs to the whole process, so its value is copied before the first setenv, which may
  // invalidate the pointer from getenv, and is written back at the end.
  const std::string saved = home ? home : "";
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(max_search_roots(), std::vector<std::string>{"/home/"});
  // The root folder has no parent to go up to, so it stays the search root itself.
  setenv("HOME", "/", 1);
  EXPECT_EQ(max_search_roots(), std::vector<std::string>{"/"});
  // HOME is still "/" here, so the answer shows that roots set by hand go before it.
  set_max_search_roots({"/elsewhere/"});
  EXPECT_EQ(max_search_roots(), std::vector<std::string>{"/elsewhere/"});
  // Keeps "/elsewhere/" from staying in force for tests that run later in the same process.
  set_max_search_roots({});
  setenv("HOME", saved.c_str(), 1);
}

}  // namespace

// The bake script patch: the replacements of both releases, the reports of
// missing lines, scripts patched before, and a write that never destroys the
// script it replaces.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "maxplug/installer/scriptpatch.h"
#include "testsupport/maxfixture.h"
#include "testsupport/owndisk.h"

namespace {

namespace fs = std::filesystem;

// Runs the bake script patch on scripts in a test installation and compares the result with a text
// worked out here. Each Pair is one replacement: patch() hands a list of them to
// patch_script_file, while patched() applies the same list in memory to give the expected text.
// Tests of patch_bake_scripts and get_bake_script_paths first call remember_5_and_6, so that the
// settings file names both folders. The fixture records message boxes, so a test can check the
// return value, the box texts and the file together. A missing old text is reported where required
// is 1 and passed over where it is 0.
struct Pair {
  std::string old_text, new_text;
  int required;
};
// The patches as the installer's users know them.
const std::vector<Pair> kPatch5 = {
    {"if newFileLoaded == true or initialRender == true then",
     "if false then" + std::string(25, ' ') + "-- modify by lfd", 0},
    {"validateDirectory( commonBakeProps.GetFilePath() )",
     "validateDirectory(commonBakeProps.GetFilePath()) ; removeBakeMaterials() -- modify by lfd", 1},
    {"commonBakeProps.dUseShader.selection = getINIConfigData",
     "commonBakeProps.dUseShader.selection = 1 -- getINIConfigData, modify by lfd", 1},
};
// The new texts no longer contain their old texts, "= 1" having become "= 2 -- 1", so a second
// pass finds nothing to replace. The tab after "local" is part of the match.
const std::vector<Pair> kPatch6 = {
    {"local\talwaysCreateNewBakeMaterial = false", "local\talwaysCreateNewBakeMaterial = true -- false, modify by lfd", 1},
    {"RTT_data.Materials_DuplicateSourceOrCreateNew = 1",
     "RTT_data.Materials_DuplicateSourceOrCreateNew = 2 -- 1, modify by lfd", 1},
};

// The text with every old text of the patch replaced by its new text.
std::string patched(std::string text, const std::vector<Pair>& patch) {
  // The search resumes behind the inserted text, so a replacement is not scanned again and the
  // loop ends even if a new text contained its old one.
  for (const Pair& p : patch)
    for (std::size_t at = 0; (at = text.find(p.old_text, at)) != std::string::npos; at += p.new_text.size())
      text.replace(at, p.old_text.size(), p.new_text);
  return text;
}

// Splits the pairs into the three parallel lists that patch_script_file takes; entries with the
// same index belong together, so their order must stay the same.
int patch(const fs::path& file, const std::vector<Pair>& pairs) {
  std::vector<std::string> olds, news;
  std::vector<int> required;
  for (const Pair& p : pairs) {
    olds.push_back(p.old_text);
    news.push_back(p.new_text);
    required.push_back(p.required);
  }
  return patch_script_file(file.string(), olds, news, required);
}

class ScriptPatchTest : public lftest::MaxInstallTest {
 protected:
  std::string read(const fs::path& p) const { return lftest::TempDir::read(p); }
  void remember_5_and_6() {
    dir.write("config/lumenfield/lfxmax.cfg",
              "[setting]\r\nmax5_path=" + folder(max(5)) + "\r\nmax6_path=" + folder(max(6)) + "\r\n");
  }
  lftest::MessageBoxRecorder boxes;
};

TEST_F(ScriptPatchTest, BothReleasesArePatchedKeepingLineTails) {
  remember_5_and_6();
  EXPECT_EQ(patch_bake_scripts(), 1);
  EXPECT_TRUE(boxes.texts().empty());
  const std::string five = read(script(5));
  EXPECT_EQ(five, patched(kBakeScript5, kPatch5));
  // The fixed size checks the result apart from patched(), which shares its table with the call
  // under test.
  EXPECT_EQ(five.size(), 265u);
  EXPECT_NE(five.find(", modify by lfd \"Dialog\" \"UseShader\" 1\r\n"), std::string::npos);
  const std::string six = read(script(6));
  EXPECT_EQ(six, patched(kBakeScript6, kPatch6));
  EXPECT_EQ(six.size(), 216u);
  // This occurrence is indented and has a comment of its own behind it; both must stay around the
  // new text.
  EXPECT_NE(six.find("  RTT_data.Materials_DuplicateSourceOrCreateNew = 2 -- 1, modify by lfd -- again\n"),
            std::string::npos);
}

TEST_F(ScriptPatchTest, PatchedScriptsAreLeftAlone) {
  remember_5_and_6();
  patch_bake_scripts();
  const std::string five = read(script(5)), six = read(script(6));
  struct stat s5 {}, s6 {};
  ::stat(script(5).c_str(), &s5);
  ::stat(script(6).c_str(), &s6);
  // The required old texts are gone by now, yet no box may come: a script that already holds the
  // new texts must not count as one with missing lines.
  patch_bake_scripts();
  struct stat t5 {}, t6 {};
  ::stat(script(5).c_str(), &t5);
  ::stat(script(6).c_str(), &t6);
  EXPECT_TRUE(boxes.texts().empty());
  EXPECT_EQ(read(script(5)), five);
  EXPECT_EQ(read(script(6)), six);
  EXPECT_EQ(t5.st_ino, s5.st_ino);  // not written again
  EXPECT_EQ(t6.st_ino, s6.st_ino);
}

TEST_F(ScriptPatchTest, MissingLinesAreReportedAndTheRestIsPatched) {
  struct Case {
    const char* what;
    std::string text;
    const std::vector<Pair>* patch;
    std::vector<std::string> messages;
  };
  std::string without_validate = kBakeScript5;
  // Removes the whole line, from its tab to its line end. If the fixture lost this line, find
  // would give npos and erase would throw, so the case cannot pass unnoticed.
  without_validate.erase(without_validate.find("\tvalidate"),
                         std::string("\tvalidateDirectory( commonBakeProps.GetFilePath() )\r\n").size());
  std::string without_first = kBakeScript5;
  // Only the 54 characters of the condition go; the rest of its line stays.
  without_first.erase(without_first.find("if new"), kPatch5[0].old_text.size());
  const Case cases[] = {
      {"required line missing", without_validate, &kPatch5,
       {"validateDirectory( commonBakeProps.GetFilePath() ), 脚本更新失败!"}},
      {"optional line missing", without_first, &kPatch5, {}},
      {"a blank where a tab belongs", "local alwaysCreateNewBakeMaterial = false\n", &kPatch6,
       {"local\talwaysCreateNewBakeMaterial = false, 脚本更新失败!",
        "RTT_data.Materials_DuplicateSourceOrCreateNew = 1, 脚本更新失败!"}},
  };
  for (const Case& c : cases) {
    boxes.clear();
    // Each case writes the file afresh, so nothing patched in the round before carries over.
    const fs::path file = dir.write("s.mcr", c.text);
    EXPECT_EQ(patch(file, *c.patch), 1) << c.what;  // read and written: the lines are what they are
    EXPECT_EQ(boxes.texts(), c.messages) << c.what;
    EXPECT_EQ(read(file), patched(c.text, *c.patch)) << c.what;
  }
}

TEST_F(ScriptPatchTest, UnreadableScriptsAndBadListsAreReported) {
  const fs::path empty = dir.write("empty.mcr", "");
  fs::create_directories(T() / "folder.mcr");
  EXPECT_EQ(patch(empty, kPatch6), 0);
  EXPECT_EQ(patch(T() / "missing.mcr", kPatch6), 0);
  EXPECT_EQ(patch(T() / "folder.mcr", kPatch6), 0);
  // Two old texts against one new text: the call must give up before it touches the script.
  EXPECT_EQ(patch_script_file(script(6).string(), {"a", "b"}, {"c"}, {1, 1}), 0);
  EXPECT_EQ(boxes.texts(),
            (std::vector<std::string>{"脚本文件读取失败, " + empty.string(),
                                      "脚本文件读取失败, " + (T() / "missing.mcr").string() + ": No such file or directory",
                                      "脚本文件读取失败, " + (T() / "folder.mcr").string() + ": Is a directory",
                                      "Error!"}));
  EXPECT_EQ(read(empty), "");
  EXPECT_FALSE(fs::exists(T() / "missing.mcr"));
  EXPECT_EQ(read(script(6)), kBakeScript6);
}

TEST_F(ScriptPatchTest, TextOfTheFileCodePageSurvives) {
  // "灯" before the line, and a double-byte character whose second byte is
  // the 'R' the old text begins with: that is no occurrence of the old text.
  const std::string lamp = "-- \xB5\xC6\r\n";
  // The hex escape ends before the R, which is no hex digit, so the bytes begin 81 52 54 54.
  const std::string hidden = "\x81RTT_data.Materials_DuplicateSourceOrCreateNew = 1\r\n";
  const std::string text = lamp + "RTT_data.Materials_DuplicateSourceOrCreateNew = 1\r\n" + hidden;
  const fs::path file = dir.write("cp.mcr", text);
  // Only the second pair is passed; the first is required and missing from this text, so it would
  // bring a box.
  patch(file, {kPatch6[1]});
  // Spelled out by hand because patched() compares plain bytes and would also replace the text in
  // the hidden line.
  EXPECT_EQ(read(file), lamp + kPatch6[1].new_text + "\r\n" + hidden);
  EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(ScriptPatchTest, WriteKeepsTheModeAndFollowsALink) {
  const fs::path real = dir.write("real/Macro.mcr", kBakeScript6);
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const fs::path link = T() / "link.mcr";
  fs::create_symlink(real, link);
  patch(link, kPatch6);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read(real), patched(kBakeScript6, kPatch6));
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // One entry in the real folder means that no temporary file was left beside the script.
  EXPECT_EQ(std::distance(fs::directory_iterator(T() / "real"), fs::directory_iterator()), 1);
}

// A script that cannot be replaced, because its folder is read-only or the
// file itself may not be replaced: the box names it with the system's
// reason and the folder stays as it was.
TEST_F(ScriptPatchTest, FailedWriteKeepsTheOriginal) {
  // Declared before the locks, so it outlives the folder lock that is built on it.
  owndisk::ThreadMounts mounts;
  const fs::path folder = script(6).parent_path();
  const auto before = tree(folder);
  int tried = 0;
  for (bool whole_folder : {true, false}) {
    SCOPED_TRACE(whole_folder ? "read-only folder" : "immutable script");
    boxes.clear();
    std::string reason;
    {
      // Held by pointers so that each round makes just one of the two locks, which lasts until the
      // inner block ends; the checks below run after its release.
      std::unique_ptr<owndisk::UnwritableFolder> locked_folder;
      std::unique_ptr<owndisk::ImmutableFile> locked_file;
      if (whole_folder) {
        locked_folder = std::make_unique<owndisk::UnwritableFolder>(mounts, folder);
        reason = locked_folder->reason();
      } else {
        locked_file = std::make_unique<owndisk::ImmutableFile>(script(6));
        if (locked_file->ok()) reason = "Operation not permitted";
      }
      if (reason.empty()) continue;  // nothing stops this user here
      ++tried;
      EXPECT_EQ(patch(script(6), kPatch6), 0);
    }
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"脚本文件写入失败, " + script(6).string() + ": " + reason});
    EXPECT_EQ(tree(folder), before);
  }
  // One round that could be tried is enough for a verdict; the test is skipped only if neither
  // lock took hold.
  if (tried == 0) GTEST_SKIP() << "nothing stops this user from writing here";
}

TEST_F(ScriptPatchTest, ALongScriptNameStillHasRoomBesideIt) {
  // File names are commonly limited to 255 bytes, so 250 leave room for just 5 more: a temporary
  // name made by adding a longer ending would fail.
  const fs::path file = dir.write("long/" + std::string(250, 'm'), kBakeScript6);
  EXPECT_EQ(patch(file, kPatch6), 1);
  EXPECT_TRUE(boxes.texts().empty());
  EXPECT_EQ(read(file), patched(kBakeScript6, kPatch6));
  EXPECT_EQ(std::distance(fs::directory_iterator(T() / "long"), fs::directory_iterator()), 1);
}

TEST_F(ScriptPatchTest, MissingScriptOfARememberedFolderIsReported) {
  remember_5_and_6();
  fs::remove(script(6));
  // The "x" shows that the path of a missing script is emptied and not merely left untouched.
  std::string five, six = "x";
  get_bake_script_paths(five, six);
  EXPECT_EQ(five, script(5).string());
  EXPECT_EQ(six, "");
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"LFD-for-Max6脚本文件不存在!"});
}

}  // namespace

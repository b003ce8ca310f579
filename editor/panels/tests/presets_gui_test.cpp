/*
 * Runs the preset library against a temporary folder in which an entry is a preset file plus a
 * "_textures" folder with a preview. The fixture supplies the kind, whose hooks write, draw and
 * load an entry, while scripted prompts and message box answers play the user and so must be set
 * up before the library call that asks for them. After a save, delete or apply, the tests compare
 * returned paths, messages and the files on disk. Several tests force a failure, by a file-size
 * limit, a preview error, a busy mount point or cut-off files, and check that the old entry is
 * left whole or is not loaded.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/mount.h>
#include <sys/resource.h>

#include "core/pak/pakfile.h"
#include "editor/panels/presets/presetlib.h"
#include "editor/panels/presets/presetname.h"
#include "outside/lf3d/strinput.h"
#include "outside/lfui/imagelist.h"
#include "render/texture/texture.h"
#include "testsupport/cuttreefiles.h"
#include "testsupport/owndisk.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;
using platform::ui::Answer;

// Answers the name prompt from a list (then cancels) and records the offers.
class NamePrompt {
 public:
  explicit NamePrompt(std::vector<std::string> answers) : answers_(std::move(answers)) {
    old_ = set_str_input_handler([this](const StrInputRequest& r, std::string& out) {
      // The offer is recorded before the list is checked, so the request that gets cancelled is
      // counted too: four answers make five offers.
      offers.push_back(r.default_text);
      if (next_ >= answers_.size()) return false;
      out = answers_[next_++];
      return true;
    });
  }
  // Prompts can nest. They are destroyed in reverse order, so each puts back the handler it found.
  ~NamePrompt() { set_str_input_handler(old_); }
  std::vector<std::string> offers;

 private:
  std::vector<std::string> answers_;
  std::size_t next_ = 0;
  StrInputHandler old_;
};

// Paths are relative to root, and folders are listed as well as files. A root that doesn't exist
// gives an empty set and no exception, which the tests of a fresh library rely on.
std::set<std::string> tree_of(const fs::path& root) {
  std::set<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    out.insert(fs::relative(it->path(), root).string());
  return out;
}

class PresetLibraryTest : public lftest::TempEnvTest {
 protected:
  fs::path lib_dir() const { return dir.path() / "SysDataE" / "skybox"; }
  // Ends in a slash, as the tests build entry paths by plain joining: folder() + "A.skybox".
  std::string folder() const { return lib_dir().string() + "/"; }

  // The payload is copied into the write hook, so the kind can outlive this call. It goes under
  // "SkyBox", the node stored_text() reads back, which lets a test tell a new entry from an old
  // one.
  PresetKind kind(std::string payload = "sky") {
    PresetKind k;
    k.folder = folder();
    k.ext = ".skybox";
    // At least two digits, so the first number gives "Skybox00".
    k.name_format = "Skybox%.2d";
    k.delete_question = "确定删除选中的天空盒及其相关资源吗?";
    k.missing_text = ", 该天空盒文件不存在!";
    k.write = [payload](CPakNode* root, CSaveOpt&) { root->create_str_node("SkyBox", payload); };
    k.write_preview = [](const std::string& file) {
      TempDirWrite(file, "jpg");
      return 1;
    };
    return k;
  }
  // Static, so that preview hooks can call it without holding the fixture. It makes the parent
  // folders and replaces a file already there.
  static void TempDirWrite(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before the next one runs.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string stored_text(const std::string& file) {
    CPakFile pak;
    // Keeps a file that can't be opened apart from one that opens but holds an empty text.
    if (!pak.open(file, 1)) return "<unreadable>";
    std::string text;
    pak.get_root()->get_str_node("SkyBox", text);
    return text;
  }
};

TEST(PresetName, RefusesNamesThatCannotStayAPlainFileName) {
  // A name must fit with the longer suffix. With 247 bytes, ".skybox" would still make 254, but
  // "_textures" makes 256, over the 255 a file name may have.
  const std::vector<std::string> sfx{".skybox", "_textures"};
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"Sky 1", true},
      {"天空", true},
      {std::string(246, 'n'), true},  // + "_textures" is 255 bytes
      {std::string(247, 'n'), false},
      {"", false},
      {".", false},
      {"..", false},
      {"../x", false},
      {"a/b", false},
      {"a\\b", false},
      {"x\x01y", false},
      {"tab\there", false},
      {std::string("n\0ul", 4), false},
      {"..x", true},
  };
  // An empty problem text means the name is accepted. Only the exact names "." and ".." are
  // refused for their dots, so "..x" passes; the name with a NUL inside is built with its length,
  // or it would end at the 'n'.
  for (const Case& c : cases) EXPECT_EQ(preset_name_problem(c.name, sfx).empty(), c.ok) << c.name;
}

TEST_F(PresetLibraryTest, FirstFreeNameIgnoresLetterCase) {
  // One library serves all cases while the folder changes beneath it, so the free name has to be
  // worked out from the disk at each call.
  CPresetLibrary lib(kind());
  struct Case {
    std::vector<std::string> files;
    std::string expect;
  } cases[] = {
      {{}, "Skybox00"},
      {{"Skybox00.skybox", "Skybox01.skybox", "Skybox02.skybox", "Skybox03.skybox", "Skybox04.skybox"}, "Skybox05"},
      {{"Skybox01.skybox"}, "Skybox00"},
      {{"SKYBOX00.SKYBOX"}, "Skybox01"},
      {{"Skybox00.skybox.bak", "Skybox00_textures/x.skybox"}, "Skybox00"},
  };
  for (const Case& c : cases) {
    fs::remove_all(lib_dir());
    for (const std::string& f : c.files) dir.write("SysDataE/skybox/" + f, "x");
    // The lowest free number wins: with only 01 present the answer is 00, with 00 to 04 present it
    // is 05. A ".bak" file or a file inside a texture folder takes no number.
    EXPECT_EQ(lib.first_free_name(), c.expect);
  }
}

TEST_F(PresetLibraryTest, FileOfItemMapsPreviewFoldersBackToEntries) {
  // The entry exists with its extension in capitals, so a preview in "abc_TEXTURES" must lead to
  // the name as it is on disk. "S" has no file, and its path is made with the kind's own
  // extension.
  dir.write("SysDataE/skybox/abc.SKYBOX", "x");
  CPresetLibrary lib(kind());
  const std::string other = (dir.path() / "other" / "Q_textures" / "preview.jpg").string();
  struct Case {
    std::string image;
    std::string expect;
  } cases[] = {
      {folder() + "S_textures/preview.jpg", folder() + "S.skybox"},
      {folder() + "abc_TEXTURES/preview.jpg", folder() + "abc.SKYBOX"},
      {folder() + "other/preview.jpg", ""},
      {folder() + "deep/T_textures/preview.jpg", ""},  // not directly in the library
      {other, ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(lib.file_of_image(c.image), c.expect) << c.image;

  CImageListCtrl list;
  // Row 0 is a real preview and row 1 a picture in a folder without the suffix. Rows 2 and -1 lie
  // outside the list and must give an empty name.
  list.init_with_files({cases[0].image, cases[2].image});
  EXPECT_EQ(lib.file_of_item(list, 0), folder() + "S.skybox");
  EXPECT_EQ(lib.file_of_item(list, 1), "");
  EXPECT_EQ(lib.file_of_item(list, 2), "");
  EXPECT_EQ(lib.file_of_item(list, -1), "");
}

TEST_F(PresetLibraryTest, SaveMakesTheFoldersOfAFreshInstallation) {
  lftest::MessageBoxRecorder boxes;
  CPresetLibrary lib(kind());
  NamePrompt prompt({"Sky A"});
  // The library folder doesn't exist yet, neither for finding a free name nor for the store.
  const std::string file = lib.save_to_library(nullptr, lib.first_free_name());
  EXPECT_EQ(file, folder() + "Sky A.skybox");
  EXPECT_EQ(prompt.offers, std::vector<std::string>{"Skybox00"});
  EXPECT_EQ(stored_text(file), "sky");
  EXPECT_EQ(tree_of(lib_dir()), (std::set<std::string>{"Sky A.skybox", "Sky A_textures", "Sky A_textures/preview.jpg"}));
  EXPECT_EQ(boxes.count(), 0u);

  // An empty answer saves nothing.
  NamePrompt cancel({});
  EXPECT_EQ(lib.save_to_library(nullptr, "x"), "");
  EXPECT_EQ(tree_of(lib_dir()).size(), 3u);
}

TEST_F(PresetLibraryTest, RefusedNamesAskAgainAndWriteNothing) {
  fs::create_directories(lib_dir());
  // The snapshot covers the whole temporary folder and not just the library, so a file that "../x"
  // put one level up would be noticed. The library folder is made beforehand to keep it out of the
  // difference.
  const auto before = tree_of(dir.path());
  lftest::MessageBoxRecorder boxes;
  CPresetLibrary lib(kind());
  // The last name fails by length: 250 bytes and the 9 of "_textures" make 259.
  NamePrompt prompt({"../x", "a/b", "..", std::string(250, 'n')});  // then Cancel
  EXPECT_EQ(lib.save_to_library(nullptr, "Skybox00"), "");
  // Each refusal is told and the prompt comes back with the typed text.
  EXPECT_EQ(boxes.count(), 4u);
  EXPECT_EQ(prompt.offers, (std::vector<std::string>{"Skybox00", "../x", "a/b", "..", std::string(250, 'n')}));
  EXPECT_EQ(tree_of(dir.path()), before);
}

TEST_F(PresetLibraryTest, ExistingEntryInAnyCaseIsAskedAboutAndReplaced) {
  const std::string old = dir.write("SysDataE/skybox/X.SKYBOX", "old bytes").string();
  lftest::MessageBoxRecorder boxes;
  CPresetLibrary lib(kind("new"));
  {
    NamePrompt prompt({"x"});
    boxes.answer(Answer::No);
    EXPECT_EQ(lib.save_to_library(nullptr, "x"), "");
    ASSERT_EQ(boxes.count(), 1u);
    // The question names the file as it is spelled on disk, not as it was typed.
    EXPECT_EQ(boxes.texts()[0], old + "，该文件已经存在，是否覆盖?");
    EXPECT_EQ(boxes.boxes()[0].buttons, platform::ui::Buttons::YesNo);
    EXPECT_EQ(lftest::TempDir::read(old), "old bytes");
  }
  NamePrompt prompt({"x"});
  boxes.answer(Answer::Yes);
  // The store goes into the file already there and returns its path. A second file "x.skybox"
  // beside it would be two entries under one name to a library that ignores case.
  EXPECT_EQ(lib.save_to_library(nullptr, "x"), old);
  EXPECT_EQ(stored_text(old), "new");
  EXPECT_FALSE(fs::exists(lib_dir() / "x.skybox"));
  // The texture folder follows the spelling of the existing file too.
  EXPECT_TRUE(fs::is_directory(lib_dir() / "X_textures"));
}

TEST_F(PresetLibraryTest, FailedWriteLeavesTheOldEntryByteForByte) {
  const std::string old = dir.write("SysDataE/skybox/Sky.skybox", "old entry bytes").string();
  lftest::MessageBoxRecorder boxes;
  // The preset is far larger than the file-size limit set below: writing it fails.
  PresetKind k = kind(std::string(256 * 1024, 'z'));
  CPresetLibrary lib(k);
  NamePrompt prompt({"Sky"});
  boxes.answer(Answer::Yes);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it leaves the
  // write to fail with an error that the library can handle.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again without special rights. It holds for
  // the whole process, which is why it surrounds the one call and is put back before anything is
  // checked.
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  const std::string written = lib.save_to_library(nullptr, "Sky");
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(written, "");
  EXPECT_EQ(lftest::TempDir::read(old), "old entry bytes");
  EXPECT_GE(boxes.count(), 2u);  // the question, then why it failed
  // Neither a temporary file nor the texture folder the failed store made is left.
  EXPECT_EQ(tree_of(lib_dir()), (std::set<std::string>{"Sky.skybox"}));
}

// The preview is part of the entry: one that cannot be written stores
// nothing, an old entry keeping its file and its preview; one with nothing
// to draw keeps the preview the entry had.
TEST_F(PresetLibraryTest, APreviewIsStoredWithItsEntryOrNotAtAll) {
  struct Case {
    const char* what;
    bool over_old;
    // Above zero the preview was written, zero means there was nothing to draw, and a negative
    // value is an errno with its sign turned.
    int drawn;     // what the preview hook answers
    bool stored;   // the store succeeds
    const char* preview;  // the entry's preview afterwards ("" none)
  };
  const Case cases[] = {
      {"new entry, the preview written", false, 1, true, "new preview"},
      {"new entry, no room for the preview", false, -ENOSPC, false, ""},
      {"over an entry, no room for the preview", true, -ENOSPC, false, "old preview"},
      {"over an entry, the preview written", true, 1, true, "new preview"},
      {"over an entry, nothing to draw", true, 0, true, "old preview"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove_all(lib_dir(), ec);
    if (c.over_old) {
      dir.write("SysDataE/skybox/N.skybox", "old entry bytes");
      dir.write("SysDataE/skybox/N_textures/preview.jpg", "old preview");
    }
    // For a new entry the library folder is not there and this is empty, so a failed store must
    // leave no entry file or texture folder behind.
    const auto before = tree_of(lib_dir());
    PresetKind k = kind("new");
    k.write_preview = [&c](const std::string& file) {
      if (c.drawn > 0) TempDirWrite(file, "new preview");
      return c.drawn;
    };
    lftest::MessageBoxRecorder boxes;
    if (c.over_old) boxes.answer(Answer::Yes);
    NamePrompt prompt({"N"});
    const std::string file = CPresetLibrary(k).save_to_library(nullptr, "N");
    const std::string preview = folder() + "N_textures/preview.jpg";
    // A missing preview is read as an empty string, to match the "" in the table.
    EXPECT_EQ(fs::exists(preview) ? lftest::TempDir::read(preview) : std::string(), c.preview);
    if (c.stored) {
      EXPECT_EQ(file, folder() + "N.skybox");
      EXPECT_EQ(stored_text(file), "new");
      EXPECT_EQ(tree_of(lib_dir()), (std::set<std::string>{"N.skybox", "N_textures", "N_textures/preview.jpg"}));
      continue;
    }
    EXPECT_EQ(file, "");
    ASSERT_FALSE(boxes.texts().empty());
    // The last box gives the reason: the hook's -ENOSPC comes back as the system's text for
    // ENOSPC, next to the preview's path within the library.
    EXPECT_EQ(boxes.texts().back(), folder() + "N.skybox, 保存失败, 原有文件未改变。\n预览图无法保存 (N_textures/preview.jpg: " +
                                        std::string(std::strerror(ENOSPC)) + ")");
    EXPECT_EQ(tree_of(lib_dir()), before);
    if (c.over_old) {
      EXPECT_EQ(lftest::TempDir::read(folder() + "N.skybox"), "old entry bytes");
    }
  }
}

// A part of an entry that cannot go keeps the whole entry: the texture
// folder moved aside first comes back when the preset file (a mount point
// of its own here) cannot follow.
TEST_F(PresetLibraryTest, DeleteIsAllOrNothing) {
  // The mounts below need a mount namespace of the test thread's own; where the system doesn't
  // grant one, the test is skipped.
  owndisk::ThreadMounts mounts;
  if (!mounts.ok()) GTEST_SKIP() << "no mount namespace for the test thread";
  CPresetLibrary lib(kind());
  {
    NamePrompt prompt({"D"});
    ASSERT_FALSE(lib.save_to_library(nullptr, "D").empty());
  }
  CImageListCtrl list;
  lib.setup_list(list);
  lib.fill_list(list);
  ASSERT_EQ(list.get_item_count(), 1);
  list.select_item(0, 0);
  const std::string file = folder() + "D.skybox";
  const auto before = tree_of(lib_dir());
  // Makes the mounts private all the way down, so the bind mount below doesn't spread to other
  // namespaces.
  ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
  // Binding the file onto itself changes nothing in its content but makes it a mount point, which
  // can't be renamed or removed: the system answers EBUSY.
  ASSERT_EQ(::mount(file.c_str(), file.c_str(), nullptr, MS_BIND, nullptr), 0);
  lftest::MessageBoxRecorder boxes;
  boxes.answer(Answer::Yes);
  EXPECT_EQ(lib.delete_selected(list, nullptr), 0);
  EXPECT_EQ(boxes.texts().back(), file + ", 删除失败, 原有文件未改变。\n无法删除 (D.skybox: " +
                                      std::string(std::strerror(EBUSY)) + ")");
  // The same tree as before means that "D_textures" is back under its own name and nothing moved
  // aside is left.
  EXPECT_EQ(tree_of(lib_dir()), before);
  EXPECT_EQ(list.get_item_count(), 1);
  // With the mount gone the same deletion must succeed, which shows that the failed attempt left
  // the entry in working order.
  ASSERT_TRUE(owndisk::unmount(file));
  list.select_item(0, 0);
  boxes.answer(Answer::Yes);
  EXPECT_EQ(lib.delete_selected(list, nullptr), 1);
  EXPECT_EQ(tree_of(lib_dir()), std::set<std::string>{});
  EXPECT_EQ(list.get_item_count(), 0);
}

TEST_F(PresetLibraryTest, ListDeleteAndApply) {
  lftest::MessageBoxRecorder boxes;
  PresetKind k = kind();
  // Entries whose preview name is empty are left out of the list.
  k.preview_path = [](const std::string& f) {
    // For ".../B.skybox" the extension is cut and the suffix added, giving
    // ".../B_textures/preview.jpg".
    return f.find("Hidden") != std::string::npos ? std::string() : fs::path(f).replace_extension().string() +
                                                                       "_textures/preview.jpg";
  };
  std::vector<std::string> loaded, missing;
  k.load = [&](CPakNode* root, const CTexPathInfo& info, const std::string& file) {
    std::string text;
    root->get_str_node("SkyBox", text);
    // File, payload and texture path go into one string, so that a single check covers what the
    // hook was given.
    loaded.push_back(file + "|" + text + "|" + info.get_tex_path());
  };
  k.on_missing = [&](const std::string& f) { missing.push_back(f); };
  CPresetLibrary lib(k);
  // Saved in the order B, A, yet the list below shows A first, so row 1 is B from here on.
  for (const char* name : {"B", "A", "Hidden"}) {
    NamePrompt prompt({name});
    ASSERT_FALSE(lib.save_to_library(nullptr, name).empty());
  }
  CImageListCtrl list;
  lib.setup_list(list);
  lib.fill_list(list);
  ASSERT_EQ(list.get_item_count(), 2);
  EXPECT_EQ(list.get_item_text(0), "A");
  EXPECT_EQ(list.get_item_text(1), "B");

  list.select_item(1, 0);
  EXPECT_EQ(lib.apply_selected(list), 1);
  // The textures are read from a working copy of the entry's folder.
  ASSERT_EQ(loaded.size(), 1u);
  const std::string head = folder() + "B.skybox|sky|";
  // rfind from position 0 finds a match only at the start, so this tests for a prefix. What
  // follows the prefix is the texture path.
  ASSERT_EQ(loaded[0].rfind(head, 0), 0u) << loaded[0];
  const std::string copy = loaded[0].substr(head.size());
  EXPECT_EQ(copy.rfind(CPresetLibrary::applied_textures_root(), 0), 0u) << copy;
  EXPECT_EQ(lftest::TempDir::read(copy + "preview.jpg"), "jpg");

  boxes.answer(Answer::No);
  EXPECT_EQ(lib.delete_selected(list, nullptr), 0);
  EXPECT_TRUE(fs::exists(lib_dir() / "B.skybox"));
  list.select_item(1, 0);
  boxes.answer(Answer::Yes);
  // Returns the number of entries deleted; the refused question above gave 0.
  EXPECT_EQ(lib.delete_selected(list, nullptr), 1);
  EXPECT_FALSE(fs::exists(lib_dir() / "B.skybox"));
  EXPECT_FALSE(fs::exists(lib_dir() / "B_textures"));
  EXPECT_EQ(lftest::TempDir::read(copy + "preview.jpg"), "jpg");  // the applied copy stays
  // Copies left loose under the root by older builds go when an editor
  // starts; this process's own stay until it clears up.
  const fs::path root = CPresetLibrary::applied_textures_root();
  TempDirWrite((root / "preset-Ab12Cd" / "preview.jpg").string(), "loose");
  // Must tell the loose folder from the copy this process still uses, which the next two checks
  // show.
  CPresetLibrary::remove_abandoned_applied_copies();
  EXPECT_FALSE(fs::exists(root / "preset-Ab12Cd"));
  EXPECT_EQ(lftest::TempDir::read(copy + "preview.jpg"), "jpg");
  CPresetLibrary::remove_applied_copies();
  EXPECT_FALSE(fs::exists(copy));
  // Equal to the end iterator means the root is still there but empty. A missing root would throw
  // here.
  EXPECT_EQ(fs::directory_iterator(root), fs::directory_iterator());
  ASSERT_EQ(list.get_item_count(), 1);
  EXPECT_EQ(list.get_item_text(0), "A");

  // An entry removed behind the list's back: the kind's message, then its hook.
  fs::remove(lib_dir() / "A.skybox");
  list.select_item(0, 0);
  // Drops the earlier questions, so that the list compared below holds just the message of this
  // apply.
  boxes.clear();
  EXPECT_EQ(lib.apply_selected(list), 0);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{folder() + "A.skybox, 该天空盒文件不存在!"});
  EXPECT_EQ(missing, std::vector<std::string>{folder() + "A.skybox"});
}

TEST_F(PresetLibraryTest, EntryFilesCutShortAreRefusedUnread) {
  lftest::MessageBoxRecorder boxes;
  PresetKind k = kind();
  int loads = 0;
  k.load = [&](CPakNode*, const CTexPathInfo&, const std::string&) { ++loads; };
  CPresetLibrary lib(k);
  {
    NamePrompt prompt({"A"});
    ASSERT_FALSE(lib.save_to_library(nullptr, "A").empty());
  }
  const std::string entry = folder() + "A.skybox";
  // Each round overwrites the same entry file. Its texture folder and preview stay from the save
  // above, so the entry is still listed and can be selected.
  for (const lftest::CutTreeFile& c : lftest::cut_tree_files()) {
    SCOPED_TRACE(c.what);
    TempDirWrite(entry, c.bytes);
    CImageListCtrl list;
    lib.setup_list(list);
    lib.fill_list(list);
    ASSERT_EQ(list.get_item_count(), 1);
    list.select_item(0, 0);
    boxes.clear();
    EXPECT_EQ(lib.apply_selected(list), 0);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{entry + " , 不是一个有效的tpk格式文件!"});
  }
  // Counted over all the cut files: the load hook must not see even the part of an entry that
  // could still be read.
  EXPECT_EQ(loads, 0);
}

}  // namespace

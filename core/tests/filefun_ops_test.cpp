// File operations: existence and identity, status snapshots, copying with
// the batch overwrite answers, renaming, folder creation and deleting.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/file/filefun.h"
#include "core/filedlg/filedlg.h"
#include "testsupport/filesizelimit.h"
#include "testsupport/testsupport.h"

namespace fs = std::filesystem;

namespace {

// Scripts the overwrite question and records what it was asked.
class OverwriteScript {
 public:
  struct Ask {
    std::string src, dst, title;
  };
  OverwriteScript() {
    previous_ = set_file_overwrite_handler([this](const std::string& s, const std::string& d, const std::string& t) {
      asks.push_back({s, d, t});
      if (answers_.empty()) {
        ADD_FAILURE() << "unexpected overwrite question for " << d;
        return fo_btn_no;
      }
      fo_dlg_btn a = answers_.front();
      answers_.pop_front();
      return a;
    });
  }
  ~OverwriteScript() { set_file_overwrite_handler(std::move(previous_)); }
  void answer(fo_dlg_btn a) { answers_.push_back(a); }
  std::vector<Ask> asks;

 private:
  std::deque<fo_dlg_btn> answers_;
  file_overwrite_handler previous_;
};

std::string s(const fs::path& p) { return p.string(); }

class FilefunOps : public lftest::TempEnvTest {
 protected:
  fs::path root() const { return dir.path(); }
};

TEST_F(FilefunOps, ExistenceOfFilesAndFolders) {
  fs::path f = dir.write("d/sub/file.txt", "x");
  EXPECT_EQ(filefun::file_exist(s(f)), 1);
  EXPECT_EQ(filefun::file_exist(s(root() / "d" / "sub")), 0) << "a folder is not a file";
  EXPECT_EQ(filefun::file_exist(s(root() / "d/none.txt")), 0);
  EXPECT_EQ(filefun::file_exist(""), 0);
  EXPECT_EQ(filefun::file_exist(static_cast<const char*>(nullptr)), 0);
  // Stored paths with the other separator name the same file.
  std::string back = s(f);
  for (char& c : back)
    if (c == '/') c = '\\';
  EXPECT_EQ(filefun::file_exist(back), 1);

  EXPECT_EQ(filefun::path_exist(s(root() / "d" / "sub")), 1);
  EXPECT_EQ(filefun::path_exist(s(root() / "d" / "sub") + "/"), 1);
  EXPECT_EQ(filefun::path_exist(s(root() / "d" / "sub") + "\\\\"), 1);
  EXPECT_EQ(filefun::path_exist(s(f)), 0) << "a file is not a folder";
  EXPECT_EQ(filefun::path_exist("/"), 1);
  EXPECT_EQ(filefun::path_exist("\\"), 1);
  EXPECT_EQ(filefun::path_exist(""), 0);
}

TEST_F(FilefunOps, SameFileIsDecidedByIdentity) {
  fs::path a = dir.write("a/one.bin", "same bytes");
  fs::path b = dir.write("b/one.bin", "same bytes");
  // Give both the same modification time: they are still different files.
  fs::last_write_time(b, fs::last_write_time(a));
  EXPECT_EQ(filefun::is_same_file(s(a), s(b)), 0);
  EXPECT_EQ(filefun::is_same_file(s(a), s(root() / "a" / "." / "one.bin")), 1);
  fs::create_hard_link(a, root() / "a" / "hard.bin");
  EXPECT_EQ(filefun::is_same_file(s(a), s(root() / "a" / "hard.bin")), 1);
  EXPECT_EQ(filefun::is_same_file(s(a), s(root() / "a" / "missing.bin")), 0);
  EXPECT_EQ(filefun::is_same_file(s(root() / "a"), s(root() / "a")), 0) << "folders are not files";
}

TEST_F(FilefunOps, CanWriteKeepsContentsAndMakesFolders) {
  fs::path f = dir.write("w/keep.txt", "contents");
  EXPECT_EQ(filefun::can_write_to_file(s(f), 0), 1);
  EXPECT_EQ(lftest::TempDir::read(f), "contents");
  fs::path deep = root() / "new" / "deeper" / "f.txt";
  EXPECT_EQ(filefun::can_write_to_file(s(deep), 0), 0);
  EXPECT_FALSE(fs::exists(root() / "new"));
  EXPECT_EQ(filefun::can_write_to_file(s(deep), 1), 1);
  EXPECT_TRUE(fs::is_regular_file(deep));
  EXPECT_EQ(filefun::can_write_to_file("", 1), 0);
}

TEST_F(FilefunOps, StatusSnapshotsAndChanges) {
  fs::path f = root() / "st.txt";
  file_status missing;
  EXPECT_EQ(filefun::get_file_status(s(f), missing), 0);
  EXPECT_EQ(missing.size, -1);
  EXPECT_EQ(filefun::file_changed(s(f).c_str(), missing), fs_unchanged);

  dir.write("st.txt", "12345");
  EXPECT_EQ(filefun::file_changed(s(f).c_str(), missing), fs_created);
  file_status now;
  ASSERT_EQ(filefun::get_file_status(s(f), now), 1);
  EXPECT_EQ(now.size, 5);
  EXPECT_EQ(now.full_name, s(f));
  EXPECT_EQ(now.attribute & file_attr_directory, 0);
  EXPECT_EQ(filefun::file_changed(s(f).c_str(), now), fs_unchanged);

  // Same size, another modification time.
  fs::last_write_time(f, fs::last_write_time(f) + std::chrono::seconds(5));
  EXPECT_EQ(filefun::file_changed(s(f).c_str(), now), fs_changed);

  fs::remove(f);
  EXPECT_EQ(filefun::file_changed(s(f).c_str(), now), fs_removed);
  EXPECT_EQ(filefun::file_changed(nullptr, now), fs_unchanged);

  file_status d;
  ASSERT_EQ(filefun::get_file_status(s(root()), d), 1);
  EXPECT_NE(d.attribute & file_attr_directory, 0);
}

TEST_F(FilefunOps, EnsureAndCreatePath) {
  const std::string no_slash = s(root() / "e1" / "e2");
  EXPECT_EQ(filefun::ensure_path(no_slash), 0);
  EXPECT_FALSE(fs::exists(root() / "e1"));
  EXPECT_EQ(filefun::ensure_path(no_slash + "/e3/"), 1);
  EXPECT_TRUE(fs::is_directory(root() / "e1" / "e2" / "e3"));
  EXPECT_EQ(filefun::ensure_path(no_slash + "/e3/"), 1) << "an existing folder";
  // Stored form with backslashes.
  std::string win = s(root()) + "\\w1\\w2\\";
  EXPECT_EQ(filefun::ensure_path(win), 1);
  EXPECT_TRUE(fs::is_directory(root() / "w1" / "w2"));
  // The last part of a path without a trailing separator is a name.
  EXPECT_EQ(filefun::create_path(s(root() / "c1" / "name")), 0);
  EXPECT_TRUE(fs::is_directory(root() / "c1"));
  EXPECT_FALSE(fs::exists(root() / "c1" / "name"));
  // A level that cannot be made stops the walk.
  dir.write("blocker", "file");
  EXPECT_EQ(filefun::ensure_path(s(root() / "blocker" / "x") + "/"), 0);
}

TEST_F(FilefunOps, FindsTheRealSpellingOfAStoredPath) {
  dir.write("Tex/Sub/Wood.JPG", "j");
  dir.write("Tex/Sub/wood.jpg", "k");
  dir.write("Tex/Sub/Stone.png", "s");
  EXPECT_EQ(filefun::find_real_path(s(root() / "tex" / "SUB" / "stone.PNG")), s(root() / "Tex/Sub/Stone.png"));
  // An exact spelling is used as it is.
  EXPECT_EQ(filefun::find_real_path(s(root() / "Tex/Sub/Wood.JPG")), s(root() / "Tex/Sub/Wood.JPG"));
  // Of two spellings that differ only in case, the smallest name wins.
  EXPECT_EQ(filefun::find_real_path(s(root() / "tex/sub/WOOD.JPG")), s(root() / "Tex/Sub/Wood.JPG"));
  // Backslashes and folders with a trailing separator.
  std::string win = s(root()) + "\\TEX\\sub\\";
  EXPECT_EQ(filefun::find_real_path(win), s(root() / "Tex/Sub") + "/");
  EXPECT_EQ(filefun::find_real_path(s(root() / "tex/none.jpg")), "");
  EXPECT_EQ(filefun::find_real_path(""), "");
  EXPECT_EQ(filefun::convert_to_long_file_name(s(root() / "tex/sub/wood.JPG")), s(root() / "Tex/Sub/Wood.JPG"));
  EXPECT_EQ(filefun::convert_to_long_file_name("C:\\no\\such"), "C:/no/such");
}

TEST_F(FilefunOps, BrotherImage) {
  std::string found;
  dir.write("img/a.png", "p");
  dir.write("img/a.bmp", "b");
  EXPECT_EQ(filefun::find_exist_brother_img_filename(s(root() / "img/a.png"), found), 1);
  EXPECT_EQ(found, s(root() / "img/a.bmp"));
  dir.write("img/a.JPG", "j");
  EXPECT_EQ(filefun::find_exist_brother_img_filename(s(root() / "img/a.png"), found), 1);
  EXPECT_EQ(found, s(root() / "img/a.JPG")) << ".jpg comes first, found whatever its case";
  // A .jpeg file is of the jpg type: its .jpg sibling is skipped.
  dir.write("img/b.jpeg", "j");
  dir.write("img/b.jpg", "j");
  found.clear();
  EXPECT_EQ(filefun::find_exist_brother_img_filename(s(root() / "img/b.jpeg"), found), 0);
  EXPECT_EQ(found, "");
  EXPECT_EQ(filefun::find_exist_brother_img_filename("a.png", found), 0) << "a bare name";
}

// ---- copying ----

TEST_F(FilefunOps, CopyBatchWithTheFourAnswers) {
  lftest::MessageBoxRecorder boxes;
  OverwriteScript script;
  const fs::path src = root() / "src", dst = root() / "dst";
  std::vector<std::string> names = {"f0.txt", "f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt"};
  for (const std::string& n : names) dir.write("src/" + n, "new " + n);
  // Targets 0-4 exist; 5 does not.
  for (int i = 0; i < 5; ++i) dir.write("dst/" + names[i], "old");
  const std::string folder = s(dst) + "/";

  // yes: this one is replaced, the state stays "ask".
  file_overwrite_flag flag = fo_ask;
  script.answer(fo_btn_yes);
  EXPECT_EQ(filefun::copy_file_to_a_folder(s(src / names[0]), folder, "", flag, 1), 1);
  EXPECT_EQ(flag, fo_ask);
  EXPECT_EQ(lftest::TempDir::read(dst / names[0]), "new f0.txt");
  ASSERT_EQ(script.asks.size(), 1u);
  EXPECT_EQ(script.asks[0].src, s(src / names[0]));
  EXPECT_EQ(script.asks[0].dst, s(dst / names[0]));
  EXPECT_EQ(script.asks[0].title, "文件替换确认");

  // no: skipped, counted as done, state stays.
  script.answer(fo_btn_no);
  EXPECT_EQ(filefun::copy_file_to_a_folder(s(src / names[1]), folder, "", flag, 1), 1);
  EXPECT_EQ(flag, fo_ask);
  EXPECT_EQ(lftest::TempDir::read(dst / names[1]), "old");

  // no to all: skipped, and every later existing target too, without asking.
  script.answer(fo_btn_no_all);
  EXPECT_EQ(filefun::copy_file_to_a_folder(s(src / names[2]), folder, "", flag, 1), 1);
  EXPECT_EQ(flag, fo_skip_all);
  EXPECT_EQ(filefun::copy_file_to_a_folder(s(src / names[3]), folder, "", flag, 1), 1);
  EXPECT_EQ(lftest::TempDir::read(dst / names[2]), "old");
  EXPECT_EQ(lftest::TempDir::read(dst / names[3]), "old");
  // A target that does not exist is still copied.
  EXPECT_EQ(filefun::copy_file_to_a_folder(s(src / names[5]), folder, "", flag, 1), 1);
  EXPECT_EQ(lftest::TempDir::read(dst / names[5]), "new f5.txt");
  EXPECT_EQ(script.asks.size(), 3u);

  // A new batch: yes to all replaces this and every later one without asking.
  flag = fo_ask;
  script.answer(fo_btn_yes_all);
  EXPECT_EQ(filefun::copy_file_to_a_folder(s(src / names[3]), folder, "", flag, 1), 1);
  EXPECT_EQ(flag, fo_overwrite_all);
  EXPECT_EQ(filefun::copy_file_to_a_folder(s(src / names[4]), folder, "renamed.txt", flag, 1), 1);
  EXPECT_EQ(filefun::copy_file_to_a_folder(s(src / names[4]), folder, "", flag, 1), 1);
  EXPECT_EQ(lftest::TempDir::read(dst / names[3]), "new f3.txt");
  EXPECT_EQ(lftest::TempDir::read(dst / names[4]), "new f4.txt");
  EXPECT_EQ(lftest::TempDir::read(dst / "renamed.txt"), "new f4.txt");
  EXPECT_EQ(script.asks.size(), 4u);
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(FilefunOps, CopyOntoItselfAndBadSources) {
  lftest::MessageBoxRecorder boxes;
  OverwriteScript script;
  fs::path f = dir.write("self/a.txt", "a");
  file_overwrite_flag flag = fo_ask;
  EXPECT_EQ(filefun::copy_file_to_a_folder(s(f), s(root() / "self") + "/", "", flag, 1), 1);
  EXPECT_EQ(filefun::copy_file_to_a_folder(s(f), s(root() / "self" / "." ) + "/", "", flag, 1), 1);
  EXPECT_EQ(lftest::TempDir::read(f), "a");
  EXPECT_TRUE(script.asks.empty());
  EXPECT_EQ(filefun::copy_file_to_a_folder("a.txt", s(root()), "", flag, 1), 0) << "a bare name";
  EXPECT_EQ(filefun::copy_file_to_a_folder(s(root() / "none.txt"), s(root()), "", flag, 1), 0);
  EXPECT_EQ(filefun::copy_file_to_a_folder(s(root() / "self"), s(root()) + "/x/", "", flag, 1), 0);
  EXPECT_EQ(boxes.count(), 0u);

  // Names that differ only in case are two files here: the copy happens.
  dir.write("case/A.txt", "upper");
  EXPECT_EQ(filefun::copy_file_to_a_folder(s(root() / "case/A.txt"), s(root() / "case") + "/", "a.txt", flag, 1), 1);
  EXPECT_EQ(lftest::TempDir::read(root() / "case/a.txt"), "upper");
}

TEST_F(FilefunOps, CopyFailureIsReportedWhenAsked) {
  lftest::MessageBoxRecorder boxes;
  fs::path f = dir.write("a.txt", "a");
  const std::string missing = s(root() / "no" / "such") + "/";
  file_overwrite_flag flag = fo_ask;
  EXPECT_EQ(filefun::copy_file_to_a_folder(s(f), missing, "", flag, 0), 0);
  EXPECT_EQ(boxes.count(), 0u);
  EXPECT_EQ(filefun::copy_file_to_a_folder(s(f), missing, "", flag, 1), 0);
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.texts()[0], "复制文件从：\n" + s(f) + "\n到：\n" + missing + "a.txt\n失败！");
}

TEST_F(FilefunOps, CopyReplacesALinkInsteadOfWritingThroughIt) {
  OverwriteScript script;
  fs::path outside = dir.write("outside/victim.txt", "precious");
  fs::path src = dir.write("src/victim.txt", "new");
  fs::create_directories(root() / "dst");
  fs::create_symlink(outside, root() / "dst" / "victim.txt");
  file_overwrite_flag flag = fo_overwrite_all;
  EXPECT_EQ(filefun::copy_file_to_a_folder(s(src), s(root() / "dst") + "/", "", flag, 0), 1);
  EXPECT_EQ(lftest::TempDir::read(outside), "precious");
  EXPECT_FALSE(fs::is_symlink(root() / "dst" / "victim.txt"));
  EXPECT_EQ(lftest::TempDir::read(root() / "dst" / "victim.txt"), "new");
  // Nothing of the copy is left behind beside it.
  int entries = 0;
  for (auto& e : fs::directory_iterator(root() / "dst")) { (void)e; ++entries; }
  EXPECT_EQ(entries, 1);
}

// A copy that cannot be written whole says the system's reason (here the
// file size limit, as a full disk would say its own), and leaves nothing.
TEST_F(FilefunOps, ACopyCutShortGivesTheSystemsReasonAndLeavesNothing) {
  const fs::path src = dir.write("src/big.bin", std::string(300 * 1024, 'b'));
  fs::create_directories(root() / "dst");
  std::error_code ec;
  int copied = -1;
  {
    lftest::FileSizeLimit limit(100 * 1024);
    copied = filefun::copy_file_as_new(s(src), s(root() / "dst" / "big.bin"), ec);
  }
  EXPECT_EQ(copied, 0);
  EXPECT_EQ(ec.value(), EFBIG) << ec.message();
  EXPECT_TRUE(fs::is_empty(root() / "dst"));

  // With room, the copy is whole and keeps the source's permissions.
  fs::permissions(src, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(filefun::copy_file_as_new(s(src), s(root() / "dst" / "big.bin"), ec), 1) << ec.message();
  EXPECT_EQ(lftest::TempDir::read(root() / "dst" / "big.bin"), lftest::TempDir::read(src));
  EXPECT_EQ(fs::status(root() / "dst" / "big.bin").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A tree copied under a new name is whole or not there: a file that cannot
// be written whole (the file size limit here, as a full disk) fails the
// copy, which names that file and leaves neither the target nor its stage.
// The bytes a copy needs count the regular files, not what a link names.
TEST_F(FilefunOps, ATreeCopyIsWholeOrNamesTheFileThatFailed) {
  dir.write("src/a.txt", "aaaa");
  const fs::path big = dir.write("src/sub/big.bin", std::string(300 * 1024, 'b'));
  dir.write("outside.bin", std::string(1000, 'o'));
  fs::create_symlink(root() / "outside.bin", root() / "src" / "link");
  EXPECT_EQ(filefun::tree_bytes(s(root() / "src")), 4u + 300 * 1024);
  EXPECT_EQ(filefun::tree_bytes(s(big)), 300u * 1024);
  EXPECT_EQ(filefun::tree_bytes(s(root() / "src" / "link")), 0u);
  EXPECT_EQ(filefun::tree_bytes(s(root() / "missing")), 0u);

  const std::string src = s(root() / "src"), target = s(root() / "dst"), stage = s(root() / "dst-part");
  std::error_code ec;
  std::string failed;
  int copied = -1;
  {
    lftest::FileSizeLimit limit(100 * 1024);
    copied = filefun::copy_tree_as_new(src, target, stage, ec, &failed);
  }
  EXPECT_EQ(copied, 0);
  EXPECT_EQ(ec.value(), EFBIG) << ec.message();
  EXPECT_EQ(failed, s(big));
  EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(stage)));

  // With room the copy is whole, the link a link; a second copy finds the
  // name taken.
  ASSERT_EQ(filefun::copy_tree_as_new(src, target, stage, ec, &failed), 1) << ec.message();
  EXPECT_EQ(lftest::TempDir::tree(target), lftest::TempDir::tree(src));
  EXPECT_TRUE(fs::is_symlink(root() / "dst" / "link"));
  EXPECT_EQ(filefun::copy_tree_as_new(src, target, stage, ec, &failed), 0);
  EXPECT_EQ(ec, std::errc::file_exists);
  EXPECT_EQ(failed, src);
  EXPECT_FALSE(fs::exists(fs::symlink_status(stage)));
}

// A group of renames either all happen or none: the one that fails gives
// the system's reason and those before it go back.
TEST_F(FilefunOps, RenamesOfAGroupAllHappenOrNone) {
  dir.write("lib/a.material", "m");
  dir.write("lib/a.jpg", "j");
  dir.write("lib/a_textures/wood.png", "w");
  const auto before = lftest::TempDir::tree(root() / "lib");
  const auto in = [this](const char* name) { return s(root() / "lib" / name); };
  int err = 0;
  // The last cannot go (its folder is missing): the first two come back.
  EXPECT_EQ(filefun::rename_all_or_none({{in("a.material"), in("b.material")},
                                         {"", in("never")},
                                         {in("a.jpg"), in("b.jpg")},
                                         {in("a_textures"), in("no/b_textures")}},
                                        err),
            3);
  EXPECT_EQ(err, ENOENT);
  EXPECT_EQ(lftest::TempDir::tree(root() / "lib"), before);

  EXPECT_EQ(filefun::rename_all_or_none({{in("a.material"), in("b.material")}, {in("a.jpg"), in("b.jpg")}}, err), -1);
  EXPECT_EQ(err, 0);
  EXPECT_TRUE(fs::exists(in("b.material")) && fs::exists(in("b.jpg")) && !fs::exists(in("a.jpg")));
}

TEST_F(FilefunOps, CopyFolderCopiesTheTreeWithoutFollowingLinks) {
  OverwriteScript script;
  dir.write("tree/a.txt", "a");
  dir.write("tree/sub/b.txt", "b");
  dir.write("tree/sub/deeper/c.txt", "c");
  dir.write("elsewhere/secret.txt", "s");
  fs::create_directory_symlink(root() / "elsewhere", root() / "tree" / "link_dir");
  fs::create_symlink("a.txt", root() / "tree" / "link_file");
  fs::create_directory_symlink(root() / "tree", root() / "tree" / "sub" / "loop");
  dir.write("out/a.txt", "old");

  file_overwrite_flag flag = fo_ask;
  script.answer(fo_btn_no);
  EXPECT_EQ(filefun::copy_folder(s(root() / "tree") + "/", s(root() / "out") + "/", flag), 1);
  EXPECT_EQ(lftest::TempDir::read(root() / "out/a.txt"), "old");
  EXPECT_EQ(lftest::TempDir::read(root() / "out/sub/b.txt"), "b");
  EXPECT_EQ(lftest::TempDir::read(root() / "out/sub/deeper/c.txt"), "c");
  // Links arrive as links with the same target text.
  ASSERT_TRUE(fs::is_symlink(root() / "out/link_dir"));
  EXPECT_EQ(fs::read_symlink(root() / "out/link_dir"), root() / "elsewhere");
  ASSERT_TRUE(fs::is_symlink(root() / "out/link_file"));
  EXPECT_EQ(fs::read_symlink(root() / "out/link_file"), "a.txt");
  ASSERT_TRUE(fs::is_symlink(root() / "out/sub/loop"));
  EXPECT_EQ(script.asks.size(), 1u);

  // Missing source; a target inside the source is refused and nothing made.
  EXPECT_EQ(filefun::copy_folder(s(root() / "none") + "/", s(root() / "out2") + "/", flag), 0);
  EXPECT_EQ(filefun::copy_folder(s(root() / "tree") + "/", s(root() / "tree/sub/inner") + "/", flag), 0);
  EXPECT_FALSE(fs::exists(root() / "tree/sub/inner"));
  // ... also when the target is reached through a link into the source.
  fs::create_directory_symlink(root() / "tree", root() / "alias");
  EXPECT_EQ(filefun::copy_folder(s(root() / "tree") + "/", s(root() / "alias/sub/inner2") + "/", flag), 0);
  EXPECT_FALSE(fs::exists(root() / "tree/sub/inner2"));
  // Without trailing separators (stored form with backslashes).
  std::string win_dst = s(root()) + "\\out3";
  EXPECT_EQ(filefun::copy_folder(s(root() / "tree" / "sub"), win_dst, flag), 1);
  EXPECT_EQ(lftest::TempDir::read(root() / "out3/deeper/c.txt"), "c");
}

// ---- renaming ----

TEST_F(FilefunOps, RenameFileAndFolder) {
  lftest::MessageBoxRecorder boxes;
  fs::path a = dir.write("r/a.txt", "a");
  fs::path b = dir.write("r/b.txt", "b");
  EXPECT_EQ(filefun::rename_file(s(root() / "r/none.txt"), s(root() / "r/x.txt")), 0);
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.texts()[0], s(root() / "r/none.txt") + " : 源文件不存在!");

  // An existing target is not replaced.
  EXPECT_EQ(filefun::rename_file(s(a), s(b)), 0);
  EXPECT_EQ(boxes.count(), 2u);
  EXPECT_EQ(lftest::TempDir::read(b), "b");
  EXPECT_EQ(lftest::TempDir::read(a), "a");

  EXPECT_EQ(filefun::rename_file(s(a), s(root() / "r/c.txt")), 1);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(lftest::TempDir::read(root() / "r/c.txt"), "a");

  boxes.clear();
  EXPECT_EQ(filefun::rename_dir(s(root() / "nodir"), s(root() / "x")), 0);
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.texts()[0], s(root() / "nodir") + " : 源目录不存在!");
  fs::create_directories(root() / "taken");
  EXPECT_EQ(filefun::rename_dir(s(root() / "r"), s(root() / "taken")), 0);
  EXPECT_TRUE(fs::exists(root() / "r" / "b.txt"));
  EXPECT_EQ(filefun::rename_dir(s(root() / "r") + "/", s(root() / "r2") + "/"), 1);
  EXPECT_EQ(lftest::TempDir::read(root() / "r2/b.txt"), "b");
}

// ---- deleting ----

TEST_F(FilefunOps, DeleteRemovesTreesButNeverFollowsLinks) {
  lftest::MessageBoxRecorder boxes;
  dir.write("keep/precious.txt", "p");
  dir.write("del/a.txt", "a");
  dir.write("del/sub/b.txt", "b");
  fs::create_directory_symlink(root() / "keep", root() / "del" / "sub" / "to_keep");
  fs::create_symlink(root() / "keep" / "precious.txt", root() / "del" / "file_link");
  EXPECT_EQ(filefun::delete_file_or_dir(s(root() / "del") + "/", 0), 1);
  EXPECT_FALSE(fs::exists(fs::symlink_status(root() / "del")));
  EXPECT_EQ(lftest::TempDir::read(root() / "keep" / "precious.txt"), "p");

  // A link given as the path is removed as a link.
  fs::create_directory_symlink(root() / "keep", root() / "link");
  EXPECT_EQ(filefun::delete_file_or_dir(s(root() / "link"), 0), 1);
  EXPECT_FALSE(fs::exists(fs::symlink_status(root() / "link")));
  EXPECT_EQ(lftest::TempDir::read(root() / "keep" / "precious.txt"), "p");
  // ... also written with a trailing separator, which would otherwise reach through it.
  fs::create_directory_symlink(root() / "keep", root() / "link2");
  EXPECT_EQ(filefun::delete_file_or_dir(s(root() / "link2") + "/", 0), 1);
  EXPECT_EQ(lftest::TempDir::read(root() / "keep" / "precious.txt"), "p");

  // A single file, in the stored form.
  fs::path f = dir.write("one.txt", "1");
  std::string win = s(f);
  for (char& c : win)
    if (c == '/') c = '\\';
  EXPECT_EQ(filefun::delete_file_or_dir(win, 0), 1);
  EXPECT_FALSE(fs::exists(f));
  EXPECT_EQ(filefun::delete_file_or_dir(s(f), 0), 0) << "nothing to delete";
  EXPECT_EQ(filefun::delete_file_or_dir("", 0), 1);
  EXPECT_EQ(boxes.count(), 0u) << "no boxes without with_ui";
}

TEST_F(FilefunOps, DeleteAsksAndReportsWithUi) {
  lftest::MessageBoxRecorder boxes;
  fs::path f = dir.write("ask.txt", "1");
  boxes.answer(platform::ui::Answer::No);
  EXPECT_EQ(filefun::delete_file_or_dir(s(f), 1), 0);
  EXPECT_TRUE(fs::exists(f));
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.boxes()[0].buttons, platform::ui::Buttons::YesNo);
  boxes.answer(platform::ui::Answer::Yes);
  EXPECT_EQ(filefun::delete_file_or_dir(s(f), 1), 1);
  EXPECT_FALSE(fs::exists(f));
  EXPECT_EQ(filefun::delete_file_or_dir(s(f), 1), 0);
  EXPECT_EQ(boxes.count(), 3u) << "a failure is reported";
}

// Dangerous paths are refused before anything is asked: with with_ui the
// confirmation would come first, and it is answered "no", so even a broken
// refusal deletes nothing here.
TEST_F(FilefunOps, DeleteRefusesRootsHomeAndFoldersAboveIt) {
  lftest::MessageBoxRecorder boxes;
  fs::path home = root() / "users" / "me" / "home";
  fs::create_directories(home / "inner");
  const char* old_home = std::getenv("HOME");
  std::string saved = old_home ? old_home : "";
  setenv("HOME", s(home).c_str(), 1);
  std::vector<std::string> refused = {"/", "//", "\\", "/.", "/..", "/usr", "/tmp/",
                                      s(home), s(home) + "/", s(home / "inner" / ".."),
                                      s(root() / "users"), s(root() / "users" / "me"), s(root() / "."),
                                      s(root() / "users" / "..")};
  for (const std::string& p : refused) {
    SCOPED_TRACE(p);
    boxes.clear();
    boxes.answer(platform::ui::Answer::No);
    EXPECT_EQ(filefun::delete_file_or_dir(p, 1), 0);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].buttons, platform::ui::Buttons::Ok) << "refused, not asked: " << boxes.texts()[0];
  }
  EXPECT_TRUE(fs::is_directory(home / "inner"));
  if (old_home) setenv("HOME", saved.c_str(), 1); else unsetenv("HOME");
  // Something inside the home folder may go.
  setenv("HOME", s(home).c_str(), 1);
  EXPECT_EQ(filefun::delete_file_or_dir(s(home / "inner"), 0), 1);
  if (old_home) setenv("HOME", saved.c_str(), 1); else unsetenv("HOME");
}

}  // namespace

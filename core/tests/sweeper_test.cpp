// The sweeper's rule for what it may delete, and the sweeper program itself
// run against a temporary tree.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/file/filefun.h"
#include "core/file/safedelete.h"
#include "testsupport/testsupport.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string s(const fs::path& p) { return p.string(); }

// A temporary folder with the system's working folder inside a private folder.
class SweepTree : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    temp = dir.tmp();
    priv = temp / "lumenfield-test";
    fs::create_directories(priv);
    fs::permissions(priv, fs::perms::owner_all, fs::perm_options::replace);
    work = priv / lf::fs::kWorkFolderName;
    fs::create_directories(work);
    outside = dir.path() / "outside";
    fs::create_directories(outside);
    dir.write("outside/keep.txt", "keep");
  }
  bool allowed(const std::string& p, std::string* resolved = nullptr) {
    std::string why;
    return lf::fs::sweep_target_allowed(p, s(temp), resolved, &why);
  }
  fs::path temp, priv, work, outside;
};

TEST_F(SweepTree, RuleAcceptsOnlyRealFoldersInsideTheWorkingFolder) {
  fs::create_directories(work / "proj" / "sub");
  std::string resolved;
  EXPECT_TRUE(allowed(s(work / "proj"), &resolved));
  EXPECT_EQ(resolved, lf::fs::real_folder(s(work)) + "/proj");
  EXPECT_TRUE(allowed(s(work / "proj") + "/"));
  EXPECT_TRUE(allowed(s(work / "proj" / "sub")));
  EXPECT_TRUE(allowed(s(work) + "//proj///"));
  std::string win = s(work / "proj");
  for (char& c : win)
    if (c == '/') c = '\\';
  EXPECT_TRUE(allowed(win)) << "stored separators";

  const std::vector<std::string> refused = {
      "", "/", "//", "proj", "./proj", "~pmetdfl/proj",     // empty, roots, relative
      s(work),                                                  // the working folder itself
      s(work) + "/",
      s(work / "*"), s(work / "pro?"),                        // wildcards
      s(work / "proj" / ".."), s(work / "proj" / "." / "sub"),  // dot parts
      s(work / "proj" / ".." / ".." / ".." / "outside"),
      s(work / "missing"),                                      // nothing there
      s(priv), s(temp), s(outside),                             // outside the working folder
  };
  for (const std::string& p : refused) EXPECT_FALSE(allowed(p)) << p;

  dir.write("tmp/lumenfield-test/~pmetdfl/file.txt", "f");
  EXPECT_FALSE(allowed(s(work / "file.txt"))) << "plain files are never deleted";
}

TEST_F(SweepTree, RuleRefusesLinks) {
  // A link to a folder outside, named like a project folder.
  fs::create_directory_symlink(outside, work / "evil");
  EXPECT_FALSE(allowed(s(work / "evil")));
  EXPECT_FALSE(allowed(s(work / "evil") + "/"));
  // A path that passes through a link to the outside.
  fs::create_directories(outside / "deeper");
  EXPECT_FALSE(allowed(s(work / "evil" / "deeper")));
  // A link that points back into the working folder: the real folder counts.
  fs::create_directories(work / "real" / "inner");
  fs::create_directory_symlink(work / "real", work / "alias");
  std::string resolved;
  EXPECT_TRUE(allowed(s(work / "alias" / "inner"), &resolved));
  EXPECT_EQ(resolved, lf::fs::real_folder(s(work / "real" / "inner")));
}

TEST_F(SweepTree, RuleWantsAPrivateFolderOfOursBelowTheTemporaryFolder) {
  fs::create_directories(work / "proj");
  fs::permissions(priv, fs::perms::group_read | fs::perms::group_exec, fs::perm_options::add);
  EXPECT_FALSE(allowed(s(work / "proj"))) << "the folder above ~pmetdfl is not private";
  fs::permissions(priv, fs::perms::owner_all, fs::perm_options::replace);
  EXPECT_TRUE(allowed(s(work / "proj")));

  // A working folder somewhere else than the temporary folder.
  fs::path other = dir.path() / "other" / "private";
  fs::create_directories(other / lf::fs::kWorkFolderName / "proj");
  fs::permissions(other, fs::perms::owner_all, fs::perm_options::replace);
  EXPECT_FALSE(allowed(s(other / lf::fs::kWorkFolderName / "proj")));
  // A ~pmetdfl folder directly in the shared temporary folder.
  fs::create_directories(temp / lf::fs::kWorkFolderName / "proj");
  fs::permissions(temp, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
  EXPECT_FALSE(allowed(s(temp / lf::fs::kWorkFolderName / "proj")));
}

TEST_F(SweepTree, RemoveTreeLeavesLinkTargetsAlone) {
  fs::create_directories(work / "p" / "a" / "b");
  dir.write("tmp/lumenfield-test/~pmetdfl/p/a/b/f.txt", "x");
  fs::create_directory_symlink(outside, work / "p" / "a" / "out_dir");
  fs::create_symlink(outside / "keep.txt", work / "p" / "a" / "b" / "out_file");
  fs::create_symlink(work / "nowhere", work / "p" / "dangling");
  std::error_code ec;
  EXPECT_TRUE(lf::fs::remove_tree_nofollow(s(work / "p"), ec)) << ec.message();
  EXPECT_FALSE(fs::exists(fs::symlink_status(work / "p")));
  EXPECT_EQ(lftest::TempDir::read(outside / "keep.txt"), "keep");
  EXPECT_FALSE(lf::fs::remove_tree_nofollow(s(work / "p"), ec));
  EXPECT_TRUE(ec);
}

// ---- the program ----

std::string sweeper_program() { return filefun::get_module_path() + "sweeper"; }

// Runs a program with an argument vector and returns its exit code (-1 when
// it could not be started or did not end within the time-out).
int run(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  bool done = lftest::wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  if (!done) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SweepTree, ProgramDeletesAFolderInsideTheWorkingFolder) {
  ASSERT_TRUE(filefun::file_exist(sweeper_program())) << sweeper_program();
  dir.write("tmp/lumenfield-test/~pmetdfl/proj/scene.lfd", "s");
  dir.write("tmp/lumenfield-test/~pmetdfl/proj/tex/a.jpg", "j");
  fs::create_directory_symlink(outside, work / "proj" / "tex" / "link");
  EXPECT_EQ(run(sweeper_program(), {"\"\"" + s(work / "proj") + "/\""}), 0);
  EXPECT_FALSE(fs::exists(work / "proj"));
  EXPECT_TRUE(fs::is_directory(work)) << "the working folder stays";
  EXPECT_EQ(lftest::TempDir::read(outside / "keep.txt"), "keep");
}

TEST_F(SweepTree, ProgramRefusesWhatItMayNotDelete) {
  fs::create_directories(work / "proj");
  fs::create_directory_symlink(outside, work / "evil");
  dir.write("tmp/lumenfield-test/~pmetdfl/file.txt", "f");
  const fs::path cwd = fs::current_path();
  fs::current_path(work / "proj");
  // Paths that are harmless to hand over for real if the rule were broken.
  const std::vector<std::string> refused = {"..", "proj", s(work / "evil"), s(work / "*"),
                                            s(work / "file.txt"), s(outside), s(work)};
  for (const std::string& p : refused) EXPECT_EQ(run(sweeper_program(), {p}), 2) << p;
  fs::current_path(cwd);
  EXPECT_TRUE(fs::is_directory(work / "proj"));
  EXPECT_TRUE(fs::is_symlink(work / "evil"));
  EXPECT_EQ(lftest::TempDir::read(outside / "keep.txt"), "keep");
  EXPECT_TRUE(fs::exists(work / "file.txt"));
  // The root is only ever asked about, never handed over.
  EXPECT_EQ(run(sweeper_program(), {"--check", "/"}), 2);
  EXPECT_EQ(run(sweeper_program(), {"--check", "\"/\""}), 2);
  EXPECT_EQ(run(sweeper_program(), {"--check", s(work / "proj")}), 0);
  EXPECT_TRUE(fs::is_directory(work / "proj")) << "--check deletes nothing";
  EXPECT_EQ(run(sweeper_program(), {}), 2);
}

TEST_F(SweepTree, ProgramGivesUpAfterItsTries) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
  fs::create_directories(work / "proj" / "locked");
  dir.write("tmp/lumenfield-test/~pmetdfl/proj/locked/f.txt", "f");
  fs::permissions(work / "proj" / "locked", fs::perms::owner_read | fs::perms::owner_exec,
                  fs::perm_options::replace);
  EXPECT_EQ(run(sweeper_program(), {s(work / "proj")}), 1);
  EXPECT_TRUE(fs::exists(work / "proj" / "locked" / "f.txt"));
  fs::permissions(work / "proj" / "locked", fs::perms::owner_all, fs::perm_options::replace);
}

}  // namespace

// The archiver "pak.dll": stub bytes, then an AES-256 zip of one folder,
// written whole or not at all.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/file/filefun.h"
#include "platform/process/process.h"
#include "testsupport/limitnames.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

const char kPassword[] = "k3;Rw8]Pz1=Hd6'N";
const char kStub[] = "#!stub bytes\n";

struct Read {
  std::string name;
  int type = 0;
  int perm = 0;
  std::string data;
};

// The entries of the zip that starts at `offset` in the file, read with the
// password; ok false when the archive cannot be read whole.
std::vector<Read> read_zip(const fs::path& file, std::size_t offset, const std::string& password, bool& ok) {
  const std::string bytes = lftest::TempDir::read(file).substr(offset);
  archive* a = archive_read_new();
  archive_read_support_format_zip(a);
  archive_read_add_passphrase(a, password.c_str());
  std::vector<Read> out;
  ok = archive_read_open_memory(a, bytes.data(), bytes.size()) == ARCHIVE_OK;
  archive_entry* e;
  while (ok) {
    const int r = archive_read_next_header(a, &e);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) {
      ok = false;
      break;
    }
    Read item{archive_entry_pathname(e), static_cast<int>(archive_entry_filetype(e)),
              static_cast<int>(archive_entry_perm(e)), {}};
    char buf[4096];
    la_ssize_t n;
    while ((n = archive_read_data(a, buf, sizeof buf)) > 0) item.data.append(buf, static_cast<std::size_t>(n));
    if (n < 0) ok = false;
    out.push_back(item);
  }
  archive_read_free(a);
  return out;
}

class ArchiverTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    program_ = filefun::get_module_path() + "pak.dll";
    pack_ = dir.path() / "~pak1";
    stub_ = dir.write("stub.dll", kStub);
    dir.write("~pak1/hall/BIN/LFD-Player.exe", "player");
    fs::permissions(pack_ / "hall/BIN/LFD-Player.exe", fs::perms(0755));
    dir.write("~pak1/hall/BIN/SysDataR/x/y.txt", "y");
    dir.write("~pak1/hall/DATA/demo.lfd", "scene");
    fs::permissions(pack_ / "hall/DATA/demo.lfd", fs::perms(0644));
    out_ = dir.path() / "out" / "hall.exe";
    fs::create_directories(out_.parent_path());
  }

  platform::process::Result pack(const std::vector<std::string>& args) {
    return platform::process::run(program_, args, lftest::kProgramWaitMs, pack_.string());
  }
  std::vector<std::string> good_args() const {
    return {"a", std::string("-hp") + kPassword, "-sfx" + stub_.string(), out_.string(), "hall"};
  }
  // Nothing but `keep` lies in the output folder.
  void expect_output_folder(const std::vector<std::string>& keep) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out_.parent_path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, keep);
  }

  std::string program_;
  fs::path pack_, stub_, out_;
};

TEST_F(ArchiverTest, WritesStubThenEncryptedZipOfTheFolder) {
  const auto r = pack(good_args());
  ASSERT_TRUE(r.exited);
  ASSERT_EQ(r.exit_code, 0);
  const std::string bytes = lftest::TempDir::read(out_);
  ASSERT_EQ(bytes.rfind(kStub, 0), 0u);
  EXPECT_EQ(fs::status(out_).permissions() & fs::perms::all, fs::perms(0755));
  expect_output_folder({"hall.exe"});

  bool ok = false;
  const auto entries = read_zip(out_, sizeof kStub - 1, kPassword, ok);
  ASSERT_TRUE(ok);
  std::map<std::string, Read> by_name;
  for (const Read& e : entries) by_name[e.name] = e;
  const std::vector<std::string> dirs{"hall/", "hall/BIN/", "hall/BIN/SysDataR/", "hall/BIN/SysDataR/x/",
                                      "hall/DATA/"};
  for (const std::string& d : dirs) {
    ASSERT_TRUE(by_name.count(d)) << d;
    EXPECT_EQ(by_name[d].type, AE_IFDIR) << d;
  }
  const std::map<std::string, std::pair<std::string, int>> files{
      {"hall/BIN/LFD-Player.exe", {"player", 0755}},
      {"hall/BIN/SysDataR/x/y.txt", {"y", -1}},
      {"hall/DATA/demo.lfd", {"scene", 0644}}};
  for (const auto& [name, want] : files) {
    ASSERT_TRUE(by_name.count(name)) << name;
    EXPECT_EQ(by_name[name].type, AE_IFREG) << name;
    EXPECT_EQ(by_name[name].data, want.first) << name;
    if (want.second >= 0) {
      EXPECT_EQ(by_name[name].perm, want.second) << name;
    }
  }
  EXPECT_EQ(entries.size(), dirs.size() + files.size());

  // Another password does not open the files.
  read_zip(out_, sizeof kStub - 1, "another password", ok);
  EXPECT_FALSE(ok);
}

TEST_F(ArchiverTest, ReplacesAnOldOutputWhole) {
  dir.write("out/hall.exe", "old");
  const auto r = pack(good_args());
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(lftest::TempDir::read(out_).rfind(kStub, 0), 0u);
  expect_output_folder({"hall.exe"});
}

// A program of the longest name its folder can hold (as a build names it
// after a long-named scene) replaces the old one whole: the file written
// beside it first has a name that fits.
TEST_F(ArchiverTest, ReplacesAnOutputOfTheLongestName) {
  for (const char* piece : {"一个很长的程序名称", "Hall 大厅 #2 — "}) {
    const std::string name = lftest::name_of_bytes(piece, lftest::kNameLimit, ".exe");
    SCOPED_TRACE(name);
    out_ = out_.parent_path() / name;
    dir.write(fs::relative(out_, dir.path()).string(), "old");
    const auto r = pack(good_args());
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(lftest::TempDir::read(out_).rfind(kStub, 0), 0u);
    expect_output_folder({name});
    fs::remove(out_);
  }
}

// A run that fails leaves no file and says in its last line which file
// failed and why: the output by the name it was given (never the temporary
// name it is written under), or the file it could not pack.
TEST_F(ArchiverTest, RefusedContentOrIoFailureLeavesNoFileAndSaysWhy) {
  struct Case {
    const char* what;
    std::function<void(std::vector<std::string>&)> prepare;
    std::function<std::string()> said;
  };
  const std::vector<Case> cases{
      {"a link in the folder",
       [this](std::vector<std::string>&) { fs::create_symlink("/etc/passwd", pack_ / "hall/BIN/link"); },
       [] { return std::string("pak: hall/BIN/link: not a regular file or folder\n"); }},
      {"a pipe in the folder",
       [this](std::vector<std::string>&) { ASSERT_EQ(mkfifo((pack_ / "hall/DATA/pipe").c_str(), 0600), 0); },
       [] { return std::string("pak: hall/DATA/pipe: not a regular file or folder\n"); }},
      {"the folder is a link",
       [this](std::vector<std::string>& args) {
         fs::create_directory_symlink(pack_ / "hall", pack_ / "alias");
         args[4] = "alias";
       },
       [] { return std::string("pak: alias: Not a directory\n"); }},
      {"a missing folder", [](std::vector<std::string>& args) { args[4] = "nothing"; },
       [] { return std::string("pak: nothing: No such file or directory\n"); }},
      {"a missing stub",
       [this](std::vector<std::string>& args) { args[2] = "-sfx" + (dir.path() / "nostub.dll").string(); },
       [this] { return "pak: " + (dir.path() / "nostub.dll").string() + ": No such file or directory\n"; }},
      {"a missing output folder",
       [this](std::vector<std::string>& args) { args[3] = (out_.parent_path() / "missing" / "hall.exe").string(); },
       [this] {
         return "pak: " + (out_.parent_path() / "missing" / "hall.exe").string() + ": No such file or directory\n";
       }},
      {"a folder of the output's name",
       [this](std::vector<std::string>& args) {
         fs::create_directories(out_.parent_path() / "taken.exe");
         args[3] = (out_.parent_path() / "taken.exe").string();
       },
       [this] { return "pak: " + (out_.parent_path() / "taken.exe").string() + ": Is a directory\n"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(pack_ / "hall/BIN/link");
    fs::remove_all(pack_ / "hall/DATA/pipe");
    fs::remove_all(pack_ / "alias");
    fs::remove_all(out_.parent_path() / "taken.exe");
    auto args = good_args();
    c.prepare(args);
    std::string said;
    const auto r = platform::process::run(program_, args, lftest::kProgramWaitMs, pack_.string(), &said);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(said, c.said());
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(out_.parent_path()))
      if (e.path().filename() != "taken.exe") left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
  }
}

// An output that does not fit (here beyond the file size limit, as on a
// full disk) keeps the old output byte for byte, leaves nothing beside it
// and names the output with the system's reason.
TEST_F(ArchiverTest, AnOutputThatDoesNotFitKeepsTheOldOne) {
  dir.write("out/hall.exe", "the old program");
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = 64;  // the stub fits, the archive does not
  std::string said;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const auto r = platform::process::run(program_, good_args(), lftest::kProgramWaitMs, pack_.string(), &said);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(said, "pak: " + out_.string() + ": File too large\n");
  EXPECT_EQ(lftest::TempDir::read(out_), "the old program");
  expect_output_folder({"hall.exe"});
}

TEST_F(ArchiverTest, WrongArgumentsAreAUsageError) {
  const auto good = good_args();
  const std::vector<std::vector<std::string>> cases{
      {},
      {good[0], good[1], good[2], good[3]},
      {"x", good[1], good[2], good[3], good[4]},
      {good[0], std::string("-p") + kPassword, good[2], good[3], good[4]},
      {good[0], good[1], "-sf" + stub_.string(), good[3], good[4]},
      {good[0], "-hp", good[2], good[3], good[4]},
      {good[0], good[1], good[2], good[3], ".."},
      {good[0], good[1], good[2], good[3], "hall/BIN"},
      {good[0], good[1], good[2], good[3], good[4], "extra"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const auto r = pack(args);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 1);
  }
  expect_output_folder({});
}

TEST_F(ArchiverTest, TermSignalCancelsWithCode255AndNoFile) {
  // The stub is a pipe: the archiver waits for its bytes, which is where the
  // signal finds it.
  const fs::path pipe = dir.path() / "stub.pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  auto args = good_args();
  args[2] = "-sfx" + pipe.string();
  std::vector<std::string> all{program_};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  const fs::path old_cwd = fs::current_path();
  fs::current_path(pack_);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program_.c_str(), nullptr, nullptr, argv.data(), environ);
  fs::current_path(old_cwd);
  ASSERT_EQ(spawned, 0);
  // Opening the writing end returns once the archiver has opened the pipe,
  // that is once it is past setting up its signal handling.
  const int w = ::open(pipe.c_str(), O_WRONLY);
  ASSERT_GE(w, 0);
  ASSERT_EQ(::write(w, "#!", 2), 2);
  // The signal is pending once kill returns; closing the pipe then lets a
  // read that the signal did not interrupt end, so the archiver sees it.
  kill(pid, SIGTERM);
  ::close(w);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  expect_output_folder({});
}

}  // namespace

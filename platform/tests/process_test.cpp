#include "platform/process/process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "testsupport/testsupport.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Arguments a shell would split, expand, substitute or glob.
const std::vector<std::string> kTrickyArgs = {
    "two words",   "\"double quoted\"", "'single quoted'", "a;b",      "$(touch pwned)", "`touch pwned2`",
    "*",           "~",                 "",                "line\nbreak", "back\\slash",  "-n",
    "中文 😀",     "$HOME",             "&& touch pwned3", "| cat",    "> redirected",   "  lead and trail  ",
};

// The child used to see what arrives: a shell script that is itself handed
// the arguments as "$@" and writes each one followed by a zero byte to the
// file named by $0, through a temporary name so the file appears complete.
const char kEchoScript[] = "printf '%s\\0' \"$@\" > \"$0.part\" && pwd > \"$0.pwd\" && mv \"$0.part\" \"$0\"";

std::vector<std::string> read_zero_separated(const fs::path& p) {
  std::string bytes = lftest::TempDir::read(p);
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t z = bytes.find('\0', pos);
    if (z == std::string::npos) {
      out.push_back(bytes.substr(pos) + "<no terminator>");
      break;
    }
    out.push_back(bytes.substr(pos, z - pos));
    pos = z + 1;
  }
  return out;
}

std::vector<std::string> echo_args(const fs::path& out, const std::vector<std::string>& args) {
  std::vector<std::string> v = {"-c", kEchoScript, out.string()};
  v.insert(v.end(), args.begin(), args.end());
  return v;
}

class ProcessTest : public lftest::TempEnvTest {
 protected:
  void expect_no_shell_side_effects(const fs::path& folder) {
    for (const char* name : {"pwned", "pwned2", "pwned3", "redirected"})
      EXPECT_FALSE(fs::exists(folder / name)) << name;
  }
};

TEST_F(ProcessTest, RunPassesArgumentsVerbatim) {
  const fs::path out = dir.path() / "args.bin";
  const fs::path work = dir.path() / "work dir";
  fs::create_directories(work);
  process::Result r = process::run("sh", echo_args(out, kTrickyArgs), 30000, work.string());
  ASSERT_TRUE(r.started);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(read_zero_separated(out), kTrickyArgs);
  EXPECT_EQ(lftest::TempDir::read(out.string() + ".pwd"), work.string() + "\n");
  expect_no_shell_side_effects(work);
}

TEST_F(ProcessTest, StartDetachedPassesArgumentsVerbatim) {
  const fs::path out = dir.path() / "detached.bin";
  const fs::path work = dir.path() / "detached work";
  fs::create_directories(work);
  long pid = 0;
  ASSERT_TRUE(process::start_detached("/bin/sh", echo_args(out, kTrickyArgs), work.string(), &pid));
  EXPECT_GT(pid, 0);
  // Not our child: nothing for us to wait for, no zombie left with us.
  errno = 0;
  EXPECT_EQ(::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  ASSERT_TRUE(lftest::wait_until([&] { return fs::exists(out); }, 30000));
  EXPECT_EQ(read_zero_separated(out), kTrickyArgs);
  EXPECT_EQ(lftest::TempDir::read(out.string() + ".pwd"), work.string() + "\n");
  expect_no_shell_side_effects(work);
}

TEST_F(ProcessTest, ExitCodesAndSignals) {
  process::Result r = process::run("/bin/sh", {"-c", "exit 3"}, 30000);
  EXPECT_TRUE(r.started);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 3);

  r = process::run("/bin/sh", {"-c", "kill -TERM $$"}, 30000);
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.signal, SIGTERM);

  // No time limit at all.
  r = process::run("/bin/sh", {"-c", "exit 0"}, -1);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0);
}

TEST_F(ProcessTest, ThingsThatCannotStart) {
  const fs::path plain = dir.write("not-executable", "#!/bin/sh\nexit 0\n");
  const fs::path missing_dir = dir.path() / "missing";
  struct Case {
    std::string program;
    std::string workdir;
  };
  const Case cases[] = {
      {"no-such-program-here", ""},
      {(dir.path() / "no-such-file").string(), ""},
      {plain.string(), ""},
      {dir.path().string(), ""},  // a folder
      {"/bin/sh", missing_dir.string()},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(process::run(c.program, {"-c", "exit 0"}, 30000, c.workdir).started) << c.program;
    EXPECT_FALSE(process::start_detached(c.program, {"-c", "exit 0"}, c.workdir)) << c.program;
  }
}

// /proc/<pid>/stat state: nothing when the process is gone.
std::optional<char> process_state(long pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(f, line)) return std::nullopt;
  std::size_t paren = line.rfind(')');
  if (paren == std::string::npos || paren + 2 >= line.size()) return std::nullopt;
  return line[paren + 2];
}

TEST_F(ProcessTest, TimeOutKillsTheProgramAndWhatItStarted) {
  const fs::path pidfile = dir.path() / "grandchild.pid";
  // The program starts a long-running program of its own and waits for it.
  process::Result r = process::run(
      "/bin/sh", {"-c", "sleep 600 & echo $! > \"$0.part\" && mv \"$0.part\" \"$0\"; wait", pidfile.string()}, 1500);
  EXPECT_TRUE(r.started);
  EXPECT_TRUE(r.timed_out);
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.signal, SIGKILL);

  ASSERT_TRUE(fs::exists(pidfile)) << "the program did not get far enough before the time-out";
  const long grandchild = std::stol(lftest::TempDir::read(pidfile));
  // Killed with its group: gone, or a zombie waiting for its new parent.
  EXPECT_TRUE(lftest::wait_until(
      [&] {
        std::optional<char> s = process_state(grandchild);
        return !s || *s == 'Z';
      },
      30000));
}

// Replaces PATH and sets one more variable for one scope.
class PathGuard {
 public:
  PathGuard(const std::string& path, const std::string& out) {
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", path.c_str(), 1);
    setenv("LF_TEST_OPEN_OUT", out.c_str(), 1);
  }
  ~PathGuard() {
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("LF_TEST_OPEN_OUT");
  }

 private:
  std::string old_path_;
};

TEST_F(ProcessTest, OpenWithDesktopHandsOverOnePath) {
  // A stand-in xdg-open that records its arguments.
  const fs::path bin = dir.path() / "bin";
  const fs::path opener = dir.write(
      "bin/xdg-open",
      "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$LF_TEST_OPEN_OUT.part\" && mv \"$LF_TEST_OPEN_OUT.part\" "
      "\"$LF_TEST_OPEN_OUT\"\n");
  fs::permissions(opener, fs::perms::owner_all);

  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {"/data/my scene; $(rm -rf ~) *.lfd", "/data/my scene; $(rm -rf ~) *.lfd"},
      {"help/index 'x'.html", "help/index 'x'.html"},
      {"-h", "./-h"},  // never taken for an option
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path out = dir.path() / ("open" + std::to_string(n++) + ".bin");
    PathGuard guard(bin.string() + ":/usr/bin:/bin", out.string());
    ASSERT_TRUE(process::open_with_desktop(c.path));
    ASSERT_TRUE(lftest::wait_until([&] { return fs::exists(out); }, 30000)) << c.path;
    EXPECT_EQ(read_zero_separated(out), std::vector<std::string>{c.expected});
  }
  EXPECT_FALSE(process::open_with_desktop(""));
}

TEST_F(ProcessTest, OpenHandlerSeam) {
  std::vector<std::string> opened;
  process::OpenHandler old = process::set_open_handler([&](const std::string& p) {
    opened.push_back(p);
    return true;
  });
  EXPECT_TRUE(process::open_with_desktop("/x/help.html"));
  process::set_open_handler(std::move(old));
  EXPECT_EQ(opened, std::vector<std::string>{"/x/help.html"});
}

}  // namespace

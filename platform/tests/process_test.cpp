#include "platform/process/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "testsupport/opener.h"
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
  process::Result r = process::run("sh", echo_args(out, kTrickyArgs), lftest::kProgramWaitMs, work.string());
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

  ASSERT_TRUE(lftest::wait_until([&] { return fs::exists(out); }));
  EXPECT_EQ(read_zero_separated(out), kTrickyArgs);
  EXPECT_EQ(lftest::TempDir::read(out.string() + ".pwd"), work.string() + "\n");
  expect_no_shell_side_effects(work);
}

TEST_F(ProcessTest, ExitCodesAndSignals) {
  process::Result r = process::run("/bin/sh", {"-c", "exit 3"}, lftest::kProgramWaitMs);
  EXPECT_TRUE(r.started);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 3);

  r = process::run("/bin/sh", {"-c", "kill -TERM $$"}, lftest::kProgramWaitMs);
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.signal, SIGTERM);

  // No time limit at all.
  r = process::run("/bin/sh", {"-c", "exit 0"}, -1);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0);
}

// What a program says on its standard error reaches a caller that asks for
// it: all of a short message, the end of a long one, and what it said
// before it ended even while a program it left behind holds the pipe.
TEST_F(ProcessTest, RunKeepsWhatTheProgramSaysOnStandardError) {
  const fs::path pidfile = dir.path() / "left.pid";
  struct Case {
    const char* what;
    std::string script;
    int code;
    std::string head;  // what the kept text starts with
    std::string tail;  // and ends with
    std::size_t size;
  };
  const std::string long_text =
      "i=0; while [ $i -lt 3000 ]; do echo line-$i-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx >&2; i=$((i+1)); done";
  const Case cases[] = {
      {"a short message", "echo 'pak: out.exe: No space left on device' >&2; exit 2", 2,
       "pak: out.exe: No space left on device\n", "No space left on device\n", 38},
      {"more than is kept", long_text + "; echo last >&2", 0, "", "line-2999-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\nlast\n",
       64 * 1024},
      {"a program left behind holds the pipe",
       "echo said >&2; sleep 600 >/dev/null & echo $! > '" + pidfile.string() + "'; exit 4", 4, "said\n", "said\n", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string said = "old";
    const process::Result r = process::run("/bin/sh", {"-c", c.script}, lftest::kProgramWaitMs, {}, &said);
    EXPECT_TRUE(r.exited);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_EQ(said.size(), c.size);
    EXPECT_EQ(said.substr(0, c.head.size()), c.head);
    ASSERT_GE(said.size(), c.tail.size());
    EXPECT_EQ(said.substr(said.size() - c.tail.size()), c.tail);
  }
  if (fs::exists(pidfile)) ::kill(static_cast<pid_t>(std::stol(lftest::TempDir::read(pidfile))), SIGKILL);
}

TEST_F(ProcessTest, ThingsThatCannotStart) {
  const fs::path plain = dir.write("not-executable", "#!/bin/sh\nexit 0\n");
  const fs::path missing_dir = dir.path() / "missing";
  const fs::path text = dir.write("notes", "a shopping list, marked to run\n");
  fs::permissions(text, fs::perms::owner_all);
  struct Case {
    std::string program;
    std::string workdir;
    int error;  // why start_detached says it could not
  };
  const Case cases[] = {
      {"no-such-program-here", "", ENOENT},
      {(dir.path() / "no-such-file").string(), "", ENOENT},
      {plain.string(), "", EACCES},
      {dir.path().string(), "", EACCES},  // a folder
      {text.string(), "", ENOEXEC},
      {"/bin/sh", missing_dir.string(), ENOENT},
      {"", "", ENOENT},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(process::run(c.program, {"-c", "exit 0"}, lftest::kProgramWaitMs, c.workdir).started) << c.program;
    int error = 0;
    EXPECT_FALSE(process::start_detached(c.program, {"-c", "exit 0"}, c.workdir, nullptr, &error)) << c.program;
    EXPECT_EQ(error, c.error) << c.program;
    EXPECT_FALSE(process::start_child(c.program, {"-c", "exit 0"}, c.workdir)) << c.program;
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
      }));
}

// The parent process id of a process, from /proc/<pid>/stat; 0 when gone.
long parent_of(long pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(f, line)) return 0;
  const std::size_t paren = line.rfind(')');
  if (paren == std::string::npos) return 0;
  std::istringstream rest(line.substr(paren + 2));
  char state = 0;
  long ppid = 0;
  rest >> state >> ppid;
  return ppid;
}

// Lets a program waiting in `read line < fifo` go on; false while nobody
// has the FIFO open for reading yet.
bool release(const fs::path& fifo) {
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = ::write(fd, "go\n", 3);
  ::close(fd);
  return n == 3;
}

TEST_F(ProcessTest, StartChildPassesArgumentsVerbatim) {
  const fs::path out = dir.path() / "child.bin";
  const fs::path work = dir.path() / "child work";
  fs::create_directories(work);
  long pid = 0;
  ASSERT_TRUE(process::start_child("/bin/sh", echo_args(out, kTrickyArgs), work.string(), &pid));
  EXPECT_GT(pid, 0);
  ASSERT_TRUE(lftest::wait_until([&] { return fs::exists(out); }));
  EXPECT_EQ(read_zero_separated(out), kTrickyArgs);
  EXPECT_EQ(lftest::TempDir::read(out.string() + ".pwd"), work.string() + "\n");
  expect_no_shell_side_effects(work);
}

TEST_F(ProcessTest, StartChildIsOursInASessionOfItsOwnAndReapedWhenItEnds) {
  const fs::path fifo = dir.path() / "go";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  long pid = 0;
  ASSERT_TRUE(process::start_child("/bin/sh", {"-c", "read line < \"$0\"", fifo.string()}, {}, &pid));
  EXPECT_EQ(parent_of(pid), static_cast<long>(::getpid()));
  EXPECT_EQ(::getsid(static_cast<pid_t>(pid)), static_cast<pid_t>(pid));
  EXPECT_NE(::getpgid(static_cast<pid_t>(pid)), ::getpgid(0));
  ASSERT_TRUE(lftest::wait_until([&] { return release(fifo); }));
  // Waited for once it ends: gone, not a zombie of ours.
  EXPECT_TRUE(lftest::wait_until([&] { return !process_state(pid); }))
      << "state " << process_state(pid).value_or('?');
}

TEST_F(ProcessTest, StartChildOutlivesTheProcessThatStartedIt) {
  const fs::path fifo = dir.path() / "go";
  const fs::path done = dir.path() / "done";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  // A process of its own starts the program and ends at once.
  const pid_t starter = ::fork();
  ASSERT_GE(starter, 0);
  if (starter == 0) {
    ::close(pipefd[0]);
    long pid = 0;
    const bool ok = process::start_child(
        "/bin/sh", {"-c", "read line < \"$0\" && echo on > \"$1\"", fifo.string(), done.string()}, {}, &pid);
    const ssize_t n = ::write(pipefd[1], &pid, sizeof pid);
    ::_exit(ok && n == sizeof pid ? 0 : 1);
  }
  ::close(pipefd[1]);
  long pid = 0;
  const ssize_t n = ::read(pipefd[0], &pid, sizeof pid);
  ::close(pipefd[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(starter, &status, 0), starter);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(n, static_cast<ssize_t>(sizeof pid));
  // Its starter is gone; the program still runs, and goes on when let.
  const std::optional<char> state = process_state(pid);
  ASSERT_TRUE(state.has_value());
  EXPECT_NE(*state, 'Z');
  ASSERT_TRUE(lftest::wait_until([&] { return release(fifo); }));
  EXPECT_TRUE(lftest::wait_until([&] { return fs::exists(done); }));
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
    ASSERT_TRUE(lftest::wait_until([&] { return fs::exists(out); })) << c.path;
    EXPECT_EQ(read_zero_separated(out), std::vector<std::string>{c.expected});
  }
  EXPECT_FALSE(process::open_with_desktop(""));
}

TEST_F(ProcessTest, OpenWithDesktopSaysWhyItCouldNot) {
  for (const auto kind : lftest::NoOpener::kEveryKind) {
    SCOPED_TRACE(lftest::NoOpener::name(kind));
    lftest::NoOpener none(dir.path() / lftest::NoOpener::name(kind), kind);
    std::string why;
    EXPECT_FALSE(process::open_with_desktop("/x/help.html", &why));
    EXPECT_EQ(why, lftest::NoOpener::words(kind));
  }
  // A handler that could not open stands for an opener that did not start.
  process::OpenHandler old = process::set_open_handler([](const std::string&) { return false; });
  std::string why;
  EXPECT_FALSE(process::open_with_desktop("/x/help.html", &why));
  process::set_open_handler(std::move(old));
  EXPECT_EQ(why, "无法启动桌面的打开程序 xdg-open");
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

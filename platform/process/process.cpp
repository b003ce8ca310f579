#include "platform/process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/userfile/userfile.h"

extern char** environ;

namespace platform::process {
namespace {

std::string current_folder() {
  std::string buf(PATH_MAX, '\0');
  if (!::getcwd(buf.data(), buf.size())) return {};
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

std::string absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return current_folder() + "/" + path;
}

bool executable_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program's absolute path: as given when it holds a '/', otherwise the
// first executable file of that name along PATH. Empty when not found.
std::string find_program(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return absolute(program);
  const char* env = std::getenv("PATH");
  std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
  std::size_t pos = 0;
  for (;;) {
    std::size_t colon = path.find(':', pos);
    std::string dir = path.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
    std::string candidate = absolute(dir.empty() ? std::string(".") : dir) + "/" + program;
    if (executable_file(candidate)) return candidate;
    if (colon == std::string::npos) break;
    pos = colon + 1;
  }
  return {};
}

// argv for exec: the program as argument 0, then the arguments.
std::vector<char*> make_argv(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

struct Report {
  char tag;   // 'P': the started program's pid, 'E': errno of a failed step
  long value;
};

void send(int fd, char tag, long value) {
  Report r{tag, value};
  // Async-signal-safe; a failure leaves nothing else to do.
  ssize_t n = ::write(fd, &r, sizeof r);
  (void)n;
}

std::mutex g_open_mutex;
OpenHandler g_open_handler;

// Why the opener that is there did not start; err 0 when the reason is
// not known.
std::string opener_failure(int err) {
  std::string why = std::string("无法启动桌面的打开程序 ") + kDesktopOpener;
  return err ? why + " (" + userfile::error_text(err) + ")" : why;
}

bool default_open(const std::string& path, std::string* why) {
  // None along PATH is told from one that is there and fails to start (a
  // script whose interpreter is missing fails with the same ENOENT).
  if (find_program(kDesktopOpener).empty()) {
    if (why) *why = std::string("找不到桌面的打开程序 ") + kDesktopOpener;
    return false;
  }
  // A leading '-' would be read as an option.
  std::string arg = path[0] == '-' ? "./" + path : path;
  int err = 0;
  if (start_detached(kDesktopOpener, {arg}, {}, nullptr, &err)) return true;
  if (why) *why = opener_failure(err);
  return false;
}

}  // namespace

bool start_detached(const std::string& program, const std::vector<std::string>& args, const std::string& workdir,
                    long* pid, int* error) {
  int ignored = 0;
  int& err = error ? *error : ignored;
  err = 0;
  const std::string path = find_program(program);
  if (path.empty()) {
    err = ENOENT;
    return false;
  }
  std::vector<char*> argv = make_argv(program, args);
  const char* dir = workdir.empty() ? nullptr : workdir.c_str();

  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) {
    err = errno;
    return false;
  }

  // Two forks: the middle process ends at once, so the program is nobody's
  // child here and leaves no zombie. Between fork and exec only
  // async-signal-safe calls are made; everything is prepared above.
  pid_t middle = ::fork();
  if (middle < 0) {
    err = errno;
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    return false;
  }
  if (middle == 0) {
    ::close(pipefd[0]);
    ::setsid();
    pid_t child = ::fork();
    if (child < 0) {
      send(pipefd[1], 'E', errno);
      ::_exit(1);
    }
    if (child > 0) {
      send(pipefd[1], 'P', child);
      ::_exit(0);
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) ::sigaction(s, &dfl, nullptr);
    // Our other open files are not the program's business.
    ::syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);
    if (dir && ::chdir(dir) != 0) {
      send(pipefd[1], 'E', errno);
      ::_exit(127);
    }
    ::execve(path.c_str(), argv.data(), environ);
    send(pipefd[1], 'E', errno);
    ::_exit(127);
  }

  ::close(pipefd[1]);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  bool have_pid = false, failed = false;
  long started_pid = 0;
  Report r;
  for (;;) {
    ssize_t n = ::read(pipefd[0], &r, sizeof r);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof r)) break;  // end: the program was started (or all is said)
    if (r.tag == 'P') {
      have_pid = true;
      started_pid = r.value;
    } else {
      failed = true;
      err = int(r.value);
    }
  }
  ::close(pipefd[0]);
  if (!have_pid || failed) {
    if (!err) err = ECHILD;
    return false;
  }
  if (pid) *pid = started_pid;
  return true;
}

// Starts path in workdir with only the standard descriptors, every signal
// at its default and none blocked; `flags` adds POSIX_SPAWN_SETSID or
// POSIX_SPAWN_SETPGROUP (a group of its own); err_fd, when not -1, becomes
// its standard error. Answers posix_spawn's result.
static int spawn(const std::string& path, std::vector<char*>& argv, const std::string& workdir, short flags, pid_t* pid,
                 int err_fd = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attr);
  if (!workdir.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
  if (err_fd >= 0) ::posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t none, all;
  ::sigemptyset(&none);
  ::sigfillset(&all);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setsigdefault(&attr, &all);
  if (flags & POSIX_SPAWN_SETPGROUP) ::posix_spawnattr_setpgroup(&attr, 0);
  ::posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | flags));
  const int rc = ::posix_spawn(pid, path.c_str(), &actions, &attr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  return rc;
}

bool start_child(const std::string& program, const std::vector<std::string>& args, const std::string& workdir,
                 long* pid) {
  const std::string path = find_program(program);
  if (path.empty()) return false;
  std::vector<char*> argv = make_argv(program, args);
  pid_t child = 0;
  if (spawn(path, argv, workdir, POSIX_SPAWN_SETSID, &child) != 0) return false;
  // The waiting thread holds nothing of ours: left alone when we end, it
  // goes with the process.
  std::thread([child]() {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  if (pid) *pid = child;
  return true;
}

namespace {

// What a program writes to a pipe, kept as it comes: at most the last
// kKeep bytes, the newest being what tells why it ended.
class PipeReader {
 public:
  static constexpr std::size_t kKeep = 64 * 1024;

  explicit PipeReader(std::string* out) : m_out(out) {
    if (!m_out) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    m_read = fds[0];
    m_write = fds[1];
    ::fcntl(m_read, F_SETFL, ::fcntl(m_read, F_GETFL) | O_NONBLOCK);
  }
  ~PipeReader() {
    close_write_end();
    if (m_read >= 0) ::close(m_read);
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;

  // The end the program writes to; -1 when nothing is kept.
  int write_end() const { return m_write; }
  void close_write_end() {
    if (m_write >= 0) ::close(m_write);
    m_write = -1;
  }
  // The end to wait on while it may still bring something; -1 after its end.
  int read_end() const { return m_open ? m_read : -1; }

  // Takes what is there now, without waiting.
  void take() {
    if (m_read < 0 || !m_open) return;
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(m_read, buf, sizeof buf);
      if (n > 0) {
        m_out->append(buf, static_cast<std::size_t>(n));
        if (m_out->size() > 2 * kKeep) m_out->erase(0, m_out->size() - kKeep);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) m_open = false;  // every writer has closed it
      break;
    }
  }
  void finish() {
    take();
    if (m_out && m_out->size() > kKeep) m_out->erase(0, m_out->size() - kKeep);
  }

 private:
  std::string* m_out;
  int m_read = -1;
  int m_write = -1;
  bool m_open = true;
};

}  // namespace

Result run(const std::string& program, const std::vector<std::string>& args, int timeout_ms,
           const std::string& workdir, std::string* error_output) {
  Result result;
  if (error_output) error_output->clear();
  const std::string path = find_program(program);
  if (path.empty()) return result;
  std::vector<char*> argv = make_argv(program, args);
  PipeReader errors(error_output);
  // A process group of its own, so a time-out can stop what it started too.
  pid_t pid = 0;
  if (spawn(path, argv, workdir, POSIX_SPAWN_SETPGROUP, &pid, errors.write_end()) != 0) return result;
  errors.close_write_end();
  result.started = true;

  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  int status = 0;
  bool reaped = false;
  for (;;) {
    errors.take();
    pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      reaped = true;
      break;
    }
    if (w < 0 && errno != EINTR) break;  // reaped elsewhere: nothing more to learn
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
      if (left <= 0) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.timed_out = true;
        reaped = true;
        break;
      }
      wait_ms = static_cast<int>(left > INT_MAX ? INT_MAX : left);
    }
    if (pidfd >= 0) {
      struct pollfd p[2] = {{pidfd, POLLIN, 0}, {errors.read_end(), POLLIN, 0}};
      ::poll(p, errors.read_end() >= 0 ? 2 : 1, wait_ms);
    } else {
      // No pidfd: look again shortly.
      int step = wait_ms < 0 || wait_ms > 10 ? 10 : wait_ms;
      struct timespec ts{0, step * 1000000L};
      ::nanosleep(&ts, nullptr);
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  // What it wrote before it ended (a program it started may still hold the
  // pipe: nothing is waited for).
  errors.finish();
  if (reaped) {
    if (WIFEXITED(status)) {
      result.exited = true;
      result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      result.signal = WTERMSIG(status);
    }
  }
  return result;
}

bool open_with_desktop(const std::string& path, std::string* why) {
  if (path.empty()) {
    if (why) *why = userfile::reason(ENOENT);
    return false;
  }
  OpenHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_open_mutex);
    handler = g_open_handler;
  }
  if (!handler) return default_open(path, why);
  if (handler(path)) return true;
  if (why) *why = opener_failure(0);
  return false;
}

OpenHandler set_open_handler(OpenHandler handler) {
  std::lock_guard<std::mutex> lock(g_open_mutex);
  OpenHandler old = std::move(g_open_handler);
  g_open_handler = std::move(handler);
  return old;
}

std::string program_problem(const std::string& path) {
  if (path.empty()) return userfile::reason(ENOENT);
  userfile::File file(path);
  if (!file.is_open()) return file.why();
  if (::access(path.c_str(), X_OK) != 0) return "没有执行这个文件的权限";
  unsigned char head[4] = {};
  const long long n = file.read_at(0, head, sizeof head);
  if (n < 0) return file.why();
  const bool elf = n == 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
  const bool script = n >= 2 && head[0] == '#' && head[1] == '!';
  if (!elf && !script) return "不是可以运行的程序 (既不是 ELF 程序, 也不是以 #! 开头的脚本)";
  return {};
}

}  // namespace platform::process

// lfsfx.dll: the self-extracting stub. The archiver puts its bytes in front
// of a zip archive; the result runs as this program, which:
//   1. opens its own file (/proc/self/exe); the seekable zip reader finds the
//      archive behind the stub;
//   2. extracts it, with the build's password, into a fresh private folder
//      "lfsfx-XXXXXX" (mode 0700) under $TMPDIR (or /tmp), modes held to
//      0755 / 0644; the run holds that folder (a lock the kernel lets go
//      when the process ends, however it ends) and so does the player it
//      starts, and first removes the folders of that name which no running
//      copy holds: what runs that were killed left there;
//   3. refuses the whole archive when an entry is absolute, climbs out with
//      "..", is a link or anything but a folder or regular file, when the
//      password does not open it, when it is damaged or cut, or when it is
//      not one top folder holding BIN/LFD-Player.exe and DATA/demo.lfd: a
//      line on stderr, the folder removed, nothing started, exit 1; a
//      temporary folder that cannot take the files (full, read-only) is
//      told as that, with the folder and the system's reason. Whoever
//      started the program from the desktop sees no stderr: when a display
//      is there the same text also shows in a message box;
//   4. otherwise runs BIN/LFD-Player.exe with <top>/DATA/demo.lfd and its own
//      arguments in BIN/, passes SIGINT, SIGTERM and SIGHUP on to it, waits,
//      removes the folder (never following links) and ends with the player's
//      code.
// Until the player runs, those signals end the program as usual (Ctrl+C,
// `timeout`, the session's end), also while its box waits for the user:
// what it unpacked is removed first, then the signal ends it.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QMessageBox>
#include <QShortcut>
#include <QSocketNotifier>
#include <QTimer>
#include <xcb/xcb.h>

#include "pakpassword.h"
#include "platform/userfile/userfile.h"
#include "platform/folders/heldfolder.h"

namespace {

// The signals that ask a program to end: Ctrl+C in its terminal, `kill` and
// `timeout`, the end of the session.
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile pid_t g_child = 0;
volatile std::sig_atomic_t g_pending_signal = 0;
// The handler writes a byte here, which wakes the box's event loop.
int g_wake[2] = {-1, -1};

// Passes the signal on to the running player; before it runs, notes it for
// the program's own end and wakes the box. Only async-signal-safe calls.
void on_ending_signal(int sig) {
  const pid_t child = g_child;
  if (child > 0) {
    kill(child, sig);
    return;
  }
  const int saved = errno;
  g_pending_signal = sig;
  const char byte = static_cast<char>(sig);
  if (g_wake[1] >= 0 && write(g_wake[1], &byte, 1) < 0) {
    // Full: a byte is there already, the box wakes anyway.
  }
  errno = saved;
}

void catch_ending_signals() {
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_ending_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kEndingSignals) sigaddset(&sa.sa_mask, sig);
  for (int sig : kEndingSignals) sigaction(sig, &sa, nullptr);
}

// Ends the program by the signal, as if it had never been caught (the shell
// and `timeout` see the signal). Whatever was unpacked is gone by now.
[[noreturn]] void end_by_signal(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

// The extraction stopped because a signal asked the program to end.
struct Stopped {};

struct Refused {
  std::string why;
  int write_error = 0;  // a file could not be written (errno): the folder's fault
};

[[noreturn]] void refuse(const std::string& why) { throw Refused{why}; }
[[noreturn]] void refuse_write(const std::string& why, int err) { throw Refused{why, err}; }

// The temporary folder the program unpacks into, as the user set it.
std::string g_temp_folder;

// What the user is told when the temporary folder cannot take the program.
std::string temp_folder_text(int err) {
  return "程序无法解压到临时文件夹 " + g_temp_folder + " (" + platform::userfile::error_text(err) + ")，无法运行。请腾出空间或换一个可写的临时文件夹 (TMPDIR) 后再试。";
}

// A display the box can show on. The toolkit ends the program when it
// cannot reach the display it is given, so it is tried first.
bool display_reachable() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  xcb_connection_t* c = xcb_connect(display, nullptr);
  const bool ok = c && !xcb_connection_has_error(c);
  if (c) xcb_disconnect(c);
  return ok;
}

// Tells the user why the program does not run: a line on stderr, and the
// same text in a message box when a display is there (a program started
// from the desktop has nobody reading its stderr). The box's text can be
// copied with the usual copy key, to pass it on.
void tell(const std::string& text, const char* argv0) {
  std::fprintf(stderr, "lfsfx: %s\n", text.c_str());
  std::fflush(stderr);
  // Asked to end: no box waits for anyone.
  if (g_pending_signal || !display_reachable()) return;
  std::string name = argv0 && *argv0 ? argv0 : "lfsfx";
  if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  int argc = 1;
  std::vector<char> arg0(name.begin(), name.end());
  arg0.push_back('\0');
  char* argv[] = {arg0.data(), nullptr};
  QApplication app(argc, argv);
  // Our libraries are not there to show it (the stub runs before anything
  // is unpacked): the toolkit's own box, its text plain as the path in it.
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(name), QString(), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromStdString(text));
  const QString copied = QString::fromStdString(text);
  QObject::connect(new QShortcut(QKeySequence::Copy, &box), &QShortcut::activated, &box,
                   [copied]() { QGuiApplication::clipboard()->setText(copied); });
  // A signal that asks the program to end closes the box: nothing has been
  // started that it could be meant for.
  if (g_wake[0] >= 0) {
    auto* wake = new QSocketNotifier(g_wake[0], QSocketNotifier::Read, &box);
    QObject::connect(wake, &QSocketNotifier::activated, &box, [&box]() { box.done(QMessageBox::Ok); });
  }
  // The box takes the keyboard also where no window manager gives it.
  QTimer::singleShot(0, &box, [&box]() {
    box.raise();
    box.activateWindow();
  });
  box.exec();
}

// The folders runs of a built program unpack into.
const platform::folders::FolderPattern kUnpackFolders{"lfsfx-", false};

// The components of an entry's name; refuses absolute names, "." and ".."
// components and empty names.
std::vector<std::string> split_name(const std::string& name) {
  if (name.empty()) refuse("an entry without a name");
  if (name[0] == '/') refuse("an absolute entry: " + name);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part == "..") refuse("an entry climbing out: " + name);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  if (parts.empty()) refuse("an entry without a name: " + name);
  return parts;
}

// Leaves the extraction folder (entered to extract into it), so that nothing
// of ours stands in it when it is removed.
void step_out() {
  if (chdir("/") != 0) std::fprintf(stderr, "lfsfx: chdir /: %s\n", platform::userfile::error_text(errno).c_str());
}

bool is_regular(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file of the archive could not be written: with the system's reason
// when the writer has one (a full or read-only disk), else its own words
// (an entry the secure extraction refuses).
[[noreturn]] void refuse_written(archive* out, const std::string& name) {
  const int err = archive_errno(out);
  const std::string words = archive_error_string(out) ? archive_error_string(out) : "write failed";
  if (err > 0 && err != EINVAL && err != EEXIST) refuse_write(name + ": " + platform::userfile::error_text(err), err);
  refuse(name + ": " + words);
}

// Extracts the archive behind the stub into `folder`; the name of the one
// top folder.
std::string extract(const std::string& self, const std::string& folder) {
  archive* in = archive_read_new();
  archive* out = archive_write_disk_new();
  struct Free {
    archive* in;
    archive* out;
    ~Free() {
      archive_read_free(in);
      archive_write_free(out);
    }
  } free_both{in, out};
  archive_read_support_format_zip_seekable(in);
  archive_read_add_passphrase(in, LF_PAK_PASSWORD);
  archive_write_disk_set_options(out, ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                          ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS | ARCHIVE_EXTRACT_PERM);
  if (chdir(folder.c_str()) != 0) refuse_write("cannot enter " + folder + ": " + platform::userfile::error_text(errno), errno);
  if (archive_read_open_filename(in, self.c_str(), 65536) != ARCHIVE_OK)
    refuse(std::string("no archive: ") + archive_error_string(in));

  std::string top;
  for (;;) {
    archive_entry* e = nullptr;
    const int r = archive_read_next_header(in, &e);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) refuse(std::string("a damaged archive: ") + archive_error_string(in));
    const char* raw = archive_entry_pathname(e);
    const std::string name = raw ? raw : "";
    if (g_pending_signal) throw Stopped{};
    const std::vector<std::string> parts = split_name(name);
    if (archive_entry_hardlink(e) || archive_entry_symlink(e)) refuse("a link: " + name);
    const mode_t type = archive_entry_filetype(e);
    if (type != AE_IFREG && type != AE_IFDIR) refuse("neither a file nor a folder: " + name);
    if (top.empty()) top = parts[0];
    if (parts[0] != top) refuse("more than one top folder: " + name);

    // Written relative to the extraction folder, our working folder: the
    // secure extraction refuses absolute names.
    std::string target = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) target += "/" + parts[i];
    archive_entry_set_pathname(e, target.c_str());
    archive_entry_set_perm(e, type == AE_IFDIR || (archive_entry_perm(e) & 0100) ? 0755 : 0644);
    if (archive_write_header(out, e) != ARCHIVE_OK) refuse_written(out, name);
    if (type == AE_IFREG) {
      const void* block;
      size_t size;
      la_int64_t offset;
      for (;;) {
        const int d = archive_read_data_block(in, &block, &size, &offset);
        if (d == ARCHIVE_EOF) break;
        if (d != ARCHIVE_OK) refuse(name + ": " + archive_error_string(in));
        if (g_pending_signal) throw Stopped{};
        if (archive_write_data_block(out, block, size, offset) != ARCHIVE_OK) refuse_written(out, name);
      }
    }
    if (archive_write_finish_entry(out) != ARCHIVE_OK) refuse_written(out, name);
  }
  if (top.empty()) refuse("an empty archive");
  const std::string root = folder + "/" + top;
  if (!is_regular(root + "/BIN/LFD-Player.exe") || !is_regular(root + "/DATA/demo.lfd"))
    refuse("not a packed scene: " + top + "/BIN/LFD-Player.exe or " + top + "/DATA/demo.lfd is missing");
  return top;
}

// Runs the player and waits for it; its exit code (128 + the signal that
// ended it).
int run_player(const std::string& root, const std::vector<std::string>& extra) {
  const std::string bin = root + "/BIN";
  const std::string player = bin + "/LFD-Player.exe";
  std::vector<std::string> args{player, root + "/DATA/demo.lfd"};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) {
    std::fprintf(stderr, "lfsfx: cannot start the player: %s\n", platform::userfile::error_text(errno).c_str());
    return 1;
  }
  if (pid == 0) {
    for (int sig : kEndingSignals) signal(sig, SIG_DFL);
    if (chdir(bin.c_str()) == 0) execv(player.c_str(), argv.data());
    _exit(127);
  }
  g_child = pid;
  if (g_pending_signal) kill(pid, g_pending_signal);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "lfsfx: lost the player: %s\n", platform::userfile::error_text(errno).c_str());
      return 1;
    }
  }
  g_child = 0;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace

// Under the leak checker (sanitizer builds): the toolkit's D-Bus integration
// keeps small allocations for the life of the process; they are not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libfontconfig\n"; }
// Nor is the checker's count of what it left out any of the user's concern:
// it would stand on the stderr the user reads, after the program's line.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

int main(int argc, char** argv) {
  catch_ending_signals();
  umask(022);

  const char* tmpdir = std::getenv("TMPDIR");
  std::string base = tmpdir && *tmpdir ? tmpdir : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  g_temp_folder = base;
  // What runs that were killed while unpacking or running left behind; the
  // folders of copies that still run are theirs.
  platform::folders::remove_abandoned_folders(base, kUnpackFolders);
  // The player is started from this folder and holds it with us: a run
  // killed while its player plays leaves it to the player.
  platform::folders::HeldFolder unpacked = platform::folders::HeldFolder::make(base, kUnpackFolders, true);
  if (!unpacked.held()) {
    tell(temp_folder_text(errno), argv[0]);
    if (g_pending_signal) end_by_signal(g_pending_signal);
    return 1;
  }
  const std::string folder = unpacked.path();

  std::string top;
  try {
    top = extract("/proc/self/exe", folder);
  } catch (const Refused& r) {
    step_out();
    // The folder goes before the user is told: a full disk has its room back.
    unpacked.remove();
    tell(r.write_error ? temp_folder_text(r.write_error) : "程序无法运行 (archive refused: " + r.why + ")", argv[0]);
    if (g_pending_signal) end_by_signal(g_pending_signal);
    return 1;
  } catch (const Stopped&) {
    // Asked to end while unpacking: what is there goes below.
  }
  step_out();
  if (g_pending_signal) {
    unpacked.remove();
    end_by_signal(g_pending_signal);
  }
  const int code = run_player(folder + "/" + top, std::vector<std::string>(argv + 1, argv + argc));
  unpacked.remove();
  return code;
}

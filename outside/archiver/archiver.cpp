// pak.dll: the archiver the editor's stand-alone build runs. It turns one
// folder into a self-extracting file: the stub's bytes followed by a zip
// archive of the folder, encrypted with AES-256 under the given password.
//
//   pak.dll a -hp<password> -sfx<stub> <output> <folder>
//
// The folder is named relative to the working folder and is stored as the
// archive's one top folder ("<folder>/..."). Only folders and regular files
// are packed: anything else (a link, a device, a pipe) refuses the whole
// run, naming the entry. The result is written under a temporary name beside
// the output, flushed to disk, made executable and only then renamed to the
// output, so a failed or cancelled run leaves no partial file and an old
// output as it was.
//
// A failure ends with one line on standard error, "pak: <file>: <why>": the
// file is the output as given when the output could not be written (the
// temporary name is never shown), else the file that could not be read or
// packed; why is the system's reason where it gave one.
//
// Exit codes: 0 done, 1 usage, 2 I/O failure or refused content, 255
// cancelled (SIGINT or SIGTERM).
#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/folders/besidename.h"
#include "platform/userfile/userfile.h"

namespace {

volatile std::sig_atomic_t g_cancelled = 0;

void on_cancel(int) { g_cancelled = 1; }

enum Exit { kDone = 0, kUsage = 1, kFailed = 2, kCancelled = 255 };

struct Failure {
  int code;
};

// Ends the run with "pak: <file>: <why>".
[[noreturn]] void fail(const std::string& file, const std::string& why) {
  std::fprintf(stderr, "pak: %s: %s\n", file.c_str(), why.c_str());
  throw Failure{kFailed};
}
[[noreturn]] void fail_errno(const std::string& file, int err) { fail(file, platform::userfile::error_text(err)); }

void check_cancel() {
  if (g_cancelled) throw Failure{kCancelled};
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// One entry to pack: its path on disk (relative to the working folder, which
// is also its name in the archive) and its status.
struct Entry {
  std::string path;
  struct stat st;
};

// The folder and everything below it, parents before children, names sorted
// so that the same folder always gives the same archive.
void collect(const std::string& path, std::vector<Entry>& out) {
  check_cancel();
  Entry e;
  e.path = path;
  if (lstat(path.c_str(), &e.st) != 0) fail_errno(path, errno);
  if (S_ISREG(e.st.st_mode)) {
    out.push_back(e);
    return;
  }
  if (!S_ISDIR(e.st.st_mode)) fail(path, "not a regular file or folder");
  out.push_back(e);
  DIR* dir = opendir(path.c_str());
  if (!dir) fail_errno(path, errno);
  std::vector<std::string> names;
  while (dirent* d = readdir(dir)) {
    const std::string name = d->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) collect(path + "/" + n, out);
}

// 0, or the errno of the failure.
int read_whole(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char buf[65536];
  int err = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      bytes.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      if (g_cancelled) break;
      continue;
    }
    if (n < 0) err = errno;
    break;
  }
  ::close(fd);
  return err;
}

// Writes all bytes; 0, or the errno of the write that failed.
int write_all(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// Where the archive's bytes go: the output's file, and why writing it
// failed (libarchive keeps only its own words for that).
struct Sink {
  int fd;
  int error = 0;
};

la_ssize_t sink_write(archive*, void* data, const void* buf, size_t size) {
  auto* sink = static_cast<Sink*>(data);
  const int err = write_all(sink->fd, buf, size);
  if (err) {
    sink->error = err;
    return -1;
  }
  return static_cast<la_ssize_t>(size);
}

// Writes the zip of the entries to fd, the output's temporary file; a
// failure to write it is the output's.
void write_zip(int fd, const std::vector<Entry>& entries, const std::string& password, const std::string& output) {
  archive* a = archive_write_new();
  struct Closer {
    archive* a;
    ~Closer() { archive_write_free(a); }
  } closer{a};
  Sink sink{fd};
  // Why the archive failed: the output's write error, else libarchive's
  // words about the entry.
  auto failed = [&](const std::string& file) {
    if (sink.error) fail_errno(output, sink.error);
    const char* why = archive_error_string(a);
    fail(file, why ? why : "cannot be packed");
  };
  if (archive_write_set_format_zip(a) != ARCHIVE_OK ||
      archive_write_set_options(a, "zip:encryption=aes256") != ARCHIVE_OK ||
      archive_write_set_passphrase(a, password.c_str()) != ARCHIVE_OK ||
      archive_write_set_bytes_in_last_block(a, 1) != ARCHIVE_OK ||
      archive_write_open2(a, &sink, nullptr, sink_write, nullptr, nullptr) != ARCHIVE_OK)
    failed(output);

  for (const Entry& e : entries) {
    check_cancel();
    archive_entry* ae = archive_entry_new();
    struct EntryFree {
      archive_entry* e;
      ~EntryFree() { archive_entry_free(e); }
    } entry_free{ae};
    archive_entry_set_pathname(ae, e.path.c_str());
    archive_entry_set_mtime(ae, e.st.st_mtime, 0);
    const bool is_dir = S_ISDIR(e.st.st_mode);
    archive_entry_set_filetype(ae, is_dir ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(ae, e.st.st_mode & 0777);
    archive_entry_set_size(ae, is_dir ? 0 : e.st.st_size);
    if (archive_write_header(a, ae) != ARCHIVE_OK) failed(e.path);
    if (is_dir) continue;
    const int in = ::open(e.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) fail_errno(e.path, errno);
    struct FdClose {
      int fd;
      ~FdClose() { ::close(fd); }
    } in_close{in};
    char buf[65536];
    la_int64_t left = e.st.st_size;
    while (left > 0) {
      check_cancel();
      const ssize_t n = ::read(in, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail_errno(e.path, errno);
      if (n == 0) fail(e.path, "it shrank while it was packed");
      const ssize_t take = std::min<la_int64_t>(n, left);
      if (archive_write_data(a, buf, static_cast<std::size_t>(take)) != take) failed(e.path);
      left -= take;
    }
  }
  if (archive_write_close(a) != ARCHIVE_OK) failed(output);
}

int run(const std::vector<std::string>& args) {
  if (args.size() != 5 || args[0] != "a" || !starts_with(args[1], "-hp") || !starts_with(args[2], "-sfx")) {
    std::fprintf(stderr, "usage: pak.dll a -hp<password> -sfx<stub> <output> <folder>\n");
    return kUsage;
  }
  const std::string password = args[1].substr(3);
  const std::string stub = args[2].substr(4);
  const std::string& output = args[3];
  const std::string& folder = args[4];
  if (password.empty() || stub.empty() || output.empty() || folder.empty() || folder == "." || folder == ".." ||
      folder.find('/') != std::string::npos) {
    std::fprintf(stderr, "pak: the password, stub, output and one folder name must be given\n");
    return kUsage;
  }

  std::string stub_bytes;
  std::vector<Entry> entries;
  std::string temp;
  int fd = -1;
  try {
    if (const int err = read_whole(stub, stub_bytes)) {
      check_cancel();
      fail_errno(stub, err);
    }
    check_cancel();
    struct stat top;
    if (lstat(folder.c_str(), &top) != 0) fail_errno(folder, errno);
    if (!S_ISDIR(top.st_mode)) fail_errno(folder, ENOTDIR);
    // A folder of the output's name can never be replaced by the file.
    struct stat old;
    if (lstat(output.c_str(), &old) == 0 && S_ISDIR(old.st_mode)) fail_errno(output, EISDIR);
    collect(folder, entries);

    // Beside the output, under a name that fits however long the output's is.
    const std::string templ = platform::folders::path_beside(output, ".pak-XXXXXX");
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    fd = mkstemp(name.data());
    if (fd < 0) fail_errno(output, errno);
    temp = name.data();
    if (const int err = write_all(fd, stub_bytes.data(), stub_bytes.size())) fail_errno(output, err);
    write_zip(fd, entries, password, output);
    check_cancel();
    if (fsync(fd) != 0 || fchmod(fd, 0755) != 0) fail_errno(output, errno);
    const int rc = ::close(fd);
    fd = -1;
    if (rc != 0) fail_errno(output, errno);
    check_cancel();
    if (std::rename(temp.c_str(), output.c_str()) != 0) fail_errno(output, errno);
    return kDone;
  } catch (const Failure& f) {
    if (fd >= 0) ::close(fd);
    if (!temp.empty()) ::unlink(temp.c_str());
    if (f.code == kCancelled) std::fprintf(stderr, "pak: cancelled\n");
    return f.code;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // An output beyond the file size limit fails with its reason ("File too
  // large") like any write, rather than ending the run with no word.
  std::signal(SIGXFSZ, SIG_IGN);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_cancel;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  return run(std::vector<std::string>(argv + 1, argv + argc));
}

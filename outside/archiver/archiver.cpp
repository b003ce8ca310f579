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
// output, so a failed or cancelled run leaves no partial file.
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

namespace {

volatile std::sig_atomic_t g_cancelled = 0;

void on_cancel(int) { g_cancelled = 1; }

enum Exit { kDone = 0, kUsage = 1, kFailed = 2, kCancelled = 255 };

struct Failure {
  int code;
};

void fail(const std::string& what) {
  std::fprintf(stderr, "pak: %s\n", what.c_str());
  throw Failure{kFailed};
}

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
  if (lstat(path.c_str(), &e.st) != 0) fail("cannot read " + path + ": " + std::strerror(errno));
  if (S_ISREG(e.st.st_mode)) {
    out.push_back(e);
    return;
  }
  if (!S_ISDIR(e.st.st_mode)) fail("not a regular file or folder: " + path);
  out.push_back(e);
  DIR* dir = opendir(path.c_str());
  if (!dir) fail("cannot read folder " + path + ": " + std::strerror(errno));
  std::vector<std::string> names;
  while (dirent* d = readdir(dir)) {
    const std::string name = d->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) collect(path + "/" + n, out);
}

bool read_whole(const std::string& path, std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the zip of the entries to fd.
void write_zip(int fd, const std::vector<Entry>& entries, const std::string& password) {
  archive* a = archive_write_new();
  struct Closer {
    archive* a;
    ~Closer() { archive_write_free(a); }
  } closer{a};
  if (archive_write_set_format_zip(a) != ARCHIVE_OK ||
      archive_write_set_options(a, "zip:encryption=aes256") != ARCHIVE_OK ||
      archive_write_set_passphrase(a, password.c_str()) != ARCHIVE_OK ||
      archive_write_set_bytes_in_last_block(a, 1) != ARCHIVE_OK || archive_write_open_fd(a, fd) != ARCHIVE_OK)
    fail(std::string("cannot start the archive: ") + archive_error_string(a));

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
    if (archive_write_header(a, ae) != ARCHIVE_OK) fail(e.path + ": " + archive_error_string(a));
    if (is_dir) continue;
    const int in = ::open(e.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) fail("cannot open " + e.path + ": " + std::strerror(errno));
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
      if (n <= 0) fail("cannot read " + e.path + (n < 0 ? std::string(": ") + std::strerror(errno) : ": it shrank"));
      const ssize_t take = std::min<la_int64_t>(n, left);
      if (archive_write_data(a, buf, static_cast<std::size_t>(take)) != take)
        fail(e.path + ": " + archive_error_string(a));
      left -= take;
    }
  }
  if (archive_write_close(a) != ARCHIVE_OK) fail(std::string("cannot finish the archive: ") + archive_error_string(a));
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
    if (!read_whole(stub, stub_bytes)) {
      check_cancel();
      fail("cannot read the stub " + stub);
    }
    struct stat top;
    if (lstat(folder.c_str(), &top) != 0 || !S_ISDIR(top.st_mode)) fail("not a folder: " + folder);
    collect(folder, entries);

    std::vector<char> name(output.begin(), output.end());
    const char suffix[] = ".pak-XXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    fd = mkstemp(name.data());
    if (fd < 0) fail("cannot create a file beside " + output + ": " + std::strerror(errno));
    temp = name.data();
    if (!write_all(fd, stub_bytes.data(), stub_bytes.size())) fail("cannot write " + temp + ": " + std::strerror(errno));
    write_zip(fd, entries, password);
    check_cancel();
    if (fsync(fd) != 0 || fchmod(fd, 0755) != 0) fail("cannot write " + temp + ": " + std::strerror(errno));
    const int rc = ::close(fd);
    fd = -1;
    if (rc != 0) fail("cannot write " + temp + ": " + std::strerror(errno));
    check_cancel();
    if (std::rename(temp.c_str(), output.c_str()) != 0) fail("cannot rename to " + output + ": " + std::strerror(errno));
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
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_cancel;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  return run(std::vector<std::string>(argv + 1, argv + argc));
}

#include "maxplug/installer/replacefiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "core/file/filefun.h"

namespace {

std::string folder_of(const std::string& path) {
  const std::string folder = filefun::get_file_path(path);
  return folder.empty() ? "./" : folder;
}

// A name in `folder` for a file of the installer's own, short whatever the
// names beside it.
std::string fresh_name(const std::string& folder) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  return folder + ".~lfinst-" + std::to_string(random() % 100000000000ULL);
}

// A new file in `folder` under a name of its own, open for writing: its
// path, or "" with err set.
std::string make_fresh(const std::string& folder, int& fd, int& err) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    const std::string name = fresh_name(folder);
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return name;
    if (errno != EEXIST) break;
  }
  err = errno;
  return {};
}

// A second name for the file `target`: its path, or "" when the file system
// has no links (or no name was free).
std::string link_fresh(const std::string& target) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    const std::string name = fresh_name(folder_of(target));
    if (::link(target.c_str(), name.c_str()) == 0) return name;
    if (errno != EEXIST) break;
  }
  return {};
}

// Writes bytes into a new file in `folder`, flushed to disk, with `mode`
// unless it is negative. The new file's path, or "" with err set.
std::string write_fresh(const std::string& folder, const std::string& bytes, int mode, int& err) {
  int fd = -1;
  err = 0;
  const std::string fresh = make_fresh(folder, fd, err);
  if (fresh.empty()) return {};
  err = filefun::write_all(fd, bytes.data(), bytes.size());
  if (!err && mode >= 0 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) err = errno;
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err && errno != EINTR) err = errno;
  if (!err) return fresh;
  ::unlink(fresh.c_str());
  return {};
}

void flush_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

int read_whole_file(const std::string& path, std::string& bytes) {
  bytes.clear();
  // Not blocking: a pipe with that name must not hold the installer up.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  int err = 0;
  if (::fstat(fd, &st) != 0)
    err = errno;
  else if (S_ISDIR(st.st_mode))
    err = EISDIR;
  else if (!S_ISREG(st.st_mode))
    err = EINVAL;
  char buf[65536];
  while (!err) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (err) bytes.clear();
  return err;
}

CReplaceFiles::~CReplaceFiles() { discard(); }

void CReplaceFiles::discard() {
  for (const Entry& e : m_entries) {
    if (!e.renamed && !e.fresh.empty()) ::unlink(e.fresh.c_str());
    if (!e.backup.empty()) ::unlink(e.backup.c_str());
  }
  m_entries.clear();
}

int CReplaceFiles::stage(const std::string& path, const std::string& bytes) { return stage_entry(path, bytes, -1); }

int CReplaceFiles::stage_copy(const std::string& path, const std::string& source) {
  std::string bytes;
  int err = read_whole_file(source, bytes);
  if (err) return err;
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) return errno;
  return stage_entry(path, bytes, static_cast<int>(st.st_mode & 0777));
}

int CReplaceFiles::stage_entry(const std::string& path, const std::string& bytes, int mode) {
  Entry e;
  e.path = path;
  e.target = filefun::follow_links(filefun::normalize_path(path));
  if (e.target.empty()) return ELOOP;
  struct stat st {};
  if (::stat(e.target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (mode < 0) mode = static_cast<int>(st.st_mode & 07777);
  }
  int err = 0;
  e.fresh = write_fresh(folder_of(e.target), bytes, mode, err);
  if (e.fresh.empty()) return err;
  m_entries.push_back(std::move(e));
  return 0;
}

int CReplaceFiles::commit() {
  m_failed.clear();
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    Entry& e = m_entries[i];
    struct stat st {};
    e.had_old = ::lstat(e.target.c_str(), &st) == 0;
    int err = 0;
    // A later rename may fail: the old file keeps a second name meanwhile,
    // a link where the file system has them, else a copy.
    if (e.had_old && i + 1 < m_entries.size()) {
      e.backup = link_fresh(e.target);
      if (e.backup.empty()) {
        std::string old;
        err = read_whole_file(e.target, old);
        if (!err) e.backup = write_fresh(folder_of(e.target), old, static_cast<int>(st.st_mode & 07777), err);
      }
    }
    if (!err && ::rename(e.fresh.c_str(), e.target.c_str()) != 0) err = errno;
    if (err) {
      m_failed = e.path;
      roll_back(i);
      return err;
    }
    e.renamed = true;
  }
  for (Entry& e : m_entries) {
    if (!e.backup.empty()) ::unlink(e.backup.c_str());
    flush_folder(folder_of(e.target));
  }
  m_entries.clear();
  return 0;
}

void CReplaceFiles::roll_back(std::size_t count) {
  for (std::size_t j = count; j-- > 0;) {
    Entry& e = m_entries[j];
    if (!e.renamed) continue;
    e.renamed = false;
    e.fresh.clear();  // it is the file under the target's name now
    if (!e.had_old)
      ::unlink(e.target.c_str());
    else
      std::rename(e.backup.c_str(), e.target.c_str());
    // Put back, or, should that fail, kept under its second name rather
    // than not at all.
    e.backup.clear();
  }
}

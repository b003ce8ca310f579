#include "platform/userfile/userfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace platform::userfile {

namespace {

// The kind of a file that is not a regular one, as a code.
int refusal_of(mode_t mode) {
  if (S_ISDIR(mode)) return EISDIR;
  if (S_ISFIFO(mode)) return kPipe;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return kDevice;
  if (S_ISSOCK(mode)) return kSocket;
  return kOther;
}

// The reader's own reasons, for callers that carry a std::error_code.
class RefusalCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "userfile"; }
  std::string message(int err) const override { return reason(err); }
};

}  // namespace

std::error_code error_code(int err) {
  static const RefusalCategory refusals;
  if (is_refusal(err)) return {err, refusals};
  return {err, std::generic_category()};
}

bool is_refusal(int err) { return err == kPipe || err == kDevice || err == kSocket || err == kOther; }

bool is_absent(int err) { return err == ENOENT || err == ENOTDIR; }

bool is_not_a_file(int err) { return err == EISDIR || is_refusal(err); }

std::string reason(int err) {
  switch (err) {
    case 0: return {};
    case EISDIR: return "是文件夹, 不是文件";
    case kPipe: return "是命名管道, 不是普通文件, 无法读取";
    case kDevice: return "是设备, 不是普通文件, 无法读取";
    case kSocket: return "是套接字, 不是普通文件, 无法读取";
    case kOther: return "不是普通文件, 无法读取";
    default: break;
  }
  return "文件无法读取 (" + error_text(err) + ")";
}

std::string error_text(int err) {
  if (is_refusal(err)) return reason(err);
  char buf[256];
  // The GNU form answers the text, in buf or a static string of its own.
  return ::strerror_r(err, buf, sizeof buf);
}

File::File(const std::string& path) {
  if (path.empty()) {
    m_error = ENOENT;
    return;
  }
  // Without O_NONBLOCK the open of a named pipe waits for a writer that
  // may never come; with it the open returns and fstat tells what it is.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    m_error = errno ? errno : EIO;
    // A socket cannot be opened at all: said as what it is.
    struct stat st {};
    if (m_error == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) m_error = refusal_of(st.st_mode);
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    m_error = errno ? errno : EIO;
  } else if (!S_ISREG(st.st_mode)) {
    m_error = refusal_of(st.st_mode);
  } else {
    // A regular file reads as it always does: blocking, as its callers expect.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    m_fd = fd;
    m_size = static_cast<std::uint64_t>(st.st_size);
    return;
  }
  ::close(fd);
}

File::~File() {
  if (m_fd >= 0) ::close(m_fd);
}

File::File(File&& other) noexcept : m_fd(other.m_fd), m_error(other.m_error), m_size(other.m_size) {
  other.m_fd = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = other.m_fd;
    m_error = other.m_error;
    m_size = other.m_size;
    other.m_fd = -1;
  }
  return *this;
}

std::string File::why() const { return is_open() ? std::string() : reason(m_error); }

long long File::read_at(std::uint64_t offset, void* buffer, std::size_t n) {
  if (m_fd < 0) return -1;
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(m_fd, static_cast<char*>(buffer) + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      m_error = errno ? errno : EIO;
      return -1;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<long long>(got);
}

bool File::read_all(std::vector<std::uint8_t>& out) {
  out.clear();
  if (m_fd < 0) return false;
  try {
    out.resize(static_cast<std::size_t>(m_size));
    long long got = out.empty() ? 0 : read_at(0, out.data(), out.size());
    if (got < 0) {
      out.clear();
      return false;
    }
    out.resize(static_cast<std::size_t>(got));
    // A file that grew since it was opened is read to its end.
    std::uint8_t more[65536];
    for (;;) {
      const long long n = read_at(out.size(), more, sizeof more);
      if (n < 0) {
        out.clear();
        return false;
      }
      if (n == 0) break;
      out.insert(out.end(), more, more + n);
    }
  } catch (const std::bad_alloc&) {
    out.clear();
    out.shrink_to_fit();
    m_error = ENOMEM;
    return false;
  }
  return true;
}

int File::release() {
  const int fd = m_fd;
  m_fd = -1;
  return fd;
}

int check(const std::string& path) { return File(path).error(); }

bool read_all(const std::string& path, std::vector<std::uint8_t>& out, int* err) {
  File f(path);
  const bool ok = f.read_all(out);
  if (err) *err = ok ? 0 : f.error();
  return ok;
}

bool read_all(const std::string& path, std::string& out, int* err) {
  std::vector<std::uint8_t> bytes;
  out.clear();
  if (!read_all(path, bytes, err)) return false;
  out.assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace platform::userfile

// The one reader of files that a user or a scene names: pictures,
// animations, sounds, videos, scenes and the files a build copies. It opens
// without waiting and takes only a regular file, so a named pipe, a folder,
// a device or a socket given by name never blocks the program: it is refused
// at once, with the reason in the program's words. Every such read goes
// through here; no caller opens such a file with a stream or a decoder of
// its own first.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace platform::userfile {

// Why a file was refused, beside the system's errno values (a folder is
// EISDIR). The values lie above every errno value, so a caller that carries
// an errno along carries these the same way.
enum Refusal : int {
  kPipe = 0x4C460001,    // a named pipe (FIFO)
  kDevice = 0x4C460002,  // a character or block device
  kSocket = 0x4C460003,  // a socket
  kOther = 0x4C460004,   // anything else that is not a regular file
};

// The reader's words for `err`, an errno value or a Refusal: "是文件夹, 不是文件",
// "是命名管道, 不是普通文件, 无法读取" ...; for other errno values (a missing
// file among them) "文件无法读取 (<the system's words>)".
std::string reason(int err);

// The words for `err` as a message puts them after a file's name: the
// system's for an errno value, the reader's own for a Refusal (a number the
// system does not know, whose error text would read "Unknown error
// 1279655937"). Every text made from an error number, in every program of
// the system, goes through here, so a Refusal carried along as an errno
// value is never read as one.
std::string error_text(int err);

// True for the codes reason() has words of its own for that the system
// has none (the Refusal values).
bool is_refusal(int err);
// True when `err` says there is nothing by the name (ENOENT, or ENOTDIR for
// a folder on the way that is no folder).
bool is_absent(int err);
// True when `err` says something is there by the name but it is no regular
// file: a folder or a Refusal.
bool is_not_a_file(int err);

// `err` as an error code whose message() is error_text(err): the reader's
// words for a Refusal, the system's for an errno value (generic category).
// Error codes made from an errno value are made here.
std::error_code error_code(int err);

// A regular file open for reading (blocking reads, as any regular file
// reads), closed when the object goes.
class File {
 public:
  File() = default;
  // Opens `path`; see is_open() and error().
  explicit File(const std::string& path);
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool is_open() const { return m_fd >= 0; }
  // 0 when open; otherwise an errno value or a Refusal.
  int error() const { return m_error; }
  // reason(error()); "" when open.
  std::string why() const;
  int fd() const { return m_fd; }
  // The size when it was opened.
  std::uint64_t size() const { return m_size; }

  // Reads up to `n` bytes at `offset`; the count read (less only at the
  // end), or -1 with error() set to the system's reason.
  long long read_at(std::uint64_t offset, void* buffer, std::size_t n);
  // The whole file from its start; false with error() set.
  bool read_all(std::vector<std::uint8_t>& out);

  // Hands the descriptor over to the caller, who closes it.
  int release();

 private:
  int m_fd = -1;
  int m_error = 0;
  std::uint64_t m_size = 0;
};

// 0 when `path` opens as a regular file, else why not (an errno value or a
// Refusal). Nothing is read.
int check(const std::string& path);

// The whole file; false with `err` (when given) set, and `out` empty.
bool read_all(const std::string& path, std::vector<std::uint8_t>& out, int* err = nullptr);
bool read_all(const std::string& path, std::string& out, int* err = nullptr);

}  // namespace platform::userfile

// What a program may meet under a file's name that is no file: a folder, a
// named pipe (guarded as NamedPipe guards it, so a program that waits on it
// fails the test instead of hanging it) or a device (a link to /dev/null,
// which any user may make).
#pragma once

#include <filesystem>
#include <optional>

#include "testsupport/namedpipe.h"

namespace lftest {

class NotAFile {
 public:
  enum Kind { folder, pipe, device };

  // Puts the kind of entry at `path`, in place of whatever was there; it
  // goes with this object.
  NotAFile(const std::filesystem::path& path, Kind kind) : m_path(path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    switch (kind) {
      case folder: std::filesystem::create_directories(path / "inside"); break;
      case pipe: m_pipe.emplace(path); break;
      case device: std::filesystem::create_symlink("/dev/null", path); break;
    }
  }
  ~NotAFile() {
    m_pipe.reset();
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  NotAFile(const NotAFile&) = delete;
  NotAFile& operator=(const NotAFile&) = delete;

  // True when somebody waited on the pipe (never for the other kinds).
  bool waited() const { return m_pipe && m_pipe->waited(); }

  static const char* name(Kind kind) { return kind == folder ? "a folder" : kind == pipe ? "a named pipe" : "a device"; }
  // The words the program's file reader gives for the kind.
  static const char* reader_words(Kind kind) {
    return kind == folder ? "是文件夹, 不是文件"
           : kind == pipe ? "是命名管道, 不是普通文件, 无法读取"
                          : "是设备, 不是普通文件, 无法读取";
  }
  static constexpr Kind kEveryKind[] = {folder, pipe, device};

 private:
  std::filesystem::path m_path;
  std::optional<NamedPipe> m_pipe;
};

}  // namespace lftest

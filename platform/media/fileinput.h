// A container opened on a file that the one reader (platform/userfile)
// opened: the codec libraries read its bytes through here and never open a
// file by name themselves, so a named pipe, a folder or a device named as a
// sound or a video is refused at once instead of reaching them, and a
// container cannot make them open any other file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/userfile/userfile.h"

struct AVFormatContext;
struct AVIOContext;

namespace platform::media {

class FileInput {
 public:
  enum class Result {
    Ok,
    Unreadable,  // the reader refused the file or could not read it
    NotKnown,    // it reads, but its container is not one the libraries know
  };

  FileInput() = default;
  ~FileInput() { close(); }
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;

  // Opens `path` and its container (the codec libraries must be available).
  // For Unreadable `error` is the reader's code (an errno value or a
  // userfile::Refusal), for NotKnown the libraries' (an AVERROR value).
  Result open(const std::string& path, int& error);
  // The same for a file the caller opened through the reader already;
  // `name` (its path) helps the libraries guess its kind.
  Result open(userfile::File file, const std::string& name, int& error);
  // Closes the container and the file; later calls do nothing.
  void close();

  AVFormatContext* context() const { return m_fmt; }

 private:
  static int read(void* opaque, std::uint8_t* buffer, int size);
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

  userfile::File m_file;
  std::uint64_t m_pos = 0;
  AVIOContext* m_io = nullptr;
  AVFormatContext* m_fmt = nullptr;
};

}  // namespace platform::media

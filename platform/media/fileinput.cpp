#include "platform/media/fileinput.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "platform/media/codeclibcalls.h"

#include <cerrno>
#include <climits>
#include <utility>

namespace platform::media {

namespace {

constexpr int kBufferSize = 64 * 1024;

// A container that names another file (a playlist, a reference) is not
// followed: everything played comes from the file the user or scene named.
int refuse_nested(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

}  // namespace

int FileInput::read(void* opaque, std::uint8_t* buffer, int size) {
  auto* in = static_cast<FileInput*>(opaque);
  if (size <= 0) return 0;
  const long long n = in->m_file.read_at(in->m_pos, buffer, std::size_t(size));
  if (n < 0) return AVERROR(in->m_file.error());
  if (n == 0) return AVERROR_EOF;
  in->m_pos += std::uint64_t(n);
  return int(n);
}

std::int64_t FileInput::seek(void* opaque, std::int64_t offset, int whence) {
  auto* in = static_cast<FileInput*>(opaque);
  const std::int64_t size = std::int64_t(in->m_file.size());
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return size;
  std::int64_t to;
  switch (whence) {
    case SEEK_SET: to = offset; break;
    case SEEK_CUR: to = std::int64_t(in->m_pos) + offset; break;
    case SEEK_END: to = size + offset; break;
    default: return AVERROR(EINVAL);
  }
  if (to < 0) return AVERROR(EINVAL);
  in->m_pos = std::uint64_t(to);
  return to;
}

FileInput::Result FileInput::open(const std::string& path, int& error) {
  return open(userfile::File(path), path, error);
}

FileInput::Result FileInput::open(userfile::File file, const std::string& path, int& error) {
  close();
  error = 0;
  m_file = std::move(file);
  if (!m_file.is_open()) {
    error = m_file.error();
    return Result::Unreadable;
  }
  m_pos = 0;
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
  m_io = buffer ? avio_alloc_context(buffer, kBufferSize, 0, this, &FileInput::read, nullptr, &FileInput::seek)
                : nullptr;
  m_fmt = m_io ? avformat_alloc_context() : nullptr;
  if (!m_fmt) {
    if (!m_io) av_free(buffer);
    close();
    error = AVERROR(ENOMEM);
    return Result::NotKnown;
  }
  m_fmt->pb = m_io;
  m_fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
  m_fmt->io_open = &refuse_nested;
  // The name only helps the libraries guess the kind by its extension;
  // nothing is opened by it. On failure the context is freed, the
  // reading context stays ours.
  const int r = avformat_open_input(&m_fmt, path.c_str(), nullptr, nullptr);
  if (r < 0) {
    // A read that failed is the file's fault, not the container's.
    const int read_error = m_file.error();
    m_fmt = nullptr;
    close();
    error = read_error ? read_error : r;
    return read_error ? Result::Unreadable : Result::NotKnown;
  }
  return Result::Ok;
}

void FileInput::close() {
  if (m_fmt) avformat_close_input(&m_fmt);
  if (m_io) {
    av_freep(&m_io->buffer);
    avio_context_free(&m_io);
  }
  m_fmt = nullptr;
  m_io = nullptr;
  m_file = userfile::File();
  m_pos = 0;
}

}  // namespace platform::media

// Format detection, the file entry points, the BMP writer and the safe file
// replacement.
#include "platform/imageio/imageio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/imageio/readers.h"
#include "platform/userfile/userfile.h"

namespace platform::imageio {
namespace detail {

// The sides come in as 64-bit values so that a header's size can be judged before it is narrowed
// to int. Both sides are limited first, so the product below cannot overflow. With the default
// limit of 2^28 pixels, 16384 x 16384 just passes and 16385 x 16384 is refused.
bool size_allowed(std::int64_t width, std::int64_t height, const DecodeOptions& options, std::string* error) {
  if (width <= 0 || height <= 0) return fail(error, "empty image");
  if (width > kMaxDimension || height > kMaxDimension) return fail(error, "image too large");
  if (std::uint64_t(width) * std::uint64_t(height) > options.max_pixels) return fail(error, "image too large");
  return true;
}

// Takes the size from image.info, which must be filled in and checked beforehand: a negative side
// would turn into a huge std::size_t. The new pixels are uninitialised, so the caller has to write
// every one.
bool allocate_pixels(Image& image, std::string* error) {
  try {
    image.pixels.resize(std::size_t(image.info.width) * std::size_t(image.info.height));
  } catch (const std::bad_alloc&) {
    // A failed resize leaves the old elements in place; they are dropped so that a reused image
    // does not keep an earlier picture.
    image.pixels.clear();
    return fail(error, "out of memory");
  }
  return true;
}

}  // namespace detail

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens a regular file for reading through the one reader (a named pipe is
// refused, never waited on); null with the reader's reason in *error.
FilePtr open_regular(const std::string& path, std::uint64_t& size, std::string* error) {
  userfile::File file(path);
  if (!file.is_open()) {
    detail::fail(error, file.why());
    return nullptr;
  }
  size = file.size();
  FilePtr f(::fdopen(file.fd(), "rb"));
  if (!f) {
    detail::fail(error, userfile::reason(errno ? errno : EIO));
    return nullptr;
  }
  // fclose will close the descriptor that fdopen took over, so the File gives it up here, and only
  // once the stream exists.
  file.release();
  return f;
}

// `avail` counts the bytes at `data`, `total` the bytes of the whole source; they differ when only
// the head of a file was read. A null `image` asks for the header only.
bool dispatch(const std::uint8_t* data, std::size_t avail, std::uint64_t total, ImageInfo& info, Image* image,
              const DecodeOptions& options, std::string* error) {
  switch (detail::detect_format(data, avail, total)) {
    case FileFormat::Bmp:
      return detail::read_bmp(data, avail, total, info, image, options, error);
    case FileFormat::Tga:
      return detail::read_tga(data, avail, total, info, image, options, error);
    case FileFormat::Dds:
      return detail::read_dds(data, avail, total, info, image, options, error);
    case FileFormat::Jpeg:
      return detail::read_jpeg(data, avail, info, image, options, error);
    case FileFormat::Png:
      return detail::read_png(data, avail, info, image, options, error);
    case FileFormat::Unknown:
      break;
  }
  return detail::fail(error, "unknown image format");
}

}  // namespace

FileFormat detect_format(const void* data, std::size_t size) {
  return detail::detect_format(static_cast<const std::uint8_t*>(data), size, size);
}

// Each test checks the length before it touches the bytes. TGA comes last because it is recognised
// by plausibility alone and might otherwise claim data that carries a real signature.
FileFormat detail::detect_format(const std::uint8_t* p, std::size_t size, std::uint64_t total) {
  if (!p) return FileFormat::Unknown;
  static const std::uint8_t png_sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size >= 8 && std::memcmp(p, png_sig, 8) == 0) return FileFormat::Png;
  if (size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return FileFormat::Jpeg;
  if (size >= 4 && std::memcmp(p, "DDS ", 4) == 0) return FileFormat::Dds;
  if (size >= 2 && p[0] == 'B' && p[1] == 'M') return FileFormat::Bmp;
  if (detail::looks_like_tga(p, size, total)) return FileFormat::Tga;
  return FileFormat::Unknown;
}

bool read_info(const void* data, std::size_t size, ImageInfo& info, std::string* error) {
  // Reset first, so an unknown format leaves the defaults and not the values of an earlier call.
  info = ImageInfo();
  return dispatch(static_cast<const std::uint8_t*>(data), size, size, info, nullptr, DecodeOptions(), error);
}

bool decode(const void* data, std::size_t size, Image& image, const DecodeOptions& options, std::string* error) {
  // A reused image keeps its memory: decoding many pictures into one image
  // does not take fresh pages from the system for every picture.
  image.info = ImageInfo();
  image.pixels.clear();
  image.compressed.clear();
  // Only satisfies the reader's signature; the caller gets its information through image.info.
  ImageInfo info;
  if (!dispatch(static_cast<const std::uint8_t*>(data), size, size, info, &image, options, error)) {
    // Unlike the clear() calls above, this also gives back the memory, along with anything a
    // reader had stored before it failed.
    image = Image();
    return false;
  }
  return true;
}

bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& out, std::string* error) {
  int err = 0;
  if (userfile::read_all(path, out, &err)) return true;
  return detail::fail(error, err == ENOMEM ? "out of memory" : userfile::reason(err));
}

bool read_info_file(const std::string& path, ImageInfo& info, std::string* error) {
  info = ImageInfo();
  std::uint64_t size = 0;
  FilePtr f = open_regular(path, size, error);
  if (!f) return false;
  // The headers of BMP, TGA and DDS lie in the first bytes; the rest is
  // checked against the file's size.
  std::vector<std::uint8_t> head(64 * 1024);
  // Cut to what was really read, so a 100-byte file is examined as 100 bytes and not as 64 KiB
  // padded with zeros.
  head.resize(std::fread(head.data(), 1, head.size(), f.get()));
  const FileFormat format = detail::detect_format(head.data(), head.size(), size);
  const DecodeOptions options;
  switch (format) {
    case FileFormat::Jpeg:
      // The stream stands behind the bytes just read, and the library must start at the signature.
      // It reads from the file because a JPEG may hold more than 64 KiB of metadata before its
      // frame header.
      std::rewind(f.get());
      return detail::read_jpeg_info_file(f.get(), info, error);
    case FileFormat::Png:
      std::rewind(f.get());
      return detail::read_png_info_file(f.get(), info, error);
    case FileFormat::Bmp:
      return detail::read_bmp(head.data(), head.size(), size, info, nullptr, options, error);
    case FileFormat::Tga:
      return detail::read_tga(head.data(), head.size(), size, info, nullptr, options, error);
    case FileFormat::Dds:
      return detail::read_dds(head.data(), head.size(), size, info, nullptr, options, error);
    case FileFormat::Unknown:
      break;
  }
  return detail::fail(error, "unknown image format");
}

bool decode_file(const std::string& path, Image& image, const DecodeOptions& options, std::string* error) {
  // Emptied before reading, since a file that cannot be read never gets as far as decode.
  image = Image();
  std::vector<std::uint8_t> bytes;
  if (!read_whole_file(path, bytes, error)) return false;
  return decode(bytes.data(), bytes.size(), image, options, error);
}

// ---- writing ----

namespace {
void put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
}  // namespace

std::vector<std::uint8_t> encode_bmp24(const std::uint32_t* pixels, int width, int height, std::size_t stride,
                                       bool top_down) {
  std::vector<std::uint8_t> out;
  if (!pixels || width <= 0 || height <= 0) return out;
  // Rounds the row up to a multiple of 4: width 5 gives 15 bytes, and (15 + 3) & ~3 = 16; width 4
  // stays at 12.
  const std::size_t row = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
  const std::size_t image_size = row * std::size_t(height);
  // The zero fill supplies the row padding and every header field not set below, such as the
  // compression type, where 0 means uncompressed.
  out.assign(54 + image_size, 0);
  std::uint8_t* h = out.data();
  h[0] = 'B';
  h[1] = 'M';
  put32(h + 2, std::uint32_t(54 + image_size));
  put32(h + 10, 54);
  put32(h + 14, 40);
  put32(h + 18, std::uint32_t(width));
  // A positive height declares the rows bottom-up, which the loop below has to match.
  put32(h + 22, std::uint32_t(height));
  put16(h + 26, 1);
  put16(h + 28, 24);
  put32(h + 34, std::uint32_t(image_size));
  std::uint8_t* dst = h + 54;
  for (int r = 0; r < height; ++r, dst += row) {
    // File rows run bottom-up.
    const int src_row = top_down ? height - 1 - r : r;
    // With top_down and a height of 3, file rows 0, 1, 2 come from source rows 2, 1, 0. The stride
    // counts pixels, not bytes.
    const std::uint32_t* s = pixels + std::size_t(src_row) * stride;
    std::uint8_t* d = dst;
    for (int x = 0; x < width; ++x, d += 3) {
      const std::uint32_t v = s[x];
      d[0] = std::uint8_t(v);
      d[1] = std::uint8_t(v >> 8);
      d[2] = std::uint8_t(v >> 16);
    }
  }
  return out;
}

namespace {

// One value per thread, so a save on another thread cannot overwrite the reason before the caller
// reads it.
thread_local int t_last_write_error = 0;

}  // namespace

int last_write_error() { return t_last_write_error; }
void clear_last_write_error() { t_last_write_error = 0; }

bool write_file_replacing(const std::string& path, const void* data, std::size_t size, std::string* error) {
  t_last_write_error = 0;
  if (path.empty()) {
    t_last_write_error = ENOENT;
    return detail::fail(error, "empty file name");
  }
  static std::atomic<unsigned> counter{0};
  // The new file lies in the target's folder (so the rename stays on one file
  // system) under a short name of its own, whatever the target's name length.
  const std::size_t slash = path.rfind('/');
  // Keeps the slash: "a/b.bmp" gives "a/", while a bare "b.bmp" gives an empty folder and so a
  // temporary file in the current directory.
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string temp;
  int fd = -1;
  // Process id and counter keep names apart between processes and threads. O_EXCL refuses a name
  // that is already there, for instance one left by a process that died, and only that case is
  // tried again.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder + ".lfsave-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    t_last_write_error = errno ? errno : EIO;
    if (error) *error = "cannot create file: " + userfile::error_text(t_last_write_error);
    return false;
  }
  // A file that is replaced keeps its permissions.
  struct stat st {};
  // When there is no regular file at the path, the mode from open stays.
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) (void)::fchmod(fd, st.st_mode & 07777);

  const auto* p = static_cast<const std::uint8_t*>(data);
  std::size_t left = size;
  bool ok = true;
  // write may take fewer bytes than asked, so the loop goes on with the rest; an interrupted call
  // is repeated. A size of 0 skips the loop and produces an empty file.
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += n;
    left -= std::size_t(n);
  }
  // Saved at once because close and unlink may change errno; the value counts only if `ok` is
  // false.
  int saved = errno;
  // The data must reach the disk before the rename, or a system crash could leave the target's
  // name on incomplete contents.
  if (ok && ::fsync(fd) != 0) ok = false, saved = errno;
  // close runs even after a failure, so the descriptor does not leak, but its error counts only if
  // nothing failed earlier.
  if (::close(fd) != 0 && ok) ok = false, saved = errno;
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false, saved = errno;
  if (!ok) {
    ::unlink(temp.c_str());
    t_last_write_error = saved ? saved : EIO;
    if (error) *error = "cannot write file: " + userfile::error_text(t_last_write_error);
  }
  return ok;
}

}  // namespace platform::imageio

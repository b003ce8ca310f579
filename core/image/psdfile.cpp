/*
 * Turns the bytes of a flattened Photoshop file into interleaved 32-bit pixels. A load copies the
 * raw header, tests its signature and version, converts it to host order, validates it, steps over
 * three variable-length sections and then unpacks the colour planes one after another. The alpha
 * or blend choice is applied last, on the finished pixels. Everything is built in locals and moved
 * into the object at the end, so the stored header and pixels change together.
 */
#include "core/image/psdfile.h"

#include <cstring>

#include "platform/imageio/imageio.h"
#include "platform/userfile/userfile.h"

namespace {

std::uint16_t be16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Big-endian field bytes as stored in memory to the host's value.
template <class T>
T from_big_endian(T stored) {
  std::uint8_t b[sizeof(T)];
  std::memcpy(b, &stored, sizeof(T));
  T v = 0;
  // Shifting the bytes in from the first to the last gives the same value on any host: the bytes
  // 01 02 become 0x0102, which is 258. It also means that a second conversion on a little-endian
  // host would swap the value back.
  for (std::size_t i = 0; i < sizeof(T); ++i) v = T((v << 8) | b[i]);
  return v;
}

// The 26 header bytes, field by field, in file byte order.
PSD_FILE_HEADER raw_header(const std::uint8_t* p) {
  // The fields are copied one by one because the struct's layout need not match the file's: rows
  // starts at file offset 14, but a 4-byte aligned member would be placed at 16 in memory.
  PSD_FILE_HEADER h;
  std::memcpy(h.signature, p, 4);
  std::memcpy(&h.version, p + 4, 2);
  std::memcpy(h.reserved, p + 6, 6);
  std::memcpy(&h.channels, p + 12, 2);
  std::memcpy(&h.rows, p + 14, 4);
  std::memcpy(&h.columns, p + 18, 4);
  std::memcpy(&h.depth, p + 22, 2);
  std::memcpy(&h.mode, p + 24, 2);
  return h;
}

}  // namespace

bool CPsdFile::GetPsdDesc(const std::string& path, PSD_FILE_HEADER& header) {
  platform::userfile::File f(path);
  std::uint8_t bytes[kHeaderSize];
  if (f.read_at(0, bytes, kHeaderSize) != static_cast<long long>(kHeaderSize)) return false;
  // The caller's header is written only after a full read, so it is unchanged when the result is
  // false.
  header = raw_header(bytes);
  ChangeFileHeadOrder(header);
  return true;
}

// Must get the header before ChangeFileHeadOrder, because it converts the version itself. On a
// little-endian host an already converted version 1 would read as 256 here and the file would be
// refused.
bool CPsdFile::IsMe(const PSD_FILE_HEADER& header) {
  return std::memcmp(header.signature, "8BPS", 4) == 0 && from_big_endian(header.version) == 1;
}

// Needs the header in host order. The lower limit of 1 on both sides also keeps the divisions by
// height and width in the loader from dividing by zero.
bool CPsdFile::ValidateFileHeader(const PSD_FILE_HEADER& header) {
  return (header.channels == 3 || header.channels == 4) && header.depth == 8 && header.mode == 3 &&
         header.rows >= 1 && header.rows <= kMaxSide && header.columns >= 1 && header.columns <= kMaxSide;
}

void CPsdFile::ChangeFileHeadOrder(PSD_FILE_HEADER& header) {
  header.version = from_big_endian(header.version);
  header.channels = from_big_endian(header.channels);
  header.rows = from_big_endian(header.rows);
  header.columns = from_big_endian(header.columns);
  header.depth = from_big_endian(header.depth);
  header.mode = from_big_endian(header.mode);
}

bool CPsdFile::DecodePackBits(const std::uint8_t*& cursor, const std::uint8_t* end, std::uint8_t* destination,
                              std::size_t count) {
  std::size_t written = 0;
  while (written < count) {
    if (cursor >= end) return false;
    // The count byte picks the kind of run. Above 128, the next byte is repeated 257 - n times, so
    // FE 07 gives three values of 7. Below 128, n + 1 literal bytes follow, so 02 is followed by
    // three. A count of 128 is refused as damaged.
    const unsigned n = *cursor++;
    if (n == 128) return false;
    if (n > 128) {
      if (cursor >= end) return false;
      const std::uint8_t v = *cursor++;
      // A repeat that passes the row's end is cut at count, so it cannot spill into the next row.
      // The step of 4 leaves the other channels' bytes alone.
      for (unsigned k = 0; k < 257 - n && written < count; ++k) destination[4 * written++] = v;
    } else {
      const std::size_t run = n + 1;
      if (run > std::size_t(end - cursor)) return false;
      // A literal that passes the row's end is cut there; its bytes are still consumed.
      for (std::size_t k = 0; k < run && written < count; ++k) destination[4 * written++] = cursor[k];
      cursor += run;
    }
  }
  return true;
}

bool CPsdFile::LoadPsdFile(const std::string& path, IMG_CHANNEL channel, std::uint32_t background) {
  std::vector<std::uint8_t> bytes;
  if (!platform::imageio::read_whole_file(path, bytes)) return false;
  return LoadPsdFromMemory(bytes.data(), bytes.size(), channel, background);
}

bool CPsdFile::LoadPsdFromMemory(const std::uint8_t* data, std::size_t size, IMG_CHANNEL channel,
                                 std::uint32_t background) {
  if (!data || size < kHeaderSize) return false;
  PSD_FILE_HEADER header = raw_header(data);
  if (!IsMe(header)) return false;
  ChangeFileHeadOrder(header);
  if (!ValidateFileHeader(header)) return false;
  if (channel == IMG_CHANNEL_ALPHA && header.channels != 4) return false;

  // Colour mode data, image resources, layer and mask information.
  std::size_t pos = kHeaderSize;
  for (int section = 0; section < 3; ++section) {
    // Each section is a 4-byte length and that many bytes. Comparing with size - pos rather than
    // adding to pos avoids overflow from a huge length, and pos never passes size, so the
    // subtraction cannot wrap.
    if (size - pos < 4) return false;
    const std::uint32_t length = be32(data + pos);
    pos += 4;
    if (length > size - pos) return false;
    pos += length;
  }
  if (size - pos < 2) return false;
  const std::uint16_t compression = be16(data + pos);
  pos += 2;

  const std::size_t width = header.columns, height = header.rows, channels = header.channels;
  const std::size_t left = size - pos;
  if (compression == 0) {
    // Dividing instead of multiplying avoids overflow and gives the same answer as left < height *
    // width * channels.
    if (left / height / width < channels) return false;
  } else {
    // The count table, and at least two bytes for every 128 values of a row.
    const std::size_t table = height * channels * 2;
    // A two-byte repeat yields at most 128 values, so a row of 300 needs at least 3 runs, or 6
    // bytes. Checking this before the allocation keeps a tiny damaged file from demanding up to
    // 30000 x 30000 x 4 bytes.
    const std::size_t least = height * channels * ((width + 127) / 128) * 2;
    if (left < table || left - table < least) return false;
  }
  std::vector<std::uint8_t> pixels;
  try {
    pixels.assign(width * height * 4, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The file holds whole planes in the order red, green, blue, alpha, while the pixels are blue
  // first. Plane 0 therefore goes to byte 2 of each pixel. With three channels byte 3 keeps the 0
  // from the assign.
  static const int kByteOfChannel[4] = {2, 1, 0, 3};  // red, green, blue, alpha
  const std::uint8_t* end = data + size;
  if (compression == 0) {
    const std::uint8_t* src = data + pos;
    for (std::size_t c = 0; c < channels; ++c) {
      std::uint8_t* dst = pixels.data() + kByteOfChannel[c];
      for (std::size_t i = 0; i < width * height; ++i) dst[4 * i] = *src++;
    }
  } else {
    // Rows are decoded one after the other; the table of their byte counts is skipped.
    const std::uint8_t* cursor = data + pos + height * channels * 2;
    for (std::size_t c = 0; c < channels; ++c)
      for (std::size_t y = 0; y < height; ++y)
        if (!DecodePackBits(cursor, end, pixels.data() + y * width * 4 + kByteOfChannel[c], width)) return false;
  }

  if (channels == 4 && channel == IMG_CHANNEL_ALPHA) {
    for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = pixels[i + 1] = pixels[i + 2] = pixels[i + 3];
  } else if (channels == 4 && channel == IMG_CHANNEL_BLEND) {
    // The composite of a transparent image is matted against white: take the
    // white out, then put the colour over the background.
    const int bg[3] = {int((background >> 16) & 255), int((background >> 8) & 255), int(background & 255)};
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
      const int a = pixels[i + 3];
      if (a == 255) continue;
      for (int k = 0; k < 3; ++k) {
        if (a == 0) {
          pixels[i + k] = std::uint8_t(bg[k]);
          continue;
        }
        // Undoes p = c * a / 255 + 255 - a. With a = 128, a stored 127 gives 0 and a stored 255
        // gives 255. A stored 100, too dark for that alpha, gives -53, which the clamp lifts to 0.
        int v = (pixels[i + k] + a - 255) * 255 / a;
        v = v < 0 ? 0 : (v > 255 ? 255 : v);
        const float x = float(a) / 255.0f;
        pixels[i + k] = std::uint8_t(int(x * float(v) + (1.0f - x) * float(bg[k])));
      }
    }
  }
  header_ = header;
  pixels_ = std::move(pixels);
  return true;
}

bool CPsdFile::Create(int width, int height, int channels) {
  if (width <= 0 || height <= 0 || std::uint32_t(width) > kMaxSide || std::uint32_t(height) > kMaxSide) return false;
  PSD_FILE_HEADER h;
  std::memcpy(h.signature, "8BPS", 4);
  h.version = 1;
  h.channels = std::uint16_t(channels);
  h.rows = std::uint32_t(height);
  h.columns = std::uint32_t(width);
  h.depth = 8;
  h.mode = 3;
  header_ = h;
  // The size is computed in size_t because the largest image, 3,600,000,000 bytes, does not fit a
  // 32-bit int. There are four bytes per pixel whatever channels says.
  pixels_.assign(std::size_t(width) * std::size_t(height) * 4, 0);
  return true;
}

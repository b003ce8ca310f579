/*
 * Decodes the bytes of a shell link into the paths that say where its target is. read_shell_link
 * checks the header, then moves one position through the parts that the header's flags announce,
 * in file order, so each part has to be measured correctly even when its content is not wanted.
 * Reader does the bounded reads, read_link_info and read_counted decode the two kinds of part that
 * hold paths, and all texts come out as UTF-8 or through the code-page conversion. The first part
 * that does not fit ends the reading with false.
 */
#include "maxplug/installer/shelllink.h"

#include <cstdint>
#include <cstring>

#include "platform/codepage/codepage.h"

namespace {

constexpr std::size_t kHeaderSize = 0x4C;
// {00021401-0000-0000-C000-000000000046} as it lies in the file.
constexpr unsigned char kLinkClass[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Link flags.
constexpr std::uint32_t kHasTargetIdList = 0x01;
constexpr std::uint32_t kHasLinkInfo = 0x02;
constexpr std::uint32_t kHasName = 0x04;
constexpr std::uint32_t kHasRelativePath = 0x08;
constexpr std::uint32_t kHasWorkingDir = 0x10;
constexpr std::uint32_t kHasArguments = 0x20;
constexpr std::uint32_t kHasIconLocation = 0x40;
constexpr std::uint32_t kIsUnicode = 0x80;
// With this flag the link information is still measured and stepped over, but its path is not
// used.
constexpr std::uint32_t kForceNoLinkInfo = 0x100;

// Link information.
constexpr std::uint32_t kLinkInfoPlainHeader = 0x1C;    // no Unicode offsets
constexpr std::uint32_t kLinkInfoUnicodeHeader = 0x24;  // at least this with them
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x01;

// A bounded view of the bytes; every read checks that it stays inside.
class Reader {
 public:
  // Keeps only a pointer, so the bytes must outlive the Reader.
  Reader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t size() const { return size_; }
  bool u16(std::size_t at, std::uint32_t& v) const {
    // Subtracting after the first test cannot wrap, while at + 2 could for a huge offset.
    if (at > size_ || size_ - at < 2) return false;
    v = static_cast<std::uint32_t>(data_[at] | (data_[at + 1] << 8));
    return true;
  }
  bool u32(std::size_t at, std::uint32_t& v) const {
    if (at > size_ || size_ - at < 4) return false;
    v = static_cast<std::uint32_t>(data_[at]) | (static_cast<std::uint32_t>(data_[at + 1]) << 8) |
        (static_cast<std::uint32_t>(data_[at + 2]) << 16) | (static_cast<std::uint32_t>(data_[at + 3]) << 24);
    return true;
  }
  bool has(std::size_t at, std::size_t n) const { return at <= size_ && size_ - at >= n; }
  // Does no check of its own: callers ask has() first.
  const unsigned char* at(std::size_t pos) const { return data_ + pos; }
  // A text in the file code page ended by a NUL inside [at, end).
  bool ansi_z(std::size_t at, std::size_t end, std::string& out) const {
    for (std::size_t i = at; i < end && i < size_; ++i)
      if (data_[i] == 0) {
        out = platform::codepage::from_file(reinterpret_cast<const char*>(data_ + at), i - at);
        return true;
      }
    return false;
  }
  // A UTF-16 text ended by a NUL character inside [at, end).
  bool utf16_z(std::size_t at, std::size_t end, std::string& out) const;

 private:
  const unsigned char* data_;
  std::size_t size_;
};

// Expects no surrogates; utf16_to_utf8 filters them. For example 0x706F takes the three-byte
// branch and gives E7 81 AF.
void put_utf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// n UTF-16 little-endian units to UTF-8; a lone surrogate becomes '?'.
std::string utf16_to_utf8(const unsigned char* p, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t c = static_cast<std::uint32_t>(p[2 * i] | (p[2 * i + 1] << 8));
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n) {
      const std::uint32_t low = static_cast<std::uint32_t>(p[2 * i + 2] | (p[2 * i + 3] << 8));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        put_utf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    if (c >= 0xD800 && c <= 0xDFFF) c = '?';
    put_utf8(out, c);
  }
  return out;
}

bool Reader::utf16_z(std::size_t at, std::size_t end, std::string& out) const {
  if (end > size_) end = size_;
  // Steps by whole units from `at`, so two zero bytes of different units do not end the text: in
  // 41 00 00 4E the zeros belong to U+0041 and U+4E00.
  for (std::size_t i = at; i + 1 < end; i += 2)
    if (data_[i] == 0 && data_[i + 1] == 0) {
      out = utf16_to_utf8(data_ + at, (i - at) / 2);
      return true;
    }
  return false;
}

// The link information block at `pos`: its size, and the local path when
// it names one.
bool read_link_info(const Reader& r, std::size_t pos, bool use, std::size_t& size, std::string& local) {
  std::uint32_t total = 0, header = 0;
  if (!r.u32(pos, total) || !r.u32(pos + 4, header)) return false;
  if (total < kLinkInfoPlainHeader || !r.has(pos, total)) return false;
  if (header != kLinkInfoPlainHeader && (header < kLinkInfoUnicodeHeader || header > total)) return false;
  // Set before the path is looked at, because the caller needs the size to step over the block
  // even when `use` is false or there is no local path.
  size = total;
  if (!use) return true;
  std::uint32_t flags = 0, base = 0, suffix = 0;
  if (!r.u32(pos + 8, flags) || !r.u32(pos + 16, base) || !r.u32(pos + 24, suffix)) return false;
  if (!(flags & kVolumeIdAndLocalBasePath)) return true;  // a network link: no local path
  const std::size_t end = pos + total;
  std::uint32_t base_w = 0, suffix_w = 0;
  // These two fields end at byte 36 (0x24) of the block, so a shorter header does not have them.
  if (header >= kLinkInfoUnicodeHeader && (!r.u32(pos + 28, base_w) || !r.u32(pos + 32, suffix_w))) return false;
  // The code-page texts are always there; the UTF-16 ones, when given,
  // are the better spelling of the same.
  auto inside = [&](std::uint32_t offset) { return offset >= header && offset < total; };
  std::string b, s;
  if (!inside(base) || !r.ansi_z(pos + base, end, b)) return false;
  if (suffix && (!inside(suffix) || !r.ansi_z(pos + suffix, end, s))) return false;
  // Overwrites the code-page text in b, as the next line does in s. An offset of 0 means that the
  // text is not given.
  if (base_w && (!inside(base_w) || !r.utf16_z(pos + base_w, end, b))) return false;
  if (suffix_w && (!inside(suffix_w) || !r.utf16_z(pos + suffix_w, end, s))) return false;
  local = b + s;
  return true;
}

// One counted string of the string data at `pos`.
bool read_counted(const Reader& r, std::size_t& pos, bool unicode, std::string& out) {
  std::uint32_t count = 0;
  if (!r.u16(pos, count)) return false;
  pos += 2;
  const std::size_t bytes = static_cast<std::size_t>(count) * (unicode ? 2 : 1);
  if (!r.has(pos, bytes)) return false;
  out = unicode ? utf16_to_utf8(r.at(pos), count)
                : platform::codepage::from_file(reinterpret_cast<const char*>(r.at(pos)), count);
  pos += bytes;
  return true;
}

}  // namespace

bool looks_like_shell_link(const std::string& bytes) {
  // 4 bytes of header size and 16 of class.
  if (bytes.size() < 20) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  return p[0] == kHeaderSize && p[1] == 0 && p[2] == 0 && p[3] == 0 && std::memcmp(p + 4, kLinkClass, 16) == 0;
}

bool read_shell_link(const std::string& bytes, shell_link_paths& out) {
  if (!looks_like_shell_link(bytes) || bytes.size() < kHeaderSize) return false;
  const Reader r(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::uint32_t flags = 0;
  // The result needs no test: the size check above guarantees the whole header.
  r.u32(20, flags);
  std::size_t pos = kHeaderSize;
  if (flags & kHasTargetIdList) {  // skipped whole: its size says how far
    std::uint32_t n = 0;
    if (!r.u16(pos, n) || !r.has(pos + 2, n)) return false;
    pos += 2 + n;
  }
  // Filled in place of out, which is assigned only after the last check has passed.
  shell_link_paths found;
  if (flags & kHasLinkInfo) {
    std::size_t n = 0;
    if (!read_link_info(r, pos, !(flags & kForceNoLinkInfo), n, found.local_base_path)) return false;
    pos += n;
  }
  const bool unicode = (flags & kIsUnicode) != 0;
  // This is the order in the file. The strings carry no tag of their own, so the unwanted ones
  // must be read too in order to reach the next.
  const std::uint32_t strings[] = {kHasName, kHasRelativePath, kHasWorkingDir, kHasArguments, kHasIconLocation};
  for (std::uint32_t s : strings) {
    if (!(flags & s)) continue;
    std::string text;
    if (!read_counted(r, pos, unicode, text)) return false;
    if (s == kHasRelativePath) found.relative_path = text;
    if (s == kHasWorkingDir) found.working_dir = text;
  }
  // Extra data blocks, up to the closing one (a size below 4).
  for (;;) {
    std::uint32_t block = 0;
    if (!r.u32(pos, block)) return false;
    if (block < 4) break;
    // A block's size includes its own 4-byte size field. Sizes 4 to 7 are refused, and each
    // accepted block moves pos on by at least 8, so the loop ends.
    if (block < 8 || !r.has(pos, block)) return false;
    pos += block;
  }
  out = found;
  return true;
}

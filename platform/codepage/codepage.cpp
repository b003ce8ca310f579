#include "platform/codepage/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform::codepage {

// Eight bytes at a time: most texts that pass through here (node names and
// keys of saved objects) are ASCII.
bool is_ascii(const char* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ull) return false;
  }
  for (; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
  return true;
}

namespace {

// Converts with iconv; an input byte that cannot be converted becomes '?'
// and conversion carries on one byte later.
std::string convert(const char* to, const char* from, const char* in, std::size_t n) {
  if (is_ascii(in, n)) return std::string(in, n);
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in, n);
  std::string out;
  out.reserve(n * 2 + 8);
  std::vector<char> buf(4096);
  char* src = const_cast<char*>(in);
  std::size_t left = n;
  while (left > 0) {
    char* dst = buf.data();
    std::size_t room = buf.size();
    std::size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf.data(), buf.size() - room);
    if (r == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (cut sequence at the end): replace one byte.
      out.push_back('?');
      ++src;
      --left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  char* dst = buf.data();
  std::size_t room = buf.size();
  iconv(cd, nullptr, nullptr, &dst, &room);
  out.append(buf.data(), buf.size() - room);
  iconv_close(cd);
  return out;
}

}  // namespace

std::string to_file(const std::string& utf8) { return convert("GB18030", "UTF-8", utf8.data(), utf8.size()); }

std::string from_file(const std::string& bytes) { return from_file(bytes.data(), bytes.size()); }

std::string from_file(const char* bytes, std::size_t n) { return convert("UTF-8", "GB18030", bytes, n); }

std::size_t char_length(const unsigned char* p, std::size_t left) {
  if (left == 0) return 0;
  unsigned char b = p[0];
  if (b < 0x80 || b == 0x80 || b == 0xFF || left < 2) return 1;
  unsigned char b2 = p[1];
  if (b2 >= 0x30 && b2 <= 0x39) return left >= 4 ? 4 : 1;
  return 2;
}

std::string cut_file_text(const std::string& file_bytes, std::size_t max_bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(file_bytes.data());
  std::size_t n = file_bytes.size();
  std::size_t pos = 0;
  while (pos < n) {
    std::size_t len = char_length(p + pos, n - pos);
    if (pos + len > max_bytes) break;
    pos += len;
  }
  return file_bytes.substr(0, pos);
}

void to_field(const std::string& utf8, char* field, std::size_t size) {
  if (size == 0) return;
  std::string bytes = cut_file_text(to_file(utf8), size - 1);
  // A zero inside the text would end it early for every reader: cut there.
  std::size_t zero = bytes.find('\0');
  if (zero != std::string::npos) bytes.resize(zero);
  std::memset(field, 0, size);
  std::memcpy(field, bytes.data(), bytes.size());
}

std::string from_field(const char* field, std::size_t size) {
  const void* z = std::memchr(field, 0, size);
  std::size_t n = z ? static_cast<std::size_t>(static_cast<const char*>(z) - field) : size;
  return from_file(field, n);
}

}  // namespace platform::codepage

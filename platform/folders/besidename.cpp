#include "platform/folders/besidename.h"

#include <cstdint>
#include <cstdio>

namespace platform::folders {

namespace {

// '~' and eight hex digits.
constexpr std::size_t kMarkBytes = 9;

// The mark that keeps a shortened name apart from the others cut the same
// way: FNV-1a over the whole stem, the same on every machine and run.
std::string mark_of(const std::string& stem) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : stem) {
    h ^= c;
    h *= 16777619u;
  }
  char buf[kMarkBytes + 1];
  std::snprintf(buf, sizeof buf, "~%08x", static_cast<unsigned>(h));
  return buf;
}

bool continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The most bytes of `text` up to `room` that end at a character boundary,
// never inside a UTF-8 sequence (bytes that are no UTF-8 are cut where the
// room ends).
std::size_t cut_at_character(const std::string& text, std::size_t room) {
  if (room >= text.size()) return text.size();
  std::size_t cut = room;
  for (int back = 0; back < 3 && cut > 0 && continues(text[cut]); ++back) --cut;
  return continues(text[cut]) ? room : cut;
}

}  // namespace

std::string name_beside(const std::string& stem, const std::string& suffix, std::size_t reserve) {
  if (stem.size() + suffix.size() + reserve <= kMaxNameBytes) return stem + suffix;
  if (suffix.size() + reserve + kMarkBytes >= kMaxNameBytes) return stem + suffix;
  const std::size_t room = kMaxNameBytes - suffix.size() - reserve - kMarkBytes;
  return stem.substr(0, cut_at_character(stem, room)) + mark_of(stem) + suffix;
}

std::string path_beside(const std::string& path, const std::string& suffix, std::size_t reserve) {
  const std::size_t slash = path.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, start) + name_beside(path.substr(start), suffix, reserve);
}

bool name_fits(const std::string& name) { return name.size() <= kMaxNameBytes; }

}  // namespace platform::folders

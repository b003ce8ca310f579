// File names as long as a user may give them: a name of an exact number of
// bytes (the system allows 255 for one name), made of a piece of text
// repeated, so that tests make them in their own folders at the limit and
// around it.
#pragma once

#include <cstddef>
#include <string>

namespace lftest {

// The most bytes one file name may have.
constexpr std::size_t kNameLimit = 255;

// A name of exactly `bytes` bytes (its extension `ext` included): `piece`
// repeated, cut before a character that would not fit whole, the bytes
// left made up with 'x'.
inline std::string name_of_bytes(const std::string& piece, std::size_t bytes, const std::string& ext = {}) {
  std::string name;
  const std::size_t room = bytes - ext.size();
  for (std::size_t i = 0; !piece.empty() && name.size() < room; i = (i + 1) % piece.size()) {
    // A character is its lead byte and the continuation bytes after it.
    std::size_t len = 1;
    while (i + len < piece.size() && (static_cast<unsigned char>(piece[i + len]) & 0xC0) == 0x80) ++len;
    if (name.size() + len > room) break;
    name.append(piece, i, len);
    i += len - 1;
  }
  name.append(room - name.size(), 'x');
  return name + ext;
}

}  // namespace lftest

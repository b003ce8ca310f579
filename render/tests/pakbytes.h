// A small independent reader of "tpk" file bytes for tests: the file header,
// then records of a 64-byte header (name[48], int32 id, int32 parent id,
// uint16 type, uint16 sub type, uint32 length) and their data. Tests compare
// what the writers put in a file with records they build from the format.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/math/mat.h"
#include "core/math/vec.h"

namespace pakbytes {

struct Record {
  std::string name;
  std::int32_t id = 0;
  std::int32_t parent = 0;
  std::uint16_t type = 0;
  std::uint16_t sub = 0;
  std::string data;
};

inline std::uint32_t rd32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return v;
}

// The records of a whole file; an empty list when the bytes are not a sound
// file.
inline std::vector<Record> parse(const std::string& file) {
  std::vector<Record> out;
  if (file.size() < 8 || file.compare(0, 8, std::string("tpk\0" "1.0\0", 8)) != 0) return out;
  std::size_t at = 8;
  while (at + 64 <= file.size()) {
    Record r;
    const char* name = file.data() + at;
    r.name.assign(name, strnlen(name, 48));
    r.id = static_cast<std::int32_t>(rd32(file, at + 48));
    r.parent = static_cast<std::int32_t>(rd32(file, at + 52));
    r.type = static_cast<std::uint16_t>(rd32(file, at + 56) & 0xFFFF);
    r.sub = static_cast<std::uint16_t>(rd32(file, at + 56) >> 16);
    const std::uint32_t len = rd32(file, at + 60);
    at += 64;
    if (at + len > file.size()) return {};
    r.data = file.substr(at, len);
    at += len;
    out.push_back(r);
  }
  return out;
}

// The direct children of the record with the given id, in file order.
inline std::vector<Record> children_of(const std::vector<Record>& all, std::int32_t id) {
  std::vector<Record> out;
  for (const Record& r : all)
    if (r.parent == id && r.id != id) out.push_back(r);
  return out;
}

// ---- little-endian byte builders ----
inline std::string le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}
inline std::string le16(std::uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
inline std::string f32(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return le32(u);
}
inline std::string vec(const VEC& v) { return f32(v.x) + f32(v.y) + f32(v.z); }
inline std::string mat(const MAT& m) {
  std::string s;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) s += f32(m.m[r][c]);
  return s;
}
// A text field of `size` bytes: the text, then zeros.
inline std::string text_field(const std::string& t, std::size_t size) {
  std::string s = t;
  s.resize(size, '\0');
  return s;
}

}  // namespace pakbytes

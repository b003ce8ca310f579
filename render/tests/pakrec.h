// Expected pak-file bytes for the node writers of views and cameras, put
// together from the format: 64-byte record headers (name[48] in the file
// code page, int32 id, int32 parent id, uint16 type, uint16 sub type,
// uint32 length), then the data, little-endian field by field.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace pakrec {

inline std::string le16(std::uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
inline std::string le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[std::size_t(i)] = static_cast<char>(v >> (8 * i));
  return s;
}
inline std::string i32(std::int32_t v) { return le32(static_cast<std::uint32_t>(v)); }
inline std::string f32(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return le32(u);
}
inline std::string field(std::string b, std::size_t size) {
  b.resize(size, '\0');
  return b;
}
inline std::string record(const std::string& name, int id, int parent, std::uint16_t type, const std::string& data) {
  return field(name, 48) + i32(id) + i32(parent) + le16(type) + le16(0) +
         le32(static_cast<std::uint32_t>(data.size())) + data;
}

}  // namespace pakrec

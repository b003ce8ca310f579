// 16-byte identifier of every scene object; all zeros stands for none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class CGuid {
 public:
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {0, 0, 0, 0, 0, 0, 0, 0};

  CGuid() = default;

  // A new random identifier (version 4 layout).
  void regen();
  void set_zero() { *this = CGuid(); }
  int is_zero() const;
  static CGuid s_gen_new();
  static CGuid s_gen_zero() { return CGuid(); }

  // Data4 read as two little-endian 32-bit words.
  std::uint32_t data4_low() const;
  std::uint32_t data4_high() const;

  // Inline: lookups by identifier compare one per step of a drag.
  bool operator==(const CGuid& o) const {
    return Data1 == o.Data1 && Data2 == o.Data2 && Data3 == o.Data3 && std::memcmp(Data4, o.Data4, 8) == 0;
  }
  bool operator!=(const CGuid& o) const { return !(*this == o); }
  // Unsigned order: Data1, Data2, Data3, then the two halves of Data4.
  bool operator<(const CGuid& o) const;

  // "%x-%x-%x-%x-%x": Data1, Data2, Data3 and the two halves of Data4.
  std::string get_str() const;
};

static_assert(sizeof(CGuid) == 16, "CGuid is 16 bytes");

struct CGuidHash {
  std::size_t operator()(const CGuid& g) const {
    return static_cast<std::size_t>(g.Data1) * 0x9E3779B97F4A7C15ull ^ g.data4_low() ^
           (static_cast<std::size_t>(g.data4_high()) << 17) ^ (static_cast<std::size_t>(g.Data2) << 32) ^ g.Data3;
  }
};

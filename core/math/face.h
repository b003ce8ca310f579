// A triangle of a mesh as three 32-bit vertex indices.
#pragma once

#include <cstdint>

struct CFace {
  std::uint32_t idx[3];

  CFace() = default;  // uninitialised, like the other value types
  constexpr CFace(std::uint32_t a, std::uint32_t b, std::uint32_t c) : idx{a, b, c} {}

  std::uint32_t& operator[](int i) { return idx[i]; }
  std::uint32_t operator[](int i) const { return idx[i]; }
  bool operator==(const CFace& o) const { return idx[0] == o.idx[0] && idx[1] == o.idx[1] && idx[2] == o.idx[2]; }
  bool operator!=(const CFace& o) const { return !(*this == o); }
};

static_assert(sizeof(CFace) == 12, "CFace is three 32-bit indices");

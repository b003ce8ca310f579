/*
 * Makes random identifiers and gives them a strict order and a text form. Both the order and the
 * text read Data4 through data4_low and data4_high, so they agree on how its bytes are grouped.
 */
#include "core/math/guid.h"

#include <cstdio>
#include <random>

void CGuid::regen() {
  // One generator per thread, seeded on that thread's first call, so calls need no lock.
  static thread_local std::mt19937_64 gen{[] {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
    return std::mt19937_64(seq);
  }()};
  const std::uint64_t a = gen(), b = gen();
  Data1 = static_cast<std::uint32_t>(a);
  Data2 = static_cast<std::uint16_t>(a >> 32);
  // 0xABCD in the top 16 bits becomes 0x4BCD; this fixed digit also means regen never yields the
  // zero identifier.
  Data3 = static_cast<std::uint16_t>(((a >> 48) & 0x0FFF) | 0x4000);  // version 4
  for (int i = 0; i < 8; ++i) Data4[i] = static_cast<std::uint8_t>(b >> (8 * i));
  Data4[0] = static_cast<std::uint8_t>((Data4[0] & 0x3F) | 0x80);  // variant 1
}

int CGuid::is_zero() const { return *this == CGuid(); }

CGuid CGuid::s_gen_new() {
  CGuid g;
  g.regen();
  return g;
}

std::uint32_t CGuid::data4_low() const {
  // The top byte is widened to unsigned before the shift, since as an int it could reach the sign
  // bit. Bytes 1, 2, 3, 4 give 0x04030201.
  return Data4[0] | (Data4[1] << 8) | (Data4[2] << 16) | (static_cast<std::uint32_t>(Data4[3]) << 24);
}

std::uint32_t CGuid::data4_high() const {
  return Data4[4] | (Data4[5] << 8) | (Data4[6] << 16) | (static_cast<std::uint32_t>(Data4[7]) << 24);
}

bool CGuid::operator<(const CGuid& o) const {
  if (Data1 != o.Data1) return Data1 < o.Data1;
  if (Data2 != o.Data2) return Data2 < o.Data2;
  if (Data3 != o.Data3) return Data3 < o.Data3;
  if (data4_low() != o.data4_low()) return data4_low() < o.data4_low();
  return data4_high() < o.data4_high();
}

std::string CGuid::get_str() const {
  char buf[64];
  // %x drops leading zeros, so the length varies; at most 36 characters are written.
  std::snprintf(buf, sizeof buf, "%x-%x-%x-%x-%x", static_cast<unsigned>(Data1), static_cast<unsigned>(Data2),
                static_cast<unsigned>(Data3), static_cast<unsigned>(data4_low()), static_cast<unsigned>(data4_high()));
  return buf;
}

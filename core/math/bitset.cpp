/*
 * Keeps the bits in an owned heap array of 32-bit words and moves them to and from a little-endian
 * file. The word count is derived from the pointer and the bit count, so the two members must
 * change together. Loading checks and reads the whole file content it needs before Resize touches
 * the set.
 */
#include "core/math/bitset.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

std::uint32_t load_le32(const unsigned char* p) {
  // The top byte is widened to unsigned first, since shifting it as an int could run into the sign
  // bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void store_le32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

CBitset::CBitset(int n, int fill) { Resize(n, fill); }

CBitset::CBitset(const CBitset& o) { *this = o; }

CBitset::CBitset(CBitset&& o) noexcept : bits_(o.bits_), count_(o.count_) {
  o.bits_ = nullptr;
  o.count_ = 0;
}

CBitset& CBitset::operator=(const CBitset& o) {
  if (this == &o) return *this;
  // The copy is made before the old buffer goes, so a failed allocation leaves this set as it was.
  std::uint32_t* copy = nullptr;
  if (o.bits_) {
    copy = new std::uint32_t[o.words()];
    std::memcpy(copy, o.bits_, static_cast<std::size_t>(o.words()) * 4);
  }
  delete[] bits_;
  bits_ = copy;
  count_ = o.count_;
  return *this;
}

CBitset& CBitset::operator=(CBitset&& o) noexcept {
  if (this != &o) {
    delete[] bits_;
    bits_ = std::exchange(o.bits_, nullptr);
    count_ = std::exchange(o.count_, 0);
  }
  return *this;
}

CBitset::~CBitset() { delete[] bits_; }

void CBitset::Resize(int n, int fill) {
  if (n != count_) {
    delete[] bits_;
    bits_ = nullptr;
    count_ = n;
    // 40 bits take 2 words, 64 bits take 3.
    if (n > 0) bits_ = new std::uint32_t[n / 32 + 1];
  }
  ResetAll(fill);
}

void CBitset::ResetAll(int fill) {
  if (bits_) std::memset(bits_, fill ? 0xFF : 0, static_cast<std::size_t>(words()) * 4);
}

void CBitset::FlipAll() {
  for (int i = 0; i < count_; ++i) bits_[i >> 5] ^= mask(i);
}

int CBitset::HaveSet() const {
  for (int i = 0; i < words(); ++i)
    if (bits_[i]) return 1;
  return 0;
}

int CBitset::GetSetCount() const {
  int n = 0;
  // Goes bit by bit to leave out the spare bits: 40 bits filled with ones occupy 64 bits of
  // buffer, yet count as 40.
  for (int i = 0; i < count_; ++i)
    if (bits_[i >> 5] & mask(i)) ++n;
  return n;
}

int CBitset::SaveTo(const std::string& path) const {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::vector<unsigned char> bytes(4 + static_cast<std::size_t>(words()) * 4);
  store_le32(bytes.data(), static_cast<std::uint32_t>(count_));
  for (int i = 0; i < words(); ++i) store_le32(bytes.data() + 4 + 4 * static_cast<std::size_t>(i), bits_[i]);
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the test so that the file is closed even after a short write; its result
  // also reports a failed flush.
  return (std::fclose(f) == 0 && ok) ? 1 : 0;
}

int CBitset::LoadFrom(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  unsigned char head[4];
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  const bool have_count = size >= 4 && std::fseek(f, 0, SEEK_SET) == 0 && std::fread(head, 1, 4, f) == 4;
  const int n = have_count ? static_cast<int>(load_le32(head)) : -1;
  // The count decides the allocation: it must be sane and its words present.
  const long long need = n > 0 ? 4 + 4LL * (n / 32 + 1) : 4;
  // A count of 40 needs 4 + 4 * 2 = 12 bytes, so an 11-byte file is refused, while bytes beyond
  // the twelfth are ignored.
  if (n < 0 || need > size) {
    std::fclose(f);
    return 0;
  }
  std::vector<unsigned char> bytes(static_cast<std::size_t>(need - 4));
  const bool ok = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
  std::fclose(f);
  if (!ok) return 0;
  Resize(n, 0);
  for (int i = 0; i < words(); ++i) bits_[i] = load_le32(bytes.data() + 4 * static_cast<std::size_t>(i));
  return 1;
}

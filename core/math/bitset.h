// A set of bits with its own small file: the bit count (int32), then the
// 32-bit words of the buffer. Bit i lives in word i / 32 at bit i % 32. The
// buffer holds count / 32 + 1 words for any count above 0, so a count that is
// a multiple of 32 carries one spare word; a count of 0 has no buffer.
#pragma once

#include <cstdint>
#include <string>

class CBitset {
 public:
  explicit CBitset(int n = 0, int fill = 0);
  CBitset(const CBitset& o);
  CBitset(CBitset&& o) noexcept;
  CBitset& operator=(const CBitset& o);
  CBitset& operator=(CBitset&& o) noexcept;
  ~CBitset();

  // A new count frees and reallocates; then every byte, spare bits
  // included, becomes fill ? 0xFF : 0.
  void Resize(int n, int fill);
  void ResetAll(int fill);

  // Indices are not checked: the caller keeps them within 0 ... count - 1.
  void Set(int i) { bits_[i >> 5] |= mask(i); }
  void UnSet(int i) { bits_[i >> 5] &= ~mask(i); }
  // Non-zero when set: the bit's mask within its word (negative for bit 31).
  int IsSet(int i) const { return static_cast<int>(bits_[i >> 5] & mask(i)); }
  // Toggles bit i and answers its new state (1 set, 0 clear).
  int Flip(int i) {
    bits_[i >> 5] ^= mask(i);
    return IsSet(i) ? 1 : 0;
  }
  void FlipAll();         // bits 0 ... count - 1, spare bits untouched
  int HaveSet() const;    // any word non-zero, spare bits included
  int GetSetCount() const;  // among bits 0 ... count - 1

  int GetSize() const { return count_; }
  int GetBufLenInByte() const { return words() * 4; }
  std::uint32_t* GetBits() { return bits_; }
  const std::uint32_t* GetBits() const { return bits_; }

  // 1 on success; 0 when the file cannot be opened or written.
  int SaveTo(const std::string& path) const;
  // 1 on success. 0 when the file cannot be opened, or its count is negative
  // or needs more words than the file holds; the set is then unchanged.
  int LoadFrom(const std::string& path);

 private:
  static std::uint32_t mask(int i) { return 1u << (i & 31); }
  int words() const { return bits_ ? count_ / 32 + 1 : 0; }

  std::uint32_t* bits_ = nullptr;
  int count_ = 0;
};

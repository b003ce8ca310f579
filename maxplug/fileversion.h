// The fixed version record that a program file carries: 13 little-endian
// 32-bit words, starting with the signature 0xFEEF04BD and the record
// version 0x00010000, followed by the file version (most and least
// significant halves) and the product version (the same two halves), then
// flags and types we do not read. The installer and the plug-in both look
// for it: the installer to tell which release a 3dsmax.exe is, the plug-in
// to tell which release is running it.
#pragma once

#include <cstdint>
#include <string>

namespace maxplug {

struct FixedVersion {
  std::uint32_t file_ms = 0;
  std::uint32_t file_ls = 0;
  std::uint32_t product_ms = 0;
  std::uint32_t product_ls = 0;
};

// How far into a file the record is looked for.
constexpr std::uint64_t kVersionScanLimit = 64ull << 20;
constexpr std::size_t kVersionRecordSize = 52;

// Finds the first record that starts in the file's first kVersionScanLimit
// bytes. False when the file cannot be read, holds no record there, or its
// first record is cut short by the end of the file.
bool read_fixed_version(const std::string& path, FixedVersion& out);

}  // namespace maxplug

#include "maxplug/fileversion.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace maxplug {
namespace {

// Signature and record version, as the bytes stand in the file.
constexpr char kHead[8] = {'\xBD', '\x04', '\xEF', '\xFE', '\x00', '\x00', '\x01', '\x00'};

std::uint32_t word(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

}  // namespace

bool read_fixed_version(const std::string& path, FixedVersion& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  constexpr std::size_t kChunk = 1 << 20;
  std::string buf;          // unexamined bytes; buf[0] is at file offset `base`
  std::uint64_t base = 0;
  bool eof = false;
  auto read_more = [&]() {
    if (eof) return;
    const std::size_t old = buf.size();
    buf.resize(old + kChunk);
    in.read(&buf[old], static_cast<std::streamsize>(kChunk));
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    buf.resize(old + got);
    if (got < kChunk) eof = true;
  };
  read_more();
  while (true) {
    const std::size_t at = buf.find(std::string(kHead, sizeof kHead));
    if (at != std::string::npos) {
      if (base + at >= kVersionScanLimit) return false;
      while (buf.size() - at < kVersionRecordSize && !eof) read_more();
      if (buf.size() - at < kVersionRecordSize) return false;  // cut by the end of the file
      const char* r = buf.data() + at;
      out.file_ms = word(r + 8);
      out.file_ls = word(r + 12);
      out.product_ms = word(r + 16);
      out.product_ls = word(r + 20);
      return true;
    }
    // Keep the bytes that may begin a signature split across two reads.
    const std::size_t keep = std::min(buf.size(), sizeof kHead - 1);
    base += buf.size() - keep;
    buf.erase(0, buf.size() - keep);
    if (eof || base >= kVersionScanLimit) return false;
    read_more();
  }
}

}  // namespace maxplug

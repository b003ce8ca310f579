// Reader of flattened Photoshop files: 8-bit RGB with or without alpha, raw
// or PackBits-compressed, into 32-bit pixels (bytes blue, green, red, alpha).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/image/imgfun.h"

// The file's first 26 bytes. Big-endian in the file; after reading, every
// field but the signature is in host order.
struct PSD_FILE_HEADER {
  char signature[4] = {0, 0, 0, 0};  // "8BPS"
  std::uint16_t version = 0;        // 1
  std::uint8_t reserved[6] = {0, 0, 0, 0, 0, 0};
  std::uint16_t channels = 0;
  std::uint32_t rows = 0;     // height
  std::uint32_t columns = 0;  // width
  std::uint16_t depth = 0;    // bits per channel
  std::uint16_t mode = 0;     // colour mode, 3 = RGB
};

class CPsdFile {
 public:
  static constexpr std::size_t kHeaderSize = 26;
  // PSD files (version 1) are at most 30000 pixels on a side.
  static constexpr std::uint32_t kMaxSide = 30000;

  CPsdFile() = default;
  CPsdFile(const CPsdFile&) = default;
  CPsdFile& operator=(const CPsdFile&) = default;
  virtual ~CPsdFile() = default;

  // Reads the first 26 bytes of the file in host order; false when the file
  // cannot be opened or is shorter. The signature is not checked.
  static bool GetPsdDesc(const std::string& path, PSD_FILE_HEADER& header);

  // Loads the file with the channel choice (background: red in the lowest
  // byte, for IMG_CHANNEL_BLEND). On failure the object keeps what it held.
  bool LoadPsdFile(const std::string& path, IMG_CHANNEL channel, std::uint32_t background);
  // The same from bytes in memory.
  bool LoadPsdFromMemory(const std::uint8_t* data, std::size_t size, IMG_CHANNEL channel, std::uint32_t background);

  // An empty (all zero) 8-bit RGB image.
  bool Create(int width, int height, int channels);

  void GetPsdDesc(PSD_FILE_HEADER& header) const { header = header_; }
  int GetWidth() const { return int(header_.columns); }
  int GetHeight() const { return int(header_.rows); }
  int GetPixelBitCount() const { return 32; }
  // width x height x 4 bytes: blue, green, red, alpha; rows top first.
  const std::vector<std::uint8_t>& GetPixels() const { return pixels_; }
  // Nothing to release: a new load or Create replaces the pixels.
  void Clear() {}

 protected:
  // The signature is "8BPS" and the version field reads 1 (before the byte
  // order is converted).
  static bool IsMe(const PSD_FILE_HEADER& header);
  // 3 or 4 channels, 8 bits, RGB, and a size within the format's limits.
  bool ValidateFileHeader(const PSD_FILE_HEADER& header);
  static void ChangeFileHeadOrder(PSD_FILE_HEADER& header);
  // Decodes one PackBits row of `count` values into every fourth byte of
  // `destination`. The cursor never passes `end`; false for damaged data.
  bool DecodePackBits(const std::uint8_t*& cursor, const std::uint8_t* end, std::uint8_t* destination,
                      std::size_t count);

 private:
  PSD_FILE_HEADER header_;
  std::vector<std::uint8_t> pixels_;
};

// Writing DDS files (the DirectDraw-surface layout the reader in this module
// understands) and compressing pixels into DXT blocks.
//
// A DDS file here is one 2D texture: the 4-byte magic "DDS ", the 124-byte
// header with its 32-byte pixel format, then every level from the largest
// down, each in the format's own memory layout (rows of whole pixels without
// padding, or rows of 4x4 blocks). All fields little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/imageio/imageio.h"

namespace platform::imageio {

// Bytes of one pixel of a plain format the writer knows (0 for DXT and for
// formats a DDS header made here cannot describe).
std::size_t dds_pixel_bytes(Format format);
// Whether encode_dds can write the format: DXT1 to DXT5 and the plain RGB,
// luminance and alpha formats that the reader reads back.
bool dds_can_write(Format format);
// Bytes of a level of the format (blocks for DXT, rows of pixels otherwise).
std::size_t dds_level_size(Format format, int width, int height);

// The whole file. `levels[i]` holds level i (width and height halved per
// level, at least 1) in the format's layout and must be at least
// dds_level_size bytes. False with an error text for a format it cannot
// write, a bad size, or a level that is too short.
bool encode_dds(Format format, int width, int height, const std::vector<std::vector<std::uint8_t>>& levels,
                std::vector<std::uint8_t>& out, std::string* error = nullptr);

// DXT1 to DXT5 blocks of width x height 0xAARRGGBB pixels, top row first.
// DXT1 keeps pixels whose alpha is below 128 as its transparent entry; DXT2
// and DXT4 store colours premultiplied by alpha. `out` receives
// dxt_level_size bytes. False for another format or an empty size.
bool compress_dxt(Format format, const std::uint32_t* pixels, int width, int height,
                  std::vector<std::uint8_t>& out);

}  // namespace platform::imageio

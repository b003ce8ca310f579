// Memory of released textures kept for the next textures built.
//
// Level buffers: the CPU copies of released textures' levels wait for the
// next levels built. Their pages are written already, which is much cheaper
// than fresh memory. Buffers of at least 32 KB are kept, at most
// level_pool_budget bytes in all (the oldest leave first). Thread-safe.
//
// Texture objects: the GL object of a released texture (of a format GL takes
// as it is, with every level defined) waits, per device, for the next
// texture of the same layout, which then only replaces its texels instead of
// making (and clearing) new storage. At most released_texture_budget bytes
// wait per device, the oldest leaving first; they go with the device's
// context. Only on the thread that uses the device.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gfx/d3dtexture.h"

namespace gfx {

constexpr std::size_t level_pool_budget = std::size_t(64) << 20;
// `bytes` resized to `size` (contents undefined): it keeps its own memory
// when that fits, else takes a kept buffer (or new memory) and hands its old
// one to the pool.
void fit_level_bytes(LevelBytes& bytes, std::size_t size);
// Hands a buffer to the pool (or frees it); `bytes` is left empty.
void recycle_level_bytes(LevelBytes&& bytes);
// Frees every kept buffer (the texture manager does on shutdown).
void release_level_pool();
std::size_t level_pool_bytes();

constexpr std::uint64_t released_texture_budget = std::uint64_t(64) << 20;
// Texture objects waiting on `device`.
std::size_t released_texture_count(const Device* device);
// Deletes every texture object waiting on `device`.
void drop_released_textures(Device* device);

}  // namespace gfx

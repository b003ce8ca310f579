/*
 * Keeps textures as level bytes in main memory and mirrors them into GL texture objects. Creation
 * calls end in make_texture, which checks the request, fills or adopts the level bytes through
 * TextureAccess and then makes the GL object; later writes and unlocks change the bytes first and
 * upload the level after. Pictures become levels through fill_chain, which resamples the top level
 * row by row and halves finished rows down the chain as it goes. Two pools save work between
 * textures: one for level buffers, guarded by a mutex, and one per device for GL objects, used on
 * the device's thread. A texture whose GL context is destroyed drops its name and device but keeps
 * its bytes.
 */
#include "platform/gfx/d3dtexture.h"

#include <QObject>
#include <QOpenGLContext>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__)
// Resampling loops built for AVX2 as well, chosen when the processor has it.
#define LF_RESAMPLE_AVX2 1
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/gfx/glfuncs.h"
#include "platform/gfx/texreuse.h"
#include "platform/imageio/dds_write.h"

// Pixels 0xAARRGGBB are read as their bytes B, G, R, A in places.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "texel bytes are little-endian");

namespace gfx {

namespace io = platform::imageio;

// ------------------------------------------------------------ formats
namespace {

bool is_dxt(Format f) { return f == FMT_DXT1 || f == FMT_DXT2 || f == FMT_DXT3 || f == FMT_DXT4 || f == FMT_DXT5; }

// Passes the number through unchanged, so both enums must give a format the same value for the
// codecs to read it rightly.
io::Format to_io(Format f) { return static_cast<io::Format>(static_cast<std::uint32_t>(f)); }

}  // namespace

// Bytes of one tightly packed level, or 0 for a format that cannot be created or an empty side.
// Block formats round each side up to whole 4 x 4 blocks: 5 x 3 with 8-byte blocks gives 2 * 1 * 8
// = 16. The product is taken in 32 bits; 16384 x 16384 at 4 bytes per pixel is 2^30 and fits.
std::uint32_t level_size(Format f, std::uint32_t width, std::uint32_t height) {
  const TexFormatInfo i = tex_format_info(f);
  if (!i.creatable || width == 0 || height == 0) return 0;
  if (i.block_bytes) return ((width + 3) / 4) * ((height + 3) / 4) * i.block_bytes;
  return width * height * i.bytes_per_pixel;
}

// Counts the halvings of the longer side down to 1, plus the top level: 256 x 64 gives 9 levels, 5
// x 3 gives 3 (5, 2, 1). The shorter side stays at 1 once it gets there.
std::uint32_t full_chain_levels(std::uint32_t width, std::uint32_t height) {
  std::uint32_t n = 1, m = std::max(width, height);
  while (m > 1) {
    m /= 2;
    ++n;
  }
  return n;
}

// ------------------------------------------------------------ level pool
namespace {

// Buffers with less capacity than this go straight back to the allocator, and fit_level_bytes does
// not search the pool for smaller sizes. A 128 x 64 level of 4-byte pixels, 32768 bytes, is just
// large enough.
constexpr std::size_t kPooledLevelMin = 32 * 1024;

struct LevelPool {
  std::mutex mutex;
  std::vector<LevelBytes> kept;  // oldest first
  // The sum of the capacities, not the sizes, of the buffers in `kept`. Both change together under
  // the mutex; the trimming in recycle_level_bytes subtracts on the strength of that.
  std::size_t bytes = 0;
};

LevelPool& level_pool() {
  static LevelPool* pool = new LevelPool;  // outlives every texture, even static ones
  return *pool;
}

}  // namespace

// Takes the caller's buffer and keeps it for a later level, dropping the oldest kept buffers until
// it fits the budget. A buffer that is too small, larger than the whole budget, or for which the
// list cannot grow is simply freed. The caller is left with an empty buffer in each case.
void recycle_level_bytes(LevelBytes&& bytes) {
  LevelBytes b = std::move(bytes);
  bytes = LevelBytes();
  const std::size_t cap = b.capacity();
  if (cap < kPooledLevelMin || cap > level_pool_budget) return;
  // Declared ahead of the lock because locals are destroyed in reverse order: the lock goes first,
  // then the buffers. Freeing large blocks under the mutex would hold up other threads.
  std::vector<LevelBytes> dropped;  // freed once the lock is released
  LevelPool& pool = level_pool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  // Counts how many of the oldest must go before anything is changed. With a budget of 64 and
  // buffers of 30 and 30 kept, a new one of 20 makes 80, so one is dropped and 50 remain.
  std::size_t drop = 0, freed = 0;
  while (drop < pool.kept.size() && pool.bytes - freed + cap > level_pool_budget) freed += pool.kept[drop++].capacity();
  // Both lists get their room before the first buffer moves, so the moves and the push_back below
  // need no allocation and a failure here leaves the pool as it was.
  try {
    dropped.reserve(drop);
    pool.kept.reserve(pool.kept.size() + 1);
  } catch (const std::bad_alloc&) {
    return;  // not kept: the buffer is freed
  }
  for (std::size_t i = 0; i < drop; ++i) dropped.push_back(std::move(pool.kept[i]));
  pool.kept.erase(pool.kept.begin(), pool.kept.begin() + std::ptrdiff_t(drop));
  pool.kept.push_back(std::move(b));
  // The difference may be negative and wrap, being unsigned, but the addition wraps back: with 60
  // held, cap 20 and freed 30 the result is 50.
  pool.bytes += cap - freed;
}

// Gives `bytes` the length `size` with its own memory, a pooled buffer or a new one, in that
// order. The contents are not defined: texels of an earlier level may still be there, so callers
// must write the whole buffer. May throw std::bad_alloc, which the texture and level builders
// catch.
void fit_level_bytes(LevelBytes& bytes, std::size_t size) {
  // The present buffer stays when it is large enough and at most about twice too large. A capacity
  // of 1000 serves 500 bytes (1000 / 2 <= 500) but is exchanged for 499, so a small level does not
  // sit on a big block.
  if (bytes.capacity() >= size && bytes.capacity() / 2 <= size) {
    bytes.resize(size);
    return;
  }
  LevelBytes found;
  if (size >= kPooledLevelMin) {
    LevelPool& pool = level_pool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    // The newest that fits without wasting more than half of it.
    for (std::size_t i = pool.kept.size(); i-- > 0;) {
      const std::size_t cap = pool.kept[i].capacity();
      // The same limits as for the caller's own buffer above, so a buffer taken here would also be
      // kept by the next call of the same size.
      if (cap < size || cap / 2 > size) continue;
      found = std::move(pool.kept[i]);
      pool.kept.erase(pool.kept.begin() + std::ptrdiff_t(i));
      pool.bytes -= cap;
      break;
    }
  }
  // Must stay outside the block that holds the lock: recycle_level_bytes takes the same mutex,
  // which is not recursive. Doing it after the search also means the old buffer cannot evict the
  // one just chosen.
  recycle_level_bytes(std::move(bytes));
  bytes = std::move(found);
  // Without a pooled buffer `found` is empty and this is where the memory is allocated.
  bytes.resize(size);
}

// Swaps the list out under the lock and frees the buffers when `old` goes out of scope, after the
// lock has been released.
void release_level_pool() {
  std::vector<LevelBytes> old;
  LevelPool& pool = level_pool();
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    old.swap(pool.kept);
    pool.bytes = 0;
  }
}

// Counts capacities, so the figure can exceed the total of the level sizes that were handed in.
std::size_t level_pool_bytes() {
  LevelPool& pool = level_pool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  return pool.bytes;
}

// ------------------------------------------------------------ GL layout
namespace {

// 32-bit colour goes up with the unsized GL_RGBA: a driver free to choose
// then keeps the texels in the byte order they arrive in (B, G, R, A) and
// copies them as they are, where the sized GL_RGBA8 can make it reorder
// every texel of every upload into R, G, B, A. Either way each channel is
// stored with its 8 bits as given.
struct GlLayout {
  // The defaults describe 0xAARRGGBB words. They serve A8R8G8B8 as it is and are also the layout
  // of the uploads that go through a conversion to ARGB.
  GLint internal = GL_RGBA;
  GLenum format = GL_BGRA;
  GLenum type = GL_UNSIGNED_INT_8_8_8_8_REV;
  bool direct = false;      // the CPU bytes go up as they are
  bool compressed = false;  // S3TC blocks
};

// How a format goes to GL. `direct` starts as true and the cases either keep it or replace the
// whole struct; formats that end with a plain GlLayout{} have it false, which sends them through
// read_level_argb at upload. `s3tc` says whether the driver takes compressed blocks.
GlLayout gl_layout(Format f, bool s3tc) {
  GlLayout l;
  l.direct = true;
  switch (f) {
    case FMT_A8R8G8B8: break;
    // The same words as A8R8G8B8, but the storage has no alpha, so sampling gives an alpha of 1
    // whatever the unused byte holds.
    case FMT_X8R8G8B8: l.internal = GL_RGB8; break;
    case FMT_R8G8B8: l = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, true, false}; break;
    case FMT_R5G6B5: l = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, true, false}; break;
    case FMT_X1R5G5B5: l = {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true, false}; break;
    case FMT_A1R5G5B5: l = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true, false}; break;
    case FMT_A4R4G4B4: l = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, true, false}; break;
    case FMT_X4R4G4B4: l = {GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, true, false}; break;
    case FMT_R3G3B2: l = {GL_R3_G3_B2, GL_RGB, GL_UNSIGNED_BYTE_3_3_2, true, false}; break;
    case FMT_A8: l = {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE, true, false}; break;
    case FMT_L8: l = {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, true, false}; break;
    case FMT_A8L8: l = {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, true, false}; break;
    case FMT_A2B10G10R10: l = {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, true, false}; break;
    // DXT2 and DXT3 share one block layout, as do DXT4 and DXT5; within each pair the formats
    // differ only in whether the colours are premultiplied by alpha, which GL has no separate
    // format for.
    case FMT_DXT1: case FMT_DXT2: case FMT_DXT3: case FMT_DXT4: case FMT_DXT5:
      if (s3tc) {
        l.compressed = true;
        // The RGBA variant of DXT1 keeps the one-bit transparency its blocks can carry; the RGB
        // variant would show those texels as opaque black.
        l.internal = f == FMT_DXT1 ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                     : (f == FMT_DXT2 || f == FMT_DXT3) ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
                                                         : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
      } else {
        l = GlLayout{};  // decompressed to BGRA
      }
      break;
    default: l = GlLayout{}; break;  // converted to BGRA
  }
  return l;
}

}  // namespace

// ------------------------------------------------------------ context watch
// Connects a texture to the destruction of its device's GL context, which
// takes every texture object of the context with it.
struct TextureContextWatch {
  // The handler holds a bare pointer to the texture, so detach must run before the texture dies;
  // the destructor does that first. make_gl calls this once per texture: a second call would
  // overwrite watch_ without disconnecting the first connection.
  static void attach(D3DTexture* t) {
    QOpenGLContext* ctx = t->device_ ? t->device_->context() : nullptr;
    if (!ctx) return;
    auto* c = new QMetaObject::Connection;
    *c = QObject::connect(ctx, &QOpenGLContext::aboutToBeDestroyed, [t] { t->context_gone(); });
    t->watch_ = c;
  }
  // Does nothing when there is no connection, so the destructor can call it again after
  // context_gone already has.
  static void detach(D3DTexture* t) {
    auto* c = static_cast<QMetaObject::Connection*>(t->watch_);
    if (!c) return;
    QObject::disconnect(*c);
    delete c;
    t->watch_ = nullptr;
  }
};

void D3DTexture::context_gone() {
  // The context deletes its texture objects itself; no GL call now.
  name_ = 0;
  // With the name and the device cleared, the destructor skips its GL part and uploads return
  // early. The level bytes stay, so locking and reading keep working.
  device_ = nullptr;
  TextureContextWatch::detach(this);
}

// ------------------------------------------------------------ Texture
namespace {

long make_texture(Device* device, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                  std::uint32_t usage, Format format, Pool pool, D3DTexture** out,
                  TextureLevels* adopt = nullptr, bool copy = false);

}  // namespace

// Lets the helpers of this file fill a texture's levels before its first upload.
struct TextureAccess {
  static D3DTexture* make() { return new D3DTexture(); }
  // With `adopt` the levels take its bytes instead of zeros (a copy of
  // them with `copy`).
  static void setup(D3DTexture* t, Device* device, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                    std::uint32_t usage, Format format, Pool pool, TextureLevels* adopt, bool copy) {
    // Only the default and managed pools get a GL object. The others store no device, which is
    // what makes make_gl and the upload functions pass them by.
    t->device_ = (pool == POOL_DEFAULT || pool == POOL_MANAGED) ? device : nullptr;
    t->format_ = format;
    t->pool_ = pool;
    t->usage_ = usage;
    t->width_ = width;
    t->height_ = height;
    t->levels_.resize(levels);
    std::uint32_t w = width, h = height;
    for (std::size_t i = 0; i < t->levels_.size(); ++i) {
      auto& l = t->levels_[i];
      l.width = w;
      l.height = h;
      // make_texture has already checked the given sizes against level_size, so copying as many
      // bytes as the source has fills the level exactly.
      if (adopt && copy) {
        const LevelBytes& from = adopt->levels[i].bytes;
        fit_level_bytes(l.bytes, from.size());
        if (!from.empty()) std::memcpy(l.bytes.data(), from.data(), from.size());
      } else if (adopt) {
        l.bytes = std::move(adopt->levels[i].bytes);
      } else {
        // The zeros are needed because a pooled buffer still holds the texels of the level it
        // served before.
        fit_level_bytes(l.bytes, level_size(format, w, h));
        std::fill(l.bytes.begin(), l.bytes.end(), std::uint8_t(0));
      }
      // Each side halves rounding down and stops at 1: 5 x 3, then 2 x 1, then 1 x 1. The check in
      // make_texture and the chain builders step in the same way and have to agree with this.
      w = std::max(1u, w / 2);
      h = std::max(1u, h / 2);
    }
  }
  // The texture object, with every level uploaded.
  static bool make_gl(D3DTexture* t) {
    // No device means a texture that lives in main memory only, which counts as success.
    if (!t->device_) return true;
    if (!t->device_->make_current()) return false;
    // Set before the pool is asked for an object, because the layout compared there includes the
    // internal format.
    t->gl_internal_ = unsigned(gl_layout(t->format_, t->device_->gl().s3tc).internal);
    // A released texture object of the same layout has its storage already;
    // the first upload replaces every texel of it.
    GLuint name = take_released_texture(t);
    const bool reused = name != 0;
    if (!reused) {
      glGenTextures(1, &name);
      if (!name) return false;
      t->device_->bind_for_update(GL_TEXTURE_2D, name);
      // GL expects levels up to 1000 by default, so a texture with a shorter chain would be
      // incomplete for mipmap filtering. A reused object has the right value already, since the
      // level count is part of the layout it was matched on.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(t->levels_.size()) - 1);
    }
    // The name has to be stored before the uploads below, which bind name_ and do nothing for a
    // texture without one.
    t->name_ = name;
    TextureContextWatch::attach(t);
    if (reused)
      upload_all(t);
    else
      first_upload(t);
    return true;
  }
  static void upload_all(D3DTexture* t) { t->upload_levels(0, std::uint32_t(t->levels_.size())); }
  // The upload that gives a new texture object's levels their storage (later
  // uploads of plain formats only replace texels).
  static void first_upload(D3DTexture* t) {
    // Compressed and converted formats need no separate first step: upload_levels specifies their
    // storage anew at each upload.
    if (!direct_gl(t)) return upload_all(t);
    const GlLayout g = gl_layout(t->format_, t->device_->gl().s3tc);
    if (!t->device_->bind_for_update(GL_TEXTURE_2D, t->name_)) return;
    GLint old_align = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &old_align);
    // The level bytes have no padding between rows. An R8G8B8 row of 5 pixels takes 15 bytes,
    // while the default alignment of 4 would make GL step 16 and skew the picture.
    if (old_align != 1) glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (std::size_t level = 0; level < t->levels_.size(); ++level) {
      const D3DTexture::Level& l = t->levels_[level];
      glTexImage2D(GL_TEXTURE_2D, GLint(level), g.internal, GLsizei(l.width), GLsizei(l.height), 0, g.format, g.type,
                   l.bytes.data());
    }
    // The alignment is GL state shared with other code using the context, so the former value is
    // put back.
    if (old_align != 1) glPixelStorei(GL_UNPACK_ALIGNMENT, old_align);
  }
  // Whether GL takes the texture's bytes as they are, in storage that can
  // pass to another texture of the same layout.
  static bool direct_gl(const D3DTexture* t) {
    // DXT is left out even where the driver takes its blocks, since its storage is specified again
    // at each upload and not filled in place.
    if (!t->device_ || (t->pool_ != POOL_MANAGED && t->pool_ != POOL_DEFAULT) || is_dxt(t->format_)) return false;
    const GlLayout g = gl_layout(t->format_, t->device_->gl().s3tc);
    return g.direct && !g.compressed;
  }
  static GLuint take_released_texture(D3DTexture* t);
  // At destruction: true when the texture object went to the device's pool.
  static bool keep_released_texture(D3DTexture* t);
};

// ------------------------------------------------------------ texture object pool
namespace {

// A GL object waiting for a new owner. The first four numbers decide whether its storage fits;
// `name` and `bytes` take no part in the comparison.
struct ReleasedTexture {
  GLuint internal = 0;
  std::uint32_t width = 0, height = 0, levels = 0;
  GLuint name = 0;
  // The size of the former owner's level bytes, which stands for the GL memory in the budget.
  std::uint64_t bytes = 0;
  bool same_layout(const ReleasedTexture& o) const {
    return internal == o.internal && width == o.width && height == o.height && levels == o.levels;
  }
};

// The budget applies to each device's pool by itself; `bytes` is the sum over `kept`.
struct DevicePool {
  std::vector<ReleasedTexture> kept;  // oldest first
  std::uint64_t bytes = 0;
  QMetaObject::Connection gone;  // to the context's destruction, which takes the objects with it
};

// Used on the thread of the devices only, as GL calls are.
std::unordered_map<const Device*, DevicePool>& device_pools() {
  // Never freed, so a texture destroyed late in the program's exit still finds the map.
  static auto* pools = new std::unordered_map<const Device*, DevicePool>;
  return *pools;
}

// Name and bytes are left at 0; keep_released_texture fills them in, and a search does not need
// them.
ReleasedTexture layout_of(const D3DTexture* t) {
  return ReleasedTexture{GLuint(t->gl_internal_format()), t->width(), t->height(), t->level_count(), 0, 0};
}

}  // namespace

// Returns a texture object with matching storage, already bound for update, or 0 when a new one
// must be generated. The object leaves the pool, so the texture owns its name from here on. Its
// old texels are still in it until the caller uploads all levels.
GLuint TextureAccess::take_released_texture(D3DTexture* t) {
  if (!direct_gl(t)) return 0;
  auto& pools = device_pools();
  const auto it = pools.find(t->device_);
  if (it == pools.end()) return 0;
  auto& kept = it->second.kept;
  const ReleasedTexture want = layout_of(t);
  // Newest first: its texels are the likeliest still in the cache.
  for (std::size_t i = kept.size(); i-- > 0;) {
    if (!kept[i].same_layout(want)) continue;
    GLuint name = kept[i].name;
    it->second.bytes -= kept[i].bytes;
    kept.erase(kept.begin() + std::ptrdiff_t(i));
    // The entry is out of the pool by now, so if it cannot be bound it must be deleted here or its
    // name would be lost.
    if (t->device_->bind_for_update(GL_TEXTURE_2D, name)) return name;
    glDeleteTextures(1, &name);
    return 0;
  }
  return 0;
}

// Hands the texture object to the device's pool instead of deleting it. The destructor calls this
// with the context current and while the level bytes still exist, because the size is taken from
// them. On false the name still belongs to the caller, which must delete it.
bool TextureAccess::keep_released_texture(D3DTexture* t) {
  if (!direct_gl(t)) return false;
  const std::uint64_t bytes = t->get_total_size();
  // Without this test an object larger than the budget would push out everything kept and still
  // not fit.
  if (bytes > released_texture_budget) return false;
  QOpenGLContext* ctx = t->device_->context();
  if (!ctx) return false;
  auto& pools = device_pools();
  const Device* device = t->device_;
  try {
    auto [it, made] = pools.try_emplace(device);
    DevicePool& pool = it->second;
    // Only the first object kept for a device makes the connection. The handler uses the device
    // pointer as a key and does not look into it, and it deletes no names, since the context takes
    // its objects with it.
    if (made)
      pool.gone = QObject::connect(ctx, &QOpenGLContext::aboutToBeDestroyed, [device] {
        auto& all = device_pools();
        const auto found = all.find(device);
        if (found == all.end()) return;
        // Without this a pool made later for a device at the same address would have the old
        // handler on the context beside its own. It comes before the erase, which destroys the
        // handle.
        QObject::disconnect(found->second.gone);
        all.erase(found);
      });
    // The room is made before any kept object is deleted, so that the push_back below cannot fail
    // once the pool has been changed.
    pool.kept.reserve(pool.kept.size() + 1);
    std::size_t drop = 0;
    // Oldest first until the new one fits: with a budget of 100 and 40, 30 and 20 kept, a new 50
    // drops the 40, and 50 + 50 is then allowed.
    while (drop < pool.kept.size() && pool.bytes + bytes > released_texture_budget) {
      pool.bytes -= pool.kept[drop].bytes;
      glDeleteTextures(1, &pool.kept[drop].name);
      ++drop;
    }
    pool.kept.erase(pool.kept.begin(), pool.kept.begin() + std::ptrdiff_t(drop));
    ReleasedTexture r = layout_of(t);
    // From here the pool owns the name; the destructor sees the true result and does not delete
    // it.
    r.name = t->name_;
    r.bytes = bytes;
    pool.kept.push_back(r);
    pool.bytes += bytes;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

std::size_t released_texture_count(const Device* device) {
  const auto& pools = device_pools();
  const auto it = pools.find(device);
  return it == pools.end() ? 0 : it->second.kept.size();
}

// Empties the device's pool while its context can still be used. The names are deleted only with
// that context current, because names mean nothing in another one.
void drop_released_textures(Device* device) {
  auto& pools = device_pools();
  const auto it = pools.find(device);
  if (it == pools.end()) return;
  if (device->make_current())
    for (const ReleasedTexture& r : it->second.kept) glDeleteTextures(1, &r.name);
  // Disconnected first, as erasing the pool destroys the handle and would leave the handler on the
  // context.
  QObject::disconnect(it->second.gone);
  pools.erase(it);
}

namespace {

// The one place where textures are made. Checks come first, so a refused request allocates
// nothing; *out stays null on each failure. `adopt` supplies finished levels, which are moved out,
// or only read when `copy` is set; without it the levels start as zeros.
long make_texture(Device* device, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                  std::uint32_t usage, Format format, Pool pool, D3DTexture** out,
                  TextureLevels* adopt, bool copy) {
  if (!out) return ERR_INVALIDCALL;
  *out = nullptr;
  const bool gl_pool = pool == POOL_DEFAULT || pool == POOL_MANAGED;
  // Textures of the other pools may be made without a device.
  if (pool > POOL_SCRATCH || (gl_pool && !device)) return ERR_INVALIDCALL;
  if (!tex_format_info(format).creatable || width == 0 || height == 0) return ERR_INVALIDCALL;
  if (usage & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL)) return ERR_INVALIDCALL;
  const std::uint32_t max_size = max_texture_side(device);
  if (width > max_size || height > max_size) return ERR_INVALIDCALL;
  const std::uint32_t full = full_chain_levels(width, height);
  // 0 asks for the full chain and larger counts are cut to it: 16 x 4 has 5 levels, so asking for
  // 0 or for 10 gives 5, and asking for 2 gives 2.
  const std::uint32_t n = levels == 0 ? full : std::min(levels, full);
  if (adopt) {
    // An adopted set must match the chain level by level, in size and in byte count. Locks,
    // uploads and copies later work out offsets from the sizes alone, so a short buffer accepted
    // here would be read past its end.
    if (adopt->levels.size() != n) return ERR_INVALIDCALL;
    std::uint32_t w = width, h = height;
    for (const auto& l : adopt->levels) {
      if (l.width != w || l.height != h || l.bytes.size() != level_size(format, w, h)) return ERR_INVALIDCALL;
      w = std::max(1u, w / 2);
      h = std::max(1u, h / 2);
    }
  }
  D3DTexture* t = TextureAccess::make();
  try {
    TextureAccess::setup(t, device, width, height, n, usage, format, pool, adopt, copy);
  } catch (const std::bad_alloc&) {
    // Release destroys the half-filled texture, whose destructor copes with levels that are still
    // empty. Levels already moved out of `adopt` are gone with it.
    t->Release();
    return ERR_OUTOFMEMORY;
  }
  if (!TextureAccess::make_gl(t)) {
    t->Release();
    return ERR_NOTAVAILABLE;
  }
  *out = t;
  return OK;
}

}  // namespace

// The limit used when there is no device, or when it reports a maximum width of 0, is 16384. The
// same figure bounds both width and height.
std::uint32_t max_texture_side(const Device* device) {
  return device && device->caps().max_texture_width ? device->caps().max_texture_width : 16384;
}

long D3DTexture::create(Device* device, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                     std::uint32_t usage, Format format, Pool pool, D3DTexture** out) {
  return make_texture(device, width, height, levels, usage, format, pool, out);
}

// The order matters: the context handler is cut off first, then the device forgets the texture,
// and only then does the GL object go to the pool or get deleted. After the context's end name_ is
// 0 and no GL call is made.
D3DTexture::~D3DTexture() {
  TextureContextWatch::detach(this);
  if (name_ && device_) {
    device_->forget_texture(this);
    if (device_->make_current()) {
      GLuint n = name_;
      if (!TextureAccess::keep_released_texture(this)) glDeleteTextures(1, &n);
    }
  }
  // Comes after the GL part, because keep_released_texture still sums the level sizes.
  for (Level& l : levels_) recycle_level_bytes(std::move(l.bytes));
}

long D3DTexture::AddRef() { return ++ref_; }

long D3DTexture::Release() {
  // Copied to a local because the object, and ref_ with it, may be gone by the time the count is
  // returned.
  const long n = --ref_;
  if (n == 0) delete this;
  return n;
}

unsigned D3DTexture::gl_target() const { return GL_TEXTURE_2D; }

long D3DTexture::get_level_desc(std::uint32_t level, SurfaceDesc& desc) const {
  if (level >= levels_.size()) return ERR_INVALIDCALL;
  desc = SurfaceDesc{};
  desc.format = format_;
  desc.type = RTYPE_SURFACE;
  desc.usage = usage_;
  desc.pool = pool_;
  desc.size = std::uint32_t(levels_[level].bytes.size());
  desc.width = levels_[level].width;
  desc.height = levels_[level].height;
  return OK;
}

// Makes a new surface on each call, which the caller gives back with Release. The surface holds a
// reference to the texture, so the texture outlives its own last Release while a surface is still
// in use.
long D3DTexture::get_surface_level(std::uint32_t level, D3DSurface** out) {
  if (!out) return ERR_INVALIDCALL;
  *out = nullptr;
  if (level >= levels_.size()) return ERR_INVALIDCALL;
  *out = new D3DSurface(this, level);
  return OK;
}

std::uint32_t D3DTexture::get_level_size(std::uint32_t level) const {
  return level < levels_.size() ? std::uint32_t(levels_[level].bytes.size()) : 0;
}

std::uint64_t D3DTexture::get_total_size() const {
  std::uint64_t s = 0;
  for (const auto& l : levels_) s += l.bytes.size();
  return s;
}

// Gives direct access to a level's bytes, at the rectangle's top left corner when there is one. A
// level can be locked once at a time. Errors leave the level unlocked and `out` cleared. The
// pointer goes into the level's own buffer; nothing is copied.
long D3DTexture::lock_rect(std::uint32_t level, LockedRect& out, const Rect* rect, std::uint32_t flags) {
  out = LockedRect{};
  if (level >= levels_.size()) return ERR_INVALIDCALL;
  Level& l = levels_[level];
  if (l.locked) return ERR_INVALIDCALL;
  const TexFormatInfo info = tex_format_info(format_);
  // The step between rows of the whole level, also when only a part is locked. For block formats
  // it is the step between rows of blocks: a width of 10 with 8-byte blocks gives 3 * 8 = 24.
  const int pitch = info.block_bytes ? int(((l.width + 3) / 4) * info.block_bytes) : int(l.width * info.bytes_per_pixel);
  std::size_t offset = 0;
  if (rect) {
    // The right and bottom edges are exclusive, so an empty rectangle is refused and x2 may equal
    // the width.
    if (rect->x1 < 0 || rect->y1 < 0 || rect->x2 > long(l.width) || rect->y2 > long(l.height) || rect->x1 >= rect->x2 ||
        rect->y1 >= rect->y2)
      return ERR_INVALIDCALL;
    if (info.block_bytes) {
      // Only the top left corner has to lie on a block boundary. In a level 16 wide with 8-byte
      // blocks the pitch is 32, and a rectangle at (8, 4) starts at 1 * 32 + 2 * 8 = 48.
      if (rect->x1 % 4 || rect->y1 % 4) return ERR_INVALIDCALL;
      offset = std::size_t(rect->y1 / 4) * std::size_t(pitch) + std::size_t(rect->x1 / 4) * info.block_bytes;
    } else {
      offset = std::size_t(rect->y1) * std::size_t(pitch) + std::size_t(rect->x1) * info.bytes_per_pixel;
    }
  }
  l.locked = true;
  // Remembered for unlock_rect, which then skips the upload. Bytes changed under a read-only lock
  // would not reach GL until some later upload of the level.
  l.read_only = (flags & LOCK_READONLY) != 0;
  out.pitch = pitch;
  out.bits = l.bytes.data() + offset;
  return OK;
}

// Uploads the whole level even when only a rectangle was locked, since the rectangle is not
// remembered.
long D3DTexture::unlock_rect(std::uint32_t level) {
  if (level >= levels_.size() || !levels_[level].locked) return ERR_INVALIDCALL;
  Level& l = levels_[level];
  l.locked = false;
  if (!l.read_only) upload(level);
  l.read_only = false;
  return OK;
}

// Converts a level to 0xAARRGGBB pixels, top row first as stored. `out` gets one entry per pixel
// even when the conversion then fails, so the result has to be checked before the pixels are used.
bool D3DTexture::read_level_argb(std::uint32_t level, std::vector<std::uint32_t>& out) const {
  if (level >= levels_.size()) return false;
  const Level& l = levels_[level];
  out.resize(std::size_t(l.width) * l.height);
  if (is_dxt(format_))
    return io::decompress_dxt(to_io(format_), l.bytes.data(), l.bytes.size(), int(l.width), int(l.height), out.data());
  return pixels_to_argb(format_, l.bytes.data(), out.size(), out.data());
}

// Expects width x height pixels of that level, without padding between rows, and uploads once the
// bytes have been converted.
bool D3DTexture::write_level_argb(std::uint32_t level, const std::uint32_t* argb) {
  if (level >= levels_.size() || !argb) return false;
  Level& l = levels_[level];
  if (is_dxt(format_)) {
    // Compressed into a buffer of its own, so that a failure leaves the level's blocks as they
    // were.
    std::vector<std::uint8_t> blocks;
    if (!io::compress_dxt(to_io(format_), argb, int(l.width), int(l.height), blocks)) return false;
    l.bytes.assign(blocks.begin(), blocks.end());
  } else if (!pixels_from_argb(format_, argb, std::size_t(l.width) * l.height, l.bytes.data())) {
    return false;
  }
  upload(level);
  return true;
}

// Takes bytes already in the texture's format. Too few are refused; surplus bytes at the end are
// ignored.
bool D3DTexture::write_level_raw(std::uint32_t level, const std::uint8_t* data, std::size_t size) {
  if (level >= levels_.size() || !data || size < levels_[level].bytes.size()) return false;
  std::memcpy(levels_[level].bytes.data(), data, levels_[level].bytes.size());
  upload(level);
  return true;
}

void D3DTexture::upload(std::uint32_t level) { upload_levels(level, 1); }

// Sends levels from main memory to GL, by one of three ways: blocks as they are, plain texels into
// existing storage, or a conversion to ARGB with the storage specified anew. Does nothing for a
// texture without a GL object.
void D3DTexture::upload_levels(std::uint32_t first, std::uint32_t count) {
  if (!has_gl() || !device_ || first >= levels_.size()) return;
  // `first` is known to be in range, so the subtraction cannot wrap: with 4 levels, first 3 and
  // count 5 upload one.
  count = std::min<std::uint32_t>(count, std::uint32_t(levels_.size()) - first);
  // One bind and one alignment change for all the levels: each is a state
  // change the driver validates again at the next upload.
  if (!device_->bind_for_update(GL_TEXTURE_2D, name_)) return;
  const GlLayout g = gl_layout(format_, device_->gl().s3tc);
  GLint old_align = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &old_align);
  if (old_align != 1) glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  std::vector<std::uint32_t> argb;
  for (std::uint32_t level = first; level < first + count; ++level) {
    const Level& l = levels_[level];
    // A driver may report S3TC without the entry point being there. Such levels fall through to
    // the conversion below; the next condition tests for DXT because their layout is marked direct
    // too.
    if (g.compressed && device_->gl().CompressedTexImage2D) {
      device_->gl().CompressedTexImage2D(GL_TEXTURE_2D, GLint(level), GLenum(g.internal), GLsizei(l.width),
                                         GLsizei(l.height), 0, GLsizei(l.bytes.size()), l.bytes.data());
    } else if (g.direct && !is_dxt(format_)) {
      // The levels have their storage since the first upload: new texels only.
      glTexSubImage2D(GL_TEXTURE_2D, GLint(level), 0, 0, GLsizei(l.width), GLsizei(l.height), g.format, g.type,
                        l.bytes.data());
    } else {
      // The buffer is shared by the levels of one call. Clearing it for an unreadable level
      // uploads transparent black, where it could otherwise still hold another level's pixels.
      if (!read_level_argb(level, argb)) argb.assign(std::size_t(l.width) * l.height, 0);
      // Uses the default internal format and not g.internal, which names a block format when
      // compressed levels end up here.
      glTexImage2D(GL_TEXTURE_2D, GLint(level), GlLayout{}.internal, GLsizei(l.width), GLsizei(l.height), 0, GL_BGRA,
                   GL_UNSIGNED_INT_8_8_8_8_REV, argb.data());
    }
  }
  if (old_align != 1) glPixelStorei(GL_UNPACK_ALIGNMENT, old_align);
}

// ------------------------------------------------------------ D3DSurface
D3DSurface::D3DSurface(D3DTexture* texture, std::uint32_t level) : texture_(texture), level_(level) { texture_->AddRef(); }
// Gives back the reference the constructor took, which may destroy the texture when it was the
// last.
D3DSurface::~D3DSurface() { texture_->Release(); }
long D3DSurface::AddRef() { return ++ref_; }
long D3DSurface::Release() {
  const long n = --ref_;
  if (n == 0) delete this;
  return n;
}
long D3DSurface::get_desc(SurfaceDesc& desc) const { return texture_->get_level_desc(level_, desc); }
long D3DSurface::lock_rect(LockedRect& out, const Rect* rect, std::uint32_t flags) {
  // The lock belongs to the texture's level, so two surfaces of one level, or a surface and the
  // texture itself, exclude each other.
  return texture_->lock_rect(level_, out, rect, flags);
}
long D3DSurface::unlock_rect() { return texture_->unlock_rect(level_); }

// ------------------------------------------------------------ resampling
namespace {

// The source indices and weights (out of 4096, summing to 4096) of every
// target index of one axis, flattened: target i uses taps first[i] to
// first[i + 1] - 1, whose indices are consecutive and ascending.
struct Taps {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> index;
  std::vector<std::uint32_t> weight;
};

// Works out which of `n` source positions make up each of `m` targets; both must be above 0. Point
// takes the nearest position, linear blends two, and the remaining filters average the covered
// stretch when shrinking and act as linear when enlarging. `first` ends with m + 1 entries, so
// target i always has an end mark.
void make_taps(std::uint32_t n, std::uint32_t m, std::uint32_t filter, Taps& taps) {
  taps.first.assign(1, 0);
  taps.index.clear();
  taps.weight.clear();
  const double scale = double(n) / double(m);
  // The kind of filter sits in the low 16 bits; flags above them are ignored.
  const std::uint32_t kind = filter & 0xFFFF;
  std::vector<std::pair<std::uint32_t, double>> w;
  for (std::uint32_t i = 0; i < m; ++i) {
    w.clear();
    if (kind == FILTER_NONE || kind == FILTER_POINT) {
      // Samples at the target's centre: from 4 to 2 the scale is 2, and the targets take sources 1
      // and 3. The limit n - 1 guards against rounding at the far end.
      const auto j = std::min<std::uint32_t>(n - 1, std::uint32_t((i + 0.5) * scale));
      w.push_back({j, 1.0});
    } else if (kind == FILTER_LINEAR || scale <= 1.0) {
      // Lines up pixel centres, hence the two halves. From 2 to 4, target 1 lies at 1.5 * 0.5 -
      // 0.5 = 0.25 and gets weights 3072 and 1024, while target 0 lies at -0.25, is clamped to 0
      // and uses one tap.
      double c = (i + 0.5) * scale - 0.5;
      c = std::clamp(c, 0.0, double(n - 1));
      const auto j0 = std::uint32_t(c);
      const double f = c - j0;
      w.push_back({j0, 1.0 - f});
      if (f > 0 && j0 + 1 < n) w.push_back({j0 + 1, f});
    } else {
      // The target covers the source stretch from a to b, and each source counts by the part of it
      // inside. From 3 to 2, target 0 covers 0 to 1.5: shares of 1 and 0.5 over 1.5 become the
      // weights 2731 and 1365.
      const double a = i * scale, b = (i + 1) * scale;
      for (auto j = std::uint32_t(a); j < n && double(j) < b; ++j) {
        const double cover = std::min(b, double(j + 1)) - std::max(a, double(j));
        if (cover > 0) w.push_back({j, cover / scale});
      }
    }
    const std::size_t base = taps.index.size();
    std::uint32_t sum = 0;
    std::size_t best = base;
    for (const auto& [j, f] : w) {
      const auto q = std::uint32_t(std::lround(f * 4096.0));
      // Finds the target's heaviest tap, the first of equals, to take the rounding error, where it
      // shows least.
      if (taps.index.size() == base || q > taps.weight[best]) best = taps.index.size();
      taps.index.push_back(j);
      taps.weight.push_back(q);
      sum += q;
    }
    // Three equal shares round to 1365 each, 4095 in all, so the first becomes 1366. A sum above
    // 4096 wraps in the subtraction and back in the addition. Without this a picture of one colour
    // could come out slightly darker or brighter.
    taps.weight[best] += 4096 - sum;  // exact unity
    taps.first.push_back(std::uint32_t(taps.index.size()));
  }
}

// The taps of an axis, kept for the next pictures of the same sizes (a
// scene's pictures mostly share a few): a few per thread, the oldest
// replaced first.
std::shared_ptr<const Taps> shared_taps(std::uint32_t n, std::uint32_t m, std::uint32_t filter) {
  struct Entry {
    std::uint32_t n = 0, m = 0, filter = 0;
    std::shared_ptr<const Taps> taps;
  };
  // Per thread, so no lock is needed. `next` is the slot to overwrite, going round in turn; a hit
  // does not move it.
  thread_local Entry kept[4];
  thread_local std::size_t next = 0;
  for (const Entry& e : kept)
    if (e.taps && e.n == n && e.m == m && e.filter == filter) return e.taps;
  auto made = std::make_shared<Taps>();
  make_taps(n, m, filter, *made);
  // Replacing an entry does not pull the taps from under a resampler at work, as it holds a
  // shared_ptr of its own.
  kept[next] = Entry{n, m, filter, made};
  next = (next + 1) % 4;
  return made;
}

#ifdef LF_RESAMPLE_AVX2
bool has_avx2() {
  // The processor is asked once; later calls read the stored answer.
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

// The horizontal pass where every target pixel reads two neighbouring
// source pixels (RowResampler::source_row), four target pixels per step:
// the same products, sums and rounding as the two-pixel SSE2 step. Gives
// the number of target pixels done.
__attribute__((target("avx2"))) std::uint32_t pairs_avx2(const std::uint32_t* row, const std::uint32_t* start,
                                                         const int* weight, std::uint32_t width, std::int16_t* m) {
  // In each half: the pair's pixels (B0 G0 R0 A0 B1 G1 R1 A1) as the 16-bit
  // B0 B1 G0 G1 R0 R1 A0 A1, from the first 8 bytes or from the last 8.
  const __m256i first = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1,  //
                                         0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
  const __m256i second = _mm256_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1,  //
                                          8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
  // Each weight word holds a pair's two 16-bit weights. `even` spreads the words of targets x and
  // x + 2 over their halves and `odd` those of x + 1 and x + 3, to match `first` and `second`.
  const __m256i even = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2), odd = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
  // Half of the 32 that the shift by 5 divides by. A full channel gives 255 * 4096 >> 5 = 32640,
  // which is 255 * 128 and still fits a signed 16-bit value.
  const __m256i round = _mm256_set1_epi32(16);
  // Loads 8 bytes, two source pixels, so start[x] + 1 must lie inside the row; make_pairs sees to
  // that.
  auto pair = [&](std::uint32_t x) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + start[x])); };
  std::uint32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    // Targets x and x + 1 in the low half, x + 2 and x + 3 in the high one.
    const __m256i p = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi64(pair(x), pair(x + 1))),
                                              _mm_unpacklo_epi64(pair(x + 2), pair(x + 3)), 1);
    // The cast leaves the upper half undefined, which does no harm: the permutes pick from words 0
    // to 3 only.
    const __m256i w = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weight + x)));
    __m256i a = _mm256_madd_epi16(_mm256_shuffle_epi8(p, first), _mm256_permutevar8x32_epi32(w, even));
    __m256i b = _mm256_madd_epi16(_mm256_shuffle_epi8(p, second), _mm256_permutevar8x32_epi32(w, odd));
    a = _mm256_srai_epi32(_mm256_add_epi32(a, round), 5);  // targets x, x + 2
    b = _mm256_srai_epi32(_mm256_add_epi32(b, round), 5);  // targets x + 1, x + 3
    // The pack works within each half, giving x, x + 1 and then x + 2, x + 3, so the targets are
    // in order without another permute.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(m + 4 * x), _mm256_packs_epi32(a, b));
  }
  return x;
}

// The weighted sum of two horizontally resampled rows into target bytes
// (RowResampler::row), sixteen channels per step with the SSE2 step's
// arithmetic. Gives the number of channels done.
__attribute__((target("avx2"))) std::size_t two_rows_avx2(const std::int16_t* r0, const std::int16_t* r1,
                                                          std::int32_t w0, std::int32_t w1, std::size_t len,
                                                          std::uint8_t* o) {
  // Both weights in one word, the first row's in the low half, for multiply-adds on interleaved
  // channels. Weights reach 4096 at most and so stay positive as signed 16-bit values.
  const __m256i w = _mm256_set1_epi32(w0 | (w1 << 16));
  // Rounding for the shift by 19, which undoes the 7 bits of the horizontal pass and the 12 of the
  // weights. A full channel gives (32640 * 4096 + 2^18) >> 19 = 255.
  const __m256i round = _mm256_set1_epi32(1 << 18);
  std::size_t i = 0;
  for (; i + 16 <= len; i += 16) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + i));
    const __m256i lo = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w), round), 19);
    const __m256i hi = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w), round), 19);
    const __m256i w16 = _mm256_packs_epi32(lo, hi);  // channels 0-7 | 8-15
    // The pack leaves channels 0-7 twice in the low half and 8-15 twice in the high one; 0x08
    // brings quarters 0 and 2 together.
    const __m256i w8 = _mm256_permute4x64_epi64(_mm256_packus_epi16(w16, w16), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm256_castsi256_si128(w8));
  }
  return i;
}

// Eight source pixels of each of two rows to four pixels of the next mip
// level (half_row_avx2): 0, 1 in the low half and 2, 3 in the high one.
__attribute__((target("avx2"))) inline __m256i half_sums_avx2(const std::uint32_t* a, const std::uint32_t* b) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
  const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
  const __m256i lo = _mm256_add_epi16(_mm256_unpacklo_epi8(p, zero), _mm256_unpacklo_epi8(q, zero));
  const __m256i hi = _mm256_add_epi16(_mm256_unpackhi_epi8(p, zero), _mm256_unpackhi_epi8(q, zero));
  // `lo` and `hi` hold the column sums of pixels 0, 1 and 2, 3 in each half. Regrouping puts the
  // left pixel of each pair in one operand and the right in the other, so one addition finishes
  // the 2 x 2 sums.
  const __m256i sum = _mm256_add_epi16(_mm256_unpacklo_epi64(lo, hi), _mm256_unpackhi_epi64(lo, hi));
  // Adding 2 before dividing by 4 rounds to nearest: 10, 11, 11 and 11 sum to 43, and 45 >> 2 is
  // 11. The largest sum, 1022, is far from filling 16 bits.
  return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(2)), 2);
}

// Eight pixels of the next mip level per step (half_row, whose SSE2 step
// does four), with the same rounded averages. Gives the pixels done.
__attribute__((target("avx2"))) std::uint32_t half_row_avx2(const std::uint32_t* r0, const std::uint32_t* r1,
                                                            std::uint32_t out_w, std::uint32_t* o) {
  std::uint32_t x = 0;
  for (; x + 8 <= out_w; x += 8) {
    const __m256i first = half_sums_avx2(r0 + 2 * x, r1 + 2 * x);           // targets 0 1 | 2 3
    const __m256i second = half_sums_avx2(r0 + 2 * x + 8, r1 + 2 * x + 8);  // targets 4 5 | 6 7
    const __m256i packed = _mm256_packus_epi16(first, second);          // 0 1 4 5 | 2 3 6 7
    // 0xD8 swaps the two middle quarters, turning 0 1 4 5 2 3 6 7 into ascending order.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + x), _mm256_permute4x64_epi64(packed, 0xD8));
  }
  return x;
}
#endif

// Resampling that hands out the target rows one at a time, top first.
// Fixed point: weights are out of 4096; the horizontal pass keeps each
// channel as value x 128 in 16 bits (at most 32640, so signed 16-bit
// multiply-adds serve), the vertical pass sums weighted rows in 32 bits.
// The source rows a target row reads lie together and move down with it, so
// a ring of that many horizontally resampled rows serves: each source row is
// resampled once, and only while it is needed.
class RowResampler {
 public:
  // `src` is not copied and must outlive the object; its rows are src_w pixels apart. Sizes must
  // be above 0.
  RowResampler(const std::uint32_t* src, std::uint32_t src_w, std::uint32_t src_h, std::uint32_t width,
               std::uint32_t height, std::uint32_t filter)
      : src_(src),
        src_w_(src_w),
        width_(width),
        row_len_(std::size_t(width) * 4),
        tx_hold_(shared_taps(src_w, width, filter)),
        ty_hold_(shared_taps(src_h, height, filter)),
        tx_(*tx_hold_),
        ty_(*ty_hold_) {
    make_pairs();
    std::uint32_t span = 1;
    // The widest reach of a target row sets the number of ring slots. From 3 rows to 2, the
    // targets read rows 0-1 and 1-2, so two slots do: row 1 stays in slot 1 for the second target
    // while row 2 replaces row 0.
    for (std::uint32_t y = 0; y < height; ++y)
      span = std::max(span, ty_.index[ty_.first[y + 1] - 1] - ty_.index[ty_.first[y]] + 1);
    // ~0u marks a slot as empty; it is no real row number, so the first request for a slot
    // computes it.
    held_.assign(span, ~0u);
    ring_.reset(new std::int16_t[row_len_ * span]);
    acc_.reset(new std::int32_t[row_len_]);
  }

  // Target row y into `out` (width pixels).
  void row(std::uint32_t y, std::uint32_t* out) {
    std::uint32_t k = ty_.first[y];
    const std::uint32_t end = ty_.first[y + 1];
    std::uint8_t* o = reinterpret_cast<std::uint8_t*>(out);
    if (end - k <= 2) {
      // One or two source rows (every enlarging and most shrinking): the
      // weighted sum goes straight to the target row.
      const bool two = end - k == 2;
      // Both pointers are used together, so the rows must not share a slot. They do not: they are
      // neighbours, and the ring has at least two slots when a target reads two.
      const std::int16_t* r0 = source_row(ty_.index[k]);
      const std::int16_t* r1 = two ? source_row(ty_.index[k + 1]) : r0;
      // A single row is paired with itself at weight 0, which lets one loop serve both cases.
      const std::int32_t w0 = std::int32_t(ty_.weight[k]), w1 = two ? std::int32_t(ty_.weight[k + 1]) : 0;
      std::size_t i = 0;
#ifdef LF_RESAMPLE_AVX2
      // Each stage continues at the channel where the one before stopped: AVX2, then SSE2, then
      // single channels.
      if (has_avx2()) i = two_rows_avx2(r0, r1, w0, w1, row_len_, o);
#endif
#ifdef __SSE2__
      const __m128i w = _mm_set1_epi32(w0 | (w1 << 16));
      const __m128i round = _mm_set1_epi32(1 << 18);
      for (; i + 8 <= row_len_; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + i));
        const __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), w), round), 19);
        const __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), w), round), 19);
        const __m128i w16 = _mm_packs_epi32(lo, hi);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + i), _mm_packus_epi16(w16, w16));
      }
#endif
      // Finishes what the wider steps left, at most one pixel after SSE2, or does the whole row
      // without it. The arithmetic is the same, so the results do not depend on the processor.
      for (; i < row_len_; ++i) o[i] = std::uint8_t(std::clamp(((1 << 18) + r0[i] * w0 + r1[i] * w1) >> 19, 0, 255));
      return;
    }
    std::fill(acc_.get(), acc_.get() + row_len_, 1 << 18);  // rounding
    // Adds the source rows two at a time; an odd last one gets weight 0 for its partner. As the
    // weights sum to 4096, the total stays at or below 32640 * 4096 + 2^18, well inside 32 bits.
    for (; k < end; k += 2) {
      const bool two = k + 1 < end;
      const std::int16_t* r0 = source_row(ty_.index[k]);
      const std::int16_t* r1 = two ? source_row(ty_.index[k + 1]) : r0;
      const std::int32_t w0 = std::int32_t(ty_.weight[k]), w1 = two ? std::int32_t(ty_.weight[k + 1]) : 0;
      std::int32_t* acc = acc_.get();
      std::size_t i = 0;
#ifdef __SSE2__
      const __m128i w = _mm_set1_epi32(w0 | (w1 << 16));
      for (; i + 8 <= row_len_; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + i));
        __m128i* d = reinterpret_cast<__m128i*>(acc + i);
        _mm_storeu_si128(d, _mm_add_epi32(_mm_loadu_si128(d), _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w)));
        _mm_storeu_si128(d + 1, _mm_add_epi32(_mm_loadu_si128(d + 1), _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w)));
      }
#endif
      for (; i < row_len_; ++i) acc[i] += r0[i] * w0 + r1[i] * w1;
    }
    const std::int32_t* acc = acc_.get();
    std::size_t i = 0;
#ifdef __SSE2__
    for (; i + 8 <= row_len_; i += 8) {
      const __m128i lo = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i)), 19);
      const __m128i hi = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i + 4)), 19);
      const __m128i w16 = _mm_packs_epi32(lo, hi);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o + i), _mm_packus_epi16(w16, w16));
    }
#endif
    for (; i < row_len_; ++i) o[i] = std::uint8_t(std::clamp(acc[i] >> 19, 0, 255));
  }

 private:
  // Source row r resampled horizontally: channels B, G, R, A per target pixel.
  const std::int16_t* source_row(std::uint32_t r) {
    // The rows one target needs are consecutive and no more than the ring has slots, so they fall
    // into different slots. Asking for target rows from the top down means that a row is not
    // overwritten while a later target still needs it.
    const std::size_t slot = r % held_.size();
    std::int16_t* m = ring_.get() + slot * row_len_;
    if (held_[slot] == r) return m;
    held_[slot] = r;
    const std::uint32_t* row = src_ + std::size_t(r) * src_w_;
    std::uint32_t x = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(16);
    // Filled by make_pairs only when no target has more than two taps; otherwise the general loop
    // below does the whole row.
    if (!pair_start_.empty()) {
#ifdef LF_RESAMPLE_AVX2
      if (has_avx2()) x = pairs_avx2(row, pair_start_.data(), pair_weight_.data(), width_, m);
#endif
      // Two neighbouring source pixels per target pixel, read with one load;
      // two target pixels per step.
      for (; x + 2 <= width_; x += 2) {
        const __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + pair_start_[x]));
        const __m128i q = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + pair_start_[x + 1]));
        const __m128i pq = _mm_unpacklo_epi64(p, q);
        __m128i a = _mm_unpacklo_epi8(pq, zero);  // B0 G0 R0 A0 B1 G1 R1 A1 of target x
        __m128i b = _mm_unpackhi_epi8(pq, zero);  // the same of target x + 1
        a = _mm_unpacklo_epi16(a, _mm_srli_si128(a, 8));  // B0 B1 G0 G1 R0 R1 A0 A1
        b = _mm_unpacklo_epi16(b, _mm_srli_si128(b, 8));
        a = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(a, _mm_set1_epi32(pair_weight_[x])), round), 5);
        b = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(b, _mm_set1_epi32(pair_weight_[x + 1])), round), 5);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(m + 4 * x), _mm_packs_epi32(a, b));
      }
    }
    // Targets left over from the pair steps, or the whole row when there are no pairs. It reads
    // the taps themselves, so it does not depend on pair_start_.
    for (; x < width_; ++x) {
      std::uint32_t k = tx_.first[x];
      const std::uint32_t end = tx_.first[x + 1];
      __m128i acc = zero;
      // A target's taps are consecutive source pixels: two at a time.
      for (; k + 1 < end; k += 2) {
        __m128i pair = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + tx_.index[k])), zero);
        pair = _mm_unpacklo_epi16(pair, _mm_srli_si128(pair, 8));
        const __m128i w = _mm_set1_epi32(int(tx_.weight[k] | (tx_.weight[k + 1] << 16)));
        acc = _mm_add_epi32(acc, _mm_madd_epi16(pair, w));
      }
      // An odd last tap is loaded as 4 bytes, not 8, because it may be the last pixel of the
      // source and nothing need follow it.
      if (k < end) {
        const __m128i p0 = _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(row[tx_.index[k]])), zero), zero);
        acc = _mm_add_epi32(acc, _mm_madd_epi16(p0, _mm_set1_epi32(int(tx_.weight[k]))));
      }
      // Brings the sum to value x 128 with the same rounding as the pair steps, so a target's
      // result does not depend on which loop made it.
      acc = _mm_srai_epi32(_mm_add_epi32(acc, round), 5);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(m + 4 * x), _mm_packs_epi32(acc, acc));
    }
#else
    for (; x < width_; ++x) {
      std::uint32_t k = tx_.first[x];
      const std::uint32_t end = tx_.first[x + 1];
      std::uint32_t a[4] = {0, 0, 0, 0};
      for (; k < end; ++k) {
        const std::uint32_t p = row[tx_.index[k]], wgt = tx_.weight[k];
        for (int c = 0; c < 4; ++c) a[c] += ((p >> (8 * c)) & 255) * wgt;
      }
      for (int c = 0; c < 4; ++c) m[4 * x + std::uint32_t(c)] = std::int16_t((a[c] + 16) >> 5);
    }
#endif
    return m;
  }

  // When no target pixel reads more than two source pixels, each reads the
  // pair starting at pair_start_[x] with the weights in pair_weight_[x]
  // (first in the low half); a single tap gets a neighbour of weight 0.
  void make_pairs() {
    // A source one pixel wide has no neighbour to load. Returning leaves pair_start_ empty, which
    // source_row takes as a sign to use the general loop.
    if (src_w_ < 2) return;
    for (std::uint32_t x = 0; x < width_; ++x)
      if (tx_.first[x + 1] - tx_.first[x] > 2) return;
    pair_start_.resize(width_);
    pair_weight_.resize(width_);
    for (std::uint32_t x = 0; x < width_; ++x) {
      const std::uint32_t k = tx_.first[x];
      const std::uint32_t j = tx_.index[k], w = tx_.weight[k];
      if (tx_.first[x + 1] - k == 2) {
        pair_start_[x] = j;
        pair_weight_[x] = int(w | (tx_.weight[k + 1] << 16));
      } else if (j + 1 < src_w_) {
        pair_start_[x] = j;
        pair_weight_[x] = int(w);
      } else {
        // At the source's last pixel the pair starts one earlier and the weight moves to the high
        // half. With 4 source pixels and a single tap on pixel 3, the load takes pixels 2 and 3
        // with weights 0 and 4096.
        pair_start_[x] = j - 1;
        pair_weight_[x] = int(w << 16);
      }
    }
  }

  const std::uint32_t* src_;
  std::uint32_t src_w_, width_;
  std::size_t row_len_;
  // Keep the taps alive after shared_taps has replaced its entry. They must be declared before tx_
  // and ty_, which are bound to what these point at, because members are initialised in the order
  // of declaration.
  std::shared_ptr<const Taps> tx_hold_, ty_hold_;
  const Taps& tx_;
  const Taps& ty_;
  std::vector<std::uint32_t> pair_start_;
  std::vector<int> pair_weight_;
  std::vector<std::uint32_t> held_;        // the source row in each slot of the ring
  std::unique_ptr<std::int16_t[]> ring_;  // written before read: left uninitialised
  // Running sums of one target row, used only when it reads more than two source rows.
  std::unique_ptr<std::int32_t[]> acc_;
};

// One row of the next level from rows r0 and r1 (the same row when the
// level is one row high) of a level `w` pixels wide: each pixel the rounded
// average of the 2 x 2 (or 2 x 1) pixels it covers.
void half_row(const std::uint32_t* r0, const std::uint32_t* r1, std::uint32_t w, std::uint32_t* o) {
  // An odd width loses its last column: 5 pixels give 2 targets, from pixels 0 to 3.
  const std::uint32_t out_w = std::max(1u, w / 2);
  const bool two_x = w > 1;
  std::uint32_t x = 0;
#ifdef LF_RESAMPLE_AVX2
  // The wide steps read two source pixels per target, so a level one pixel wide is left to the
  // loop at the end, which uses its column twice.
  if (two_x && has_avx2()) x = half_row_avx2(r0, r1, out_w, o);
#endif
#ifdef __SSE2__
  if (two_x) {
    // Four target pixels from eight source pixels of each row per step.
    const __m128i zero = _mm_setzero_si128();
    const __m128i two = _mm_set1_epi16(2);
    auto pair_sums = [&](const std::uint32_t* a, const std::uint32_t* b) {
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
      const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
      const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(q, zero));  // pixels 0, 1
      const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(q, zero));  // pixels 2, 3
      // Target pixel 0 from source pixels 0 and 1, target 1 from 2 and 3.
      const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
      return _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
    };
    for (; x + 4 <= out_w; x += 4) {
      const __m128i first = pair_sums(r0 + 2 * x, r1 + 2 * x);
      const __m128i second = pair_sums(r0 + 2 * x + 4, r1 + 2 * x + 4);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), _mm_packus_epi16(first, second));
    }
  }
#endif
  for (; x < out_w; ++x) {
    const std::uint32_t x0 = two_x ? 2 * x : x, x1 = two_x ? x0 + 1 : x0;
    const std::uint32_t a = r0[x0], b = r0[x1], c = r1[x0], d = r1[x1];
    // Two channels at a time: 0x00FF00FF lanes hold sums up to 4 x 255.
    const std::uint32_t lo =
        ((a & 0x00FF00FFu) + (b & 0x00FF00FFu) + (c & 0x00FF00FFu) + (d & 0x00FF00FFu) + 0x00020002u) >> 2;
    // The upper two channels are shifted down before adding, as alpha sums would otherwise run out
    // of the 32 bits. Each lane holds at most 1022, so nothing carries into its neighbour.
    const std::uint32_t hi = (((a >> 8) & 0x00FF00FFu) + ((b >> 8) & 0x00FF00FFu) + ((c >> 8) & 0x00FF00FFu) +
                              ((d >> 8) & 0x00FF00FFu) + 0x00020002u) >> 2;
    // The masks remove the two bits that the shift by 2 moved from the upper lane into the top of
    // the lower one.
    o[x] = (lo & 0x00FF00FFu) | ((hi & 0x00FF00FFu) << 8);
  }
}

// The levels of a chain filled top down: a finished row is halved into the
// level below as soon as its pair is complete, while both rows are still in
// the cache, and so on down the chain. A level of odd height drops its last
// row, as halving does.
class ChainRows {
 public:
  // Keeps only the pointers: the caller owns the pixels, and each level needs room for its halved
  // size.
  ChainRows(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t*>& levels)
      : pixels_(levels) {
    for (std::size_t i = 0; i < levels.size(); ++i) {
      width_.push_back(width);
      height_.push_back(height);
      width = std::max(1u, width / 2);
      height = std::max(1u, height / 2);
    }
  }

  // Row r of level `level` is complete.
  void finished(std::size_t level, std::uint32_t r) {
    // To be called for the top level's rows in order, from the top. In a 4 x 4 picture row 1
    // completes row 0 of the 2 x 2 level, which then waits; row 3 completes its row 1, and that in
    // turn completes the 1 x 1 level.
    for (; level + 1 < pixels_.size(); ++level) {
      const std::uint32_t w = width_[level];
      const std::uint32_t* base = pixels_[level];
      std::uint32_t next;
      // A level one row high has no second row, so the row is averaged with itself and the chain
      // goes on down at once.
      if (height_[level] == 1) {
        next = 0;
        half_row(base, base, w, pixels_[level + 1]);
      } else {
        // An even row waits for the one after it. In a level 5 rows high, row 4 gets no partner
        // and so drops out.
        if (!(r & 1) || r / 2 >= height_[level + 1]) return;
        next = r / 2;
        half_row(base + std::size_t(r - 1) * w, base + std::size_t(r) * w, w,
                 pixels_[level + 1] + std::size_t(next) * width_[level + 1]);
      }
      // The row just made is now the finished one, one level further down.
      r = next;
    }
  }

 private:
  std::vector<std::uint32_t*> pixels_;  // per level, rows top first
  std::vector<std::uint32_t> width_, height_;
};

// The picture resampled to width x height into levels[0], and the levels
// below it (each half the size of the one above, at least 1) in the same
// pass.
void fill_chain(const std::uint32_t* src, std::uint32_t src_w, std::uint32_t src_h, std::uint32_t width,
                std::uint32_t height, std::uint32_t filter, const std::vector<std::uint32_t*>& levels) {
  ChainRows chain(width, height, levels);
  std::uint32_t* top = levels[0];
  // At equal size the rows are copied and the filter plays no part, so the top level has exactly
  // the source's pixels.
  if (src_w == width && src_h == height) {
    for (std::uint32_t y = 0; y < height; ++y) {
      std::memcpy(top + std::size_t(y) * width, src + std::size_t(y) * width, std::size_t(width) * 4);
      chain.finished(0, y);
    }
    return;
  }
  RowResampler rows(src, src_w, src_h, width, height, filter);
  for (std::uint32_t y = 0; y < height; ++y) {
    rows.row(y, top + std::size_t(y) * width);
    chain.finished(0, y);
  }
}

}  // namespace

// `src` must not point into `out`, which is resized and written. An empty source gives a picture
// of the asked size in transparent black.
void resample_argb(const std::uint32_t* src, std::uint32_t src_w, std::uint32_t src_h, std::uint32_t width,
                   std::uint32_t height, std::uint32_t filter, std::vector<std::uint32_t>& out) {
  out.resize(std::size_t(width) * height);
  if (!src || !src_w || !src_h || !width || !height) {
    std::fill(out.begin(), out.end(), 0u);
    return;
  }
  // With one level only, the chain has nothing to halve and this is a plain resampling.
  fill_chain(src, src_w, src_h, width, height, filter, {out.data()});
}

// Makes the next smaller level from a picture of at least one pixel. The two must be different
// objects, since `out` is resized before `src` is read.
void half_argb(const ArgbLevel& src, ArgbLevel& out) {
  out.width = std::max(1u, src.width / 2);
  out.height = std::max(1u, src.height / 2);
  out.pixels.resize(std::size_t(out.width) * out.height);
  const bool two_y = src.height > 1;
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const std::uint32_t* r0 = &src.pixels[std::size_t(two_y ? 2 * y : y) * src.width];
    half_row(r0, two_y ? r0 + src.width : r0, src.width, &out.pixels[std::size_t(y) * out.width]);
  }
}

namespace {

// Levels dropped from a reused set hand their buffers to the pool.
void resize_levels(TextureLevels& levels, std::size_t count) {
  // Levels that stay keep their buffers, which fit_level_bytes can then use again for the next
  // picture.
  for (std::size_t i = count; i < levels.levels.size(); ++i) recycle_level_bytes(std::move(levels.levels[i].bytes));
  levels.levels.resize(count);
}

std::uint32_t chain_length(std::uint32_t width, std::uint32_t height, std::uint32_t levels) {
  const std::uint32_t full = full_chain_levels(width, height);
  // 0 and DEFAULT_VALUE both ask for the full chain; other counts are cut to its length.
  return levels == 0 || levels == DEFAULT_VALUE ? full : std::min(levels, full);
}

}  // namespace

// Fills `out` with ARGB levels, or leaves it empty when there is nothing to build from, which
// build_levels_from_argb reports as an invalid call. The mip filter is ignored: lower levels are
// made by 2 x 2 averages.
void build_argb_chain(const io::Image& image, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                      std::uint32_t filter, std::uint32_t /*mip_filter*/, std::vector<ArgbLevel>& out) {
  out.clear();
  if (!width || !height || image.pixels.empty() || image.width() <= 0 || image.height() <= 0) return;
  out.resize(chain_length(width, height, levels));
  std::vector<std::uint32_t*> rows;
  std::uint32_t w = width, h = height;
  for (ArgbLevel& l : out) {
    l.width = w;
    l.height = h;
    l.pixels.resize(std::size_t(w) * h);
    // The pointers stay good because `out` has its final length already and each level's pixels
    // are sized just before.
    rows.push_back(l.pixels.data());
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
  fill_chain(image.pixels.data(), std::uint32_t(image.width()), std::uint32_t(image.height()), width, height, filter,
             rows);
}

// Converts finished ARGB levels to the texture's format. out.format is FMT_UNKNOWN on each
// failure, while the buffers in `out` may be kept for reuse. FMT_UNKNOWN as the wanted format
// means A8R8G8B8.
long build_levels_from_argb(const std::vector<ArgbLevel>& levels, Format format, std::uint32_t max_side,
                            TextureLevels& out) {
  out.format = FMT_UNKNOWN;
  if (levels.empty()) return ERR_INVALIDCALL;
  if (format == FMT_UNKNOWN) format = FMT_A8R8G8B8;
  // The same halving rule as in make_texture, checked here so that bad input is refused before any
  // conversion is done.
  for (std::size_t i = 1; i < levels.size(); ++i)
    if (levels[i].width != std::max(1u, levels[i - 1].width / 2) ||
        levels[i].height != std::max(1u, levels[i - 1].height / 2))
      return ERR_INVALIDCALL;
  for (const auto& l : levels)
    if (l.pixels.size() != std::size_t(l.width) * l.height) return ERR_INVALIDCALL;
  const std::uint32_t width = levels[0].width, height = levels[0].height;
  if (!tex_format_info(format).creatable || !width || !height || width > max_side || height > max_side ||
      levels.size() > full_chain_levels(width, height))
    return ERR_INVALIDCALL;
  try {
    out.format = format;
    resize_levels(out, levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
      const auto& l = levels[i];
      TextureLevels::Level& o = out.levels[i];
      o.width = l.width;
      o.height = l.height;
      if (is_dxt(format)) {
        std::vector<std::uint8_t> blocks;
        io::compress_dxt(to_io(format), l.pixels.data(), int(l.width), int(l.height), blocks);
        // make_texture accepts a level only with exactly this many bytes; anything missing is
        // filled with zeros.
        blocks.resize(level_size(format, l.width, l.height));
        o.bytes.assign(blocks.begin(), blocks.end());
      } else {
        fit_level_bytes(o.bytes, level_size(format, l.width, l.height));
        pixels_from_argb(format, l.pixels.data(), l.pixels.size(), o.bytes.data());
      }
    }
  } catch (const std::bad_alloc&) {
    out.format = FMT_UNKNOWN;
    return ERR_OUTOFMEMORY;
  }
  return OK;
}

// Moves the level buffers into the texture without copying them. The set is empty afterwards
// whether or not this succeeds, so a caller that wants to try again must use the overload that
// copies.
long create_texture_from_levels(Device* device, TextureLevels&& levels, Pool pool, D3DTexture** out) {
  if (!out) return ERR_INVALIDCALL;
  *out = nullptr;
  if (levels.levels.empty()) return ERR_INVALIDCALL;
  const long r = make_texture(device, levels.levels[0].width, levels.levels[0].height,
                              std::uint32_t(levels.levels.size()), 0, levels.format, pool, out, &levels);
  levels = TextureLevels{};
  return r;
}

long create_texture_from_levels(Device* device, const TextureLevels& levels, Pool pool, D3DTexture** out) {
  if (!out) return ERR_INVALIDCALL;
  *out = nullptr;
  if (levels.levels.empty()) return ERR_INVALIDCALL;
  // The const_cast only fits the shared parameter: with `copy` set, make_texture and setup read
  // the levels and do not change them.
  return make_texture(device, levels.levels[0].width, levels.levels[0].height, std::uint32_t(levels.levels.size()), 0,
                      levels.format, pool, out, const_cast<TextureLevels*>(&levels), true);
}

long create_texture_from_argb_levels(Device* device, const std::vector<ArgbLevel>& levels, Format format,
                                     Pool pool, D3DTexture** out) {
  if (!out) return ERR_INVALIDCALL;
  *out = nullptr;
  TextureLevels built;
  if (long r = build_levels_from_argb(levels, format, max_texture_side(device), built); failed(r)) return r;
  return create_texture_from_levels(device, std::move(built), pool, out);
}

namespace {

// Chooses a texture format for a file's own. Decoded pixels are ARGB anyway, so the variants with
// red and blue swapped go to the order that gl_layout sends without conversion. Others pass by
// number, and the caller replaces those that cannot be created.
Format from_file_format(io::Format f) {
  switch (f) {
    case io::Format::A8B8G8R8: return FMT_A8R8G8B8;
    case io::Format::X8B8G8R8: return FMT_X8R8G8B8;
    case io::Format::A2R10G10B10: return FMT_A2B10G10R10;
    case io::Format::R8G8B8: return FMT_X8R8G8B8;  // 24-bit textures are rarely wanted
    default: return static_cast<Format>(static_cast<std::uint32_t>(f));
  }
}

// The smallest power of two not below v, up to 2^30: 100 gives 128, 128 stays, and 0 gives 1.
std::uint32_t round_up_pow2(std::uint32_t v) {
  std::uint32_t p = 1;
  while (p < v && p < (1u << 30)) p <<= 1;
  return p;
}

}  // namespace

// Turns an image file in memory into texture levels without touching GL. Reads the header, settles
// size and format, decodes, applies the colour key and builds the chain: in place for A8R8G8B8,
// through ARGB levels for the rest.
long build_levels_from_memory(const void* data, std::size_t size, std::uint32_t width, std::uint32_t height,
                              std::uint32_t mip_levels, std::uint32_t usage, Format format, std::uint32_t filter,
                              std::uint32_t color_key, std::uint32_t max_side, io::ImageInfo* info,
                              TextureLevels& out, io::Image* work) {
  out.format = FMT_UNKNOWN;
  if (!data || !size) return ERR_INVALIDCALL;
  io::ImageInfo file_info;
  if (!io::read_info(data, size, file_info)) return ERR_INVALIDDATA;
  // Filled as soon as the header is read, so the caller has it even when a later step fails.
  if (info) *info = file_info;
  // Sizes not asked for are rounded up to powers of two, so a 100 x 60 file becomes 128 x 64 and
  // is resampled, not padded.
  if (width == 0 || width == DEFAULT_VALUE) width = round_up_pow2(std::uint32_t(file_info.width));
  if (height == 0 || height == DEFAULT_VALUE) height = round_up_pow2(std::uint32_t(file_info.height));
  if (format == FMT_UNKNOWN) format = from_file_format(file_info.format);
  if (!tex_format_info(format).creatable) format = FMT_A8R8G8B8;
  if (usage & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL)) return ERR_INVALIDCALL;
  filter = filter == 0 ? FILTER_DEFAULT : filter;

  // A DXT file already in the wanted format and size keeps its own blocks.
  const bool same_blocks = is_dxt(format) && static_cast<std::uint32_t>(file_info.format) == std::uint32_t(format) &&
                           std::uint32_t(file_info.width) == width && std::uint32_t(file_info.height) == height;
  io::DecodeOptions opt;
  opt.keep_compressed = same_blocks;
  io::Image own;
  // With `work` the caller's image receives the decoded pixels, including the colour key's
  // changes; it can be passed again for the next picture.
  io::Image& image = work ? *work : own;
  if (!io::decode(data, size, image, opt)) return ERR_INVALIDDATA;
  // A key of 0 means none. The whole 32 bits must match, alpha included, and matches become
  // transparent black. This runs before resampling, which would blend the key colour into its
  // neighbours and leave nothing to match.
  if (color_key) {
    for (auto& p : image.pixels)
      if (p == color_key) p = 0;
  }
  if (format == FMT_A8R8G8B8) {
    // 32-bit colour is the chain's own form: the levels are built straight
    // into the texture's bytes.
    if (image.pixels.empty() || image.width() <= 0 || image.height() <= 0) return ERR_INVALIDCALL;
    if (!width || !height || width > max_side || height > max_side) return ERR_INVALIDCALL;
    try {
      out.format = format;
      resize_levels(out, chain_length(width, height, mip_levels));
      std::vector<std::uint32_t*> rows;
      std::uint32_t w = width, h = height;
      for (TextureLevels::Level& l : out.levels) {
        l.width = w;
        l.height = h;
        fit_level_bytes(l.bytes, level_size(format, w, h));
        // Works because A8R8G8B8 bytes are little-endian ARGB words, the form in which fill_chain
        // writes its rows.
        rows.push_back(reinterpret_cast<std::uint32_t*>(l.bytes.data()));
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
      }
      fill_chain(image.pixels.data(), std::uint32_t(image.width()), std::uint32_t(image.height()), width, height,
                 filter, rows);
    } catch (const std::bad_alloc&) {
      out.format = FMT_UNKNOWN;
      return ERR_OUTOFMEMORY;
    }
    return OK;
  }
  std::vector<ArgbLevel> chain;
  try {
    build_argb_chain(image, width, height, mip_levels, filter, FILTER_DEFAULT, chain);
  } catch (const std::bad_alloc&) {
    return ERR_OUTOFMEMORY;
  }
  if (long r = build_levels_from_argb(chain, format, max_side, out); failed(r)) return r;
  // The top level gets the file's own blocks back, sparing it a second lossy compression; the
  // lower levels stay as compressed from the decoded pixels. With a colour key the file's blocks
  // no longer match the pixels and are not used.
  if (same_blocks && !color_key && image.compressed.size() >= out.levels[0].bytes.size())
    std::memcpy(out.levels[0].bytes.data(), image.compressed.data(), out.levels[0].bytes.size());
  return OK;
}

// The levels are built completely before the device makes anything, so a bad file creates no
// texture. The mip filter is accepted but has no effect.
long create_texture_from_memory_ex(Device* device, const void* data, std::size_t size, std::uint32_t width,
                                   std::uint32_t height, std::uint32_t mip_levels, std::uint32_t usage,
                                   Format format, Pool pool, std::uint32_t filter, std::uint32_t /*mip_filter*/,
                                   std::uint32_t color_key, io::ImageInfo* info, D3DTexture** out) {
  if (!out) return ERR_INVALIDCALL;
  *out = nullptr;
  TextureLevels built;
  if (long r = build_levels_from_memory(data, size, width, height, mip_levels, usage, format, filter, color_key,
                                        max_texture_side(device), info, built);
      failed(r))
    return r;
  return create_texture_from_levels(device, std::move(built), pool, out);
}

long create_texture_from_file_ex(Device* device, const std::string& path, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t mip_levels, std::uint32_t usage, Format format, Pool pool,
                                 std::uint32_t filter, std::uint32_t mip_filter, std::uint32_t color_key,
                                 io::ImageInfo* info, D3DTexture** out) {
  if (out) *out = nullptr;
  std::vector<std::uint8_t> bytes;
  // A file that cannot be read for whatever reason is reported as not found.
  if (!io::read_whole_file(path, bytes)) return ERR_NOTFOUND;
  return create_texture_from_memory_ex(device, bytes.data(), bytes.size(), width, height, mip_levels, usage, format,
                                       pool, filter, mip_filter, color_key, info, out);
}

// Copies a rectangle between two texture levels, scaling it when the sizes differ. It goes through
// ARGB, so the formats may differ too. Null rectangles mean the whole level.
long load_surface_from_surface(D3DSurface* dst, const Rect* dst_rect, D3DSurface* src, const Rect* src_rect,
                               std::uint32_t filter) {
  if (!dst || !src) return ERR_INVALIDCALL;
  SurfaceDesc dd, sd;
  dst->get_desc(dd);
  src->get_desc(sd);
  const Rect whole_d{0, 0, long(dd.width), long(dd.height)}, whole_s{0, 0, long(sd.width), long(sd.height)};
  const Rect dr = dst_rect ? *dst_rect : whole_d, sr = src_rect ? *src_rect : whole_s;
  // Rectangles must lie inside their level and not be empty; they are refused, not clipped.
  auto inside = [](const Rect& r, const SurfaceDesc& d) {
    return r.x1 >= 0 && r.y1 >= 0 && r.x2 <= long(d.width) && r.y2 <= long(d.height) && r.x1 < r.x2 && r.y1 < r.y2;
  };
  if (!inside(dr, dd) || !inside(sr, sd)) return ERR_INVALIDCALL;
  std::vector<std::uint32_t> s_px, d_px, part, scaled;
  if (!src->get_container()->read_level_argb(src->level(), s_px)) return ERR_INVALIDCALL;
  // The destination is read as well because the whole level is written back, and the pixels
  // outside the rectangle have to be kept. Both levels are read before anything is written, so
  // they may be the same one.
  if (!dst->get_container()->read_level_argb(dst->level(), d_px)) return ERR_INVALIDCALL;
  const auto sw = std::uint32_t(sr.x2 - sr.x1), sh = std::uint32_t(sr.y2 - sr.y1);
  const auto dw = std::uint32_t(dr.x2 - dr.x1), dh = std::uint32_t(dr.y2 - dr.y1);
  // The resampler takes its source rows as tightly packed, so the rectangle is first cut out of
  // the wider level.
  part.resize(std::size_t(sw) * sh);
  for (std::uint32_t y = 0; y < sh; ++y)
    std::memcpy(&part[std::size_t(y) * sw], &s_px[std::size_t(sr.y1 + long(y)) * sd.width + std::size_t(sr.x1)],
                std::size_t(sw) * 4);
  resample_argb(part.data(), sw, sh, dw, dh, filter == 0 ? FILTER_DEFAULT : filter, scaled);
  for (std::uint32_t y = 0; y < dh; ++y)
    std::memcpy(&d_px[std::size_t(dr.y1 + long(y)) * dd.width + std::size_t(dr.x1)], &scaled[std::size_t(y) * dw],
                std::size_t(dw) * 4);
  // Encodes the whole destination level again and uploads it. In a DXT format this compresses the
  // blocks outside the rectangle anew as well.
  return dst->get_container()->write_level_argb(dst->level(), d_px.data()) ? OK : ERR_INVALIDCALL;
}

// Writes all levels of the texture. Formats the DDS writer can store go out as their own bytes;
// others are converted to 32-bit ARGB, level by level. `error` may be null.
bool encode_texture_dds(D3DTexture* texture, std::vector<std::uint8_t>& out, std::string* error) {
  if (!texture) {
    if (error) *error = "no texture";
    return false;
  }
  std::vector<std::vector<std::uint8_t>> levels(texture->level_count());
  io::Format fmt = to_io(texture->format());
  if (io::dds_can_write(fmt)) {
    for (std::uint32_t i = 0; i < levels.size(); ++i) levels[i] = texture->level_bytes(i);
  } else {
    fmt = io::Format::A8R8G8B8;
    for (std::uint32_t i = 0; i < levels.size(); ++i) {
      std::vector<std::uint32_t> argb;
      if (!texture->read_level_argb(i, argb)) {
        if (error) *error = "unreadable level";
        return false;
      }
      levels[i].resize(argb.size() * 4);
      std::memcpy(levels[i].data(), argb.data(), levels[i].size());
    }
  }
  return io::encode_dds(fmt, int(texture->width()), int(texture->height()), levels, out, error);
}

// DDS keeps the whole chain and the texture's format where it can; BMP and JPEG take the top level
// only. The file is encoded fully in memory first, so a failed encoding does not touch an existing
// file.
long save_texture_to_file(const std::string& path, ImageFileFormat kind, D3DTexture* texture) {
  if (!texture || path.empty()) return ERR_INVALIDCALL;
  std::vector<std::uint8_t> bytes;
  switch (kind) {
    case IFF_DDS:
      if (!encode_texture_dds(texture, bytes)) return ERR_FAIL;
      break;
    case IFF_BMP: case IFF_JPG: {
      std::vector<std::uint32_t> argb;
      if (!texture->read_level_argb(0, argb)) return ERR_FAIL;
      const int w = int(texture->width()), h = int(texture->height());
      if (kind == IFF_BMP) {
        bytes = io::encode_bmp24(argb.data(), w, h, std::size_t(w), true);
      } else {
        std::vector<std::uint8_t> rgb(argb.size() * 3);
        for (std::size_t i = 0; i < argb.size(); ++i) {
          // The encoder gets three bytes per pixel in the order R, G, B, and alpha is dropped:
          // 0xFF102030 becomes 0x10, 0x20, 0x30.
          rgb[i * 3] = std::uint8_t(argb[i] >> 16);
          rgb[i * 3 + 1] = std::uint8_t(argb[i] >> 8);
          rgb[i * 3 + 2] = std::uint8_t(argb[i]);
        }
        if (!io::encode_jpeg(rgb.data(), w, h, 3, 98, bytes)) return ERR_FAIL;
      }
      break;
    }
    default: return ERR_INVALIDCALL;
  }
  return io::write_file_replacing(path, bytes.data(), bytes.size()) ? OK : ERR_FAIL;
}

}  // namespace gfx

// Textures with a CPU copy per level, render-target textures with a
// framebuffer of their own, depth surfaces, and the device's choice of
// where drawing goes.
#include "platform/gfx/texture.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/devimpl.h"
#include "platform/gfx/texels.h"

namespace gfx {

namespace {

// Formats a plain texture may have. Each of them must have a case in pixels_to_argb, because
// upload ignores that function's result.
bool texture_format_known(Format f) {
  switch (f) {
    case FMT_A8R8G8B8: case FMT_X8R8G8B8: case FMT_A4R4G4B4: case FMT_X4R4G4B4: case FMT_R5G6B5:
    case FMT_X1R5G5B5: case FMT_A1R5G5B5: case FMT_A8: case FMT_L8: case FMT_A8L8:
      return true;
    default:
      return false;
  }
}

bool render_target_format_known(Format f) {
  return f == FMT_A8R8G8B8 || f == FMT_X8R8G8B8 || f == FMT_R5G6B5 || f == FMT_X1R5G5B5;
}

// 0 stands for "not a depth format", and DepthSurface::create refuses the format on it.
GLenum depth_internal_format(Format f) {
  switch (f) {
    case FMT_D24S8: return GL_DEPTH24_STENCIL8;
    case FMT_D16: case FMT_D16_LOCKABLE: return GL_DEPTH_COMPONENT16;
    case FMT_D24X8: return GL_DEPTH_COMPONENT24;
    case FMT_D32: return GL_DEPTH_COMPONENT32;
    default: return 0;
  }
}

std::uint32_t bytes_per_texel(Format f) { return format_info(f).bits / 8; }

// Halves and rounds down, but never below 1: a width of 5 gives 5, 2, 1, 1. A 64x16 chain
// therefore ends in levels 4x1, 2x1 and 1x1. The level must be less than 32 for the shift to be
// defined.
std::uint32_t level_size(std::uint32_t size, std::uint32_t level) { return std::max<std::uint32_t>(1, size >> level); }

// Keeps the framebuffer binding of the caller across a block.
class FramebufferKeeper {
 public:
  // Needs the context to be current already, so make_current has to come before a keeper is
  // declared. The destructor binds GL_FRAMEBUFFER, which sets the read and the draw binding alike
  // to the saved draw binding.
  explicit FramebufferKeeper(const GLFuncs& gl) : gl_(gl) { glGetIntegerv(GL_FRAMEBUFFER_BINDING, &old_); }
  ~FramebufferKeeper() { gl_.BindFramebuffer(GL_FRAMEBUFFER, GLuint(old_)); }
  FramebufferKeeper(const FramebufferKeeper&) = delete;
  FramebufferKeeper& operator=(const FramebufferKeeper&) = delete;

 private:
  const GLFuncs& gl_;
  GLint old_ = 0;
};

}  // namespace

// ------------------------------------------------------------ texture
struct Texture::Impl {
  // Null until create fills it in. No reference is held, yet the destructor calls into the device,
  // so the device must outlive its textures.
  Device* dev = nullptr;
  Format format = FMT_UNKNOWN;
  std::uint32_t usage = 0;
  Pool pool = POOL_MANAGED;
  std::uint32_t levels = 1;
  std::uint32_t width = 0, height = 0;
  GLuint tex = 0;
  GLenum internal = GL_RGBA8;
  // Tightly packed rows in the texture's own format, not in the 32-bit form that is sent to GL.
  // Stays empty for render targets, whose pixels exist only in GL.
  std::vector<std::vector<std::uint8_t>> data;  // CPU copy per level
  std::vector<std::uint32_t> lock_flags;        // per level; 0 when not locked
  std::vector<bool> locked;
  RenderTarget rt;                              // render targets: the framebuffer drawing goes to
  // Starts at 1 for the caller of create, who gives it back with Release.
  long refs = 1;

  // Sends one whole level, even if only a part of it was changed. Needs the level's CPU copy to
  // exist, so it must not be called for a render target.
  void upload(std::uint32_t level) {
    const std::uint32_t w = level_size(width, level), h = level_size(height, level);
    // 32-bit colour goes up as it is; other formats as 32-bit colour.
    const std::uint8_t* pixels = data[level].data();
    std::vector<std::uint32_t> argb;
    // X8R8G8B8 is converted too, although it has the same size, because its unused byte must
    // become alpha 255.
    if (format != FMT_A8R8G8B8) {
      argb.resize(std::size_t(w) * h);
      pixels_to_argb(format, pixels, argb.size(), argb.data());
      pixels = reinterpret_cast<const std::uint8_t*>(argb.data());
    }
    if (!dev->bind_for_update(GL_TEXTURE_2D, tex)) return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Unpack settings are global to the context. A row length left over from another upload would
    // make GL read these packed rows at the wrong stride.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // GL_BGRA with the reversed 8-8-8-8 type describes a word of 0xAARRGGBB, which is what
    // pixels_to_argb produces, so GL gets the pixels without reordering.
    glTexImage2D(GL_TEXTURE_2D, GLint(level), GLint(internal), GLsizei(w), GLsizei(h), 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
  }
};

Texture::Texture() : d_(std::make_unique<Impl>()) {}

// Takes the texture out of the device before its GL objects go. A texture whose create never got
// as far as setting dev has nothing to undo.
Texture::~Texture() {
  Device* dev = d_->dev;
  if (!dev) return;
  // The device's target points into this texture's Impl, so drawing has to return to the back
  // buffer before that memory is freed.
  if (dev->get_render_target() == this) dev->set_render_target(nullptr, nullptr);
  dev->forget_texture(this);
  if (dev->make_current()) {
    if (d_->rt.fbo) {
      // Deleting a framebuffer that is bound resets the binding to 0; the keeper puts the caller's
      // binding back afterwards.
      FramebufferKeeper keep(dev->gl());
      dev->gl().DeleteFramebuffers(1, &d_->rt.fbo);
    }
    if (d_->tex) glDeleteTextures(1, &d_->tex);
  }
}

// Checks the arguments first, then makes the texture, and sets *out only once everything has
// succeeded; on failure *out is null. The new texture belongs to the caller with one reference.
long Texture::create(Device* dev, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                     std::uint32_t usage, Format format, Pool pool, Texture** out) {
  if (!out) return ERR_INVALIDCALL;
  *out = nullptr;
  if (!dev || width == 0 || height == 0) return ERR_INVALIDCALL;
  const Caps& caps = dev->caps();
  if (width > caps.max_texture_width || height > caps.max_texture_height) return ERR_INVALIDCALL;
  const bool rt = (usage & USAGE_RENDERTARGET) != 0;
  if (rt ? !render_target_format_known(format) : !texture_format_known(format)) return ERR_INVALIDCALL;
  // A render target has one level and lives in the default pool. A level count of 0 is let through
  // and becomes 1 below.
  if (rt && (pool != POOL_DEFAULT || levels > 1)) return ERR_INVALIDCALL;

  // Counts the levels down to 1x1, following the larger side: 64x16 gives 7, for the widths 64,
  // 32, 16, 8, 4, 2 and 1.
  std::uint32_t full = 1;
  while ((width >> full) > 0 || (height >> full) > 0) ++full;
  // Asking for 0 levels or for more than exist gives the full chain.
  if (levels == 0 || levels > full) levels = rt ? 1 : full;

  if (!dev->make_current()) return ERR_DEVICELOST;
  Texture* t = new Texture();
  Impl& d = *t->d_;
  // Set before any GL object is made, so that a later `delete t` can free through the destructor
  // whatever was created.
  d.dev = dev;
  d.format = format;
  d.usage = usage;
  d.pool = pool;
  d.levels = levels;
  d.width = width;
  d.height = height;
  d.internal = format_info(format).has_alpha ? GL_RGBA8 : GL_RGB8;
  d.lock_flags.assign(levels, 0);
  d.locked.assign(levels, false);

  // Throws away errors left by earlier calls; otherwise the checks below would blame them on this
  // texture.
  while (glGetError() != GL_NO_ERROR) {
  }
  glGenTextures(1, &d.tex);
  if (rt) {
    dev->bind_for_update(GL_TEXTURE_2D, d.tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(d.internal), GLsizei(width), GLsizei(height), 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    const GLFuncs& gl = dev->gl();
    FramebufferKeeper keep(gl);
    gl.GenFramebuffers(1, &d.rt.fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, d.rt.fbo);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, d.tex, 0);
    const bool complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
      // A new target starts black, like a fresh surface.
      glDisable(GL_SCISSOR_TEST);
      // glClear obeys the colour mask and the scissor box, so both are opened first or parts of
      // the new target would keep undefined content.
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    d.rt.width = width;
    d.rt.height = height;
    d.rt.color_format = format;
    // Deleting t also removes the framebuffer and the texture name, so a failed create leaves no
    // GL objects behind.
    if (!complete || glGetError() != GL_NO_ERROR) {
      delete t;
      return ERR_OUTOFVIDEOMEMORY;
    }
    // The clear above used GL directly: let the device put its masks back.
    std::uint32_t mask = 0;
    dev->get_render_state(RS_COLORWRITEENABLE, mask);
    dev->set_render_state(RS_COLORWRITEENABLE, mask);
  } else {
    d.data.resize(levels);
    for (std::uint32_t l = 0; l < levels; ++l) {
      // The zero fill gives each level defined content before the first lock. An 8x8 level of a
      // 16-bit format takes 8 * 8 * 2 = 128 bytes.
      d.data[l].assign(std::size_t(level_size(width, l)) * level_size(height, l) * bytes_per_texel(format), 0);
      d.upload(l);
    }
    if (glGetError() != GL_NO_ERROR) {
      delete t;
      return ERR_OUTOFVIDEOMEMORY;
    }
  }
  *out = t;
  return OK;
}

long Texture::AddRef() { return ++d_->refs; }

long Texture::Release() {
  // The count is copied to a local because d_ is gone once `delete this` has run.
  const long n = --d_->refs;
  if (n <= 0) delete this;
  return n;
}

unsigned Texture::gl_name() const { return d_->tex; }
unsigned Texture::gl_target() const { return GL_TEXTURE_2D; }
std::uint32_t Texture::level_count() const { return d_->levels; }
Device* Texture::device() const { return d_->dev; }
Format Texture::format() const { return d_->format; }
std::uint32_t Texture::usage() const { return d_->usage; }
Pool Texture::pool() const { return d_->pool; }
std::uint32_t Texture::width(std::uint32_t level) const { return level_size(d_->width, level); }
std::uint32_t Texture::height(std::uint32_t level) const { return level_size(d_->height, level); }
bool Texture::is_render_target() const { return (d_->usage & USAGE_RENDERTARGET) != 0; }

// Hands out a pointer straight into the level's CPU copy, so writes reach GL only when unlock_rect
// uploads them. A level can be locked once at a time, and render targets not at all, since they
// have no CPU copy. out is cleared first and stays so on failure.
long Texture::lock_rect(std::uint32_t level, LockedRect& out, const Rect* rect, std::uint32_t flags) {
  out = LockedRect{};
  if (is_render_target() || level >= d_->levels || d_->locked[level]) return ERR_INVALIDCALL;
  const long w = long(width(level)), h = long(height(level));
  const Rect r = rect ? *rect : Rect{0, 0, w, h};
  if (r.x1 < 0 || r.y1 < 0 || r.x2 > w || r.y2 > h || r.x1 >= r.x2 || r.y1 >= r.y2) return ERR_INVALIDCALL;
  const std::uint32_t bpp = bytes_per_texel(d_->format);
  // The pitch is that of the whole level even for a partial lock. In a 64-wide 16-bit level it is
  // 128 bytes, and a rectangle starting at x 4, y 2 begins at byte 2 * 128 + 4 * 2 = 264.
  out.pitch = int(std::uint32_t(w) * bpp);
  out.bits = d_->data[level].data() + std::size_t(r.y1) * std::size_t(out.pitch) + std::size_t(r.x1) * bpp;
  d_->locked[level] = true;
  d_->lock_flags[level] = flags;
  return OK;
}

long Texture::unlock_rect(std::uint32_t level) {
  if (level >= d_->levels || !d_->locked[level]) return ERR_INVALIDCALL;
  d_->locked[level] = false;
  // A read-only lock skips the upload, so anything written through its pointer stays in the CPU
  // copy until a later writable lock of the level is released.
  if (!(d_->lock_flags[level] & LOCK_READONLY)) d_->upload(level);
  return OK;
}

// Copies a rectangle of a render target out of GL as 0xAARRGGBB words. Only for render targets;
// other textures are read through lock_rect. argb is emptied first, so it stays empty if a check
// fails. The rectangle goes to GL unflipped, so the first row returned is framebuffer row r.y1.
long Texture::read_back(const Rect& r, std::vector<std::uint32_t>& argb) {
  argb.clear();
  if (!is_render_target()) return ERR_INVALIDCALL;
  const long w = long(d_->width), h = long(d_->height);
  if (r.x1 < 0 || r.y1 < 0 || r.x2 > w || r.y2 > h || r.x1 >= r.x2 || r.y1 >= r.y2) return ERR_INVALIDCALL;
  Device* dev = d_->dev;
  if (!dev->make_current()) return ERR_DEVICELOST;
  const GLFuncs& gl = dev->gl();
  FramebufferKeeper keep(gl);
  gl.BindFramebuffer(GL_FRAMEBUFFER, d_->rt.fbo);
  argb.resize(std::size_t(r.x2 - r.x1) * std::size_t(r.y2 - r.y1));
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(GLint(r.x1), GLint(r.y1), GLsizei(r.x2 - r.x1), GLsizei(r.y2 - r.y1), GL_BGRA,
               GL_UNSIGNED_INT_8_8_8_8_REV, argb.data());
  // Formats without alpha must read as opaque, as they do in pixels_to_argb, whatever GL returned
  // in the top byte.
  if (!format_info(d_->format).has_alpha)
    for (auto& px : argb) px |= 0xFF000000u;
  return glGetError() == GL_NO_ERROR ? OK : ERR_DRIVERINTERNALERROR;
}

// ------------------------------------------------------------ depth surface
long DepthSurface::create(Device* dev, std::uint32_t width, std::uint32_t height, Format format,
                          std::uint32_t samples, DepthSurface** out) {
  if (!out) return ERR_INVALIDCALL;
  *out = nullptr;
  const GLenum internal = depth_internal_format(format);
  // An internal format of 0 means that the format is no depth format. Only surfaces without
  // multisampling are made.
  if (!dev || width == 0 || height == 0 || !internal || samples != 0) return ERR_INVALIDCALL;
  if (!dev->make_current()) return ERR_DEVICELOST;
  const GLFuncs& gl = dev->gl();
  // Checked beforehand so that a size beyond the driver's limit is reported as lack of memory and
  // not as a bad call.
  if (GLint(width) > gl.max_renderbuffer_size || GLint(height) > gl.max_renderbuffer_size)
    return ERR_OUTOFVIDEOMEMORY;
  while (glGetError() != GL_NO_ERROR) {
  }
  DepthSurface* s = new DepthSurface();
  s->device_ = dev;
  s->format_ = format;
  s->width_ = width;
  s->height_ = height;
  gl.GenRenderbuffers(1, &s->rb_);
  gl.BindRenderbuffer(GL_RENDERBUFFER, s->rb_);
  gl.RenderbufferStorage(GL_RENDERBUFFER, internal, GLsizei(width), GLsizei(height));
  gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
  // device_ and rb_ are set by now, so the destructor run through Release can delete the
  // renderbuffer.
  if (glGetError() != GL_NO_ERROR) {
    s->Release();
    return ERR_OUTOFVIDEOMEMORY;
  }
  *out = s;
  return OK;
}

DepthSurface::~DepthSurface() {
  if (!device_) return;
  // Detaches the surface but keeps the colour target. This goes through set_render_target, so the
  // viewport is reset to the whole target as well.
  if (device_->get_depth_stencil_surface() == this) device_->set_render_target(device_->get_render_target(), nullptr);
  if (rb_ && device_->make_current()) device_->gl().DeleteRenderbuffers(1, &rb_);
}

long DepthSurface::AddRef() { return ++refs_; }

long DepthSurface::Release() {
  const long n = --refs_;
  if (n <= 0) delete this;
  return n;
}

Device* DepthSurface::device() const { return device_; }
Format DepthSurface::format() const { return format_; }
std::uint32_t DepthSurface::width() const { return width_; }
std::uint32_t DepthSurface::height() const { return height_; }
unsigned DepthSurface::gl_renderbuffer() const { return rb_; }

// ------------------------------------------------------------ where drawing goes
long Device::set_render_target(Texture* color, DepthSurface* depth) {
  // A null colour means the back buffer, and depth is then ignored. The textures and surfaces are
  // remembered as plain pointers without a reference; their destructors call back here to clear
  // them.
  Impl& d = *d_;
  if (d.lost || !d.back_buffer.fbo) return ERR_DEVICELOST;
  if (color) {
    if (!color->is_render_target() || color->device() != this) return ERR_INVALIDCALL;
    // The depth surface may be larger than the colour target but not smaller, and both must belong
    // to this device.
    if (depth && (depth->device() != this || depth->width() < color->width() || depth->height() < color->height()))
      return ERR_INVALIDCALL;
  }
  if (!d.make_current()) return ERR_DEVICELOST;
  if (!color) {
    d.target = &d.back_buffer;
    d.target_texture = nullptr;
    d.target_depth = nullptr;
  } else {
    RenderTarget& rt = color->impl()->rt;
    const FormatInfo fi = format_info(depth ? depth->format() : FMT_UNKNOWN);
    const GLuint rb = depth ? GLuint(depth->gl_renderbuffer()) : 0;
    d.gl.BindFramebuffer(GL_FRAMEBUFFER, rt.fbo);
    // The attachments stay with the texture's own framebuffer between calls, so they are set each
    // time; an rb of 0 removes a depth buffer left from an earlier call.
    d.gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb);
    d.gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, fi.stencil_bits ? rb : 0);
    // d.target has not been changed yet, so after both attachments are removed bind_target returns
    // to the target that was in use before.
    if (d.gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      d.gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
      d.gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
      d.bind_target();
      return ERR_INVALIDCALL;
    }
    rt.has_depth = depth != nullptr;
    rt.has_stencil = fi.stencil_bits > 0;
    rt.depth_format = depth ? depth->format() : FMT_UNKNOWN;
    d.target = &rt;
    d.target_texture = color;
    d.target_depth = depth;
  }
  d.bind_target();
  // Each change of target resets the viewport to the full size with depth 0 to 1, so a caller that
  // wants a smaller one must set it after this call.
  d.viewport = Viewport{0, 0, d.target->width, d.target->height, 0.0f, 1.0f};
  d.apply_viewport();
  return OK;
}

// Null means that drawing goes to the back buffer. Passing that null back to set_render_target
// selects the back buffer again, so a saved target can be restored without a special case.
Texture* Device::get_render_target() const {
  return d_->target && d_->target != &d_->back_buffer ? d_->target_texture : nullptr;
}

DepthSurface* Device::get_depth_stencil_surface() const {
  return d_->target && d_->target != &d_->back_buffer ? d_->target_depth : nullptr;
}

}  // namespace gfx

#include "render/videotex/videotex.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/media/player.h"
#include "platform/ui/ui.h"

namespace {

// "%x" of a result, as the messages show it.
std::string with_code(const char* text, long hr) {
  char buf[160];
  std::snprintf(buf, sizeof buf, text, static_cast<unsigned>(hr));
  return buf;
}

}  // namespace

// ---------------------------------------------------------------- texture

CVideoFrameTexture::~CVideoFrameTexture() { release(); }

unsigned CVideoFrameTexture::gl_target() const { return GL_TEXTURE_2D; }

long CVideoFrameTexture::create(gfx::Device* device, int width, int height) {
  release();
  if (!device) return gfx::ERR_INVALIDCALL;
  if (!device->make_current()) return gfx::ERR_DEVICELOST;
  GLuint name = 0;
  glGenTextures(1, &name);
  if (!name) return gfx::ERR_OUTOFVIDEOMEMORY;
  device_ = device;
  name_ = name;
  width_ = width;
  height_ = height;
  applied_sampler = SamplerParams{};
  if (!device->bind_for_update(GL_TEXTURE_2D, name_)) {
    release();
    return gfx::ERR_DEVICELOST;
  }
  const std::vector<std::uint32_t> black(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                         0xFF000000u);
  while (glGetError() != GL_NO_ERROR) {
  }
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, black.data());
  if (glGetError() != GL_NO_ERROR) {
    release();
    return gfx::ERR_OUTOFVIDEOMEMORY;
  }
  return gfx::OK;
}

void CVideoFrameTexture::release() {
  if (device_ && name_) {
    device_->forget_texture(this);
    if (device_->make_current()) {
      const GLuint name = name_;
      glDeleteTextures(1, &name);
    }
  }
  device_ = nullptr;
  name_ = 0;
  width_ = height_ = 0;
}

// ---------------------------------------------------------------- renderer

CTextureRenderer::CTextureRenderer(CBaseVideoTexture* owner)
    : device_(owner ? owner->get_device() : nullptr), owner_(owner) {}

CTextureRenderer::~CTextureRenderer() { clean_up(); }

void CTextureRenderer::clean_up() {
  {
    std::lock_guard<std::mutex> lock(frame_lock_);
    frame_.clear();
    frame_.shrink_to_fit();
    fresh_ = false;
  }
  texture_.release();
  device_ = nullptr;
  owner_ = nullptr;
}

long CTextureRenderer::SetMediaType(int width, int height) {
  texture_.release();
  {
    std::lock_guard<std::mutex> lock(frame_lock_);
    frame_.clear();
    fresh_ = false;
    frames_ = 0;
  }
  if (!device_) return gfx::ERR_INVALIDCALL;
  const gfx::Caps& caps = device_->caps();
  if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) > caps.max_texture_width ||
      static_cast<std::uint32_t>(height) > caps.max_texture_height)
    return VFW_E_TYPE_NOT_ACCEPTED;
  const long hr = texture_.create(device_, width, height);
  if (gfx::failed(hr)) return hr;
  std::lock_guard<std::mutex> lock(frame_lock_);
  // Opaque black where no picture has been yet.
  frame_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u, 0);
  for (std::size_t i = 3; i < frame_.size(); i += 4) frame_[i] = 0xFF;
  return gfx::OK;
}

long CTextureRenderer::DoRenderSample(const platform::media::Frame& frame) {
  CBaseVideoTexture* owner;
  {
    std::lock_guard<std::mutex> lock(frame_lock_);
    if (frame_.empty() || !frame.pixels) return gfx::ERR_FAIL;
    const int tex_w = texture_.get_width(), tex_h = texture_.get_height();
    const int w = std::min(frame.width, tex_w), h = std::min(frame.height, tex_h);
    if (w > 0 && h > 0 && frame.stride >= frame.width * 4) {
      const std::size_t row_bytes = static_cast<std::size_t>(w) * 4u;
      const std::size_t tex_stride = static_cast<std::size_t>(tex_w) * 4u;
      for (int y = 0; y < h; ++y)
        std::memcpy(frame_.data() + static_cast<std::size_t>(y) * tex_stride,
                    frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.stride, row_bytes);
    }
    fresh_ = true;
    ++frames_;
    owner = owner_;
  }
  if (owner) owner->on_texture_updated();
  return gfx::OK;
}

void CTextureRenderer::update_texture() {
  std::lock_guard<std::mutex> lock(frame_lock_);
  if (!fresh_ || frame_.empty() || !device_ || !texture_.gl_name()) return;
  if (!device_->bind_for_update(GL_TEXTURE_2D, texture_.gl_name())) return;  // tried again at the next draw
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture_.get_width(), texture_.get_height(), GL_BGRA,
                  GL_UNSIGNED_INT_8_8_8_8_REV, frame_.data());
  fresh_ = false;
}

gfx::BaseTexture* CTextureRenderer::GetTexture() { return texture_.gl_name() ? &texture_ : nullptr; }

std::uint64_t CTextureRenderer::get_frame_count() const {
  std::lock_guard<std::mutex> lock(frame_lock_);
  return frames_;
}

// ---------------------------------------------------------------- video texture

CBaseVideoTexture::CBaseVideoTexture() = default;

CBaseVideoTexture::~CBaseVideoTexture() { Free(); }

long CBaseVideoTexture::Load(gfx::Device* device, const std::string& file_name) {
  Free();
  device_ = device;
  if (!device_) {
    const long hr = gfx::ERR_POINTER;
    platform::ui::message_box(with_code("Could not create texture renderer object!  hr=0x%x", hr));
    return gfx::ERR_FAIL;
  }
  player_ = std::make_unique<platform::media::Player>();
  renderer_ = std::make_unique<CTextureRenderer>(this);

  const std::string why = player_->open(file_name);
  if (!why.empty()) {
    long hr;
    const char* text;
    if (player_->open_fault() == platform::media::OpenFault::File) {
      hr = gfx::ERR_FAIL;
      text = "Could not create source filter to graph!  hr=0x%x";
    } else {
      hr = VFW_E_TYPE_NOT_ACCEPTED;
      text = "Could not connect pins!  hr=0x%x";
    }
    Free();
    platform::ui::message_box(with_code(text, hr));
    return hr;
  }
  const long hr = renderer_->SetMediaType(player_->width(), player_->height());
  if (gfx::failed(hr)) {
    Free();
    platform::ui::message_box(with_code("Could not connect pins!  hr=0x%x", hr));
    return hr;
  }

  CTextureRenderer* renderer = renderer_.get();
  player_->set_frame_sink([renderer](const platform::media::Frame& f) { renderer->DoRenderSample(f); });
  // The player drops the event when it was stopped or destroyed in between,
  // so `this` is alive whenever the handler runs.
  player_->set_end_of_stream_handler([this](bool) { proc_vid_event(); });
  return gfx::OK;
}

int CBaseVideoTexture::Free() {
  // The player first: after it no picture reaches the renderer and no
  // event reaches this object.
  player_.reset();
  renderer_.reset();
  play_state_ = STOPPED;
  return 1;
}

int CBaseVideoTexture::Play() {
  if (player_) {
    play_state_ = PLAYING;
    player_->play();
  }
  return 1;
}

int CBaseVideoTexture::Stop() {
  if (player_) {
    player_->stop();
    play_state_ = STOPPED;
  }
  return 1;
}

int CBaseVideoTexture::GotoTime(double seconds) {
  if (player_) {
    player_->seek(seconds);
    if (play_state_ == PLAYING) player_->play();  // after the end of the stream the thread has ended
  }
  return 1;
}

int CBaseVideoTexture::Restart() { return GotoTime(0.0); }

gfx::BaseTexture* CBaseVideoTexture::GetTexture() {
  if (!renderer_) return nullptr;
  renderer_->update_texture();
  return renderer_->GetTexture();
}

void CBaseVideoTexture::proc_vid_event() { Restart(); }

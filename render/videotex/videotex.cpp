/*
 * Turns a video file into a looping texture. Load first frees the previous video, then opens the
 * file, makes a texture of the video's size and only then connects the player's picture and
 * end-of-stream callbacks, so a picture always finds a frame to land in. Pictures arrive on the
 * streaming thread and wait in the locked texture level; GetTexture on the UI thread uploads the
 * newest one before handing the texture out. Both threads share the frame pointer, its pitch, the
 * fresh flag and the counter under the frame lock. Free undoes it all, player first.
 */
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
  // The text serves as the format string, so it must hold exactly one unsigned conversion such as
  // %x; a result beyond 159 characters is cut.
  char buf[160];
  std::snprintf(buf, sizeof buf, text, static_cast<unsigned>(hr));
  return buf;
}

}  // namespace

// ---------------------------------------------------------------- renderer

CTextureRenderer::CTextureRenderer(CBaseVideoTexture* owner)
    : device_(owner ? owner->get_device() : nullptr), owner_(owner) {}

CTextureRenderer::~CTextureRenderer() { clean_up(); }

void CTextureRenderer::clean_up() {
  release_texture();
  device_ = nullptr;
  owner_ = nullptr;
}

// Nulls the frame pointer under the lock before the texture goes, so a picture that arrives later
// is refused in DoRenderSample instead of being written to released memory.
void CTextureRenderer::release_texture() {
  std::lock_guard<std::mutex> lock(frame_lock_);
  frame_ = nullptr;
  pitch_ = 0;
  fresh_ = false;
  if (texture_) texture_->Release();
  texture_ = nullptr;
}

long CTextureRenderer::SetMediaType(int width, int height) {
  // Must run before the lock below is taken: it locks the same mutex, which is not recursive.
  release_texture();
  {
    std::lock_guard<std::mutex> lock(frame_lock_);
    frames_ = 0;
  }
  if (!device_) return gfx::ERR_INVALIDCALL;
  const gfx::Caps& caps = device_->caps();
  // The sign is tested before the casts; a width of -1 would otherwise turn into 4294967295.
  if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) > caps.max_texture_width ||
      static_cast<std::uint32_t>(height) > caps.max_texture_height)
    return VFW_E_TYPE_NOT_ACCEPTED;
  gfx::D3DTexture* texture = nullptr;
  const long hr = gfx::D3DTexture::create(device_, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                          1, 0, gfx::FMT_A8R8G8B8, gfx::POOL_MANAGED, &texture);
  if (gfx::failed(hr)) return hr;
  // Opaque black where no picture has been yet (the texture starts as zeros).
  gfx::LockedRect locked;
  if (gfx::failed(texture->lock_rect(0, locked, nullptr, 0))) {
    texture->Release();
    return gfx::ERR_FAIL;
  }
  const std::size_t pitch = static_cast<std::size_t>(locked.pitch);
  auto* bytes = static_cast<std::uint8_t*>(locked.bits);
  const std::size_t size = pitch * static_cast<std::size_t>(height);
  // Alpha is the last byte of each B, G, R, A pixel, at offsets 3, 7, 11 and so on. Running over
  // whole rows in one loop relies on a pitch that is a multiple of 4.
  for (std::size_t i = 3; i < size; i += 4) bytes[i] = 0xFF;
  // Unlocking uploads the black picture; the level is then locked again and stays locked, because
  // its bits are the memory that pictures are copied into.
  texture->unlock_rect(0);
  if (gfx::failed(texture->lock_rect(0, locked, nullptr, 0))) {
    texture->Release();
    return gfx::ERR_FAIL;
  }
  // The members are set only after every step has succeeded, so after a failure the frame stays
  // null and pictures are refused.
  std::lock_guard<std::mutex> lock(frame_lock_);
  texture_ = texture;
  frame_ = static_cast<std::uint8_t*>(locked.bits);
  pitch_ = pitch;
  return gfx::OK;
}

long CTextureRenderer::DoRenderSample(const platform::media::Frame& frame) {
  CBaseVideoTexture* owner;
  {
    std::lock_guard<std::mutex> lock(frame_lock_);
    if (!frame_ || !frame.pixels) return gfx::ERR_FAIL;
    const int tex_w = static_cast<int>(texture_->width()), tex_h = static_cast<int>(texture_->height());
    const int w = std::min(frame.width, tex_w), h = std::min(frame.height, tex_h);
    // A stride shorter than a row of 4-byte pixels, a negative one included, would read outside
    // the picture, so nothing is copied. A 320x240 picture in a 640x480 texture fills 240 rows of
    // 1280 bytes at the top left.
    if (w > 0 && h > 0 && frame.stride >= frame.width * 4) {
      const std::size_t row_bytes = static_cast<std::size_t>(w) * 4u;
      for (int y = 0; y < h; ++y)
        std::memcpy(frame_ + static_cast<std::size_t>(y) * pitch_,
                    frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.stride, row_bytes);
    }
    fresh_ = true;
    ++frames_;
    owner = owner_;
  }
  // Called after the lock is released, so an override may use get_frame_count or the frame lock
  // without a deadlock.
  if (owner) owner->on_texture_updated();
  return gfx::OK;
}

void CTextureRenderer::update_texture() {
  // Held across unlock and relock, so the streaming thread cannot write through the frame pointer
  // while the level is unlocked.
  std::lock_guard<std::mutex> lock(frame_lock_);
  if (!fresh_ || !frame_ || !device_ || !texture_->gl_name()) return;
  if (!device_->bind_for_update(GL_TEXTURE_2D, texture_->gl_name())) return;  // tried again at the next draw
  texture_->unlock_rect(0);
  gfx::LockedRect locked;
  // Locking the level it just unlocked cannot fail; should it, no picture is
  // taken any more rather than one written to memory the texture let go of.
  frame_ = gfx::failed(texture_->lock_rect(0, locked, nullptr, 0)) ? nullptr : static_cast<std::uint8_t*>(locked.bits);
  fresh_ = false;
}

// Also null while the texture has no GL name, since there is then nothing to draw with.
gfx::BaseTexture* CTextureRenderer::GetTexture() { return texture_ && texture_->gl_name() ? texture_ : nullptr; }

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

  // An empty string means the file was opened; the fault kind must be read before Free destroys
  // the player.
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

  // The sink keeps a plain pointer to the renderer, which holds because Free destroys the player
  // before the renderer.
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

// Only Stop, Free and a fresh object give the stopped state, so a video that ran to its end still
// counts as playing here.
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

// The state is still PLAYING at the end of the stream, so Restart seeks to 0 and starts the player
// again: the video loops until Stop or Free.
void CBaseVideoTexture::proc_vid_event() { Restart(); }

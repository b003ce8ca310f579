// Video textures: a video file plays into a texture that the scene draws like
// any other texture.
//
// Threads: the player's streaming thread hands every picture to the
// renderer, which copies it into the texture's memory frame under the frame
// lock; the UI thread uploads the newest frame into the GL texture when the
// texture is fetched for drawing (GetTexture), under the same lock. The end
// of the stream reaches the UI thread as a posted event, which starts the
// video again; events of a video that was stopped, freed or destroyed in the
// meantime do nothing. Nothing on the streaming thread shows a message box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/gfx/d3dtexture.h"
#include "platform/gfx/device.h"
#include "platform/gfx/result.h"

namespace platform::media {
class Player;
struct Frame;
}  // namespace platform::media

class CBaseVideoTexture;

// The picture format was not accepted (no decodable video, or a picture the
// device cannot hold as a texture).
constexpr long VFW_E_TYPE_NOT_ACCEPTED = gfx::make_result(0x8004022Au);

// Receives the pictures of one video and keeps them in its texture.
class CTextureRenderer {
 public:
  // Takes the owner and the owner's device.
  explicit CTextureRenderer(CBaseVideoTexture* owner);
  ~CTextureRenderer();  // clean_up
  CTextureRenderer(const CTextureRenderer&) = delete;
  CTextureRenderer& operator=(const CTextureRenderer&) = delete;

  // Makes the texture for pictures of the video's size, releasing an older
  // one. gfx::OK, or VFW_E_TYPE_NOT_ACCEPTED when the device cannot hold a
  // texture of that size, or the device's failure.
  long SetMediaType(int width, int height);

  // Streaming thread: copies a picture into the memory frame under the frame
  // lock, then tells the owner (outside the lock). Only the part that lies
  // inside both the picture and the texture is copied; the rest of the
  // frame keeps what it held. gfx::ERR_FAIL without a texture.
  long DoRenderSample(const platform::media::Frame& frame);

  // UI thread: uploads the memory frame into the texture when a picture came
  // since the last upload.
  void update_texture();

  // Releases the texture and forgets the device and the owner.
  void clean_up();

  // The texture (no reference added), null before SetMediaType.
  gfx::BaseTexture* GetTexture();
  // The texture the pictures go into: A8R8G8B8, one level, the video's size.
  const gfx::D3DTexture* texture() const { return texture_; }

  // Guards the memory frame against the streaming thread.
  std::mutex& get_frame_lock() { return frame_lock_; }
  // Pictures copied since the texture was made.
  std::uint64_t get_frame_count() const;

 private:
  gfx::Device* device_ = nullptr;
  CBaseVideoTexture* owner_ = nullptr;
  void release_texture();

  // Its one level stays locked between uploads: that level's CPU copy is the
  // memory frame (B, G, R, A bytes, top row first), and unlocking it is the
  // upload.
  gfx::D3DTexture* texture_ = nullptr;
  mutable std::mutex frame_lock_;
  std::uint8_t* frame_ = nullptr;  // the locked level, `pitch_` bytes per row
  std::size_t pitch_ = 0;
  bool fresh_ = false;               // the frame changed since the last upload
  std::uint64_t frames_ = 0;
};

class CBaseVideoTexture {
 public:
  // Play states.
  enum { PLAYING = 0, STOPPED = 2 };

  CBaseVideoTexture();
  // Frees the video first.
  virtual ~CBaseVideoTexture();
  // One video has one player and one texture: not copied.
  CBaseVideoTexture(const CBaseVideoTexture&) = delete;
  CBaseVideoTexture& operator=(const CBaseVideoTexture&) = delete;

  // Called on the streaming thread after each picture was written into the
  // memory frame. An override must pass work to the UI thread instead of
  // touching its objects.
  virtual void on_texture_updated() {}

  // Opens a video for the device (UI thread). Frees what was loaded first.
  // A failure shows its message box and returns its result; the video is
  // then not loaded. The video does not start: call Play.
  long Load(gfx::Device* device, const std::string& file_name);
  // Stops and releases the player and the texture. Always 1.
  int Free();
  // Each 1; nothing happens while no video is loaded.
  int Play();
  int Stop();
  // Goes to a time in seconds. A playing video goes on from there; a stopped
  // one stays stopped there.
  int GotoTime(double seconds);
  int Restart();  // GotoTime(0)

  // The texture with the newest picture uploaded; null while no video is
  // loaded. For the UI thread, which draws it.
  gfx::BaseTexture* GetTexture();

  // UI thread, at the end of the stream: the video starts again.
  void proc_vid_event();

  int get_play_state() const { return play_state_; }
  gfx::Device* get_device() const { return device_; }
  CTextureRenderer* get_renderer() const { return renderer_.get(); }
  // The player behind the video (null while none is loaded): its pacing
  // switch and clock wait serve tools and tests.
  platform::media::Player* get_player() const { return player_.get(); }

 private:
  std::unique_ptr<CTextureRenderer> renderer_;
  gfx::Device* device_ = nullptr;
  int play_state_ = STOPPED;
  std::unique_ptr<platform::media::Player> player_;
};

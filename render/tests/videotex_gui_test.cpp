// Video textures on an off-screen device: a video made by the test plays
// into the texture, which is drawn and read back; the end of the stream
// starts it again through the UI thread; stop, free and destruction end it.
#include "render/videotex/videotex.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/gfx/device.h"
#include "platform/gfx/fvf.h"
#include "platform/gfx/states.h"
#include "platform/media/player.h"
#include "platform/tests/testvideo.h"
#include "testsupport/testsupport.h"

namespace fs = std::filesystem;

namespace {

constexpr int kW = 64, kH = 48, kFrames = 16;
constexpr int kTolerance = 10;

struct TexVertex {
  float x, y, z, rhw;
  float u, v;
};

int channel(std::uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); }

int diff(std::uint32_t argb, testvideo::Rgb c) {
  return std::max({std::abs(channel(argb, 16) - c.r), std::abs(channel(argb, 8) - c.g),
                   std::abs(channel(argb, 0) - c.b)});
}

// Which written frame a 64 x 48 picture (ARGB, top row first) shows: the
// index whose colours fit best and the worst channel difference left.
std::pair<int, int> identify(const std::vector<std::uint32_t>& px) {
  const int top_end = kH / 2 - 8, bottom_start = kH / 2 + 8;
  int best = -1, best_worst = 1 << 30;
  for (int i = 0; i < kFrames; ++i) {
    int worst = 0;
    for (int y = 0; y < kH; ++y) {
      if (y >= top_end && y < bottom_start) continue;
      const testvideo::Rgb c = y < top_end ? testvideo::top_colour(i) : testvideo::bottom_colour(i);
      for (int x = 0; x < kW; ++x) worst = std::max(worst, diff(px[std::size_t(y * kW + x)], c));
    }
    if (worst < best_worst) {
      best_worst = worst;
      best = i;
    }
  }
  return {best, best_worst};
}

class CountingVideo : public CBaseVideoTexture {
 public:
  void on_texture_updated() override {
    if (std::this_thread::get_id() == ui_thread) on_ui_thread = true;
    std::lock_guard<std::mutex> lock(mutex_);
    ++updates;
    changed_.notify_all();
  }
  // Waits for n updates without running the event loop: an end of the
  // stream reported meanwhile stays queued and cannot start the next pass,
  // whose first picture is due at once.
  bool wait_for_updates_without_events(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, lftest::state_wait(), [&] { return updates >= n; });
  }
  std::atomic<int> updates{0};
  std::atomic<bool> on_ui_thread{false};
  std::thread::id ui_thread = std::this_thread::get_id();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

class VideoTexTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(gfx::System::create(sys), gfx::OK);
    gfx::PresentParameters pp;
    pp.back_buffer_width = kW;
    pp.back_buffer_height = kH;
    pp.back_buffer_format = gfx::FMT_X8R8G8B8;
    pp.back_buffer_count = 1;
    pp.swap_effect = gfx::SWAPEFFECT_DISCARD;
    pp.windowed = 1;
    ASSERT_EQ(sys->create_device(0, gfx::DEVTYPE_HAL, nullptr, gfx::CREATE_HARDWARE_VERTEXPROCESSING, pp, dev),
              gfx::OK);
    dev->set_render_state(gfx::RS_LIGHTING, 0);
    // Blended by the texture's alpha over white: a texel that is not fully
    // opaque shows up lighter.
    dev->set_render_state(gfx::RS_ALPHABLENDENABLE, 1);
    dev->set_render_state(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
    dev->set_render_state(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
    dev->set_texture_stage_state(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
    dev->set_texture_stage_state(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
    dev->set_texture_stage_state(0, gfx::TSS_ALPHAOP, gfx::TOP_SELECTARG1);
    dev->set_texture_stage_state(0, gfx::TSS_ALPHAARG1, gfx::TA_TEXTURE);
    video = dir.path() / "clip.avi";
    ASSERT_EQ(testvideo::write(video, testvideo::Kind::MjpegAvi, kFrames, kW, kH), "");
  }
  void TearDown() override {
    if (dev) dev->set_texture(0, nullptr);
  }

  // Draws the texture over the whole target, one texel per pixel, and reads it back.
  std::vector<std::uint32_t> draw(gfx::BaseTexture* tex) {
    std::vector<std::uint32_t> px;
    EXPECT_EQ(dev->clear(0, nullptr, gfx::CLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), gfx::OK);
    EXPECT_EQ(dev->set_texture(0, tex), gfx::OK);
    const float w = kW - 0.5f, h = kH - 0.5f;
    const TexVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0},
                            {w, -0.5f, 0.5f, 1, 1, 0},
                            {-0.5f, h, 0.5f, 1, 0, 1},
                            {w, h, 0.5f, 1, 1, 1}};
    EXPECT_EQ(dev->set_fvf(gfx::FVF_XYZRHW | gfx::FVF_TEX1), gfx::OK);
    EXPECT_EQ(dev->draw_primitive_up(gfx::PT_TRIANGLESTRIP, 2, v, sizeof(TexVertex)), gfx::OK);
    EXPECT_EQ(dev->read_back_buffer(gfx::Rect{0, 0, kW, kH}, px), gfx::OK);
    px.resize(std::size_t(kW * kH));
    return px;
  }

  // The frame the drawn texture shows, when it shows one within tolerance.
  int shown(CBaseVideoTexture& v) {
    const auto [index, worst] = identify(draw(v.GetTexture()));
    return worst <= kTolerance ? index : -1;
  }

  lftest::MessageBoxRecorder boxes;
  std::unique_ptr<gfx::System> sys;
  std::unique_ptr<gfx::Device> dev;
  fs::path video;
};

TEST_F(VideoTexTest, NothingLoadedHasNoTextureAndIgnoresCommands) {
  CBaseVideoTexture v;
  EXPECT_EQ(v.GetTexture(), nullptr);
  EXPECT_EQ(v.get_play_state(), CBaseVideoTexture::STOPPED);
  EXPECT_EQ(v.Play(), 1);
  EXPECT_EQ(v.get_play_state(), CBaseVideoTexture::STOPPED);
  EXPECT_EQ(v.GotoTime(1.0), 1);
  EXPECT_EQ(v.Stop(), 1);
  EXPECT_EQ(v.Free(), 1);
  EXPECT_EQ(v.GetTexture(), nullptr);
}

// Under a fake clock the test lets one frame through at a time and looks at
// the texture after each.
TEST_F(VideoTexTest, PlaysFrameByFrameIntoTheTextureAndLoops) {
  platform::clock::FakeClock clock(1000);
  CountingVideo v;
  ASSERT_EQ(v.Load(dev.get(), video.string()), gfx::OK);
  ASSERT_NE(v.GetTexture(), nullptr);
  const gfx::D3DTexture* tex = v.get_renderer()->texture();
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex->format(), gfx::FMT_A8R8G8B8);
  EXPECT_EQ(tex->width(), std::uint32_t(kW));
  EXPECT_EQ(tex->height(), std::uint32_t(kH));
  EXPECT_EQ(tex->level_count(), 1u);
  // Before the first picture the texture is opaque black.
  for (std::uint32_t p : draw(v.GetTexture())) ASSERT_EQ(p & 0xFFFFFFu, 0u);

  v.Play();
  EXPECT_EQ(v.get_play_state(), CBaseVideoTexture::PLAYING);
  platform::media::Player* player = v.get_player();
  ASSERT_NE(player, nullptr);
  const int total = kFrames + 4;  // into the second pass
  for (int k = 0; k < total; ++k) {
    // The next frame is either due now (the first of a pass) or waited for.
    ASSERT_TRUE(lftest::wait_until([&] { return v.updates == k + 1 || player->waiting_until_ms() != 0; }));
    if (v.updates < k + 1) {
      clock.set_ms(player->waiting_until_ms());
      ASSERT_TRUE(v.wait_for_updates_without_events(k + 1));
    }
    ASSERT_EQ(v.updates, k + 1);  // one picture per step of the clock
    EXPECT_EQ(shown(v), k % kFrames) << "update " << k;
  }
  EXPECT_FALSE(v.on_ui_thread);
  EXPECT_EQ(v.get_play_state(), CBaseVideoTexture::PLAYING);

  v.Stop();
  EXPECT_EQ(v.get_play_state(), CBaseVideoTexture::STOPPED);
  EXPECT_FALSE(player->is_playing());
  QCoreApplication::processEvents();
  EXPECT_EQ(v.updates, total);

  // A stopped video moved to a time stays stopped there; playing starts there.
  v.GotoTime(0.4);
  QCoreApplication::processEvents();
  EXPECT_FALSE(player->is_playing());
  v.Play();
  ASSERT_TRUE(lftest::wait_until([&] { return v.updates == total + 1; }));
  EXPECT_EQ(shown(v), 10);
  v.Stop();
  EXPECT_EQ(boxes.count(), 0u);
}

// Without pacing the passes follow each other as fast as the UI thread
// restarts them; the texture always shows the newest picture.
TEST_F(VideoTexTest, LoopsThroughTheUiThreadUntilStopped) {
  CountingVideo v;
  ASSERT_EQ(v.Load(dev.get(), video.string()), gfx::OK);
  v.get_player()->set_paced(false);
  v.Play();
  ASSERT_TRUE(lftest::wait_until([&] { return v.updates >= 3 * kFrames + 1; }));
  v.Stop();
  const int n = v.updates;
  EXPECT_EQ(shown(v), (n - 1) % kFrames);
  QCoreApplication::processEvents();
  EXPECT_EQ(v.updates, n);
  EXPECT_FALSE(v.get_player()->is_playing());
  EXPECT_EQ(boxes.count(), 0u);
}

// The end of the stream is queued for the UI thread when the video is freed
// or destroyed: it must do nothing then.
TEST_F(VideoTexTest, EndEventsAfterFreeOrDestructionDoNothing) {
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroy" : "free");
    auto v = std::make_unique<CountingVideo>();
    ASSERT_EQ(v->Load(dev.get(), video.string()), gfx::OK);
    platform::media::Player* player = v->get_player();
    player->set_paced(false);
    v->Play();
    // Waits without running the event loop, so the end event stays queued.
    const auto deadline = std::chrono::steady_clock::now() + lftest::state_wait();
    while (player->is_playing() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_FALSE(player->is_playing());
    ASSERT_EQ(v->updates, kFrames);
    if (destroy) {
      v.reset();
      QCoreApplication::processEvents();
      continue;
    }
    v->Free();
    EXPECT_EQ(v->GetTexture(), nullptr);
    // A new video loaded meanwhile is not started by the old one's event.
    ASSERT_EQ(v->Load(dev.get(), video.string()), gfx::OK);
    QCoreApplication::processEvents();
    EXPECT_EQ(v->get_play_state(), CBaseVideoTexture::STOPPED);
    EXPECT_FALSE(v->get_player()->is_playing());
    EXPECT_EQ(v->updates, kFrames);
  }
}

TEST_F(VideoTexTest, FailuresShowTheirMessageAndLeaveNothingLoaded) {
  const std::string bytes = lftest::TempDir::read(video);
  std::string wiped = bytes;
  const std::size_t first_chunk = wiped.find("00dc", wiped.find("movi"));
  ASSERT_NE(first_chunk, std::string::npos);
  std::fill(wiped.begin() + std::ptrdiff_t(first_chunk + 8), wiped.end(), '\0');
  struct Case {
    const char* what;
    bool device;
    fs::path file;
    long result;
    const char* text;
  };
  const Case cases[] = {
      {"missing", true, dir.path() / "missing.avi", gfx::ERR_FAIL,
       "Could not create source filter to graph!  hr=0x80004005"},
      {"not a video", true, dir.write("notes.avi", "no video here\n"), gfx::ERR_FAIL,
       "Could not create source filter to graph!  hr=0x80004005"},
      {"pictures wiped", true, dir.write("wiped.avi", wiped), VFW_E_TYPE_NOT_ACCEPTED,
       "Could not connect pins!  hr=0x8004022a"},
      {"no device", false, video, gfx::ERR_FAIL, "Could not create texture renderer object!  hr=0x80004003"},
  };
  CBaseVideoTexture v;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    ASSERT_EQ(v.Load(dev.get(), video.string()), gfx::OK);  // something loaded before
    EXPECT_EQ(v.Load(c.device ? dev.get() : nullptr, c.file.string()), c.result);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.text});
    EXPECT_EQ(v.GetTexture(), nullptr);
    EXPECT_EQ(v.get_player(), nullptr);
    EXPECT_EQ(v.Play(), 1);
    EXPECT_EQ(v.get_play_state(), CBaseVideoTexture::STOPPED);
  }
}

// Pictures of another size than the texture: only the common part is copied.
TEST_F(VideoTexTest, PicturesOfAnotherSizeCopyOnlyTheCommonPart) {
  CBaseVideoTexture v;
  ASSERT_EQ(v.Load(dev.get(), video.string()), gfx::OK);
  CTextureRenderer* r = v.get_renderer();
  auto picture = [](int w, int h, int stride, std::uint32_t argb) {
    std::vector<std::uint8_t> px(std::size_t(stride) * std::size_t(h), 0x55);  // padding stays 0x55
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) px[std::size_t(y * stride + x * 4 + c)] = std::uint8_t(argb >> (8 * c));
    return px;
  };
  auto frame_of = [](const std::vector<std::uint8_t>& px, int w, int h, int stride) {
    platform::media::Frame f;
    f.pixels = px.data();
    f.width = w;
    f.height = h;
    f.stride = stride;
    return f;
  };
  const std::vector<std::uint8_t> small = picture(32, 20, 32 * 4 + 16, 0xFFFF0000u);
  ASSERT_EQ(r->DoRenderSample(frame_of(small, 32, 20, 32 * 4 + 16)), gfx::OK);
  std::vector<std::uint32_t> px = draw(v.GetTexture());
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const std::uint32_t want = (x < 32 && y < 20) ? 0xFFFF0000u : 0xFF000000u;
      ASSERT_EQ(px[std::size_t(y * kW + x)] & 0xFFFFFFu, want & 0xFFFFFFu) << x << "," << y;
    }

  const std::vector<std::uint8_t> large = picture(100, 60, 400, 0xFF00FF00u);
  ASSERT_EQ(r->DoRenderSample(frame_of(large, 100, 60, 400)), gfx::OK);
  px = draw(v.GetTexture());
  for (std::uint32_t p : px) ASSERT_EQ(p & 0xFFFFFFu, 0x00FF00u);

  platform::media::Frame empty;
  EXPECT_EQ(r->DoRenderSample(empty), gfx::ERR_FAIL);
  EXPECT_EQ(r->get_frame_count(), 2u);
}

}  // namespace

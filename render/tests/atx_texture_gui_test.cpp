// Animated textures on a graphics device: one texture per frame of an ".atx"
// file, and the frame a handle draws at a moment, by its offset and speed.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "core/timer/timer.h"
#include "platform/gfx/d3dtexture.h"
#include "render/atx/atxanim.h"
#include "render/atx/atxpars.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/tests/texsupport.h"
#include "render/texture/texanim.h"
#include "render/texture/texfile.h"
#include "render/texture/texture.h"

namespace {

// Loads a four-frame animation on a windowed device and checks which frame's texture is drawn as
// time passes. The fixture builds the device and points the core at it. The test writes three
// bitmaps and a list naming four files, then tells the loaded textures apart by colour. Its second
// half works out the frame on its own and compares that with the handle's answer while a timer is
// moved by hand.
constexpr std::uint32_t kColours[] = {0xFF0000, 0x00FF00, 0x0000FF};

class AtxTextures : public ::testing::Test {
 protected:
  void SetUp() override {
    gfx::set_display_mode_override(gfx::DisplayMode{800, 600, 60, gfx::FMT_X8R8G8B8});
    install_atx_animation();
    device = std::make_unique<CDevice>(&core);
    ASSERT_EQ(device->create_windowed_device(nullptr, gfx::FMT_D24S8, 32, 32), 1);
    core.device = device.get();
  }
  // The core's pointer is cleared here because the device itself is destroyed later, with the
  // fixture's members.
  void TearDown() override {
    core.device = nullptr;
    set_tex_animation(nullptr);
    gfx::set_display_mode_override(std::nullopt);
  }
  std::string put_bmp(const std::string& rel, std::uint32_t rgb) {
    return dir.write(rel, texsupport::bmp_bytes(8, 8, rgb)).string();
  }
  // The colour of a frame's texture (0 for a frame without one).
  static std::uint32_t colour(const gfx::D3DTexture* t) {
    std::vector<std::uint32_t> px;
    // A null texture, a failed read and an empty level all give 0, which is none of kColours, so a
    // lost frame cannot pass for a coloured one.
    if (!t || !t->read_level_argb(0, px) || px.empty()) return 0;
    return px[0] & 0xFFFFFF;
  }

  lftest::TempDir dir;
  lftest::MessageBoxRecorder boxes;
  gCore core;
  std::unique_ptr<CDevice> device;
};

}  // namespace

TEST_F(AtxTextures, EveryFrameBecomesATextureAndTheTimerPicksOne) {
  put_bmp("anim/r.bmp", kColours[0]);
  put_bmp("anim/G.BMP", kColours[1]);
  put_bmp("anim/b.bmp", kColours[2]);
  const std::string atx =
      dir.write("anim/w.atx",
                "[LFD_ATX_SETTING]\r\nver=1.000000\r\ntime_scale=1.000000\r\nfile_count=4\r\n"
                "file0=r.bmp\r\ntime0=100\r\nfile1=g.bmp\r\ntime1=200\r\nfile2=lost.bmp\r\ntime2=50\r\n"
                "file3=b.bmp\r\ntime3=300\r\n")
          .string();
  CMyComPtr<ITexture> t = ITexture::create_empty(&core, 1);
  t->create_tex_file(atx.c_str(), nullptr, CTexFileCreateOpt(), 0);
  CTexFile* f = t->get_tex_file();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->is_loaded(), 1);
  ASSERT_EQ(f->get_d3d_texs().size(), 4u);
  EXPECT_EQ(colour(f->get_d3d_texs()[0].get_texture()), kColours[0]);
  EXPECT_EQ(colour(f->get_d3d_texs()[1].get_texture()), kColours[1]);  // found without regard to case
  EXPECT_EQ(f->get_d3d_texs()[2].get_texture(), nullptr);              // missing: an empty entry
  EXPECT_EQ(colour(f->get_d3d_texs()[3].get_texture()), kColours[2]);
  ASSERT_EQ(boxes.count(), 1u);  // the missing frame, told once
  EXPECT_NE(boxes.texts()[0].find("lost.bmp"), std::string::npos);

  // Preset 4 of the process: frame = find(offset + trunc(speed x elapsed)).
  auto* pars = dynamic_cast<CAtxPars*>(&t->get_atx_pars());
  ASSERT_NE(pars, nullptr);
  pars->set_random_flag(4);
  const int offset = CAtxPars::s_elapse_offset_group[4];
  const double speed = CAtxPars::s_elapse_scale_group[4];
  const int starts[] = {0, 100, 300, 350, 650};  // and the cycle's end
  CTimer timer([] { return std::int64_t(0); }, 1000);
  double elapsed = 0;
  for (int step = 0; step < 40; ++step) {
    // The elapsed time loses its fraction before the multiplication, and the product loses its own
    // after it: on the fourth pass 111.75 counts as 111.
    const long long at = (offset + (long long)(speed * (long long)elapsed)) % 650;
    // At 320 the loop passes the starts 100 and 300 and stops before 350, giving frame 2, the
    // missing one, so the texture wanted there is null.
    int frame = 0;
    while (frame < 3 && starts[frame + 1] <= at) ++frame;
    const gfx::D3DTexture* want = f->get_d3d_texs()[std::size_t(frame)].get_texture();
    EXPECT_EQ(t->get_current_d3tex(&timer), want) << "elapsed " << elapsed << " at " << at;
    timer.record_by_input_time(37.25);
    elapsed += 37.25;
  }
}

// The graphics device on an off-screen target: creation, caps, reset, the
// fault and desktop seams, and pixel probes that prove the state translation.
#include <gtest/gtest.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/fvf.h"
#include "platform/gfx/glfuncs.h"
#include "platform/gfx/states.h"

using namespace gfx;

namespace {

constexpr int kSize = 64;

// Field order must match FVF_XYZRHW | FVF_DIFFUSE, because the draw calls receive the raw bytes
// with sizeof as the stride: four floats and a colour, 20 bytes. Positions are already in pixels,
// so transforms play no part.
struct RhwVertex {
  float x, y, z, rhw;
  std::uint32_t color;
};

// Matches FVF_XYZ | FVF_DIFFUSE. With the identity transforms a fresh device has, x and y from -1
// to 1 span the target and z is the depth.
struct XyzVertex {
  float x, y, z;
  std::uint32_t color;
};

// Drawn with FVF_XYZ | FVF_NORMAL, which does not name the colour. The device steps over that
// field because the stride is the full 28 bytes while the format describes 24.
struct LitVertex {
  float x, y, z;
  float nx, ny, nz;
  std::uint32_t color;
};

// Passing FMT_UNKNOWN as the depth format also switches the automatic depth buffer off, which is
// how a test gets a device without one.
PresentParameters offscreen_pp(std::uint32_t w = kSize, std::uint32_t h = kSize, Format depth = FMT_D24S8) {
  PresentParameters pp;
  pp.back_buffer_width = w;
  pp.back_buffer_height = h;
  // This format keeps no alpha, and the tests count on a read giving 0xFF there. That is why a
  // pixel drawn with colour 0x80FFFFFF can be compared with 0xFFFFFFFF.
  pp.back_buffer_format = FMT_X8R8G8B8;
  pp.back_buffer_count = 1;
  pp.swap_effect = SWAPEFFECT_DISCARD;
  pp.windowed = 1;
  pp.enable_auto_depth_stencil = depth != FMT_UNKNOWN;
  pp.auto_depth_stencil_format = depth;
  return pp;
}

int channel(std::uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); }

// Colours equal within a step or two of rounding.
::testing::AssertionResult near_color(std::uint32_t got, std::uint32_t want, int tol = 2) {
  // Red, green and blue are compared and alpha is left out, so a wrong alpha byte goes unnoticed
  // here. Tests that care about it compare the whole value with EXPECT_EQ.
  for (int s : {16, 8, 0})
    if (std::abs(channel(got, s) - channel(want, s)) > tol)
      return ::testing::AssertionFailure() << std::hex << "got 0x" << got << ", want 0x" << want;
  return ::testing::AssertionSuccess();
}

// Gives each test a fresh 64 by 64 device with depth and stencil, so render states set by one test
// do not reach the next. The helpers draw through dev and read single pixels back.
class GfxDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(System::create(sys), OK);
    PresentParameters pp = offscreen_pp();
    ASSERT_EQ(sys->create_device(0, DEVTYPE_HAL, nullptr, CREATE_HARDWARE_VERTEXPROCESSING, pp, dev), OK);
    // Lighting starts switched on, and lit vertices would take their colour from material and
    // lights rather than from the vertex. A reset brings the default back, so tests that reset
    // must repeat this line before drawing.
    dev->set_render_state(RS_LIGHTING, 0);
  }

  // Right and bottom of a Rect are exclusive, so x + 1 and y + 1 select one pixel. A failed read
  // is recorded as a test failure and yields 0, which differs from opaque black (0xFF000000).
  std::uint32_t pixel(int x, int y) {
    std::vector<std::uint32_t> px;
    EXPECT_EQ(dev->read_back_buffer(Rect{x, y, x + 1, y + 1}, px), OK);
    return px.empty() ? 0 : px[0];
  }

  // Clears colour, depth and stencil (to 0) together, so it needs a target with a depth buffer:
  // clearing depth without one is refused. A failed ASSERT leaves this helper but not the calling
  // test.
  void clear(std::uint32_t color, float z = 1.0f) {
    ASSERT_EQ(dev->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, color, z, 0), OK);
  }

  // A screen rectangle of pre-transformed vertices, as a triangle strip.
  void rect(float x1, float y1, float x2, float y2, std::uint32_t color, float z = 0.5f) {
    // Corners go top left, top right, bottom left, bottom right. That makes the first triangle
    // clockwise on screen, so the rectangle survives the default culling of counter-clockwise
    // faces. Swapping two corners would make it vanish.
    const RhwVertex v[4] = {{x1, y1, z, 1, color}, {x2, y1, z, 1, color}, {x1, y2, z, 1, color}, {x2, y2, z, 1, color}};
    ASSERT_EQ(dev->set_fvf(FVF_XYZRHW | FVF_DIFFUSE), OK);
    ASSERT_EQ(dev->draw_primitive_up(PT_TRIANGLESTRIP, 2, v, sizeof(RhwVertex)), OK);
  }

  // Unlike rect, the caller chooses the order of the corners and so the winding, which the culling
  // tests need. Depth is fixed at 0.5, in front of the 1.0 that clear writes by default.
  void triangle(const float (&p)[3][2], std::uint32_t color) {
    const RhwVertex v[3] = {{p[0][0], p[0][1], 0.5f, 1, color}, {p[1][0], p[1][1], 0.5f, 1, color},
                            {p[2][0], p[2][1], 0.5f, 1, color}};
    ASSERT_EQ(dev->set_fvf(FVF_XYZRHW | FVF_DIFFUSE), OK);
    ASSERT_EQ(dev->draw_primitive_up(PT_TRIANGLELIST, 1, v, sizeof(RhwVertex)), OK);
  }

  // Members are destroyed in reverse order, so the device goes before the system that created it.
  // Keep this order.
  std::unique_ptr<System> sys;
  std::unique_ptr<Device> dev;
};

// GL's own answers, read with a context of our own, to compare the caps with.
struct GLFacts {
  // The zeros stay when no context can be created or made current. The caller asserts that
  // max_texture is above 0 to tell that case from a real answer.
  GLint max_texture = 0, max_samples = 0;
};
// Uses the format from context_format() so that the limits are comparable with the device's.
// Making this context current displaces whichever one the thread had, and doneCurrent leaves the
// thread with none.
GLFacts read_gl_facts() {
  GLFacts f;
  QOpenGLContext ctx;
  ctx.setFormat(context_format());
  if (!ctx.create()) return f;
  QOffscreenSurface s;
  s.setFormat(ctx.format());
  s.create();
  if (!ctx.makeCurrent(&s)) return f;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &f.max_texture);
  glGetIntegerv(GL_MAX_SAMPLES, &f.max_samples);
  ctx.doneCurrent();
  return f;
}

}  // namespace

// ---------------------------------------------------------------- creation
TEST_F(GfxDevice, RecordsCreationAndReportsCaps) {
  EXPECT_EQ(dev->behaviour(), CREATE_HARDWARE_VERTEXPROCESSING);
  EXPECT_EQ(dev->device_type(), DEVTYPE_HAL);
  EXPECT_EQ(dev->focus_window(), nullptr);
  EXPECT_EQ(dev->back_buffer_width(), std::uint32_t(kSize));
  EXPECT_TRUE(dev->has_depth_buffer());
  EXPECT_TRUE(dev->has_stencil_buffer());
  EXPECT_EQ(dev->present_parameters().back_buffer_count, 1u);

  const GLFacts gl = read_gl_facts();
  ASSERT_GT(gl.max_texture, 0);
  const Caps& caps = dev->caps();
  EXPECT_EQ(caps.max_texture_width, std::uint32_t(gl.max_texture));
  EXPECT_EQ(caps.max_texture_height, std::uint32_t(gl.max_texture));
  EXPECT_GE(caps.max_texture_blend_stages, 4u);
  EXPECT_EQ(caps.max_active_lights, 8u);
  // Bit n of multisample_types stands for n samples. With a GL limit of 8, bits 2 to 8 must be set
  // and 9 to 16 clear, odd counts included, and the system's own check must agree with the caps
  // for the same n.
  for (std::uint32_t n = 2; n <= 16; ++n) {
    const bool supported = int(n) <= gl.max_samples;
    EXPECT_EQ((caps.multisample_types >> n) & 1u, supported ? 1u : 0u) << n;
    EXPECT_EQ(sys->check_device_multisample_type(0, DEVTYPE_HAL, FMT_X8R8G8B8, true, n),
              supported ? OK : ERR_NOTAVAILABLE)
        << n;
  }
  // A count of 0 asks for no multisampling, so these three lines test the format and device type
  // alone: a depth format passes, while a palettised format and the reference device type are
  // refused.
  EXPECT_EQ(sys->check_device_multisample_type(0, DEVTYPE_HAL, FMT_D24S8, true, 0), OK);
  EXPECT_EQ(sys->check_device_multisample_type(0, DEVTYPE_HAL, FMT_P8, true, 0), ERR_NOTAVAILABLE);
  EXPECT_EQ(sys->check_device_multisample_type(0, DEVTYPE_REF, FMT_X8R8G8B8, true, 0), ERR_NOTAVAILABLE);
}

TEST_F(GfxDevice, StartsWithClassicDefaults) {
  // Every state the device reports is the classic default of a device with
  // a depth buffer (lighting was switched off by the fixture).
  for (std::uint32_t s = 0; s < render_state_count; ++s) {
    std::uint32_t v = 0;
    ASSERT_EQ(dev->get_render_state(s, v), OK);
    EXPECT_EQ(v, s == RS_LIGHTING ? 0u : default_render_state(s, true)) << s;
  }
  // Stage states are numbered from 1, so the inner loop skips 0 and ends at stage_state_count - 1.
  for (std::uint32_t st = 0; st < max_texture_stages; ++st)
    for (std::uint32_t t = 1; t < stage_state_count; ++t) {
      std::uint32_t v = 0;
      ASSERT_EQ(dev->get_texture_stage_state(st, t, v), OK);
      EXPECT_EQ(v, default_stage_state(st, t)) << st << "/" << t;
    }
  Viewport vp;
  dev->get_viewport(vp);
  EXPECT_EQ(vp.width, std::uint32_t(kSize));
  EXPECT_EQ(vp.height, std::uint32_t(kSize));
}

TEST_F(GfxDevice, RefusesStatesOutOfRange) {
  EXPECT_EQ(dev->set_render_state(render_state_count, 1), ERR_INVALIDCALL);
  // The largest 32-bit number catches a range check that would wrap around or treat the index as
  // signed. The line above covers the first number past the end.
  EXPECT_EQ(dev->set_render_state(0xFFFFFFFFu, 1), ERR_INVALIDCALL);
  EXPECT_EQ(dev->set_texture_stage_state(max_texture_stages, TSS_COLOROP, 1), ERR_INVALIDCALL);
  EXPECT_EQ(dev->set_texture_stage_state(0, stage_state_count, 1), ERR_INVALIDCALL);
  std::uint32_t v = 0;
  EXPECT_EQ(dev->get_render_state(render_state_count, v), ERR_INVALIDCALL);
  EXPECT_EQ(dev->get_texture_stage_state(0, stage_state_count, v), ERR_INVALIDCALL);
  EXPECT_EQ(dev->set_transform(4, Matrix{}), ERR_INVALIDCALL);
  EXPECT_EQ(dev->set_fvf(0x1), ERR_INVALIDCALL);
  // The left edge of 60 plus the width of 10 gives 70, past the 64 pixel target, so the viewport
  // is refused rather than cut down.
  EXPECT_EQ(dev->set_viewport(Viewport{60, 0, 10, 10, 0, 1}), ERR_INVALIDCALL);
  // A clear that names no buffer is an error, not an empty success.
  EXPECT_EQ(dev->clear(0, nullptr, 0, 0, 1, 0), ERR_INVALIDCALL);
  // Scenes must come in pairs: a second begin inside an open scene is refused without closing it,
  // since the end that follows still succeeds, and an end with no open scene is refused too.
  EXPECT_EQ(dev->begin_scene(), OK);
  EXPECT_EQ(dev->begin_scene(), ERR_INVALIDCALL);
  EXPECT_EQ(dev->end_scene(), OK);
  EXPECT_EQ(dev->end_scene(), ERR_INVALIDCALL);
}

TEST_F(GfxDevice, IndexOutsideTheClaimedRangeIsRefused) {
  const RhwVertex v[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF}, {10, 0, 0.5f, 1, 0xFFFFFFFF}, {0, 10, 0.5f, 1, 0xFFFFFFFF}};
  const std::uint16_t good[3] = {0, 1, 2};
  const std::uint16_t bad[3] = {0, 1, 7};
  ASSERT_EQ(dev->set_fvf(FVF_XYZRHW | FVF_DIFFUSE), OK);
  // The arguments after the primitive type are the lowest index, the number of vertices and the
  // number of primitives. Here they claim vertices 0 to 2, and the indices 0, 1, 2 stay inside.
  EXPECT_EQ(dev->draw_indexed_primitive_up(PT_TRIANGLELIST, 0, 3, 1, good, FMT_INDEX16, v, sizeof(RhwVertex)), OK);
  // Index 7 lies past the claimed 0 to 2. Drawing it would read beyond the three vertices of v, so
  // the call has to fail before any data is used.
  EXPECT_EQ(dev->draw_indexed_primitive_up(PT_TRIANGLELIST, 0, 3, 1, bad, FMT_INDEX16, v, sizeof(RhwVertex)),
            ERR_INVALIDCALL);
  // The claim is now vertices 1 and 2, while the first index is 0. The vertex exists in memory,
  // but the claimed range decides, at its lower end as well.
  EXPECT_EQ(dev->draw_indexed_primitive_up(PT_TRIANGLELIST, 1, 2, 1, good, FMT_INDEX16, v, sizeof(RhwVertex)),
            ERR_INVALIDCALL);
  EXPECT_EQ(dev->draw_primitive_up(PT_TRIANGLELIST, 1, v, 8), ERR_INVALIDCALL);  // stride below the vertex size
}

// ---------------------------------------------------------------- reset
TEST_F(GfxDevice, ResetRebuildsTheBackBufferAndRestoresDefaults) {
  // One change of each kind follows (render states, a stage state, a transform, a light), so that
  // the checks after the reset show every group going back to its default.
  dev->set_render_state(RS_CULLMODE, CULL_NONE);
  dev->set_render_state(RS_ZFUNC, CMP_GREATER);
  dev->set_texture_stage_state(1, TSS_COLOROP, TOP_ADD);
  Matrix m;
  m.m[3][0] = 5;
  dev->set_transform(TS_WORLD, m);
  // Enabling light 0 without a set_light before it is enough to make the light exist. That is what
  // lets the later query show that the reset removed it.
  dev->light_enable(0, true);

  // Asking for the highest supported sample count makes the reset also change the kind of buffer,
  // so the later drawing and reading go through multisampling.
  const std::uint32_t samples = dev->caps().max_multisample;
  PresentParameters pp = offscreen_pp(96, 48);
  pp.multisample_type = samples;
  ASSERT_EQ(dev->reset(pp), OK);
  EXPECT_EQ(dev->back_buffer_width(), 96u);
  EXPECT_EQ(dev->back_buffer_height(), 48u);
  EXPECT_EQ(dev->present_parameters().multisample_type, samples);

  std::uint32_t v = 0;
  dev->get_render_state(RS_CULLMODE, v);
  EXPECT_EQ(v, std::uint32_t(CULL_CCW));
  dev->get_render_state(RS_ZFUNC, v);
  EXPECT_EQ(v, std::uint32_t(CMP_LESSEQUAL));
  // Lighting is back at 1 although the fixture had switched it off: reset restores the device
  // defaults, not the state the test began with.
  dev->get_render_state(RS_LIGHTING, v);
  EXPECT_EQ(v, 1u);
  dev->get_texture_stage_state(1, TSS_COLOROP, v);
  EXPECT_EQ(v, std::uint32_t(TOP_DISABLE));
  Matrix w;
  dev->get_transform(TS_WORLD, w);
  EXPECT_EQ(w, Matrix::identity());
  bool on = true;
  EXPECT_EQ(dev->get_light_enable(0, on), ERR_INVALIDCALL);  // lights are gone
  Viewport vp;
  dev->get_viewport(vp);
  EXPECT_EQ(vp.width, 96u);
  EXPECT_EQ(vp.height, 48u);

  // The multisampled buffer still draws and reads back.
  dev->set_render_state(RS_LIGHTING, 0);
  clear(0xFF000000);
  // Covers the full new width and the upper half, rows 0 to 23. The probes at x = 90 lie outside
  // the former 64 pixels, so they also prove that the buffer has really grown.
  rect(0, 0, 96, 24, 0xFFFF0000);
  EXPECT_TRUE(near_color(pixel(90, 5), 0xFFFF0000, 0));
  EXPECT_TRUE(near_color(pixel(90, 40), 0xFF000000, 0));

  // Without a depth buffer the depth test starts off.
  PresentParameters none = offscreen_pp(32, 32, FMT_UNKNOWN);
  ASSERT_EQ(dev->reset(none), OK);
  dev->get_render_state(RS_ZENABLE, v);
  EXPECT_EQ(v, 0u);
  EXPECT_FALSE(dev->has_depth_buffer());
  // With no depth buffer, clearing depth is refused rather than ignored. The fixture's clear
  // helper can therefore not be used from here on.
  EXPECT_EQ(dev->clear(0, nullptr, CLEAR_ZBUFFER, 0, 1, 0), ERR_INVALIDCALL);
}

TEST_F(GfxDevice, FailedResetLosesTheDeviceUntilAResetSucceeds) {
  // The two sites fail the reset at different steps. The second round starts from the device that
  // the first round recovered, so losing and regaining it also works twice in a row.
  for (FaultSite site : {FaultSite::Reset, FaultSite::CreateBackBuffer}) {
    {
      // The hook acts for as long as this object lives. The inner block ends it before the reset
      // further down, which would otherwise fail in the same way.
      ScopedFaultHook hook([site](const FaultQuery& q) { return q.site == site ? ERR_OUTOFVIDEOMEMORY : OK; });
      PresentParameters pp = offscreen_pp(32, 32);
      EXPECT_EQ(dev->reset(pp), ERR_OUTOFVIDEOMEMORY);
    }
    EXPECT_TRUE(dev->is_lost());
    // This answer tells the caller that a reset may now be tried, as opposed to having to wait.
    // The successful reset below turns it into OK.
    EXPECT_EQ(dev->test_cooperative_level(), ERR_DEVICENOTRESET);
    // Drawing and clearing on a lost device do nothing and fail nothing.
    EXPECT_EQ(dev->clear(0, nullptr, CLEAR_TARGET, 0, 1, 0), OK);
    // Reading is the exception on a lost device: there are no pixels to hand back, so it reports
    // the loss instead of succeeding quietly.
    std::vector<std::uint32_t> px;
    EXPECT_EQ(dev->read_back_buffer(Rect{0, 0, 1, 1}, px), ERR_DEVICELOST);

    // A size that differs from both the original 64 and the failed 32 shows that the recovered
    // buffer follows the latest parameters. Pixel (39, 39) is its last one.
    PresentParameters pp = offscreen_pp(40, 40);
    ASSERT_EQ(dev->reset(pp), OK);
    EXPECT_FALSE(dev->is_lost());
    EXPECT_EQ(dev->test_cooperative_level(), OK);
    dev->set_render_state(RS_LIGHTING, 0);
    clear(0xFF00FF00);
    EXPECT_TRUE(near_color(pixel(39, 39), 0xFF00FF00, 0));
  }
}

TEST(GfxSystem, FaultHookFailsCreationAtTheChosenStep) {
  {
    ScopedFaultHook hook([](const FaultQuery& q) { return q.site == FaultSite::CreateSystem ? ERR_NOTAVAILABLE : OK; });
    std::unique_ptr<System> sys;
    EXPECT_EQ(System::create(sys), ERR_NOTAVAILABLE);
    // A failed creation leaves the caller's pointer null, so nothing half built is handed out.
    EXPECT_EQ(sys, nullptr);
  }
  std::unique_ptr<System> sys;
  ASSERT_EQ(System::create(sys), OK);
  // The site says at which step creation fails, and the depth format says for which request. The
  // hook needs both to match, so a second request can pass while it is still installed.
  struct Case {
    FaultSite site;
    Format failing_depth;
  };
  for (const Case& c : {Case{FaultSite::CreateDevice, FMT_D24S8}, Case{FaultSite::CreateBackBuffer, FMT_D24S8}}) {
    // Declared before the hook because the hook's lambda holds a reference to it. Being destroyed
    // in reverse order, the hook is gone before the vector is.
    std::vector<FaultQuery> seen;
    ScopedFaultHook hook([&](const FaultQuery& q) {
      seen.push_back(q);
      return q.site == c.site && q.depth_format == c.failing_depth ? ERR_OUTOFVIDEOMEMORY : OK;
    });
    std::unique_ptr<Device> dev;
    PresentParameters pp = offscreen_pp();
    EXPECT_EQ(sys->create_device(0, DEVTYPE_HAL, nullptr, CREATE_MIXED_VERTEXPROCESSING, pp, dev),
              ERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(dev, nullptr);
    ASSERT_FALSE(seen.empty());
    // The last query seen is the one that was failed, so creation stopped there and asked about no
    // later step.
    EXPECT_EQ(seen.back().site, c.site);
    EXPECT_EQ(seen.back().behaviour, std::uint32_t(CREATE_MIXED_VERTEXPROCESSING));
    // The hook is still active but fails FMT_D24S8 only. Asking again with 16-bit depth succeeds,
    // as for a program that falls back to a simpler format, and that format brings no stencil.
    pp = offscreen_pp(64, 64, FMT_D16);
    EXPECT_EQ(sys->create_device(0, DEVTYPE_HAL, nullptr, CREATE_MIXED_VERTEXPROCESSING, pp, dev), OK);
    ASSERT_NE(dev, nullptr);
    EXPECT_FALSE(dev->has_stencil_buffer());
  }
}

TEST(GfxSystem, DesktopModeOverrideAndRefusedFormats) {
  std::unique_ptr<System> sys;
  ASSERT_EQ(System::create(sys), OK);
  DisplayMode real;
  ASSERT_EQ(sys->get_adapter_display_mode(0, real), OK);
  EXPECT_GT(real.width, 0u);
  EXPECT_NE(real.format, FMT_UNKNOWN);

  // The override belongs to no System object and stays until it is cleared. It must be lifted with
  // std::nullopt below, or later tests would see a 640 by 480 palettised desktop.
  set_display_mode_override(DisplayMode{640, 480, 60, FMT_P8});
  DisplayMode m;
  ASSERT_EQ(sys->get_adapter_display_mode(0, m), OK);
  EXPECT_EQ(m.width, 640u);
  EXPECT_EQ(m.format, FMT_P8);
  // A back buffer in the desktop's format cannot be palettised.
  PresentParameters pp = offscreen_pp();
  // FMT_UNKNOWN asks for the desktop's own format. With the override in force that is FMT_P8,
  // which ties the refusal to the override and not to the parameters.
  pp.back_buffer_format = FMT_UNKNOWN;
  std::unique_ptr<Device> dev;
  EXPECT_EQ(sys->create_device(0, DEVTYPE_HAL, nullptr, CREATE_SOFTWARE_VERTEXPROCESSING, pp, dev), ERR_NOTAVAILABLE);
  set_display_mode_override(std::nullopt);
  ASSERT_EQ(sys->get_adapter_display_mode(0, m), OK);
  EXPECT_EQ(m.width, real.width);

  pp = offscreen_pp();
  // Otherwise the same parameters that work in a window: a full-screen request is answered as not
  // available.
  pp.windowed = 0;
  EXPECT_EQ(sys->create_device(0, DEVTYPE_HAL, nullptr, CREATE_SOFTWARE_VERTEXPROCESSING, pp, dev), ERR_NOTAVAILABLE);
  pp = offscreen_pp();
  // The behaviour flags must name a kind of vertex processing. With 0 the call itself is wrong,
  // hence ERR_INVALIDCALL where an unsupported wish gives ERR_NOTAVAILABLE.
  EXPECT_EQ(sys->create_device(0, DEVTYPE_HAL, nullptr, 0, pp, dev), ERR_INVALIDCALL);
  // A sample type of 1 is an invalid request, not an unsupported one. Off is 0, and the counts
  // checked against the caps begin at 2.
  pp.multisample_type = 1;
  EXPECT_EQ(sys->create_device(0, DEVTYPE_HAL, nullptr, CREATE_SOFTWARE_VERTEXPROCESSING, pp, dev), ERR_INVALIDCALL);
}

// ---------------------------------------------------------------- pixels
TEST_F(GfxDevice, RowsCountFromTheTopAndPixelCentresAreWholeNumbers) {
  clear(0xFF000000);
  // Pixel centres lie on whole coordinates: the square from -0.5 to 9.5
  // covers exactly the pixels 0 to 9.
  rect(-0.5f, -0.5f, 9.5f, 9.5f, 0xFFFF0000);
  EXPECT_TRUE(near_color(pixel(0, 0), 0xFFFF0000, 0));
  EXPECT_TRUE(near_color(pixel(9, 9), 0xFFFF0000, 0));
  EXPECT_TRUE(near_color(pixel(10, 9), 0xFF000000, 0));
  EXPECT_TRUE(near_color(pixel(9, 10), 0xFF000000, 0));
  // This pixel would be red if rows were counted from the bottom, as GL does in its own window
  // coordinates.
  EXPECT_TRUE(near_color(pixel(0, kSize - 1), 0xFF000000, 0));
  // Reading a block returns the top row first.
  std::vector<std::uint32_t> px;
  // The block covers x and y from 8 to 11, and pixel (x, y) sits at index (y - 8) * 4 + (x - 8).
  // With the rows upside down px[0] would be pixel (8, 11), which is black.
  ASSERT_EQ(dev->read_back_buffer(Rect{8, 8, 12, 12}, px), OK);
  ASSERT_EQ(px.size(), 16u);
  EXPECT_TRUE(near_color(px[0], 0xFFFF0000, 0));   // (8, 8)
  EXPECT_TRUE(near_color(px[15], 0xFF000000, 0));  // (11, 11)
}

TEST_F(GfxDevice, ClearIsLimitedToRectanglesAndTheViewport) {
  clear(0xFF000000);
  // Left and top are inclusive, right and bottom exclusive: columns 10 to 29 and rows 20 to 24.
  // The four probes sit just inside and just outside the lower right end and on the first corner.
  const Rect r{10, 20, 30, 25};
  ASSERT_EQ(dev->clear(1, &r, CLEAR_TARGET, 0xFF0000FF, 1, 0), OK);
  EXPECT_TRUE(near_color(pixel(10, 20), 0xFF0000FF, 0));
  EXPECT_TRUE(near_color(pixel(29, 24), 0xFF0000FF, 0));
  EXPECT_TRUE(near_color(pixel(30, 24), 0xFF000000, 0));
  EXPECT_TRUE(near_color(pixel(29, 25), 0xFF000000, 0));
  ASSERT_EQ(dev->set_viewport(Viewport{0, 40, 16, 8, 0, 1}), OK);
  // With no rectangles given, the clear fills the viewport and not the target: columns 0 to 15 and
  // rows 40 to 47.
  ASSERT_EQ(dev->clear(0, nullptr, CLEAR_TARGET, 0xFF00FF00, 1, 0), OK);
  EXPECT_TRUE(near_color(pixel(0, 40), 0xFF00FF00, 0));
  EXPECT_TRUE(near_color(pixel(15, 47), 0xFF00FF00, 0));
  EXPECT_TRUE(near_color(pixel(16, 47), 0xFF000000, 0));
  EXPECT_TRUE(near_color(pixel(0, 39), 0xFF000000, 0));
  // A masked colour write stays in force after a clear.
  dev->set_render_state(RS_COLORWRITEENABLE, 0);
  // Back to the full target, since the small viewport would also keep the next rectangle from
  // appearing and the mask would prove nothing.
  ASSERT_EQ(dev->set_viewport(Viewport{0, 0, kSize, kSize, 0, 1}), OK);
  ASSERT_EQ(dev->clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1, 0), OK);
  rect(0, 0, 4, 4, 0xFFFF0000);
  // This pixel was black before the clear too, so the probe speaks for the red rectangle: had the
  // clear left colour writes enabled, it would be red.
  EXPECT_TRUE(near_color(pixel(1, 1), 0xFF000000, 0));
}

TEST_F(GfxDevice, CullModeNamesTheScreenWinding) {
  // On screen (y down): clockwise goes right along the top, then down.
  const float cw[3][2] = {{4, 4}, {40, 4}, {4, 40}};
  const float ccw[3][2] = {{4, 4}, {4, 40}, {40, 4}};
  struct Case {
    std::uint32_t cull;
    bool cw_drawn, ccw_drawn;
  };
  // The state names the winding that is removed, not the one that is kept: CULL_CCW leaves the
  // clockwise triangle.
  for (const Case& c : {Case{CULL_CCW, true, false}, Case{CULL_CW, false, true}, Case{CULL_NONE, true, true}}) {
    SCOPED_TRACE(c.cull);
    dev->set_render_state(RS_CULLMODE, c.cull);
    clear(0xFF000000);
    triangle(cw, 0xFFFFFFFF);
    EXPECT_EQ(pixel(10, 10) == 0xFFFFFFFFu, c.cw_drawn);
    clear(0xFF000000);
    triangle(ccw, 0xFFFFFFFF);
    EXPECT_EQ(pixel(10, 10) == 0xFFFFFFFFu, c.ccw_drawn);
  }
}

TEST_F(GfxDevice, WireframeAndPointsCullTheSameFacesAndNoneWithoutArea) {
  // A face without area (two corners in one point, as at a sphere's pole)
  // has no side to show: it goes whichever winding is culled, as the faces
  // of the culled winding do, while those of the other winding stay.
  const float cw[3][2] = {{4, 4}, {40, 4}, {4, 40}};
  const float ccw[3][2] = {{4, 4}, {4, 40}, {40, 4}};
  // The last two corners coincide, so the area is exactly 0 while the edge from (4, 4) to (40, 40)
  // still has length to draw.
  const float flat[3][2] = {{4, 4}, {40, 40}, {40, 40}};
  // Counts white pixels over the whole target instead of probing one, so the result does not
  // depend on exactly which pixels a line or point hits.
  auto drawn = [&](const float (&t)[3][2]) {
    clear(0xFF000000);
    triangle(t, 0xFFFFFFFF);
    std::vector<std::uint32_t> px;
    EXPECT_EQ(dev->read_back_buffer(Rect{0, 0, kSize, kSize}, px), OK);
    return std::count(px.begin(), px.end(), 0xFFFFFFFFu);
  };
  for (std::uint32_t fill : {FILL_WIREFRAME, FILL_POINT}) {
    SCOPED_TRACE(fill == FILL_WIREFRAME ? "wireframe" : "points");
    dev->set_render_state(RS_FILLMODE, fill);
    for (std::uint32_t cull : {CULL_CCW, CULL_CW}) {
      SCOPED_TRACE(cull == CULL_CCW ? "counter-clockwise culled" : "clockwise culled");
      dev->set_render_state(RS_CULLMODE, cull);
      // Picks the triangle whose winding is kept in this round, and the next line the other one.
      // With CULL_CCW the clockwise triangle must leave pixels and the counter-clockwise one none.
      EXPECT_GT(drawn(cull == CULL_CCW ? cw : ccw), 0);
      EXPECT_EQ(drawn(cull == CULL_CCW ? ccw : cw), 0);
      EXPECT_EQ(drawn(flat), 0);
    }
    // Without culling it shows: the probe above can see it.
    dev->set_render_state(RS_CULLMODE, CULL_NONE);
    EXPECT_GT(drawn(flat), 0);
  }
}

TEST_F(GfxDevice, TransformedVerticesKeepScreenOrientationAndWinding) {
  // Identity transforms: clip space is screen space with y up. A triangle in
  // the upper left quarter, clockwise as seen on screen.
  const XyzVertex v[3] = {{-1, 1, 0.5f, 0xFF00FF00}, {0, 1, 0.5f, 0xFF00FF00}, {-1, 0, 0.5f, 0xFF00FF00}};
  clear(0xFF000000);
  ASSERT_EQ(dev->set_fvf(FVF_XYZ | FVF_DIFFUSE), OK);
  ASSERT_EQ(dev->draw_primitive_up(PT_TRIANGLELIST, 1, v, sizeof(XyzVertex)), OK);
  EXPECT_TRUE(near_color(pixel(4, 4), 0xFF00FF00, 0));
  // Green here would mean an upside-down picture, and green at the next probe a mirrored one. Each
  // of the three probes lies in a different quarter.
  EXPECT_TRUE(near_color(pixel(4, kSize - 5), 0xFF000000, 0));
  EXPECT_TRUE(near_color(pixel(kSize - 5, 4), 0xFF000000, 0));
  // A world transform moves it right by half the screen.
  Matrix m;
  // Vectors are rows multiplied from the left, so the translation sits in the fourth row. The rest
  // of the matrix is expected to start as identity. One unit is half of the span -1 to 1, so 32
  // pixels.
  m.m[3][0] = 1;
  dev->set_transform(TS_WORLD, m);
  clear(0xFF000000);
  ASSERT_EQ(dev->draw_primitive_up(PT_TRIANGLELIST, 1, v, sizeof(XyzVertex)), OK);
  EXPECT_TRUE(near_color(pixel(kSize / 2 + 4, 4), 0xFF00FF00, 0));
  EXPECT_TRUE(near_color(pixel(4, 4), 0xFF000000, 0));
  // The same triangle turned the other way round is culled.
  const XyzVertex back[3] = {v[0], v[2], v[1]};
  clear(0xFF000000);
  ASSERT_EQ(dev->draw_primitive_up(PT_TRIANGLELIST, 1, back, sizeof(XyzVertex)), OK);
  EXPECT_TRUE(near_color(pixel(kSize / 2 + 4, 4), 0xFF000000, 0));
}

TEST_F(GfxDevice, DepthFunctionTestAndWrite) {
  struct Case {
    std::uint32_t func;
    float z;
    bool drawn;
  };
  // The buffer holds 0.5 in each case and the incoming depth is the left operand: CMP_LESS at 0.3
  // asks whether 0.3 < 0.5 and draws, at 0.7 it does not.
  const Case cases[] = {
      {CMP_LESS, 0.3f, true},         {CMP_LESS, 0.7f, false},        {CMP_LESSEQUAL, 0.3f, true},
      {CMP_GREATER, 0.7f, true},      {CMP_GREATER, 0.3f, false},     {CMP_GREATEREQUAL, 0.7f, true},
      {CMP_GREATEREQUAL, 0.3f, false}, {CMP_NEVER, 0.3f, false},      {CMP_ALWAYS, 0.7f, true},
      {CMP_NOTEQUAL, 0.3f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.func << " z " << c.z);
    dev->set_render_state(RS_ZFUNC, c.func);
    // Clearing inside the loop restores the depth to 0.5. Otherwise a case that drew would leave
    // its own depth for the next one.
    clear(0xFF000000, 0.5f);
    rect(0, 0, 16, 16, 0xFFFFFFFF, c.z);
    EXPECT_EQ(pixel(8, 8) == 0xFFFFFFFFu, c.drawn);
  }
  // Without the test everything is drawn; without writes the depth stays.
  dev->set_render_state(RS_ZFUNC, CMP_LESS);
  dev->set_render_state(RS_ZENABLE, ZB_FALSE);
  clear(0xFF000000, 0.5f);
  // Depth 0.9 lies behind the stored 0.5 and would fail CMP_LESS, so a white pixel proves that the
  // test is off.
  rect(0, 0, 16, 16, 0xFFFFFFFF, 0.9f);
  EXPECT_EQ(pixel(8, 8), 0xFFFFFFFFu);
  dev->set_render_state(RS_ZENABLE, ZB_TRUE);
  dev->set_render_state(RS_ZWRITEENABLE, 0);
  clear(0xFF000000, 0.5f);
  rect(0, 0, 16, 16, 0xFFFF0000, 0.2f);  // passes, writes no depth
  // Had the red rectangle stored its 0.2, this one at 0.4 would be rejected and the pixel would
  // stay red.
  rect(0, 0, 16, 16, 0xFF00FF00, 0.4f);  // passes again against 0.5
  EXPECT_EQ(pixel(8, 8), 0xFF00FF00u);
  dev->set_render_state(RS_ZWRITEENABLE, 1);
  // The stored depth is still 0.5, so red passes at 0.2 and this time writes it. Blue at 0.4 then
  // fails against 0.2 and red remains.
  rect(0, 0, 16, 16, 0xFFFF0000, 0.2f);
  rect(0, 0, 16, 16, 0xFF0000FF, 0.4f);  // now behind 0.2
  EXPECT_EQ(pixel(8, 8), 0xFFFF0000u);
}

TEST_F(GfxDevice, BlendFactorsMixSourceAndDestination) {
  const std::uint32_t dst = 0xFF204080;  // opaque: the buffer has no alpha of its own
  const std::uint32_t src = 0x80C06020;  // alpha 128
  // Computes the expected weight, 0 to 1, of a blend factor for one colour channel, independently
  // of the device. Destination alpha counts as 1 because the buffer stores none. Factors missing
  // from the switch give -1, and the table uses none of those.
  auto factor = [&](std::uint32_t f, int shift) -> double {
    const double sa = 128 / 255.0, da = 1.0;
    const double sc = channel(src, shift) / 255.0, dc = channel(dst, shift) / 255.0;
    switch (f) {
      case BLEND_ZERO: return 0;
      case BLEND_ONE: return 1;
      case BLEND_SRCCOLOR: return sc;
      case BLEND_INVSRCCOLOR: return 1 - sc;
      case BLEND_SRCALPHA: return sa;
      case BLEND_INVSRCALPHA: return 1 - sa;
      case BLEND_DESTALPHA: return da;
      case BLEND_INVDESTALPHA: return 1 - da;
      case BLEND_DESTCOLOR: return dc;
      case BLEND_INVDESTCOLOR: return 1 - dc;
    }
    return -1;
  };
  struct Case {
    std::uint32_t s, d, op;
  };
  // First entry traced for red: source 192 times 128/255 is 96.4, destination 32 times 127/255 is
  // 15.9, together 112. Green and blue both come to 80, so the pixel should be near 0xFF705050.
  const Case cases[] = {
      {BLEND_SRCALPHA, BLEND_INVSRCALPHA, BLENDOP_ADD}, {BLEND_ONE, BLEND_ONE, BLENDOP_ADD},
      {BLEND_ZERO, BLEND_SRCCOLOR, BLENDOP_ADD},        {BLEND_DESTCOLOR, BLEND_ZERO, BLENDOP_ADD},
      {BLEND_INVDESTCOLOR, BLEND_ONE, BLENDOP_ADD},     {BLEND_DESTALPHA, BLEND_INVDESTALPHA, BLENDOP_ADD},
      {BLEND_ONE, BLEND_ONE, BLENDOP_REVSUBTRACT},      {BLEND_SRCALPHA, BLEND_ONE, BLENDOP_SUBTRACT},
      {BLEND_ONE, BLEND_ONE, BLENDOP_MAX},
  };
  dev->set_render_state(RS_ALPHABLENDENABLE, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.s << "/" << c.d << " op " << c.op);
    dev->set_render_state(RS_SRCBLEND, c.s);
    dev->set_render_state(RS_DESTBLEND, c.d);
    dev->set_render_state(RS_BLENDOP, c.op);
    clear(dst);
    rect(0, 0, 16, 16, src);
    std::uint32_t want = 0xFF000000;
    for (int shift : {16, 8, 0}) {
      // BLENDOP_MAX compares the unweighted channels, so s and d are ignored for it. For the
      // table's maximum entry that gives 192, 96 and 128.
      const double s = factor(c.s, shift) * channel(src, shift), d = factor(c.d, shift) * channel(dst, shift);
      double v = c.op == BLENDOP_ADD ? s + d
                 : c.op == BLENDOP_SUBTRACT ? s - d
                 : c.op == BLENDOP_REVSUBTRACT ? d - s
                 : std::max(channel(src, shift), channel(dst, shift));
      // Matters for the subtractions: source minus destination gives about 96 - 32 = 64 for red,
      // but 48 - 64 for green, which the buffer stores as 0.
      v = std::clamp(v, 0.0, 255.0);
      want |= std::uint32_t(std::lround(v)) << shift;
    }
    EXPECT_TRUE(near_color(pixel(8, 8), want));
  }
  // The "both" factors set source and destination together.
  dev->set_render_state(RS_BLENDOP, BLENDOP_ADD);
  dev->set_render_state(RS_SRCBLEND, BLEND_BOTHSRCALPHA);
  // BLEND_ZERO is a decoy. If it were honoured, red would be 96 from the source alone. The
  // combined factor has to override it with one minus source alpha and reach 112.
  dev->set_render_state(RS_DESTBLEND, BLEND_ZERO);
  clear(dst);
  rect(0, 0, 16, 16, src);
  std::uint32_t want = 0xFF000000;
  for (int shift : {16, 8, 0})
    want |= std::uint32_t(std::lround(channel(src, shift) * 128 / 255.0 + channel(dst, shift) * 127 / 255.0))
            << shift;
  EXPECT_TRUE(near_color(pixel(8, 8), want));
}

TEST_F(GfxDevice, AlphaTestComparesAlphaAsAByte) {
  struct Case {
    std::uint32_t func, ref;
    bool drawn;
  };
  // The drawn alpha is 0x80, so 128. The references 127, 128 and 129 sit directly around it: an
  // error of one step in converting the reference or the alpha flips at least one result.
  const Case cases[] = {
      {CMP_GREATEREQUAL, 128, true}, {CMP_GREATEREQUAL, 129, false}, {CMP_GREATER, 128, false},
      {CMP_GREATER, 127, true},      {CMP_LESS, 129, true},          {CMP_LESS, 128, false},
      {CMP_LESSEQUAL, 128, true},    {CMP_LESSEQUAL, 127, false},    {CMP_EQUAL, 128, true},
      {CMP_NOTEQUAL, 128, false},    {CMP_NEVER, 0, false},          {CMP_ALWAYS, 255, true},
  };
  dev->set_render_state(RS_ALPHATESTENABLE, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.func << " ref " << c.ref);
    dev->set_render_state(RS_ALPHAFUNC, c.func);
    dev->set_render_state(RS_ALPHAREF, c.ref);
    clear(0xFF000000);
    // Alpha blending is off, so a fragment that passes writes its colour unmixed and the pixel is
    // plain white. Alpha decides between drawn and not drawn, nothing else.
    rect(0, 0, 16, 16, 0x80FFFFFF);
    EXPECT_EQ(pixel(8, 8) == 0xFFFFFFFFu, c.drawn);
  }
  dev->set_render_state(RS_ALPHATESTENABLE, 0);
  clear(0xFF000000);
  rect(0, 0, 16, 16, 0x80FFFFFF);
  EXPECT_EQ(pixel(8, 8), 0xFFFFFFFFu);
}

TEST_F(GfxDevice, FillModeDrawsPointsEdgesOrAreas) {
  // Edges off pixel centres, so no pixel depends on the rasteriser's tie rule.
  const float tri[3][2] = {{3.7f, 3.7f}, {60, 3.7f}, {3.7f, 60}};
  struct Case {
    std::uint32_t fill;
    bool inside, edge, corner;
  };
  for (const Case& c : {Case{FILL_SOLID, true, true, true}, Case{FILL_WIREFRAME, false, true, true},
                        Case{FILL_POINT, false, false, true}}) {
    SCOPED_TRACE(c.fill);
    dev->set_render_state(RS_FILLMODE, c.fill);
    clear(0xFF000000);
    triangle(tri, 0xFFFFFFFF);
    EXPECT_EQ(pixel(16, 16) == 0xFFFFFFFFu, c.inside);
    EXPECT_EQ(pixel(30, 4) == 0xFFFFFFFFu, c.edge);  // on the top edge
    EXPECT_EQ(pixel(4, 4) == 0xFFFFFFFFu, c.corner);
  }
}

TEST_F(GfxDevice, StencilMasksLaterDrawing) {
  dev->set_render_state(RS_STENCILENABLE, 1);
  dev->set_render_state(RS_STENCILFUNC, CMP_ALWAYS);
  // Replaces the stencil value with the reference 1 wherever the rectangle is drawn. The clear set
  // the rest to 0, which gives a mask of columns 0 to 15.
  dev->set_render_state(RS_STENCILPASS, STENCILOP_REPLACE);
  dev->set_render_state(RS_STENCILREF, 1);
  clear(0xFF000000);
  rect(0, 0, 16, 64, 0xFF0000FF);  // marks the left quarter
  dev->set_render_state(RS_STENCILFUNC, CMP_EQUAL);
  // Keeps the mask unchanged while it is being tested, so the third rectangle still finds the same
  // values.
  dev->set_render_state(RS_STENCILPASS, STENCILOP_KEEP);
  // The depths fall from 0.5 to 0.1 and then 0.05, so the depth test passes in each draw and what
  // is missing is missing because of the stencil.
  rect(0, 0, 64, 64, 0xFFFFFFFF, 0.1f);
  EXPECT_EQ(pixel(8, 32), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(40, 32), 0xFF000000u);
  dev->set_render_state(RS_STENCILFUNC, CMP_NOTEQUAL);
  rect(0, 0, 64, 64, 0xFF00FF00, 0.05f);
  EXPECT_EQ(pixel(8, 32), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(40, 32), 0xFF00FF00u);
}

TEST_F(GfxDevice, StageCombinersAndTextureFactor) {
  struct Case {
    std::uint32_t op, arg1, arg2;
    std::uint32_t want;
  };
  // Per channel, diffuse is 128, 96, 64 and the factor 32, 192, 255. The values are chosen so that
  // the operations give different colours and some of them leave the range.
  const std::uint32_t diffuse = 0xFF806040, factor = 0xFF20C0FF;
  // Worked by channel: adding gives 160, 288, 319, held at 255 to read 0xA0FFFF. Diffuse minus
  // factor is 96 and two negatives, so 0x600000. Modulating gives 32 * 128 / 255 = 16, then 72 and
  // 64, so 0x104840, and the 2X form doubles that. The complement is 255 minus the factor.
  const Case cases[] = {
      {TOP_SELECTARG1, TA_TFACTOR, TA_DIFFUSE, factor},
      {TOP_SELECTARG2, TA_TFACTOR, TA_DIFFUSE, diffuse},
      {TOP_SELECTARG1, TA_TFACTOR | TA_COMPLEMENT, TA_DIFFUSE, 0xFFDF3F00},
      {TOP_ADD, TA_TFACTOR, TA_DIFFUSE, 0xFFA0FFFF},
      {TOP_SUBTRACT, TA_DIFFUSE, TA_TFACTOR, 0xFF600000},
      {TOP_MODULATE, TA_TFACTOR, TA_DIFFUSE, 0xFF104840},
      {TOP_MODULATE2X, TA_TFACTOR, TA_DIFFUSE, 0xFF209080},
      {TOP_DISABLE, TA_TFACTOR, TA_DIFFUSE, diffuse},
      // A stage without a texture passes the running colour on.
      {TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE, diffuse},
  };
  dev->set_render_state(RS_TEXTUREFACTOR, factor);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "op " << c.op << " " << c.arg1 << " " << c.arg2);
    dev->set_texture_stage_state(0, TSS_COLOROP, c.op);
    dev->set_texture_stage_state(0, TSS_COLORARG1, c.arg1);
    dev->set_texture_stage_state(0, TSS_COLORARG2, c.arg2);
    clear(0xFF000000);
    rect(0, 0, 16, 16, diffuse);
    EXPECT_TRUE(near_color(pixel(8, 8), c.want));
  }
  // A second stage combines the first stage's result.
  dev->set_texture_stage_state(0, TSS_COLOROP, TOP_SELECTARG1);
  dev->set_texture_stage_state(0, TSS_COLORARG1, TA_DIFFUSE);
  // Weighs the first argument with the factor's alpha and the second with the remainder. Alpha
  // 0x40 is 64/255, so red becomes 64 + 128 * 191 / 255 = 160, green 136 and blue 112.
  dev->set_texture_stage_state(1, TSS_COLOROP, TOP_BLENDFACTORALPHA);
  dev->set_texture_stage_state(1, TSS_COLORARG1, TA_TFACTOR);
  dev->set_texture_stage_state(1, TSS_COLORARG2, TA_CURRENT);
  dev->set_texture_stage_state(1, TSS_ALPHAOP, TOP_SELECTARG1);
  dev->set_texture_stage_state(1, TSS_ALPHAARG1, TA_CURRENT);
  dev->set_render_state(RS_TEXTUREFACTOR, 0x40FFFFFF);  // a quarter white, three quarters current
  clear(0xFF000000);
  rect(0, 0, 16, 16, diffuse);
  std::uint32_t want = 0xFF000000;
  for (int shift : {16, 8, 0})
    want |= std::uint32_t(std::lround(255 * 64 / 255.0 + channel(diffuse, shift) * 191 / 255.0)) << shift;
  EXPECT_TRUE(near_color(pixel(8, 8), want));
}

// A stage that reads its own constant (TA_CONSTANT) keeps it whatever the
// texture factor is; the stages that read the texture factor follow it.
TEST_F(GfxDevice, EachStageReadsItsOwnConstant) {
  // Stage 0 passes this grey on, stage 1 adds its constant, stage 2 adds the texture factor and
  // stage 3 mixes in white. Each contribution lands in a known channel, so a stage reading the
  // wrong constant shifts the colour.
  const std::uint32_t diffuse = 0xFF404040;
  dev->set_texture_stage_state(0, TSS_COLOROP, TOP_SELECTARG1);
  dev->set_texture_stage_state(0, TSS_COLORARG1, TA_DIFFUSE);
  dev->set_texture_stage_state(1, TSS_COLOROP, TOP_ADD);
  dev->set_texture_stage_state(1, TSS_COLORARG1, TA_CONSTANT);
  dev->set_texture_stage_state(1, TSS_COLORARG2, TA_CURRENT);
  dev->set_texture_stage_state(1, TSS_CONSTANT, 0x00300000);
  dev->set_texture_stage_state(2, TSS_COLOROP, TOP_ADD);
  dev->set_texture_stage_state(2, TSS_COLORARG1, TA_TFACTOR);
  dev->set_texture_stage_state(2, TSS_COLORARG2, TA_CURRENT);
  // Blending by the constant's alpha: a quarter of white over the rest.
  dev->set_texture_stage_state(3, TSS_COLOROP, TOP_LERP);
  // The third argument is the mixing weight. Replicating alpha turns the constant's 0x40 into the
  // weight for red, green and blue. Without it the weight would be the constant's 0xFF and the
  // result pure white.
  dev->set_texture_stage_state(3, TSS_COLORARG0, TA_CONSTANT | TA_ALPHAREPLICATE);
  dev->set_texture_stage_state(3, TSS_COLORARG1, TA_CONSTANT);
  dev->set_texture_stage_state(3, TSS_COLORARG2, TA_CURRENT);
  dev->set_texture_stage_state(3, TSS_CONSTANT, 0x40FFFFFF);
  for (const std::uint32_t factor : {0xFF003000u, 0xFF000030u}) {
    SCOPED_TRACE(factor);
    dev->set_render_state(RS_TEXTUREFACTOR, factor);
    clear(0xFF000000);
    rect(0, 0, 16, 16, diffuse);
    std::uint32_t want = 0xFF000000;
    for (int shift : {16, 8, 0}) {
      // For factor 0xFF003000 the sums are 112, 112 and 64. After the mix with white, 64 + sum *
      // 191 / 255, the pixel is near 0xFF949470. The second factor moves the 0x30 from green to
      // blue, and stage 1's red must stay.
      const int sum = channel(diffuse, shift) + channel(0x00300000, shift) + channel(factor, shift);
      want |= std::uint32_t(std::lround(255 * 64 / 255.0 + sum * 191 / 255.0)) << shift;
    }
    EXPECT_TRUE(near_color(pixel(8, 8), want));
  }
  // A constant that no argument reads leaves the stage with the factor.
  dev->set_texture_stage_state(1, TSS_COLORARG1, TA_TFACTOR);
  clear(0xFF000000);
  rect(0, 0, 16, 16, diffuse);
  EXPECT_TRUE(near_color(pixel(8, 8), 0xFF7070B8)) << "0x40 and twice 0x30 of blue, a quarter of white over it";
}

TEST_F(GfxDevice, LightingTakesMaterialColoursFromTheChosenSource) {
  dev->set_render_state(RS_LIGHTING, 1);
  dev->set_render_state(RS_AMBIENT, 0xFF808080);  // half grey ambient light, no lights
  Material m;
  // Material ambient is red, material diffuse blue and the vertices green, so the colour of the
  // pixel tells which source was used. Blue stays out of the picture until there is a light.
  m.ambient = ColorValue{1, 0, 0, 1};
  m.diffuse = ColorValue{0, 0, 1, 1};
  dev->set_material(m);
  const XyzVertex v[4] = {{-1, 1, 0.5f, 0xFF00FF00}, {1, 1, 0.5f, 0xFF00FF00}, {-1, -1, 0.5f, 0xFF00FF00}, {1, -1, 0.5f, 0xFF00FF00}};
  ASSERT_EQ(dev->set_fvf(FVF_XYZ | FVF_DIFFUSE), OK);

  // Ambient from the material: red at half strength.
  clear(0xFF000000);
  ASSERT_EQ(dev->draw_primitive_up(PT_TRIANGLESTRIP, 2, v, sizeof(XyzVertex)), OK);
  EXPECT_TRUE(near_color(pixel(32, 32), 0xFF800000));
  // Ambient from the vertex colour: green at half strength.
  dev->set_render_state(RS_AMBIENTMATERIALSOURCE, MCS_COLOR1);
  clear(0xFF000000);
  ASSERT_EQ(dev->draw_primitive_up(PT_TRIANGLESTRIP, 2, v, sizeof(XyzVertex)), OK);
  EXPECT_TRUE(near_color(pixel(32, 32), 0xFF008000));
  // Vertex colours off: the material again.
  dev->set_render_state(RS_COLORVERTEX, 0);
  clear(0xFF000000);
  ASSERT_EQ(dev->draw_primitive_up(PT_TRIANGLESTRIP, 2, v, sizeof(XyzVertex)), OK);
  EXPECT_TRUE(near_color(pixel(32, 32), 0xFF800000));

  // A directional light straight at the surface: full diffuse colour.
  dev->set_render_state(RS_AMBIENT, 0);
  // The normals point along -z and the light travels along +z, straight against them. The cosine
  // is 1, so white light times the blue diffuse colour gives full blue.
  const LitVertex lv[4] = {{-1, 1, 0.5f, 0, 0, -1, 0}, {1, 1, 0.5f, 0, 0, -1, 0}, {-1, -1, 0.5f, 0, 0, -1, 0}, {1, -1, 0.5f, 0, 0, -1, 0}};
  Light l;
  l.type = LIGHT_DIRECTIONAL;
  l.diffuse = ColorValue{1, 1, 1, 1};
  l.direction = Vector3{0, 0, 1};
  ASSERT_EQ(dev->set_light(0, l), OK);
  ASSERT_EQ(dev->light_enable(0, true), OK);
  ASSERT_EQ(dev->set_fvf(FVF_XYZ | FVF_NORMAL), OK);
  clear(0xFF000000);
  ASSERT_EQ(dev->draw_primitive_up(PT_TRIANGLESTRIP, 2, lv, sizeof(LitVertex)), OK);
  EXPECT_TRUE(near_color(pixel(32, 32), 0xFF0000FF));
  // Lighting off: vertices without a colour are white.
  dev->set_render_state(RS_LIGHTING, 0);
  clear(0xFF000000);
  ASSERT_EQ(dev->draw_primitive_up(PT_TRIANGLESTRIP, 2, lv, sizeof(LitVertex)), OK);
  EXPECT_EQ(pixel(32, 32), 0xFFFFFFFFu);
}

TEST_F(GfxDevice, DepthBiasPullsGeometryForward) {
  // The default function also accepts equal depths. With the strict one, the second quad can win
  // over the first only if the bias moves it.
  dev->set_render_state(RS_ZFUNC, CMP_LESS);
  clear(0xFF000000);
  const XyzVertex a[4] = {{-1, 1, 0.5f, 0xFFFF0000}, {1, 1, 0.5f, 0xFFFF0000}, {-1, -1, 0.5f, 0xFFFF0000}, {1, -1, 0.5f, 0xFFFF0000}};
  XyzVertex b[4];
  // Copies the positions exactly, so that both quads produce identical depths and differ in
  // nothing but colour.
  for (int i = 0; i < 4; ++i) b[i] = XyzVertex{a[i].x, a[i].y, a[i].z, 0xFF00FF00};
  ASSERT_EQ(dev->set_fvf(FVF_XYZ | FVF_DIFFUSE), OK);
  ASSERT_EQ(dev->draw_primitive_up(PT_TRIANGLESTRIP, 2, a, sizeof(XyzVertex)), OK);
  ASSERT_EQ(dev->draw_primitive_up(PT_TRIANGLESTRIP, 2, b, sizeof(XyzVertex)), OK);
  EXPECT_EQ(pixel(32, 32), 0xFFFF0000u);  // same depth fails "less"
  // The target is not cleared in between: the same quad that just failed is drawn again over the
  // red one, and green shows that the bias brought it nearer.
  dev->set_render_state(RS_ZBIAS, 8);
  ASSERT_EQ(dev->draw_primitive_up(PT_TRIANGLESTRIP, 2, b, sizeof(XyzVertex)), OK);
  EXPECT_EQ(pixel(32, 32), 0xFF00FF00u);
}

// ---------------------------------------------------------------- textures
namespace {

// A plain GL texture of ARGB texels, top row first.
class TestTexture : public BaseTexture {
 public:
  // Expects w * h texels, since GL reads that many from the vector. The device's context has to be
  // current before any GL name is made, or the texture would land elsewhere or nowhere.
  TestTexture(Device& dev, int w, int h, const std::vector<std::uint32_t>& texels) : dev_(dev) {
    dev_.make_current();
    glGenTextures(1, &name_);
    // Binding goes through the device and not through plain GL, so the device knows that its
    // texture binding has been touched.
    dev_.bind_for_update(GL_TEXTURE_2D, name_);
    // GL_BGRA with the reversed packed type reads each 32-bit value as 0xAARRGGBB, the layout the
    // tests use, whatever the byte order of the machine.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
  }
  ~TestTexture() override {
    // The device may still have this object set on a stage, so it must let go of the pointer
    // before the object and its GL name disappear. The context is then made current for the
    // delete.
    dev_.forget_texture(this);
    dev_.make_current();
    glDeleteTextures(1, &name_);
  }
  // A copy would share the GL name and both destructors would delete it.
  TestTexture(const TestTexture&) = delete;
  TestTexture& operator=(const TestTexture&) = delete;
  unsigned gl_name() const override { return name_; }
  unsigned gl_target() const override { return GL_TEXTURE_2D; }
  std::uint32_t level_count() const override { return 1; }

 private:
  // A reference, used again in the destructor: the device must outlive the texture.
  Device& dev_;
  GLuint name_ = 0;
};

// Matches FVF_XYZRHW | FVF_TEX2: a position in pixels followed by two sets of two coordinates,
// with no colour.
struct TexVertex {
  float x, y, z, rhw;
  float u0, v0, u1, v1;
};

// Holds a position and no coordinates, to be drawn with plain FVF_XYZ. The test that uses it has
// the device generate the coordinates.
struct XyzTexVertex {
  float x, y, z;
};

}  // namespace

class GfxTexture : public GfxDevice {
 protected:
  void SetUp() override {
    GfxDevice::SetUp();
    // Two texels side by side: red for u from 0 to 0.5, blue from 0.5 to 1. With point sampling, a
    // pixel's colour shows which half its u fell in.
    tex = std::make_unique<TestTexture>(*dev, 2, 1, std::vector<std::uint32_t>{0xFFFF0000, 0xFF0000FF});
    ASSERT_EQ(dev->set_texture(0, tex.get()), OK);
  }
  // Runs before the fixture is destroyed, so the texture's destructor still finds a living device
  // and context.
  void TearDown() override { tex.reset(); }

  // A full-width strip; set 0 runs u from 0 to u_end, set 1 from 1 to 0.
  void strip(float u_end) {
    const float w = kSize;
    const TexVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0, 1, 0},
                            {w - 0.5f, -0.5f, 0.5f, 1, u_end, 0, 0, 0},
                            {-0.5f, 15.5f, 0.5f, 1, 0, 1, 1, 1},
                            {w - 0.5f, 15.5f, 0.5f, 1, u_end, 1, 0, 1}};
    ASSERT_EQ(dev->set_fvf(FVF_XYZRHW | FVF_TEX2), OK);
    ASSERT_EQ(dev->draw_primitive_up(PT_TRIANGLESTRIP, 2, v, sizeof(TexVertex)), OK);
  }

  std::unique_ptr<TestTexture> tex;
};

TEST_F(GfxTexture, FilteringAddressingAndCoordinateSets) {
  const std::uint32_t red = 0xFFFF0000, blue = 0xFF0000FF;
  clear(0xFF000000);
  strip(1);
  EXPECT_EQ(pixel(8, 8), red);  // point sampling by default
  EXPECT_EQ(pixel(56, 8), blue);

  dev->set_texture_stage_state(0, TSS_MAGFILTER, TEXF_LINEAR);
  strip(1);
  // Here u is 0.508, and the texel centres lie at 0.25 and 0.75, so the mix is about 48 percent
  // red and 52 percent blue. The tolerance of 8 allows for that and for the filter's own
  // precision.
  EXPECT_TRUE(near_color(pixel(32, 8), 0xFF800080, 8));  // halfway between the texels
  // At u 0.039 the pixel is left of the first texel's centre. Wrapping takes the neighbour from
  // the far end, so some 42 percent of blue gets in. Clamping below removes it.
  EXPECT_EQ(pixel(2, 8) == red, false);                   // edges blend with the wrapped texel
  dev->set_texture_stage_state(0, TSS_ADDRESSU, TADDRESS_CLAMP);
  strip(1);
  EXPECT_EQ(pixel(2, 8), red);
  dev->set_texture_stage_state(0, TSS_MAGFILTER, TEXF_POINT);

  // u from 0 to 2: wrapping repeats the texture, clamping holds the edge.
  dev->set_texture_stage_state(0, TSS_ADDRESSU, TADDRESS_WRAP);
  // Pixel 40 now has u 1.266. Wrapped it becomes 0.266, red. Clamped it stays at the right end,
  // blue. Mirrored it is 2 - 1.266 = 0.734, blue.
  strip(2);
  EXPECT_EQ(pixel(40, 8), red);
  dev->set_texture_stage_state(0, TSS_ADDRESSU, TADDRESS_CLAMP);
  strip(2);
  EXPECT_EQ(pixel(40, 8), blue);
  dev->set_texture_stage_state(0, TSS_ADDRESSU, TADDRESS_MIRROR);
  strip(2);
  EXPECT_EQ(pixel(40, 8), blue);  // the mirrored copy starts with blue
  // Here u is 1.891, mirrored to 0.109. This probe is needed because at pixel 40 mirroring and
  // clamping give the same blue.
  EXPECT_EQ(pixel(60, 8), red);

  // The second coordinate set runs backwards.
  dev->set_texture_stage_state(0, TSS_ADDRESSU, TADDRESS_WRAP);
  // Selects the vertex's second set, in which u falls from 1 to 0: pixel 8 reads u 0.867 and pixel
  // 56 reads 0.117.
  dev->set_texture_stage_state(0, TSS_TEXCOORDINDEX, 1);
  strip(1);
  EXPECT_EQ(pixel(8, 8), blue);
  EXPECT_EQ(pixel(56, 8), red);
}

TEST_F(GfxTexture, TextureTransformOfTwoDimensionalCoordinates) {
  // Two-dimensional coordinates are transformed as (u, v, 1, 0): the
  // translation sits in the third row.
  Matrix m;
  m.m[2][0] = 0.5f;
  dev->set_transform(TS_TEXTURE0, m);
  // Setting the matrix alone changes nothing. This flag switches the transform on and says that
  // two of its outputs are used.
  dev->set_texture_stage_state(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2);
  clear(0xFF000000);
  strip(1);
  EXPECT_EQ(pixel(8, 8), 0xFF0000FFu);   // u 0.13 + 0.5
  EXPECT_EQ(pixel(40, 8), 0xFFFF0000u);  // u 0.63 + 0.5, wrapped
  // Switched off, the matrix has no effect.
  dev->set_texture_stage_state(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_DISABLE);
  strip(1);
  EXPECT_EQ(pixel(8, 8), 0xFFFF0000u);
  // Projected: u is divided by the second output (v * 0 + 2 from the third row).
  Matrix p;
  // Clears the part of the second output that comes from v, so that it is 2 at every vertex and
  // the division is the same across the strip.
  p.m[1][1] = 0;
  p.m[2][1] = 2;
  dev->set_transform(TS_TEXTURE0, p);
  dev->set_texture_stage_state(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2 | TTFF_PROJECTED);
  strip(1);
  // Without the division this pixel would be blue at u 0.633. Halved to 0.316 it is red. Pixel 8
  // is red either way and merely has to stay so.
  EXPECT_EQ(pixel(40, 8), 0xFFFF0000u);  // u 0.63 / 2
  EXPECT_EQ(pixel(8, 8), 0xFFFF0000u);
}

TEST_F(GfxTexture, CameraSpacePositionGeneratesCoordinates) {
  // With identity transforms camera space is clip space: x from -1 to 1.
  // Generated coordinates are (x, y, z, 1): scale by a half and move by a
  // half in the fourth row to run u from 0 to 1 across the screen.
  Matrix m;
  // Generated u is x * 0.5 + 0.5. Near pixel 8 x is about -0.75 and u about 0.13, red. Near pixel
  // 56 x is about 0.75 and u about 0.88, blue.
  m.m[0][0] = 0.5f;
  m.m[3][0] = 0.5f;
  dev->set_transform(TS_TEXTURE0, m);
  dev->set_texture_stage_state(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2);
  dev->set_texture_stage_state(0, TSS_TEXCOORDINDEX, TSS_TCI_CAMERASPACEPOSITION);
  const XyzTexVertex v[4] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
  clear(0xFF000000);
  ASSERT_EQ(dev->set_fvf(FVF_XYZ), OK);
  ASSERT_EQ(dev->draw_primitive_up(PT_TRIANGLESTRIP, 2, v, sizeof(XyzTexVertex)), OK);
  EXPECT_EQ(pixel(8, 32), 0xFFFF0000u);
  EXPECT_EQ(pixel(56, 32), 0xFF0000FFu);
  // Back to the vertex's own (missing) coordinates: u 0 everywhere.
  dev->set_texture_stage_state(0, TSS_TEXCOORDINDEX, 0);
  dev->set_texture_stage_state(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_DISABLE);
  ASSERT_EQ(dev->draw_primitive_up(PT_TRIANGLESTRIP, 2, v, sizeof(XyzTexVertex)), OK);
  EXPECT_EQ(pixel(56, 32), 0xFFFF0000u);
}

// ---------------------------------------------------------------- fog, points
TEST_F(GfxDevice, LinearFogMixesTowardsTheFogColour) {
  // Identity transforms: the quad lies at depth 0.5, halfway from the fog's
  // start (0) to its end (1).
  const XyzVertex v[4] = {{-1, 1, 0.5f, 0xFFFFFFFF}, {1, 1, 0.5f, 0xFFFFFFFF}, {-1, -1, 0.5f, 0xFFFFFFFF}, {1, -1, 0.5f, 0xFFFFFFFF}};
  ASSERT_EQ(dev->set_fvf(FVF_XYZ | FVF_DIFFUSE), OK);
  dev->set_render_state(RS_FOGCOLOR, 0xFF000000);
  // Render states are 32-bit integers, so float values are passed as their bit patterns. A plain
  // conversion of 1.0 would hand over the integer 1, which is a tiny float.
  dev->set_render_state(RS_FOGSTART, float_bits(0.0f));
  dev->set_render_state(RS_FOGEND, float_bits(1.0f));
  struct Case {
    std::uint32_t enable, table, vertex;
    std::uint32_t want;
  };
  // The share of the object's colour is (end - depth) / (end - start) = (1 - 0.5) / 1, so white
  // over black fog gives about 128. Fog per pixel and per vertex must agree, and with fog disabled
  // the mode left in the table state has no effect.
  for (const Case& c : {Case{1, FOG_LINEAR, FOG_NONE, 0xFF808080}, Case{1, FOG_NONE, FOG_LINEAR, 0xFF808080},
                        Case{0, FOG_LINEAR, FOG_NONE, 0xFFFFFFFF}}) {
    SCOPED_TRACE(::testing::Message() << c.enable << " " << c.table << " " << c.vertex);
    dev->set_render_state(RS_FOGENABLE, c.enable);
    dev->set_render_state(RS_FOGTABLEMODE, c.table);
    dev->set_render_state(RS_FOGVERTEXMODE, c.vertex);
    // Blue is neither the fog colour nor a mixture of white and black, so a quad that was not
    // drawn cannot pass for a fogged one.
    clear(0xFF0000FF);
    ASSERT_EQ(dev->draw_primitive_up(PT_TRIANGLESTRIP, 2, v, sizeof(XyzVertex)), OK);
    EXPECT_TRUE(near_color(pixel(32, 32), c.want, 3));
  }
}

TEST_F(GfxDevice, PointSizeState) {
  const RhwVertex p = {20, 20, 0.5f, 1, 0xFFFFFFFF};
  ASSERT_EQ(dev->set_fvf(FVF_XYZRHW | FVF_DIFFUSE), OK);
  clear(0xFF000000);
  ASSERT_EQ(dev->draw_primitive_up(PT_POINTLIST, 1, &p, sizeof(RhwVertex)), OK);
  EXPECT_EQ(pixel(20, 20), 0xFFFFFFFFu);
  // By default a point covers its own pixel and no neighbour.
  EXPECT_EQ(pixel(21, 20), 0xFF000000u);
  // A size of 5 centred on 20 reaches from 17.5 to 22.5, so pixels 18 to 22 in both directions.
  // The probes at (22, 22) and (18, 18) are the corners, which a round point would miss.
  dev->set_render_state(RS_POINTSIZE, float_bits(5.0f));
  clear(0xFF000000);
  ASSERT_EQ(dev->draw_primitive_up(PT_POINTLIST, 1, &p, sizeof(RhwVertex)), OK);
  EXPECT_EQ(pixel(22, 22), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(18, 18), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(24, 20), 0xFF000000u);
  // The largest size clamps it.
  dev->set_render_state(RS_POINTSIZE_MAX, float_bits(1.0f));
  clear(0xFF000000);
  ASSERT_EQ(dev->draw_primitive_up(PT_POINTLIST, 1, &p, sizeof(RhwVertex)), OK);
  EXPECT_EQ(pixel(21, 20), 0xFF000000u);
}

// Software anti-aliasing of a view: the picture drawn in blocks at a
// multiple of the view's size and filtered down keeps flat areas as the
// plain picture has them, softens hard edges, is shown in the view until
// its next frame, and leaves views without a size alone.
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "outside/lf3d/world.h"
#include "outside/lfmdl/meshgen.h"
#include "platform/gfx/d3dtexture.h"
#include "platform/gfx/device.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "testsupport/testsupport.h"

namespace {

constexpr int kW = 200, kH = 150;  // the view; 200 is no multiple of 3
constexpr std::uint32_t kRed = 0xFF0000u, kGrey = 0x808080u;

class AntiAlias : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    auto* dev = new CDevice(w.core);
    ASSERT_EQ(dev->create_windowed_device(nullptr, gfx::FMT_D24S8, 400, 300), 1);
    w.init_3d_envment(dev);
    wnd = std::make_unique<CViewWnd>(&w);
    wnd->resize(kW, kH);
    vp = w.layout.get(3);
    wnd->set_view(vp);
    vp->set_wnd(wnd.get());
    wnd->show();
    ASSERT_TRUE(lftest::wait_until([&] { return wnd->get_present_window()->isExposed(); }));
    vp->update_aera_calculations();
    w.shown_views = {vp};
    w.set_active_view(vp);
    w.show_ground = 0;
    w.display_flags = 0;
    CCamera& cam = vp->get_camera();
    cam.set_ortho_project(0);
    cam.set_view_params(VEC(0, 0, -100), VEC(0, 0, 0), VEC(0, 1, 0));
    cam.set_proj_params(60.0f, 1.0f, 1000.0f);

    // A flat red square turned 30 degrees on the grey background: every
    // edge of it runs across the pixel grid.
    auto m = IModel::create_empty(&w, "box");
    m->set_main_mesh(IMesh::create_from_sys_mesh(w.core, meshgen::make_box(20, 20, 20), nullptr));
    m->set_wts(MAT::get_rotation_axis(VEC(0, 0, 1), 0.5235988f));
    gfx::Material& c = m->get_main_mesh()->get_mtl()->get_color();
    c.diffuse = {0, 0, 0, 1};
    c.ambient = {0, 0, 0, 1};
    c.emissive = {1, 0, 0, 1};
    w.model_scene.models.push_back(m);
  }
  void TearDown() override {
    vp->set_wnd(nullptr);
    wnd.reset();
  }

  std::vector<std::uint32_t> shown() {
    std::vector<std::uint32_t> px;
    EXPECT_EQ(w.device->get_dev()->read_back_buffer(gfx::Rect{0, 0, kW, kH}, px), gfx::OK);
    for (auto& p : px) p &= 0xFFFFFFu;
    return px;
  }
  static std::vector<std::uint32_t> pixels_of(const SurfacePtr& s) {
    std::vector<std::uint32_t> px;
    EXPECT_TRUE(s->get_container()->read_level_argb(0, px));
    for (auto& p : px) p &= 0xFFFFFFu;
    return px;
  }
  static int channel_gap(std::uint32_t a, std::uint32_t b) {
    int gap = 0;
    for (int shift : {0, 8, 16}) gap = std::max(gap, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return gap;
  }

  CBaseWorld w;
  std::unique_ptr<CViewWnd> wnd;
  CVport* vp = nullptr;
  lftest::MessageBoxRecorder boxes;
};

TEST_F(AntiAlias, OneBlockIsThePlainPicture) {
  w.update_all_views();
  const std::vector<std::uint32_t> plain = shown();
  const SurfacePtr s = w.do_aa(vp, 1);
  ASSERT_TRUE(s);
  gfx::SurfaceDesc desc;
  ASSERT_EQ(s->get_desc(desc), gfx::OK);
  EXPECT_EQ(desc.width, std::uint32_t(kW));
  EXPECT_EQ(desc.height, std::uint32_t(kH));
  EXPECT_EQ(pixels_of(s), plain);
}

TEST_F(AntiAlias, FlatAreasKeepTheirColourAndEdgesGetIntermediateShades) {
  w.update_all_views();
  const std::vector<std::uint32_t> plain = shown();
  auto at = [&](const std::vector<std::uint32_t>& px, int x, int y) { return px[std::size_t(y) * kW + std::size_t(x)]; };
  // The plain picture is only red and grey: the edges are hard steps.
  int red = 0, grey = 0;
  for (std::uint32_t p : plain) {
    red += p == kRed;
    grey += p == kGrey;
  }
  ASSERT_GT(red, 2000);
  ASSERT_GT(grey, 2000);
  ASSERT_EQ(red + grey, kW * kH);

  const SurfacePtr s = w.do_aa(vp, 3);
  ASSERT_TRUE(s);
  const std::vector<std::uint32_t> aa = pixels_of(s);
  ASSERT_EQ(aa.size(), plain.size());

  // Away from an edge (a 5 x 5 neighbourhood of one colour) the filtered
  // picture is the plain one; on the edge (both colours within one pixel,
  // so two pixels across each step) a good part of the pixels lie strictly
  // between red and grey, where the plain picture has none.
  int flat = 0, flat_off = 0, edge = 0, edge_between = 0;
  for (int y = 2; y < kH - 2; ++y)
    for (int x = 2; x < kW - 2; ++x) {
      bool uniform5 = true, mixed3 = false;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const bool differs = at(plain, x + dx, y + dy) != at(plain, x, y);
          uniform5 &= !differs;
          if (std::abs(dx) <= 1 && std::abs(dy) <= 1) mixed3 |= differs;
        }
      const std::uint32_t p = at(aa, x, y);
      if (uniform5) {
        ++flat;
        flat_off += channel_gap(p, at(plain, x, y)) > 2;
      } else if (mixed3) {
        ++edge;
        const int g = int((p >> 8) & 0xFF);  // 0 on red, 0x80 on grey
        edge_between += g > 0x08 && g < 0x78;
      }
    }
  ASSERT_GT(flat, 20000);
  ASSERT_GT(edge, 200);
  EXPECT_EQ(flat_off, 0);
  EXPECT_GT(edge_between * 4, edge) << edge_between << " of " << edge;
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(AntiAlias, ThePictureStaysInTheViewUntilItsNextFrame) {
  w.update_all_views();
  const std::vector<std::uint32_t> plain = shown();
  const CCamera before = vp->get_camera();
  EXPECT_FALSE(vp->is_showing_picture());

  const SurfacePtr s = w.do_aa(vp, 3);
  ASSERT_TRUE(s);
  EXPECT_TRUE(vp->is_showing_picture());
  EXPECT_EQ(shown(), pixels_of(s));
  // The view itself is as it was: size, sampling and camera.
  EXPECT_EQ(vp->get_width(), kW);
  EXPECT_EQ(vp->get_aa_scale(), 1);
  EXPECT_EQ(vp->get_camera().get_ss_info().enabled, 0);
  EXPECT_TRUE(vp->get_camera().is_equal(before));
  EXPECT_EQ(w.device->get_dev()->get_render_target(), nullptr);

  w.update_all_views();
  EXPECT_FALSE(vp->is_showing_picture());
  EXPECT_EQ(shown(), plain);
}

TEST_F(AntiAlias, NothingForAViewWithoutASizeOrABadFactor) {
  CVport* unbound = w.layout.get(1);  // no window: no size
  CViewWnd flat(&w);
  flat.resize(kW, 0);
  CVport* collapsed = w.layout.get(2);
  flat.set_view(collapsed);
  collapsed->set_wnd(&flat);
  collapsed->update_aera_calculations();
  struct Case {
    CVport* view;
    int n;
  } cases[] = {{nullptr, 3}, {unbound, 3}, {collapsed, 3}, {vp, 0}, {vp, -2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_FALSE(w.do_aa(c.view, c.n));
    if (c.view) {
      EXPECT_FALSE(c.view->is_showing_picture());
    }
  }
  collapsed->set_wnd(nullptr);
  // The view that has a size still works afterwards.
  EXPECT_TRUE(w.do_aa(vp, 2));
}

}  // namespace

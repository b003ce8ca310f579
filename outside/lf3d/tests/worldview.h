// A world drawn into a real window: a 400 x 300 device, and one view of the
// world's layout shown in a 200 x 150 window, exposed and active.
#pragma once

#include <QWindow>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "outside/lf3d/vport.h"
#include "outside/lf3d/world.h"
#include "platform/gfx/device.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "testsupport/testsupport.h"

class WorldViewTest : public lftest::TempEnvTest {
 protected:
  void TearDown() override {
    if (vp) vp->set_wnd(nullptr);
    wnd.reset();
  }

  // Shows view `index` of the layout (0 looks from the top).
  void open_view(int index) {
    auto* dev = new CDevice(w.core);
    ASSERT_EQ(dev->create_windowed_device(nullptr, gfx::FMT_D24S8, 400, 300), 1);
    w.init_3d_envment(dev);
    wnd = std::make_unique<CViewWnd>(&w);
    wnd->resize(200, 150);
    vp = w.layout.get(index);
    wnd->set_view(vp);
    vp->set_wnd(wnd.get());
    wnd->show();
    ASSERT_TRUE(lftest::wait_until([&] { return wnd->get_present_window()->isExposed(); }));
    vp->update_aera_calculations();
    w.shown_views = {vp};
    w.set_active_view(vp);
  }

  // The view looks along +z at the origin from 100 in front of it, in
  // perspective (60 degrees, planes at 1 and 1000), with no ground grid.
  void look_from_front() {
    w.show_ground = 0;
    CCamera& cam = vp->get_camera();
    cam.set_ortho_project(0);
    cam.set_view_params(VEC(0, 0, -100), VEC(0, 0, 0), VEC(0, 1, 0));
    cam.set_proj_params(60.0f, 1.0f, 1000.0f);
  }

  // The back buffer's pixel (x, y) as 0xAARRGGBB; 0 when it cannot be read.
  std::uint32_t pixel(int x, int y) {
    std::vector<std::uint32_t> px;
    if (w.device->get_dev()->read_back_buffer(gfx::Rect{x, y, x + 1, y + 1}, px) != gfx::OK || px.empty()) return 0;
    return px[0];
  }

  CBaseWorld w;
  std::unique_ptr<CViewWnd> wnd;
  CVport* vp = nullptr;
  lftest::MessageBoxRecorder boxes;
};

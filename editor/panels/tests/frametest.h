// The main frame as the panel pages live in it: made, sized and shown on
// screen, the world set into it by the test, and closed (with its world)
// and deleted after the test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/appinfo/appinfo.h"
#include "editor/shell/app/app.h"
#include "editor/shell/frame/childview.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/world/world.h"
#include "platform/gfx/device.h"
#include "render/device/device.h"
#include "testsupport/testsupport.h"

// The main frame as the program makes it: loaded, sized 1000 x 700 and
// shown on screen. Null when it could not be made.
inline CMainFrame* open_main_frame() {
  auto* frame = new CMainFrame();
  if (!frame->LoadFrame()) {
    delete frame;
    return nullptr;
  }
  frame->resize(1000, 700);
  frame->show();
  return frame;
}

// The world set into `frame` as the program starts one: with a device for a
// window of 800 x 600 when asked (and then the single view on the screen),
// layout view 3 in the frame's single view as the active view, then set
// into every part of the frame. False when the device cannot be made (the
// world not set) or the view never comes onto the screen.
inline bool start_world_in(CMainFrame* frame, CWorld* world, bool with_device) {
  if (with_device) {
    auto* dev = new CDevice(world->core);
    if (dev->create_windowed_device(nullptr, gfx::FMT_D24S8, 800, 600) != 1) return false;
    world->init_3d_envment(dev);
  }
  if (CChildView* view = frame->GetSingleView()) {
    CVport* vp = world->layout.get(3);
    view->set_view(vp);
    vp->set_wnd(view);
    world->shown_views.push_back(vp);
    world->set_active_view(vp);
  }
  frame->SetWorld(world);
  // A test that draws reads what its view drew: the view is on the screen
  // first (one coming there draws itself once there, not before).
  if (CChildView* view = frame->GetSingleView(); with_device && view)
    return lftest::wait_until([view] { return !view->is_coming_on_screen(); });
  return true;
}

class FrameTest : public lftest::TempEnvTest {
 protected:
  void TearDown() override {
    close_frame();
    if (install_moved_) appinfo::set_install_path(old_install_);
  }

  // false when the frame could not be made.
  bool open_frame() {
    frame = open_main_frame();
    return frame != nullptr;
  }
  enum class WorldDevice { none, windowed };
  // A new world in the open frame as the program starts one
  // (start_world_in), with a device when the test draws. Call it inside
  // ASSERT_NO_FATAL_FAILURE: a device that cannot be made fails the test.
  void start_world(WorldDevice device) {
    world = new CWorld();
    ASSERT_TRUE(start_world_in(frame, world, device == WorldDevice::windowed)) << "no device";
  }
  void close_frame() {
    if (!frame) return;
    if (g_world) frame->CloseDown();
    delete frame;
    frame = nullptr;
  }
  // The test's folder stands for the installation folder (the libraries
  // below it) until the test ends.
  void install_in_test_folder() {
    old_install_ = appinfo::set_install_path(dir.path().string() + "/");
    install_moved_ = true;
  }

  CMainFrame* frame = nullptr;
  CWorld* world = nullptr;

 private:
  bool install_moved_ = false;
  std::string old_install_;
};

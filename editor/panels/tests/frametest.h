// The main frame as the panel pages live in it: made, sized and shown on
// screen, the world set into it by the test, and closed (with its world)
// and deleted after the test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/appinfo/appinfo.h"
#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/world/world.h"
#include "testsupport/testsupport.h"

class FrameTest : public lftest::TempEnvTest {
 protected:
  void TearDown() override {
    close_frame();
    if (install_moved_) appinfo::set_install_path(old_install_);
  }

  // false when the frame could not be made.
  bool open_frame() {
    frame = new CMainFrame();
    if (!frame->LoadFrame()) return false;
    frame->resize(1000, 700);
    frame->show();
    return true;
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

// LFD-Player: the scene in a window of the run configuration's size, and
// the scene of a stand-alone build found beside its folder.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "core/file/filefun.h"
#include "outside/lf3d/world.h"
#include "platform/process/process.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

class PlayerTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    // In sanitizer builds the child's leak report is not this test's
    // concern (the toolkit's D-Bus connection cannot be unwound); the
    // world's own allocations are checked by the tests that run it in-process.
    setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
    player_ = filefun::get_module_path() + "LFD-Player.exe";
    CBaseWorld w;
    auto m = IModel::create_empty(&w, "box01");
    m->set_box(CBox(VEC(-10.0f, 0.0f, -10.0f), VEC(10.0f, 20.0f, 10.0f)));
    w.model_scene.models.push_back(m);
    w.run_cfg.set_wnd_title("大厅");
    w.run_cfg.width = 320;
    w.run_cfg.height = 240;
    // Shown only when nobody asks for a picture: the options leave it out.
    CStartupInfo si;
    si.show = 1;
    w.set_startup_info(si);
    fs::create_directories(dir.path() / "hall" / "DATA");
    scene_ = (dir.path() / "hall" / "DATA" / "demo.lfd").string();
    ASSERT_EQ(w.save_project(scene_, nullptr), 1);
    shot_ = (dir.path() / "shot.png").string();
  }

  // The picture's size when it shows more than one colour; (0, 0) otherwise.
  QSize drawn() const {
    const QImage img(QString::fromStdString(shot_));
    std::set<QRgb> colours;
    for (int y = 0; y < img.height(); y += 2)
      for (int x = 0; x < img.width(); x += 2) colours.insert(img.pixel(x, y) & 0xFFFFFF);
    return colours.size() > 1 ? img.size() : QSize();
  }

  std::string player_, scene_, shot_;
};

TEST_F(PlayerTest, ShowsTheSceneInAWindowOfTheConfiguredSize) {
  const auto r = platform::process::run(player_, {scene_, "--lf-screenshot=" + shot_}, 60000);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(drawn(), QSize(320, 240));
}

TEST_F(PlayerTest, WithoutASceneOpensTheOneBesideItsFolder) {
  // The player as a stand-alone build lays it out: BIN/ beside DATA/.
  const fs::path bin = dir.path() / "hall" / "BIN";
  fs::create_directories(bin);
  fs::copy_file(player_, bin / "LFD-Player.exe");
  const char* old = std::getenv("LD_LIBRARY_PATH");
  const std::string saved = old ? old : "";
  setenv("LD_LIBRARY_PATH", filefun::get_module_path().c_str(), 1);
  const auto r = platform::process::run((bin / "LFD-Player.exe").string(), {"--lf-screenshot=" + shot_}, 60000);
  if (old)
    setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
  else
    unsetenv("LD_LIBRARY_PATH");
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(drawn(), QSize(320, 240));
}

}  // namespace

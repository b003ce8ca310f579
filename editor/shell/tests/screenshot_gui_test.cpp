// The program's own option: once the first frame is drawn it writes a PNG
// picture of the main frame and ends with 0 (what run.sh relies on when
// there is no display of the user's).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file/filefun.h"
#include "outside/lf3d/model.h"
#include "outside/lf3d/world.h"
#include "platform/process/process.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

// Every file below the folder.
std::vector<std::string> files_below(const fs::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) out.push_back(it->path().string());
  return out;
}

// The user's settings and data live in the test's folder for the runs.
struct UserFolders {
  explicit UserFolders(const lftest::TempDir& dir) : data(dir.path() / "data") {
    if (const char* d = std::getenv("XDG_DATA_HOME")) old_data = d, had_data = true;
    setenv("XDG_DATA_HOME", data.c_str(), 1);
  }
  ~UserFolders() {
    if (had_data)
      setenv("XDG_DATA_HOME", old_data.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }
  fs::path data;
  std::string old_data;
  bool had_data = false;
};

TEST(ScreenshotOptionTest, WritesThePictureAfterTheFirstFrameAndEnds) {
  lftest::TempDir dir;
  UserFolders user(dir);
  const std::string studio = filefun::get_module_path() + "lfd-studio";
  ASSERT_TRUE(filefun::file_exist(studio)) << studio;
  const std::string shot = (dir.path() / "shot.png").string();
  // A scene on the command line, as a user opens one.
  const std::string scene = (dir.path() / "scenes" / "shot scene.lfd").string();
  {
    CBaseWorld w;
    w.model_scene.models.push_back(IModel::create_empty(&w, "box"));
    fs::create_directories(dir.path() / "scenes");
    ASSERT_EQ(w.save_project(scene, nullptr), 1);
  }
  std::vector<std::string> args = {"--lf-screenshot=" + shot, scene};

  // In sanitizer builds the child's exit must not hang on the leak report of
  // the toolkit's D-Bus connection (whose stacks cannot be unwound); the
  // editor's own allocations are checked by the tests that run it in-process.
  setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
  const auto r = platform::process::run(studio, args, lftest::kProgramWaitMs);
  ASSERT_TRUE(r.started);
  ASSERT_TRUE(r.exited) << "signal " << r.signal << (r.timed_out ? " (timed out)" : "");
  EXPECT_EQ(r.exit_code, 0);
  QImage img(QString::fromStdString(shot));
  ASSERT_FALSE(img.isNull());
  // The frame fills the screen's available area.
  const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(img.size(), avail.size());
  // A batch run: the scene is not added to the recent list, nothing is
  // written into the user's settings or data.
  EXPECT_EQ(files_below(dir.config()), std::vector<std::string>{});
  EXPECT_EQ(files_below(user.data), std::vector<std::string>{});

  // Only the first frame is waited for: a second run with "--lf-first-frame"
  // ends with 0 and writes nothing.
  const auto r2 = platform::process::run(studio, {"--lf-first-frame", scene}, lftest::kProgramWaitMs);
  ASSERT_TRUE(r2.exited);
  EXPECT_EQ(r2.exit_code, 0);
  EXPECT_EQ(files_below(dir.config()), std::vector<std::string>{});
}

}  // namespace

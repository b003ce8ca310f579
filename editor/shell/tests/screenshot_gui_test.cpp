// The program's own option: once the first frame is drawn it writes a PNG
// picture of the main frame and ends with 0 (what run.sh relies on when
// there is no display of the user's).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include "core/file/filefun.h"
#include "platform/process/process.h"
#include "testsupport/testsupport.h"

namespace {

TEST(ScreenshotOptionTest, WritesThePictureAfterTheFirstFrameAndEnds) {
  lftest::TempDir dir;
  const std::string studio = filefun::get_module_path() + "lfd-studio";
  ASSERT_TRUE(filefun::file_exist(studio)) << studio;
  const std::string shot = (dir.path() / "shot.png").string();
  std::vector<std::string> args = {"--lf-screenshot=" + shot};
  const std::string demo = filefun::get_module_path() + "demo.lfd";
  if (filefun::file_exist(demo)) args.push_back(demo);

  const auto r = platform::process::run(studio, args, 120000);
  ASSERT_TRUE(r.started);
  ASSERT_TRUE(r.exited) << "signal " << r.signal << (r.timed_out ? " (timed out)" : "");
  EXPECT_EQ(r.exit_code, 0);
  QImage img(QString::fromStdString(shot));
  ASSERT_FALSE(img.isNull());
  // The frame fills the screen's available area.
  const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(img.size(), avail.size());

  // Only the first frame is waited for: a second run with "--lf-first-frame"
  // ends with 0 and writes nothing.
  const auto r2 = platform::process::run(studio, {"--lf-first-frame"}, 120000);
  ASSERT_TRUE(r2.exited);
  EXPECT_EQ(r2.exit_code, 0);
}

}  // namespace

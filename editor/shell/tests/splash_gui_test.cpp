// The splash window: closes when its time has passed on the clock, at once
// on a click, and always fades out first; as the about box it has no timer.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "editor/shell/splash/logo.h"
#include "platform/clock/clock.h"

namespace {

std::vector<int> expected_fade() {
  std::vector<int> steps;
  for (int k = 25; k >= 0; --k) steps.push_back(255 * k / 25);
  return steps;
}

TEST(SplashTest, ClosesWhenItsTimeHasPassed) {
  platform::clock::FakeClock clock(50000);
  CDlgLogo splash;
  splash.show();
  splash.StartCloseTimer(3000);
  ASSERT_TRUE(splash.IsCloseTimerRunning());

  clock.advance_ms(2999);
  splash.OnTimer(CDlgLogo::CLOSE_TIMER);  // the timer fired early against the clock
  EXPECT_TRUE(splash.isVisible());
  EXPECT_TRUE(splash.IsCloseTimerRunning());
  splash.OnTimer(7);  // other timers do not close it
  EXPECT_TRUE(splash.isVisible());

  clock.advance_ms(1);
  splash.OnTimer(CDlgLogo::CLOSE_TIMER);
  EXPECT_FALSE(splash.isVisible());
  EXPECT_FALSE(splash.IsCloseTimerRunning());
  EXPECT_EQ(splash.result(), QDialog::Rejected);
  EXPECT_EQ(splash.GetFadeSteps(), expected_fade());
}

TEST(SplashTest, ClickClosesAtOnce) {
  platform::clock::FakeClock clock(50000);
  for (bool on_picture : {true, false}) {
    CDlgLogo splash;
    splash.show();
    splash.StartCloseTimer(3000);
    auto* picture = splash.findChild<QLabel*>(QStringLiteral("ctl_1015"));
    ASSERT_NE(picture, nullptr);
    QWidget* target = on_picture ? static_cast<QWidget*>(picture) : &splash;
    // A right click does not close it.
    QTest::mouseClick(target, Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_TRUE(splash.isVisible());
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(splash.isVisible()) << on_picture;
    EXPECT_FALSE(splash.IsCloseTimerRunning());
    EXPECT_EQ(splash.GetFadeSteps().size(), 26u);
  }
}

TEST(SplashTest, AboutBoxClosesOnEscEnterOrClickOnly) {
  struct Case {
    Qt::Key key;
    bool closes;
  };
  for (const Case c : {Case{Qt::Key_A, false}, Case{Qt::Key_Space, false}, Case{Qt::Key_Escape, true},
                       Case{Qt::Key_Return, true}}) {
    CDlgLogo about;
    about.show();
    EXPECT_FALSE(about.IsCloseTimerRunning());
    QTest::keyClick(&about, c.key);
    EXPECT_EQ(!about.isVisible(), c.closes) << c.key;
    if (c.closes) {
      EXPECT_EQ(about.GetFadeSteps(), expected_fade());
    }
  }
}

TEST(SplashTest, ShowsThePictureAtItsSize) {
  CDlgLogo splash;
  EXPECT_EQ(splash.size(), QSize(700, 333));
  ASSERT_NE(splash.GetPicture(), nullptr);
  EXPECT_FALSE(splash.GetPicture()->pixmap().isNull());
  EXPECT_EQ(splash.GetPicture()->pixmap().size(), QSize(700, 333));
}

}  // namespace

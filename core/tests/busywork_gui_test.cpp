// Work that may run long: nothing shows for the first second of it, then
// the busy cursor until it ends and, for work that counts its steps, the
// status sink's progress in hundredths; works nest, and time spent waiting
// for the user does not count (unless the work itself waits).
#include "core/log/busywork.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <string>
#include <vector>

#include "core/log/status.h"
#include "platform/clock/clock.h"

namespace {

using platform::clock::FakeClock;

// A status sink that keeps what it is told.
class RecordingStatus : public CBaseStatus {
 public:
  void show_progress(int steps) override { shown.push_back(steps); }
  void set_pos(int position) override { positions.push_back(position); }
  void msg(const char* text, const char*) override { texts.push_back(text ? text : ""); }
  std::vector<int> shown, positions;
  std::vector<std::string> texts;
};

bool busy_cursor() {
  const QCursor* c = QGuiApplication::overrideCursor();
  return c && c->shape() == Qt::WaitCursor;
}

TEST(BusyWork, WorkOfLessThanASecondShowsNothing) {
  FakeClock clock(1000);
  RecordingStatus status;
  {
    CBusyWork work(&status, 10, "short");
    for (int i = 0; i < 10; ++i) {
      clock.advance_ms(99);
      work.step();
    }
    CBusyWork::poll();
    EXPECT_FALSE(CBusyWork::is_busy_shown());
    EXPECT_FALSE(busy_cursor());
    EXPECT_FALSE(work.is_progress_shown());
  }
  EXPECT_TRUE(status.shown.empty());
  EXPECT_TRUE(status.positions.empty());
}

TEST(BusyWork, PastASecondTheCursorAndProgressShowUntilTheWorkEnds) {
  FakeClock clock(1000);
  RecordingStatus status;
  {
    CBusyWork work(&status, 400, "整理物体");
    work.step(100);
    clock.advance_ms(999);
    work.step(1);
    EXPECT_FALSE(busy_cursor());
    clock.advance_ms(1);
    work.step(99);  // 200 of 400 done, a second gone
    EXPECT_TRUE(busy_cursor());
    EXPECT_TRUE(CBusyWork::is_busy_shown());
    ASSERT_TRUE(work.is_progress_shown());
    EXPECT_EQ(status.shown, std::vector<int>{CBusyWork::kProgressRange});
    EXPECT_EQ(status.texts, std::vector<std::string>{"整理物体"});
    EXPECT_EQ(status.positions, std::vector<int>{50});
    work.step(1);  // still 50 hundredths: nothing new to show
    work.step(99);
    EXPECT_EQ(status.positions, (std::vector<int>{50, 75}));
    // More steps than were counted first: the progress goes back to match.
    work.set_steps(600);
    EXPECT_EQ(status.positions, (std::vector<int>{50, 75, 50}));
    work.step(1000);  // never beyond the whole
    EXPECT_EQ(status.positions.back(), 100);
  }
  EXPECT_FALSE(busy_cursor());
  EXPECT_FALSE(CBusyWork::is_busy_shown());
  EXPECT_EQ(status.shown, (std::vector<int>{CBusyWork::kProgressRange, 0}));
}

TEST(BusyWork, NestedWorkShowsOneCursorAndTheFirstCountingWorksProgress) {
  FakeClock clock(1000);
  RecordingStatus counting_status, inner_status;
  {
    CBusyWork command;  // counts nothing: the cursor only
    clock.advance_ms(600);
    {
      CBusyWork counting(&counting_status, 10, "counting");
      {
        CBusyWork inner(&inner_status, 4, "inner");
        // Time is the outermost work's: 0.6 s before these began count.
        clock.advance_ms(400);
        inner.step();
        EXPECT_TRUE(busy_cursor());
        EXPECT_FALSE(inner.is_progress_shown());
        EXPECT_TRUE(counting.is_progress_shown());
        EXPECT_TRUE(inner_status.shown.empty());
        EXPECT_EQ(counting_status.texts, std::vector<std::string>{"counting"});
      }
      counting.step(5);
      EXPECT_EQ(counting_status.positions, (std::vector<int>{0, 50}));
    }
    // The counting work is over: its progress goes, the cursor stays for
    // the rest of the command.
    EXPECT_EQ(counting_status.shown, (std::vector<int>{CBusyWork::kProgressRange, 0}));
    EXPECT_TRUE(busy_cursor());
    // A loop that counts nothing of its own keeps the cursor up too.
    CBusyWork::poll();
    EXPECT_TRUE(busy_cursor());
  }
  EXPECT_FALSE(busy_cursor());
  EXPECT_TRUE(inner_status.shown.empty());
}

TEST(BusyWork, WaitingForTheUserIsNotWork) {
  FakeClock clock(1000);
  auto wait_for_events = []() {
    // A dialog's loop waiting for the user, for one turn.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
  };
  CBusyWork command;
  clock.advance_ms(900);
  wait_for_events();
  clock.advance_ms(900);
  CBusyWork::poll();
  EXPECT_FALSE(busy_cursor()) << "the second began again when the thread waited";
  clock.advance_ms(100);
  CBusyWork::poll();
  EXPECT_TRUE(busy_cursor());
  // The cursor goes while the thread waits, and comes back only after
  // another second of work.
  wait_for_events();
  EXPECT_FALSE(busy_cursor());
  clock.advance_ms(1000);
  CBusyWork::poll();
  EXPECT_TRUE(busy_cursor());
  // A wait that the work itself asks for (the window system's answer) is
  // part of it.
  {
    CBusyWork::WaitsAreWork waits;
    wait_for_events();
  }
  EXPECT_TRUE(busy_cursor());
}

TEST(BusyWork, PollWithoutWorkDoesNothing) {
  FakeClock clock(1000);
  clock.advance_ms(5000);
  CBusyWork::poll();
  EXPECT_FALSE(CBusyWork::is_busy_shown());
  EXPECT_FALSE(busy_cursor());
}

}  // namespace

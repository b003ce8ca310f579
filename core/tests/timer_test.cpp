/*
 * Drives a CTimer from a counter set by hand, so that frame times, rates and elapsed time can be
 * checked as exact numbers. The fixture's frame_at moves the counter and then records, and the
 * interval between two records is one frame. An argument of 1 to the info getters asks for
 * milliseconds, 0 for frames per second. Two further tests build their own timer, to use another
 * frequency and to copy it.
 */
#include "core/timer/timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A counter the test moves by hand.
struct FakeCounter {
  std::int64_t now = 0;
  // The lambda keeps a pointer to this object, so the counter must stay in place and outlive each
  // timer that reads it, copies included.
  CTimer::counter_fn fn() {
    return [this] { return now; };
  }
};

// Counts in milliseconds, starting at 0 like a fresh fake clock.
class FrameTimer : public ::testing::Test {
 protected:
  // Declared before timer because members are built in order and timer's initializer calls
  // clock.fn().
  FakeCounter clock;
  CTimer timer{clock.fn(), 1000};

  void frame_at(std::int64_t ms) {
    clock.now = ms;
    timer.record();
  }
};

}  // namespace

TEST_F(FrameTimer, NothingIsMeasuredBeforeTheSecondRecord) {
  EXPECT_EQ(timer.get_rapid_info(1), 0);
  EXPECT_EQ(timer.get_rapid_info(0), 0);
  EXPECT_EQ(timer.get_average_info(1), 0);
  EXPECT_EQ(timer.is_deltime_valid(), 0);
  frame_at(0);  // a counter that reads 0 still starts the clock
  EXPECT_EQ(timer.get_rapid_info(1), 0);
  EXPECT_EQ(timer.is_deltime_valid(), 0);
  EXPECT_EQ(timer.get_elapse_time(), 0);
  frame_at(40);
  EXPECT_EQ(timer.is_deltime_valid(), 1);
  EXPECT_DOUBLE_EQ(timer.get_rapid_info(1), 40);
  EXPECT_DOUBLE_EQ(timer.get_rapid_info(0), 25);
  EXPECT_EQ(timer.get_average_info(1), 0);
  EXPECT_DOUBLE_EQ(timer.get_elapse_time(), 40);
}

TEST_F(FrameTimer, AverageUpdatesOnlyAfterMoreThanHalfASecond) {
  frame_at(1000);
  for (int t = 1100; t <= 1500; t += 100) frame_at(t);
  // Exactly 500 ms since the window began: no average yet.
  EXPECT_EQ(timer.get_average_info(1), 0);
  frame_at(1620);
  // 620 ms over 6 frames.
  EXPECT_NEAR(timer.get_average_info(1), 620.0 / 6, 1e-9);
  EXPECT_NEAR(timer.get_average_info(0), 6000.0 / 620, 1e-9);
  EXPECT_DOUBLE_EQ(timer.get_rapid_info(1), 120);
  // The next window starts at 1620; the average stays until it completes.
  frame_at(1700);
  // 2120 - 1620 is exactly 500 ms, so the old average must still stand; one more millisecond
  // completes the window with 3 frames in 501 ms.
  frame_at(2120);
  EXPECT_NEAR(timer.get_average_info(1), 620.0 / 6, 1e-9);
  frame_at(2121);
  EXPECT_NEAR(timer.get_average_info(1), 501.0 / 3, 1e-9);
  EXPECT_DOUBLE_EQ(timer.get_elapse_time(), 1121);
}

TEST_F(FrameTimer, ZeroFrameTimeGivesNoInfiniteRate) {
  frame_at(5);
  frame_at(5);
  EXPECT_EQ(timer.is_deltime_valid(), 1);
  EXPECT_EQ(timer.get_rapid_info(1), 0);
  const double rate = timer.get_rapid_info(0);
  EXPECT_TRUE(std::isfinite(rate));
  EXPECT_EQ(rate, 0);
  timer.record_by_input_time(0);
  EXPECT_EQ(timer.get_rapid_info(0), 0);
  timer.record_by_input_time(-3);  // a clock that stepped back
  EXPECT_EQ(timer.get_rapid_info(0), 0);
}

TEST_F(FrameTimer, DisablingForgetsTheRunningFrame) {
  frame_at(0);
  frame_at(30);
  // Disabling clears the frame time, average and validity but keeps the 30 ms already elapsed.
  timer.enable(0);
  EXPECT_EQ(timer.is_enable(), 0);
  EXPECT_EQ(timer.get_rapid_info(1), 0);
  EXPECT_EQ(timer.get_average_info(0), 0);
  EXPECT_EQ(timer.is_deltime_valid(), 0);
  EXPECT_DOUBLE_EQ(timer.get_elapse_time(), 30);
  frame_at(100);  // ignored while disabled
  EXPECT_DOUBLE_EQ(timer.get_elapse_time(), 30);
  timer.record_by_input_time(20);  // still counted
  EXPECT_DOUBLE_EQ(timer.get_elapse_time(), 50);

  timer.enable(1);
  frame_at(1000);  // starts afresh: the 970 ms gap is not a frame
  EXPECT_DOUBLE_EQ(timer.get_elapse_time(), 50);
  EXPECT_EQ(timer.get_rapid_info(1), 0);
  frame_at(1016);
  EXPECT_DOUBLE_EQ(timer.get_rapid_info(1), 16);
  EXPECT_DOUBLE_EQ(timer.get_elapse_time(), 66);
}

TEST_F(FrameTimer, EnablingTwiceKeepsTheRunningFrame) {
  frame_at(0);
  timer.enable(1);
  frame_at(10);
  EXPECT_DOUBLE_EQ(timer.get_rapid_info(1), 10);
}

TEST_F(FrameTimer, InputTimeReplacesTheLastFrameTime) {
  frame_at(0);
  frame_at(10);
  // Elapsed time adds the given time to the measured one, 10 + 20 = 30 ms, while the rate follows
  // the latest alone: 1000 / 20 = 50.
  timer.record_by_input_time(20);
  EXPECT_DOUBLE_EQ(timer.get_rapid_info(1), 20);
  EXPECT_DOUBLE_EQ(timer.get_rapid_info(0), 50);
  EXPECT_DOUBLE_EQ(timer.get_elapse_time(), 30);
  EXPECT_EQ(timer.get_average_info(1), 0);  // the average is not touched
}

TEST(FrameTimerFrequency, CountsAreScaledByTheFrequency) {
  FakeCounter clock;
  clock.now = 5000000;
  CTimer timer(clock.fn(), 1000000);  // microseconds
  timer.record();
  clock.now += 16667;
  timer.record();
  EXPECT_NEAR(timer.get_rapid_info(1), 16.667, 1e-9);
  EXPECT_NEAR(timer.get_rapid_info(0), 1000.0 / 16.667, 1e-9);
}

TEST(FrameTimerFrequency, CopyMeasuresOnFromTheSameState) {
  FakeCounter clock;
  CTimer timer(clock.fn(), 1000);
  timer.record();
  clock.now = 25;
  timer.record();
  // Both timers read the same clock, but each keeps its own last count and total: the copy goes
  // from 25 to 35 ms, the original stays at 25.
  CTimer copy = timer;
  clock.now = 35;
  copy.record();
  EXPECT_DOUBLE_EQ(copy.get_rapid_info(1), 10);
  EXPECT_DOUBLE_EQ(copy.get_elapse_time(), 35);
  EXPECT_DOUBLE_EQ(timer.get_elapse_time(), 25);
}

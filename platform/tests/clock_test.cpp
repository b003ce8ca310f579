#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace platform;

namespace {

std::uint64_t steady_ms() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

TEST(Clock, RealClockIsTheSteadyClock) {
  const std::uint64_t before = steady_ms();
  const std::uint64_t ms = clock::now_ms();
  const double s = clock::seconds();
  const std::uint64_t after = steady_ms();
  EXPECT_LE(before, ms);
  EXPECT_LE(ms, after);
  EXPECT_GE(s * 1000.0, static_cast<double>(before));
  EXPECT_LE(s * 1000.0, static_cast<double>(after + 1));
}

TEST(Clock, FakeClockIsSetAndAdvancedByHand) {
  clock::FakeClock fake(5000);
  EXPECT_EQ(clock::now_ms(), 5000u);
  EXPECT_EQ(clock::tick_count(), 5000u);
  EXPECT_DOUBLE_EQ(clock::seconds(), 5.0);

  fake.advance_ms(250);
  EXPECT_EQ(clock::now_ms(), 5250u);
  fake.advance_ns(1500);
  EXPECT_DOUBLE_EQ(clock::seconds(), 5.2500015);
  EXPECT_EQ(clock::now_ms(), 5250u);

  // Sleeping moves the fake clock on instead of waiting.
  clock::sleep_ms(100000);
  EXPECT_EQ(clock::now_ms(), 105250u);

  // The tick count wraps like the classic 32-bit one; differences still work.
  fake.set_ms(0xFFFFFFF0ull);
  const std::uint32_t t0 = clock::tick_count();
  fake.advance_ms(0x20);
  EXPECT_EQ(clock::tick_count(), 0x10u);
  EXPECT_EQ(static_cast<std::uint32_t>(clock::tick_count() - t0), 0x20u);
  EXPECT_EQ(clock::now_ms(), 0x100000010ull);

  // Other threads read the same fake time.
  std::uint64_t seen = 0;
  std::thread([&] { seen = clock::now_ms(); }).join();
  EXPECT_EQ(seen, 0x100000010ull);
}

TEST(Clock, FakeClocksNest) {
  clock::FakeClock outer(100);
  {
    clock::FakeClock inner(7);
    EXPECT_EQ(clock::now_ms(), 7u);
  }
  EXPECT_EQ(clock::now_ms(), 100u);
  outer.advance_ms(1);
  EXPECT_EQ(clock::now_ms(), 101u);
}

// Time that passes while a program works: every reading moves the fake
// clock on after it is read; a nested fake clock stands still until told,
// and the outer one walks on again once it goes.
TEST(Clock, FakeClockCanMoveOnAsItIsRead) {
  clock::FakeClock fake(1000);
  fake.advance_on_read_ns(2500000);  // 2.5 ms a reading
  EXPECT_EQ(clock::now_ms(), 1000u);
  EXPECT_EQ(clock::now_ms(), 1002u);
  EXPECT_DOUBLE_EQ(clock::seconds(), 1.005);
  EXPECT_EQ(clock::tick_count(), 1007u);
  {
    clock::FakeClock inner(50);
    EXPECT_EQ(clock::now_ms(), 50u);
    EXPECT_EQ(clock::now_ms(), 50u);
  }
  EXPECT_EQ(clock::now_ms(), 1010u);
  fake.advance_on_read_ns(0);
  EXPECT_EQ(clock::now_ms(), 1012u);
  EXPECT_EQ(clock::now_ms(), 1012u);
}

TEST(Clock, RealClockComesBack) {
  { clock::FakeClock fake(1); }
  const std::uint64_t before = steady_ms();
  EXPECT_GE(clock::now_ms(), before);
}

}  // namespace

// Idle passes: asked for again at once while the idle function wants them,
// and once per wake-up of the loop after it stops wanting them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

#include <vector>

#include "editor/shell/app/idle.h"
#include "editor/shell/tests/studiotest.h"

namespace {

// Wakes the loop with one posted event and lets it run until it would wait
// again.
void wake_loop_once() {
  QObject target;
  QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

TEST(IdleDriverTest, PassesFollowEachOtherWhileWantedThenWaitForEvents) {
  std::vector<long> counts;
  int wanted = 5;  // the function wants five more passes after the first
  CIdleDriver driver([&](long count) {
    counts.push_back(count);
    return wanted-- > 0;
  });

  // One wake-up starts the passes; they go on without further events.
  wake_loop_once();
  ASSERT_TRUE(studiotest::spin_until([&]() { return counts.size() >= 6; }));
  EXPECT_FALSE(driver.IsSpinning());
  // The count grows over the passes that followed each other.
  EXPECT_EQ(counts, (std::vector<long>{0, 1, 2, 3, 4, 5}));

  // No longer wanted: every wake-up of the loop gives exactly one pass, and
  // its count starts again from 0.
  for (int i = 0; i < 3; ++i) {
    const std::size_t before = counts.size();
    wake_loop_once();
    EXPECT_EQ(counts.size(), before + 1);
    EXPECT_EQ(counts.back(), 0);
    EXPECT_FALSE(driver.IsSpinning());
  }
}

TEST(IdleDriverTest, PassStartedInsideAPassIsSkipped) {
  int depth = 0, max_depth = 0, calls = 0;
  CIdleDriver* self = nullptr;
  CIdleDriver driver([&](long) {
    ++calls;
    ++depth;
    max_depth = std::max(max_depth, depth);
    // A nested loop inside the pass (a message box would do this) must not
    // run the idle function again.
    if (calls == 1) self->RunPass();
    --depth;
    return false;
  });
  self = &driver;
  driver.RunPass();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(max_depth, 1);
}

}  // namespace

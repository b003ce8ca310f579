// How long a test waits before it gives up on something that never comes: a
// state of its own process (a window shown, an event from a thread, a line
// from a peer) or a program it started, to its end. Every test takes its
// deadlines from here.
//
// A deadline is a safety net, never a measure: a test goes on the moment the
// state comes, so a generous one costs a passing test nothing, and a test
// never sleeps for time. The values are for a plain build on a machine with
// every core busy (the test label runs side by side with other builds); a
// build that runs slower scales them all by its factor, which the build sets
// (LF_TEST_DEADLINE_SCALE: a sanitizer build runs the tests, and the
// programs they start, several times slower). ctest's limit for a whole test
// grows by the same factor.
#pragma once

#include <chrono>

#ifndef LF_TEST_DEADLINE_SCALE
#define LF_TEST_DEADLINE_SCALE 1
#endif

namespace lftest {

constexpr int kDeadlineScale = LF_TEST_DEADLINE_SCALE;
static_assert(kDeadlineScale >= 1, "a build is never faster than a plain one");

// A deadline given for a plain build, in this build.
constexpr int deadline_ms(int plain_ms) { return plain_ms * kDeadlineScale; }

// A state of the test's own process, or an answer of a peer or program that
// is already running.
constexpr int kStateWaitMs = deadline_ms(30000);
// A program the test starts, from its start to its end (it loads its
// libraries, opens a display and a GL device, draws, writes and ends).
constexpr int kProgramWaitMs = deadline_ms(120000);

inline std::chrono::milliseconds state_wait() { return std::chrono::milliseconds(kStateWaitMs); }

}  // namespace lftest

// The virtual display every GUI test runs on. Keys pressed through the X
// test extension stay down until the test lets them go; on a loaded machine
// that can take longer than the server's auto-repeat delay, and a display
// that repeats keys then types a second Esc or Return the test never asked
// for.
#include <gtest/gtest.h>

#include "testsupport/xkeys.h"

namespace {

TEST(TestDisplay, KeysHeldDownAreNeverRepeated) {
  bool repeats = true;
  ASSERT_TRUE(lftest::server_repeats_keys(&repeats)) << "the X server could not be asked";
  EXPECT_FALSE(repeats) << "the test display repeats keys held down (start it with -r)";
}

}  // namespace

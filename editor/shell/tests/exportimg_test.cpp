// The screenshot window's next numbered file name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/shell/dialogs/exportimg.h"
#include "testsupport/testsupport.h"

namespace {

TEST(NextNumberedName, CountsUpFromTheNumberAfterTheLastDashToAFreeName) {
  lftest::TempDir dir;
  const std::string d = dir.path().string() + "/";
  dir.write("view-013.bmp", "x");
  dir.write("view-014.bmp", "x");
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"shot.jpg", "shot-001.jpg"},
      {"shot-001.jpg", "shot-002.jpg"},
      {"my-shot.jpg", "my-001.jpg"},  // not a number: counts from 0
      {"view-12.bmp", "view-015.bmp"},
      {"a-999.png", "a-1000.png"},
      {"x-5-7.jpg", "x-5-008.jpg"},
      {"noext", "noext-001"},
      {"big-99999999999999999999.png", "big-001.png"},  // too large counts as 0
      {"top-2147483647.png", "top-2147483648.png"},      // counting goes past an int
      {"neg-+5.png", "neg-006.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(CDlgExportImg::NextNumberedName(d + c.in), d + c.out) << c.in;

  // A capture to the proposed name proposes the next one.
  const std::string first = CDlgExportImg::NextNumberedName(d + "my-shot.jpg");
  dir.write("my-001.jpg", "x");
  EXPECT_EQ(CDlgExportImg::NextNumberedName(first), d + "my-002.jpg");
}

}  // namespace

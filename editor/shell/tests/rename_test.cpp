// Names from a batch-rename template: the name and number slots, padding,
// literal text, and the templates that give no names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/shell/dialogs/rename.h"

namespace {

using Names = std::vector<std::string>;

struct Case {
  const char* tmpl;
  long long start;
  Names old_names;
  Names expected;
};

TEST(RenameNames, TemplateTable) {
  // A run of # sets the least number of digits, not a limit: "room#" from 9 gives room9, room10,
  // room11, and "#####" keeps all six digits of 123456. A template without slots repeats its text
  // for each name.
  const Case cases[] = {
      {"*_###", 7, {"box", "lamp"}, {"box_007", "lamp_008"}},
      {"###*", 0, {"box"}, {"000box"}},
      {"room#", 9, {"a", "b", "c"}, {"room9", "room10", "room11"}},
      {"#_*", 5, {"a", "b"}, {"5_a", "6_b"}},
      {"####-*", 12, {"x"}, {"0012-x"}},
      {"door", 0, {"a", "b"}, {"door", "door"}},
      {"50%_*", 0, {"a"}, {"50%_a"}},
      {"%s%d*", 1, {"%n"}, {"%s%d%n"}},
      {"#####", 123456, {"a"}, {"123456"}},
      {"灯_*", 0, {"球"}, {"灯_球"}},
      {"*_##", 0, {}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CDlgRename::MakeNames(c.tmpl, c.start, c.old_names), c.expected) << c.tmpl;
}

// Each template breaks one rule: two name slots, two separate runs of #, or a run of six, where
// the table above still accepts five.
TEST(RenameNames, UnusableTemplatesGiveNoNames) {
  for (const char* tmpl : {"*%*", "**", "##_#", "#a#", "######", "*_######"})
    EXPECT_TRUE(CDlgRename::MakeNames(tmpl, 0, {"a", "b"}).empty()) << tmpl;
}

}  // namespace

#include "platform/codepage/codepage.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform::codepage;

namespace {
std::string hex_bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}
}  // namespace

TEST(Codepage, ChineseTextHasCp936Bytes) {
  const std::string expected = hex_bytes({0xCA, 0xC7, 0xB7, 0xF1, 0xB1, 0xA3, 0xB4, 0xE6, 0xB5, 0xB1, 0xC7, 0xB0,
                                          0xB9, 0xA4, 0xB3, 0xCC, 0x3F});
  EXPECT_EQ(to_file("是否保存当前工程?"), expected);
  EXPECT_EQ(from_file(expected), "是否保存当前工程?");
}

TEST(Codepage, RoundTripsTextOutsideCp936) {
  // Characters cp936 lacks take GB18030's four-byte form and come back.
  for (const std::string s : {"plain ascii", "€ sign", "emoji 😀 and 中文", "ñandú", ""}) {
    EXPECT_EQ(from_file(to_file(s)), s) << s;
  }
  EXPECT_EQ(to_file("😀").size(), 4u);
}

TEST(Codepage, DamagedInputBecomesQuestionMarks) {
  EXPECT_EQ(to_file(std::string("a\xff" "b")), "a?b");
  // A lead byte with nothing after it at the end of the text.
  EXPECT_EQ(from_file(std::string("ab\xb1")), "ab?");
}

TEST(Codepage, FixedFieldsCutAtCharacterBoundaries) {
  struct Case {
    std::string text;
    std::size_t size;
    std::string expected_bytes;
  };
  const std::string zhong = hex_bytes({0xD6, 0xD0});  // 中
  const Case cases[] = {
      {"abc", 8, "abc"},
      {"abcdefgh", 8, "abcdefg"},              // room for the zero
      {"a中中中", 6, "a" + zhong + zhong},     // 5 bytes fit, the third 中 would need 7
      {"a中中中", 5, "a" + zhong},             // 4 bytes allowed: never half of 中
      {"中", 2, ""},
      {"x", 1, ""},
      {"ab😀", 6, "ab"},                       // the 4-byte character needs 6 + zero
      {"ab😀", 7, "ab" + to_file("😀")},
  };
  for (const Case& c : cases) {
    std::string field(c.size, '\x55');
    to_field(c.text, field.data(), field.size());
    std::string expected = c.expected_bytes;
    expected.resize(c.size, '\0');
    EXPECT_EQ(field, expected) << c.text << " in " << c.size;
    EXPECT_EQ(from_field(field.data(), field.size()), from_file(c.expected_bytes));
  }
}

TEST(Codepage, FieldWithoutTerminatorReadsToItsEnd) {
  const char raw[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(from_field(raw, 4), "abcd");
}

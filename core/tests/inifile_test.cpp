// Typed ini settings in their fixed text forms; the expected file bytes are
// written out here by hand.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <locale>
#include <string>
#include <vector>

#include "core/ini/inifile.h"
#include "testsupport/testsupport.h"

namespace fs = std::filesystem;

namespace {

class IniFile : public lftest::TempEnvTest {
 protected:
  std::string path(const char* name = "t.ini") const { return (dir.path() / name).string(); }
  std::string put(const std::string& text, const char* name = "t.ini") const { return dir.write(name, text).string(); }
  std::string bytes(const char* name = "t.ini") const { return lftest::TempDir::read(dir.path() / name); }
};

TEST_F(IniFile, IntegersAndBooleans) {
  const std::string f = put("[s]\r\nplain=42\r\nmixed=12abc\r\nwords=abc\r\nempty=\r\nneg= -7 \r\nseven=7\r\n");
  EXPECT_EQ(inifile::get_int_setting(f, "s", "plain", 5), 42);
  EXPECT_EQ(inifile::get_int_setting(f, "s", "mixed", 5), 12);
  EXPECT_EQ(inifile::get_int_setting(f, "s", "words", 5), 0);
  EXPECT_EQ(inifile::get_int_setting(f, "s", "empty", 5), 0) << "a present but empty value";
  EXPECT_EQ(inifile::get_int_setting(f, "s", "neg", 5), -7);
  EXPECT_EQ(inifile::get_int_setting(f, "s", "missing", 5), 5);
  EXPECT_EQ(inifile::get_int_setting(f, "other", "plain", -3), -3);
  EXPECT_EQ(inifile::get_int_setting(path("none.ini"), "s", "plain", 9), 9);

  EXPECT_EQ(inifile::get_BOOL_setting(f, "s", "seven", 0), 1);
  EXPECT_EQ(inifile::get_BOOL_setting(f, "s", "words", 1), 0);
  EXPECT_EQ(inifile::get_BOOL_setting(f, "s", "missing", 7), 1) << "the default is taken as 0 or 1 too";
  EXPECT_EQ(inifile::get_BOOL_setting(f, "s", "missing", 0), 0);

  const std::string g = path("w.ini");
  EXPECT_EQ(inifile::save_int_setting(g, "s", "i", -12), 1);
  EXPECT_EQ(inifile::save_BOOL_setting(g, "s", "b7", 7), 1);
  EXPECT_EQ(inifile::save_BOOL_setting(g, "s", "b0", 0), 1);
  EXPECT_EQ(bytes("w.ini"), "[s]\r\ni=-12\r\nb7=1\r\nb0=0\r\n");
}

TEST_F(IniFile, FloatsInSixDecimals) {
  const std::string f = path();
  EXPECT_EQ(inifile::save_float_setting(f, "s", "a", 0.1f), 1);
  EXPECT_EQ(inifile::save_float_setting(f, "s", "b", -2.5f), 1);
  EXPECT_EQ(inifile::save_float_setting(f, "s", "c", 1234.0f), 1);
  EXPECT_EQ(bytes(), "[s]\r\na=0.100000\r\nb=-2.500000\r\nc=1234.000000\r\n");
  EXPECT_FLOAT_EQ(inifile::get_float_setting(f, "s", "a", 9.0f), 0.1f);
  EXPECT_FLOAT_EQ(inifile::get_float_setting(f, "s", "b", 9.0f), -2.5f);
  // A missing key gives the default through its six-decimal text.
  EXPECT_FLOAT_EQ(inifile::get_float_setting(f, "s", "missing", 0.1234567f), 0.123457f);
  put("[s]\r\nx=1.5e2xyz\r\ny=abc\r\nz=.25\r\n");
  EXPECT_FLOAT_EQ(inifile::get_float_setting(f, "s", "x", 9.0f), 150.0f);
  EXPECT_FLOAT_EQ(inifile::get_float_setting(f, "s", "y", 9.0f), 0.0f);
  EXPECT_FLOAT_EQ(inifile::get_float_setting(f, "s", "z", 9.0f), 0.25f);
}

TEST_F(IniFile, StringsKeepWhatIsThere) {
  const std::string f = put("[s]\r\nempty=\r\nquoted=\" a b \"\r\n");
  EXPECT_EQ(inifile::get_str_setting(f, "s", "empty", "def"), "");
  EXPECT_EQ(inifile::get_str_setting(f, "s", "missing", "def"), "def");
  EXPECT_EQ(inifile::get_str_setting(f, "s", "quoted", ""), " a b ");
  // A long value comes back whole.
  const std::string long_text(600, 'x');
  EXPECT_EQ(inifile::save_str_setting(f, "s", "long", long_text), 1);
  EXPECT_EQ(inifile::get_str_setting(f, "s", "long", ""), long_text);
  // Text is stored in the file code page.
  EXPECT_EQ(inifile::save_str_setting(f, "s", "zh", "中文"), 1);
  EXPECT_NE(bytes().find("zh=\xD6\xD0\xCE\xC4\r\n"), std::string::npos);
  EXPECT_EQ(inifile::get_str_setting(f, "s", "zh", ""), "中文");
}

TEST_F(IniFile, StoredPathsAndTheWindowsFolder) {
  // A bare name lies in the Windows folder.
  EXPECT_EQ(inifile::save_int_setting("lfd_test.ini", "s", "k", 3), 1);
  EXPECT_EQ(lftest::TempDir::read(dir.config() / "lumenfield" / "lfd_test.ini"), "[s]\r\nk=3\r\n");
  EXPECT_EQ(inifile::get_int_setting("lfd_test.ini", "s", "k", 0), 3);
  // A stored path with backslashes.
  put("[s]\r\nk=8\r\n", "sub.ini");
  std::string win = path("sub.ini");
  for (char& c : win)
    if (c == '/') c = '\\';
  EXPECT_EQ(inifile::get_int_setting(win, "s", "k", 0), 8);
}

TEST_F(IniFile, StringLists) {
  const std::string f = path();
  EXPECT_EQ(inifile::save_str_list_to_ini(f, "img_editors", {"/usr/bin/gimp", "画图", ""}), 1);
  EXPECT_EQ(bytes(), "[img_editors]\r\ncount=3\r\nstr0=/usr/bin/gimp\r\nstr1=\xBB\xAD\xCD\xBC\r\nstr2=\r\n");
  std::vector<std::string> out = {"stale"};
  inifile::get_str_list_from_ini(f, "img_editors", out);
  EXPECT_EQ(out, (std::vector<std::string>{"/usr/bin/gimp", "画图", ""}));

  // A shorter list later: the old keys stay, readers stop at "count".
  EXPECT_EQ(inifile::save_str_list_to_ini(f, "img_editors", {"one"}), 1);
  EXPECT_EQ(bytes(), "[img_editors]\r\ncount=1\r\nstr0=one\r\nstr1=\xBB\xAD\xCD\xBC\r\nstr2=\r\n");
  inifile::get_str_list_from_ini(f, "img_editors", out);
  EXPECT_EQ(out, std::vector<std::string>{"one"});

  inifile::get_str_list_from_ini(f, "missing", out);
  EXPECT_TRUE(out.empty());
  put("[l]\r\ncount=3\r\nstr0=a\r\nstr2=c\r\n[neg]\r\ncount=-4\r\nstr0=x\r\n[huge]\r\ncount=2000000000\r\nstr1=b\r\n");
  inifile::get_str_list_from_ini(f, "l", out);
  EXPECT_EQ(out, (std::vector<std::string>{"a", "", "c"})) << "a missing item is empty";
  inifile::get_str_list_from_ini(f, "neg", out);
  EXPECT_TRUE(out.empty());
  inifile::get_str_list_from_ini(f, "huge", out);
  ASSERT_EQ(out.size(), 65536u) << "a damaged count is held";
  EXPECT_EQ(out[1], "b");
}

// Numbers keep the "C" form under a locale that writes decimal commas.
TEST_F(IniFile, NumbersIgnoreTheUserLocale) {
  const char* had = std::setlocale(LC_ALL, nullptr);
  const std::string old = had ? had : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
    GTEST_SKIP() << "no decimal-comma locale here";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  EXPECT_STREQ(probe, "1,5") << "the locale is in force";
  const std::string f = path();
  inifile::save_float_setting(f, "s", "x", 2.75f);
  inifile::save_int_setting(f, "s", "i", 1234567);
  const float back = inifile::get_float_setting(f, "s", "x", 0.0f);
  const float def = inifile::get_float_setting(f, "s", "missing", 0.5f);
  std::setlocale(LC_ALL, old.c_str());
  EXPECT_EQ(bytes(), "[s]\r\nx=2.750000\r\ni=1234567\r\n");
  EXPECT_FLOAT_EQ(back, 2.75f);
  EXPECT_FLOAT_EQ(def, 0.5f);
}

}  // namespace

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

// Fixture for one ini file in a temporary folder. path(), put() and bytes() default to the same
// name, so a test can write a file, change it through the setters and look at the result. put()
// replaces the whole file, so keys saved earlier in a test are gone after it.
class IniFile : public lftest::TempEnvTest {
 protected:
  std::string path(const char* name = "t.ini") const { return (dir.path() / name).string(); }
  std::string put(const std::string& text, const char* name = "t.ini") const { return dir.write(name, text).string(); }
  // Reads the raw file, so line ends and code page bytes are compared as stored.
  std::string bytes(const char* name = "t.ini") const { return lftest::TempDir::read(dir.path() / name); }
};

TEST_F(IniFile, IntegersAndBooleans) {
  const std::string f = put("[s]\r\nplain=42\r\nmixed=12abc\r\nwords=abc\r\nempty=\r\nneg= -7 \r\nseven=7\r\n");
  EXPECT_EQ(inifile::get_int_setting(f, "s", "plain", 5), 42);
  // Reading stops at the first character that isn't part of the number: "12abc" gives 12 and "abc"
  // gives 0. The default is for a missing key, section or file, not for a value that can't be
  // read.
  EXPECT_EQ(inifile::get_int_setting(f, "s", "mixed", 5), 12);
  EXPECT_EQ(inifile::get_int_setting(f, "s", "words", 5), 0);
  EXPECT_EQ(inifile::get_int_setting(f, "s", "empty", 5), 0) << "a present but empty value";
  EXPECT_EQ(inifile::get_int_setting(f, "s", "neg", 5), -7);
  EXPECT_EQ(inifile::get_int_setting(f, "s", "missing", 5), 5);
  EXPECT_EQ(inifile::get_int_setting(f, "other", "plain", -3), -3);
  EXPECT_EQ(inifile::get_int_setting(path("none.ini"), "s", "plain", 9), 9);

  // The value goes through the integer rule first and is then reduced to 0 or 1, so "abc" is 0
  // even with a default of 1.
  EXPECT_EQ(inifile::get_BOOL_setting(f, "s", "seven", 0), 1);
  EXPECT_EQ(inifile::get_BOOL_setting(f, "s", "words", 1), 0);
  EXPECT_EQ(inifile::get_BOOL_setting(f, "s", "missing", 7), 1) << "the default is taken as 0 or 1 too";
  EXPECT_EQ(inifile::get_BOOL_setting(f, "s", "missing", 0), 0);

  const std::string g = path("w.ini");
  EXPECT_EQ(inifile::save_int_setting(g, "s", "i", -12), 1);
  EXPECT_EQ(inifile::save_BOOL_setting(g, "s", "b7", 7), 1);
  EXPECT_EQ(inifile::save_BOOL_setting(g, "s", "b0", 0), 1);
  // The first save creates the file and its section; later keys follow in the order they were
  // saved, each ended by CR LF.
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
  // As with integers, the longest leading number counts: "1.5e2xyz" is 150, ".25" is 0.25, and
  // "abc" is 0 rather than the default 9.
  EXPECT_FLOAT_EQ(inifile::get_float_setting(f, "s", "x", 9.0f), 150.0f);
  EXPECT_FLOAT_EQ(inifile::get_float_setting(f, "s", "y", 9.0f), 0.0f);
  EXPECT_FLOAT_EQ(inifile::get_float_setting(f, "s", "z", 9.0f), 0.25f);
}

TEST_F(IniFile, StringsKeepWhatIsThere) {
  const std::string f = put("[s]\r\nempty=\r\nquoted=\" a b \"\r\n");
  EXPECT_EQ(inifile::get_str_setting(f, "s", "empty", "def"), "");
  EXPECT_EQ(inifile::get_str_setting(f, "s", "missing", "def"), "def");
  // The surrounding quotes are dropped, the blanks inside them stay.
  EXPECT_EQ(inifile::get_str_setting(f, "s", "quoted", ""), " a b ");
  // A long value comes back whole.
  const std::string long_text(600, 'x');
  EXPECT_EQ(inifile::save_str_setting(f, "s", "long", long_text), 1);
  EXPECT_EQ(inifile::get_str_setting(f, "s", "long", ""), long_text);
  // Text is stored in the file code page.
  EXPECT_EQ(inifile::save_str_setting(f, "s", "zh", "中文"), 1);
  // D6 D0 CE C4 is 中文 in the file code page. Callers pass and get UTF-8, so the text is converted
  // on the way in and again on the way out.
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
  // With each slash turned round, the file is found only if the getter turns backslashes back into
  // separators.
  for (char& c : win)
    if (c == '/') c = '\\';
  EXPECT_EQ(inifile::get_int_setting(win, "s", "k", 0), 8);
}

TEST_F(IniFile, StringLists) {
  const std::string f = path();
  EXPECT_EQ(inifile::save_str_list_to_ini(f, "img_editors", {"/usr/bin/gimp", "画图", ""}), 1);
  // A list is a "count" and the keys str0, str1 and so on. An empty item still gets its key, so
  // the positions of later items don't shift.
  EXPECT_EQ(bytes(), "[img_editors]\r\ncount=3\r\nstr0=/usr/bin/gimp\r\nstr1=\xBB\xAD\xCD\xBC\r\nstr2=\r\n");
  // The old content shows that the reader replaces the vector instead of appending to it.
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
  // Three sections for three kinds of odd list: a gap at str1, a negative count, which reads as no
  // items, and a count far above what the section holds, which is cut to 65536 entries.
  put("[l]\r\ncount=3\r\nstr0=a\r\nstr2=c\r\n[neg]\r\ncount=-4\r\nstr0=x\r\n[huge]\r\ncount=2000000000\r\nstr1=b\r\n");
  inifile::get_str_list_from_ini(f, "l", out);
  EXPECT_EQ(out, (std::vector<std::string>{"a", "", "c"})) << "a missing item is empty";
  inifile::get_str_list_from_ini(f, "neg", out);
  EXPECT_TRUE(out.empty());
  inifile::get_str_list_from_ini(f, "huge", out);
  ASSERT_EQ(out.size(), 65536u) << "a damaged count is held";
  // Items inside the cut length are still looked up, so str1 is found even though str0 is missing.
  EXPECT_EQ(out[1], "b");
}

// Numbers keep the "C" form under a locale that writes decimal commas.
TEST_F(IniFile, NumbersIgnoreTheUserLocale) {
  // The returned text belongs to the C library and may be overwritten by the next setlocale()
  // call, so it is copied into a string before the locale changes.
  const char* had = std::setlocale(LC_ALL, nullptr);
  const std::string old = had ? had : "C";
  // setlocale() gives null for a locale that isn't installed. The name has two common spellings,
  // and both are tried before the test is skipped.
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
  // Put back before the checks, because the locale is global to the process and would carry over
  // into later tests. The values read under the comma locale wait in back and def.
  std::setlocale(LC_ALL, old.c_str());
  EXPECT_EQ(bytes(), "[s]\r\nx=2.750000\r\ni=1234567\r\n");
  EXPECT_FLOAT_EQ(back, 2.75f);
  EXPECT_FLOAT_EQ(def, 0.5f);
}

// ---- vectors and matrices ----

VEC vec(float x, float y, float z) {
  VEC v;
  v.x = x;
  v.y = y;
  v.z = z;
  return v;
}

// Every element differs, m[1][2] being 6.5 for instance, so swapped rows and columns can't go
// unnoticed.
MAT numbered() {
  MAT m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = static_cast<float>(r * 4 + c) + 0.5f;
  return m;
}

TEST_F(IniFile, VectorsInThreeKeysAndInOne) {
  const std::string f = path();
  const VEC v = vec(1.5f, -2.0f, 0.25f);
  EXPECT_EQ(inifile::save_vec_setting(f, "cam", "pos", &v), 1);
  EXPECT_EQ(inifile::save_vec_setting2(f, "cam", "dir", &v), 1);
  // The first form spreads a vector over the keys _0, _1 and _2, the second puts it into one key
  // with commas.
  EXPECT_EQ(bytes(), "[cam]\r\npos_0=1.500000\r\npos_1=-2.000000\r\npos_2=0.250000\r\n"
                     "dir=1.500000,-2.000000,0.250000\r\n");
  const VEC def = vec(7, 8, 9);
  VEC a = inifile::get_vec_setting(f, "cam", "pos", &def);
  EXPECT_FLOAT_EQ(a.x, 1.5f);
  EXPECT_FLOAT_EQ(a.y, -2.0f);
  EXPECT_FLOAT_EQ(a.z, 0.25f);
  VEC b = inifile::get_vec_setting2(f, "cam", "dir", &def);
  EXPECT_FLOAT_EQ(b.x, 1.5f);
  EXPECT_FLOAT_EQ(b.y, -2.0f);
  EXPECT_FLOAT_EQ(b.z, 0.25f);

  // Each missing part takes the default's.
  put("[cam]\r\npos_1=4\r\none=1,2,3\r\nspaced= 1 , 2 ,3\r\nshort=5,6\r\nbad=x,1,2\r\nempty=\r\n");
  // Only pos_1 is in the file, so the result mixes 4 with the default's 7 and 9.
  a = inifile::get_vec_setting(f, "cam", "pos", &def);
  EXPECT_FLOAT_EQ(a.x, 7.0f);
  EXPECT_FLOAT_EQ(a.y, 4.0f);
  EXPECT_FLOAT_EQ(a.z, 9.0f);
  struct Case {
    const char* key;
    float x, y, z;
  };
  // Parts are taken from the left until one isn't a number. "5,6" leaves z at the default 9, and
  // "x,1,2" fails on its first part, so the 1 and 2 after it aren't used either.
  const Case cases[] = {{"one", 1, 2, 3}, {"spaced", 1, 2, 3}, {"short", 5, 6, 9},
                        {"bad", 7, 8, 9}, {"empty", 7, 8, 9},  {"missing", 7, 8, 9}};
  for (const Case& c : cases) {
    VEC r = inifile::get_vec_setting2(f, "cam", c.key, &def);
    EXPECT_FLOAT_EQ(r.x, c.x) << c.key;
    EXPECT_FLOAT_EQ(r.y, c.y) << c.key;
    EXPECT_FLOAT_EQ(r.z, c.z) << c.key;
  }
}

TEST_F(IniFile, MatricesInSixteenKeysAndInOne) {
  const std::string f = path();
  MAT m = numbered();
  m.m[3][0] = 10.0f;  // translation x, y, z
  m.m[3][1] = 20.0f;
  m.m[3][2] = 30.0f;
  m.m[3][3] = 1.0f;
  EXPECT_EQ(inifile::save_matrix_setting(f, "obj", "M", &m), 1);
  std::string expected = "[obj]\r\n";
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      char line[64];
      // The key names the column first: m[3][0] is saved as M_03. As the loop runs along the rows,
      // the keys stand in the file as M_00, M_10, M_20, M_30, M_01 and so on.
      std::snprintf(line, sizeof line, "M_%d%d=%.6f\r\n", c, r, static_cast<double>(m.m[r][c]));
      expected += line;
    }
  EXPECT_EQ(bytes(), expected);
  // The translation row lands in M_03, M_13, M_23 and M_33.
  EXPECT_NE(bytes().find("M_03=10.000000\r\n"), std::string::npos);
  EXPECT_NE(bytes().find("M_13=20.000000\r\n"), std::string::npos);
  EXPECT_NE(bytes().find("M_23=30.000000\r\n"), std::string::npos);
  EXPECT_NE(bytes().find("M_33=1.000000\r\n"), std::string::npos);

  const MAT def = numbered();
  MAT back = inifile::get_matrix_setting(f, "obj", "M", &def);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(back.m[r][c], m.m[r][c]) << r << c;

  EXPECT_EQ(inifile::save_matrix_setting2(f, "obj", "one", &m), 1);
  // The one-key form lists the elements row by row, without the swapped digits of the key names.
  // The translation is therefore the thirteenth to fifteenth number.
  EXPECT_NE(bytes().find("one=0.500000,1.500000,2.500000,3.500000,4.500000,5.500000,6.500000,7.500000,"
                         "8.500000,9.500000,10.500000,11.500000,10.000000,20.000000,30.000000,1.000000\r\n"),
            std::string::npos);
  back = inifile::get_matrix_setting2(f, "obj", "one", &def);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(back.m[r][c], m.m[r][c]) << r << c;

  // Missing keys and short values keep the default's elements.
  put("[obj]\r\nM_03=-1\r\nshort=9,8,7\r\n");
  back = inifile::get_matrix_setting(f, "obj", "M", &def);
  // M_03 sets m[3][0] and nothing else. m[0][3] would come from M_30, so its staying at the
  // default shows that the reader swaps the digits the same way as the writer.
  EXPECT_FLOAT_EQ(back.m[3][0], -1.0f);
  EXPECT_FLOAT_EQ(back.m[0][3], def.m[0][3]);
  EXPECT_FLOAT_EQ(back.m[2][2], def.m[2][2]);
  back = inifile::get_matrix_setting2(f, "obj", "short", &def);
  // Three numbers fill the first row up to m[0][2]; from m[0][3], which is 3.5 in the default,
  // nothing changes.
  EXPECT_FLOAT_EQ(back.m[0][0], 9.0f);
  EXPECT_FLOAT_EQ(back.m[0][2], 7.0f);
  EXPECT_FLOAT_EQ(back.m[0][3], def.m[0][3]);
  EXPECT_FLOAT_EQ(back.m[3][3], def.m[3][3]);
  back = inifile::get_matrix_setting2(f, "obj", "missing", &def);
  EXPECT_FLOAT_EQ(back.m[1][2], def.m[1][2]);
}

}  // namespace

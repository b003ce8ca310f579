/*
 * Exercises the ini functions by writing small files into a temporary folder, calling the getters,
 * setters, deleters and listers, and comparing both the returned values and the exact bytes left
 * on disk. Text crosses two encodings: the test files hold GB18030, while the arguments and
 * results are UTF-8. Most tests go through the free functions, which take a path on each call; two
 * also use ini::Document, where load, set and save are separate steps. One test changes the
 * process-wide locale, and a guard object puts it back before the test ends.
 */
#include "platform/ini/ini.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <set>

#include "platform/userfile/userfile.h"
#include "testsupport/limitnames.h"
#include "testsupport/namedpipe.h"
#include "testsupport/testsupport.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Taking ints lets a byte such as 0xD6 stand in a braced list; as a char it would be a narrowing
// error where char is signed. The cast brings each value back to one byte.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

// GB18030 bytes written out by hand.
const std::string kZhong = bytes({0xD6, 0xD0});     // 中
const std::string kWen = bytes({0xCE, 0xC4});       // 文
const std::string kZhi = bytes({0xD6, 0xB5});       // 值
const std::string kJian = bytes({0xBC, 0xFC});      // 键
const std::string kBracket = bytes({0xB1, 0x5D});   // 盷: its second byte is ']'
const std::string kUpperA = bytes({0xD6, 0x41});    // 諥: second byte 'A'
const std::string kLowerA = bytes({0xD6, 0x61});    // 謅: second byte 'a'

// Fixture on top of the temporary environment. file() only forms a path, so the file may be
// absent, while put() writes the content first and returns the path. The folder also holds
// "config" and "tmp" entries, which tests that list it have to expect.
class IniTest : public lftest::TempEnvTest {
 protected:
  std::string file(const std::string& name = "t.ini") const { return (dir.path() / name).string(); }
  std::string put(const std::string& content, const std::string& name = "t.ini") const {
    return dir.write(name, content).string();
  }
  static std::string read(const std::string& path) { return lftest::TempDir::read(path); }
  // Directory iteration has no fixed order, so a caller sorts the result before comparing it.
  std::vector<std::string> folder_entries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
    return out;
  }
};

TEST_F(IniTest, LookupsFollowProfileRules) {
  const std::string path = put(
      "; leading comment\r\n"
      "top=outside every section\r\n"
      "[General]\r\n"
      "Name = Value  \r\n"
      "name=second of the same key\r\n"
      "Quoted=\"  padded  \"\r\n"
      "Single='x'\r\n"
      "Mixed=\"x'\r\n"
      "Inner=a \"b\" c\r\n"
      "Twice=\"\"x\"\"\r\n"
      "Empty=\r\n"
      "Lone=\"\r\n"
      ";Hidden=1\r\n"
      "  ; Hidden2=1\r\n"
      "NoValueLine\r\n"
      "[general]\r\n"
      "Other=in the second section of that name\r\n"
      "[  Spaced  ]\r\n"
      "\t Key\t =  v  \r\n"
      "[" + kZhong + kWen + "]\r\n" +
      kJian + "=" + kZhi + "\r\n"
      "[a" + kBracket + "b]\r\n"
      "k=bracket inside a character\r\n"
      "[Chars]\r\n" +
      kUpperA + "=upper\r\n" +
      kLowerA + "=lower\r\n"
      "[Last]\r\n"
      "end=no line break");

  struct Case {
    const char* section;
    const char* key;
    const char* expected;  // nullptr: the default comes back
  };
  // Names are passed in UTF-8 and must match the GB18030 bytes in the file. For "a盷b" the header
  // bytes are '[', 'a', 0xB1, 0x5D, 'b', ']': a search for ']' byte by byte would end the name
  // after 0xB1. Quotes go only as a matching pair, so "Mixed" and "Lone" keep theirs.
  const Case cases[] = {
      {"General", "NAME", "Value"},
      {"GENERAL", "name", "Value"},
      {"general", "Quoted", "  padded  "},
      {"General", "Single", "x"},
      {"General", "Mixed", "\"x'"},
      {"General", "Inner", "a \"b\" c"},
      {"General", "Twice", "\"x\""},  // only one pair goes
      {"General", "Empty", ""},
      {"General", "Lone", "\""},
      {"General", "Hidden", nullptr},
      {"General", "; Hidden2", nullptr},
      {"General", "NoValueLine", nullptr},
      {"General", "Other", nullptr},  // first section of a name wins
      {"General", "top", nullptr},
      {"Spaced", "key", "v"},
      {" spaced ", " KEY ", "v"},
      {"中文", "键", "值"},
      {"a盷b", "k", "bracket inside a character"},
      {"chars", "諥", "upper"},
      {"chars", "謅", "lower"},  // a trail byte is no letter to fold
      {"Last", "END", "no line break"},
      {"Missing", "Name", nullptr},
      {"General", "Missing", nullptr},
  };
  for (const Case& c : cases) {
    // The default "DEF" tells a missing key from an empty one: "Empty" must give "", while
    // "Missing" gives "DEF".
    const std::string got = ini::get_string(path, c.section, c.key, "DEF");
    EXPECT_EQ(got, c.expected ? c.expected : "DEF") << "[" << c.section << "] " << c.key;
  }
}

TEST_F(IniTest, MissingFileGivesDefaults) {
  const std::string path = file("absent.ini");
  EXPECT_EQ(ini::get_string(path, "s", "k", "d"), "d");
  EXPECT_EQ(ini::get_int(path, "video_card", "total_mem", 32000000), 32000000);
  EXPECT_DOUBLE_EQ(ini::get_double(path, "s", "k", 2.5), 2.5);
  EXPECT_TRUE(ini::sections(path).empty());
  EXPECT_TRUE(ini::keys(path, "s").empty());
  // Deleting from an absent file counts as success, since the key is already gone, and it must not
  // create the file as a side effect.
  EXPECT_TRUE(ini::delete_key(path, "s", "k"));
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(IniTest, WritingCreatesTheFileAndTheSection) {
  const std::string path = file("new.ini");
  // A new file gets \r\n line ends, and a later section is set off from the one before by a blank
  // line.
  ASSERT_TRUE(ini::set_string(path, "video_card", "total_mem", "1024"));
  EXPECT_EQ(read(path), "[video_card]\r\ntotal_mem=1024\r\n");
  ASSERT_TRUE(ini::set_string(path, "second", "a", "b"));
  EXPECT_EQ(read(path), "[video_card]\r\ntotal_mem=1024\r\n\r\n[second]\r\na=b\r\n");

  // A file that lacks its last line break gets one before the new section.
  const std::string unix_file = put("[x]\ny=1", "unix.ini");
  // The added lines follow the file's own \n ends. The first \n closes "y=1", the second makes the
  // blank line before [Z].
  ASSERT_TRUE(ini::set_string(unix_file, "Z", "k", "v"));
  EXPECT_EQ(read(unix_file), "[x]\ny=1\n\n[Z]\nk=v\n");

  // The folder is not made.
  EXPECT_FALSE(ini::set_string(file("no/such/folder/x.ini"), "s", "k", "v"));
  EXPECT_FALSE(fs::exists(dir.path() / "no"));
}

TEST_F(IniTest, UpdatesInPlaceKeepingEveryOtherLine) {
  const std::string original =
      "; settings\r\n"
      "[One]\r\n"
      "  Alpha = 1   ; not a comment, part of the value\r\n"
      "beta=2\r\n"
      "\r\n"
      "; about two\r\n"
      "[Two]\r\n"
      "gamma=3\n"  // a line with another ending stays as it is
      "[one]\r\n"
      "alpha=shadowed\r\n";
  const std::string path = put(original);

  // Only the text after "= " is replaced, so the indent, the spelling "Alpha" and the spaces round
  // the sign stay. The "; not a comment" tail belonged to the old value and goes with it. The
  // second [one] is untouched because lookups stop at the first.
  ASSERT_TRUE(ini::set_string(path, "ONE", "alpha", "10"));
  std::string expected =
      "; settings\r\n"
      "[One]\r\n"
      "  Alpha = 10\r\n"
      "beta=2\r\n"
      "\r\n"
      "; about two\r\n"
      "[Two]\r\n"
      "gamma=3\n"
      "[one]\r\n"
      "alpha=shadowed\r\n";
  EXPECT_EQ(read(path), expected);

  // A new key goes after the last key of its section, before the blank line
  // and the comment that lead into the next section.
  ASSERT_TRUE(ini::set_string(path, "one", "delta", "4"));
  expected =
      "; settings\r\n"
      "[One]\r\n"
      "  Alpha = 10\r\n"
      "beta=2\r\n"
      "delta=4\r\n"
      "\r\n"
      "; about two\r\n"
      "[Two]\r\n"
      "gamma=3\n"
      "[one]\r\n"
      "alpha=shadowed\r\n";
  EXPECT_EQ(read(path), expected);

  // Writing the value a key already has changes nothing.
  ASSERT_TRUE(ini::set_string(path, "two", "GAMMA", "3"));
  EXPECT_EQ(read(path), expected);

  // Values are stored as given and read back trimmed and unquoted.
  ASSERT_TRUE(ini::set_string(path, "Two", "q", "\" spaced \""));
  EXPECT_EQ(ini::get_string(path, "Two", "q"), " spaced ");
  // The new line ends in \r\n although the line above it ends in a bare \n, which is itself left
  // as it was.
  EXPECT_NE(read(path).find("gamma=3\nq=\" spaced \"\r\n[one]"), std::string::npos);
}

TEST_F(IniTest, DeletesKeysAndSections) {
  const std::string path = put(
      "[A]\r\n"
      "k=1\r\n"
      "; kept\r\n"
      "other=2\r\n"
      "K=dup\r\n"
      "[B]\r\n"
      "k=3\r\n"
      "[a]\r\n"
      "k=4\r\n");
  // Deletion reaches further than lookup: it removes both "k=1" and "K=dup" in the first section
  // and also "k=4" under the later [a]. Taking only the first match would let "K=dup" show through
  // as the key's value.
  ASSERT_TRUE(ini::delete_key(path, "a", "K"));
  EXPECT_EQ(read(path),
            "[A]\r\n"
            "; kept\r\n"
            "other=2\r\n"
            "[B]\r\n"
            "k=3\r\n"
            "[a]\r\n");
  EXPECT_EQ(ini::get_string(path, "A", "k", "gone"), "gone");

  // Both sections of the name go, with their headers and the comment inside. If the later [a]
  // stayed, it would become the first of that name and come back into view.
  ASSERT_TRUE(ini::delete_section(path, "A"));
  EXPECT_EQ(read(path), "[B]\r\nk=3\r\n");
  EXPECT_EQ(ini::sections(path), std::vector<std::string>{"B"});

  // Deleting what is not there leaves the file alone.
  ASSERT_TRUE(ini::delete_section(path, "Nope"));
  ASSERT_TRUE(ini::delete_key(path, "B", "nope"));
  EXPECT_EQ(read(path), "[B]\r\nk=3\r\n");
}

TEST_F(IniTest, ListsSectionsAndKeysOnce) {
  const std::string path = put(
      "[img_editors]\ncount=2\nstr0=a\nSTR0=again\nstr1=b\n[" + kZhong + "]\n" + kJian + "=1\n[IMG_EDITORS]\nx=1\n");
  // Names that differ only in case are listed once, in the spelling met first.
  EXPECT_EQ(ini::sections(path), (std::vector<std::string>{"img_editors", "中"}));
  // Keys come from the first section of the name only, so "x" under [IMG_EDITORS] is not listed.
  EXPECT_EQ(ini::keys(path, "Img_Editors"), (std::vector<std::string>{"count", "str0", "str1"}));
  EXPECT_EQ(ini::keys(path, "中"), std::vector<std::string>{"键"});
}

TEST_F(IniTest, TextIsInTheFileCodePage) {
  const std::string path = file("zh.ini");
  ASSERT_TRUE(ini::set_string(path, "中文", "键", "值 😀"));
  const std::string four_byte = bytes({0x94, 0x39, 0xFC, 0x36});  // 😀 in GB18030
  EXPECT_EQ(read(path), "[" + kZhong + kWen + "]\r\n" + kJian + "=" + kZhi + " " + four_byte + "\r\n");
  EXPECT_EQ(ini::get_string(path, "中文", "键"), "值 😀");
  EXPECT_EQ(ini::keys(path, "中文"), std::vector<std::string>{"键"});

  // A damaged byte elsewhere in the file survives a write untouched.
  const std::string damaged = put("[s]\r\nbad=\x81\r\nk=1\r\n", "damaged.ini");
  ASSERT_TRUE(ini::set_string(damaged, "s", "k", "2"));
  EXPECT_EQ(read(damaged), "[s]\r\nbad=\x81\r\nk=2\r\n");
}

TEST_F(IniTest, RefusesWhatALineCannotHold) {
  const std::string path = put("[s]\r\nk=v\r\n");
  struct Case {
    const char* section;
    const char* key;
    // A std::string, unlike the char pointers above, can carry a NUL inside the value; the last
    // case gives its length of 4 so that the NUL is kept.
    std::string value;
  };
  const Case cases[] = {
      {"s", "k", "two\nlines"}, {"s", "k", "cr\r"},    {"s", "a=b", "v"}, {"s", "", "v"},
      {"", "k", "v"},           {"  ", "k", "v"},      {"s]", "k", "v"},  {"s", "[k", "v"},
      {"s", ";k", "v"},         {"s\nt", "k", "v"},    {"s", "k\n", "v"},
      {"s", "k", std::string("nul\0", 4)},
  };
  // Each of these would read back as something else. Key "a=b" with value "v", for one, would
  // become key "a" with value "b=v", ";k" would be a comment and "[k" would look like a header.
  for (const Case& c : cases) {
    int err = 0;
    EXPECT_FALSE(ini::set_string(path, c.section, c.key, c.value, &err)) << c.section << "/" << c.key;
    EXPECT_EQ(err, EINVAL) << c.section << "/" << c.key;
  }
  // A refused write must leave the file's bytes as they were.
  EXPECT_EQ(read(path), "[s]\r\nk=v\r\n");
}

// A write that fails gives the system's reason; one that succeeds, none.
TEST_F(IniTest, AFailedWriteGivesTheSystemsReason) {
  // Starts at a value neither call should give, so ENOENT and later 0 must both have been stored
  // by the calls; the success has to clear the earlier reason.
  int err = -1;
  EXPECT_FALSE(ini::set_string(file("no/such/folder/t.ini"), "s", "k", "v", &err));
  EXPECT_EQ(err, ENOENT);
  EXPECT_FALSE(fs::exists(dir.path() / "no"));
  EXPECT_TRUE(ini::set_string(file(), "s", "k", "v", &err));
  EXPECT_EQ(err, 0);
  EXPECT_EQ(ini::get_string(file(), "s", "k"), "v");
}

TEST_F(IniTest, NeverOverwritesWhatItCannotRead) {
  // A folder or a named pipe where the file should be: neither read (the
  // pipe never waited on) nor replaced, the reason given.
  fs::create_directories(dir.path() / "folder.ini");
  // Opening a pipe for reading normally blocks until a writer comes, so code that opened it like a
  // plain file could hang here.
  lftest::NamedPipe pipe(dir.path() / "pipe.ini");
  const struct {
    const char* name;
    int error;
  } cases[] = {{"folder.ini", EISDIR}, {"pipe.ini", platform::userfile::kPipe}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int err = 0;
    EXPECT_FALSE(ini::set_string(file(c.name), "s", "k", "v", &err));
    EXPECT_EQ(err, c.error);
    EXPECT_EQ(ini::get_string(file(c.name), "s", "k", "d"), "d");
    // The reason stays with the document: a refusal left in errno would be
    // read as the system's number by whoever looks there next.
    ini::Document doc;
    // Cleared first so that the check below sees only what load() itself leaves in errno.
    errno = 0;
    EXPECT_FALSE(doc.load(file(c.name)));
    EXPECT_EQ(doc.error(), c.error);
    EXPECT_FALSE(platform::userfile::is_refusal(errno)) << errno;
  }
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder.ini"));
  EXPECT_FALSE(pipe.waited()) << "the named pipe was waited on";
}

TEST_F(IniTest, ReplacesTheFileWholeKeepingModeAndLinks) {
  const std::string real = put("[s]\nk=1\n", "real.ini");
  // 0640 differs from the 0644 a new file usually gets under the common umask 022, so the mode
  // check below shows that the old mode was carried over.
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  const std::string link = file("link.ini");
  fs::create_symlink(real, link);

  // The write goes through the link. Renaming a new file onto the link's own path would turn the
  // link into a regular file and leave real.ini with the old value.
  ASSERT_TRUE(ini::set_string(link, "s", "k", "2"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read(real), "[s]\nk=2\n");
  struct stat st;
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Nothing but the two files is left in the folder.
  std::vector<std::string> entries = folder_entries();
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"config", "link.ini", "real.ini", "tmp"}));
}

// A file of the longest name the folder can hold (an animated texture, a
// scene's settings named after the user's picture or scene) is updated in
// place: the new file written beside it has a name that fits.
TEST_F(IniTest, FilesOfTheLongestNamesAreUpdatedInPlace) {
  for (const char* piece : {"一个很长的动画贴图名称", "Anim 动画 #2 — ", "an animated texture "}) {
    const std::string name = lftest::name_of_bytes(piece, lftest::kNameLimit, ".atx");
    SCOPED_TRACE(name);
    // The name is already at the limit, so a temporary name made by adding a suffix to it would be
    // too long for the folder to take.
    const std::string path = put("[LFD_ATX_SETTING]\r\nframes=2\r\n", name);
    int err = -1;
    EXPECT_TRUE(ini::set_string(path, "LFD_ATX_SETTING", "frames", "3", &err));
    EXPECT_EQ(err, 0);
    EXPECT_EQ(read(path), "[LFD_ATX_SETTING]\r\nframes=3\r\n");
    EXPECT_EQ(lftest::TempDir::names_in(dir.path()), (std::set<std::string>{"config", name, "tmp"}));
    // Removed before the next round, because the listing above expects just one ini file beside
    // "config" and "tmp".
    fs::remove(path);
  }
}

TEST_F(IniTest, BareNameMeansTheWindowsFolder) {
  // With no folder in the name, the file lands under the test's own config folder. The value is
  // written and read back through the same bare name, so both directions must resolve alike.
  ASSERT_TRUE(ini::set_int("gpuprobe.ini", "video_card", "total_mem", 268435456));
  const fs::path expected = dir.config() / "lumenfield" / "gpuprobe.ini";
  EXPECT_EQ(ini::resolve_path("gpuprobe.ini"), expected.string());
  EXPECT_EQ(read(expected.string()), "[video_card]\r\ntotal_mem=268435456\r\n");
  EXPECT_EQ(ini::get_int("gpuprobe.ini", "VIDEO_CARD", "TOTAL_MEM", 32000000), 268435456);
  // A name with a folder is taken as it is.
  EXPECT_EQ(ini::resolve_path("sub/x.ini"), "sub/x.ini");
}

TEST_F(IniTest, IntegersAndDecimalsFromText) {
  const std::string path = put(
      "[n]\n"
      "a=12abc\nb=abc\nc= -7 \nd=+3\ne=99999999999\nf=-99999999999\ng=\n"
      "x=1.25x\ny=-2e3\nz=+.5\nw=text\nv=1,5\n");
  struct IntCase {
    const char* key;
    int expected;
  };
  // Text without digits ("abc") gives 0, whereas an empty value or a missing key gives the default
  // 55. Values too large for an int stop at INT_MAX or INT_MIN instead of wrapping.
  const IntCase ints[] = {{"a", 12}, {"b", 0},        {"c", -7},       {"d", 3},
                          {"e", INT_MAX}, {"f", INT_MIN}, {"g", 55}, {"missing", 55}};
  for (const IntCase& c : ints) EXPECT_EQ(ini::get_int(path, "n", c.key, 55), c.expected) << c.key;

  struct DoubleCase {
    const char* key;
    double expected;
  };
  // "1,5" reads as 1.0 because parsing stops at the comma. As with integers, "text" gives 0.0 and
  // an empty value gives the default.
  const DoubleCase doubles[] = {{"x", 1.25}, {"y", -2000.0}, {"z", 0.5}, {"w", 0.0},
                                {"v", 1.0},  {"g", 9.5},     {"missing", 9.5}};
  for (const DoubleCase& c : doubles) EXPECT_DOUBLE_EQ(ini::get_double(path, "n", c.key, 9.5), c.expected) << c.key;

  // Set to 99 so that the calls must store a count. It is the offset where parsing stopped: 3 for
  // "1.5,2.5", 4 for "  42," with the blanks included, but 0 for " ," because no number was found.
  std::size_t used = 99;
  EXPECT_DOUBLE_EQ(ini::leading_double("1.5,2.5", &used), 1.5);
  EXPECT_EQ(used, 3u);
  EXPECT_DOUBLE_EQ(ini::leading_double(" ,", &used), 0.0);
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(ini::leading_int("  42,", &used), 42);
  EXPECT_EQ(used, 4u);
  // Out of range, a double becomes infinity at the large end and zero at the small end.
  EXPECT_TRUE(std::isinf(ini::leading_double("1e999")));
  EXPECT_EQ(ini::leading_double("1e-999"), 0.0);

  EXPECT_EQ(ini::format_fixed(0.1), "0.100000");
  EXPECT_EQ(ini::format_fixed(-1.5, 2), "-1.50");
  // Large values are written out in full, never with an exponent, so the text can grow well past
  // the usual length.
  EXPECT_EQ(ini::format_fixed(1e20), "100000000000000000000.000000");
  EXPECT_EQ(ini::format_int(-2147483648LL), "-2147483648");
}

// Numbers must not follow the user's locale. Both kinds of locale are set to
// one that writes decimal commas: the C++ global locale (streams) and, when
// the system can provide one, the C locale (printf and strtod).
class CommaPoint : public std::numpunct<char> {
 protected:
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // "\3" is the byte 3, not the digit: groups of three. A stream using this locale would print
  // 1234567 as 1.234.567.
  std::string do_grouping() const override { return "\3"; }
};

// Returns false when no such locale can be had, which the caller treats as a reason to skip, not a
// failure. On success the C locale stays changed, and LOCPATH may be set too, until LocaleGuard
// undoes both.
bool set_c_locale_with_decimal_comma(const fs::path& scratch) {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
    if (std::setlocale(LC_ALL, name)) return true;
  // Not installed: build one into a private folder when the sources are there.
  if (!fs::exists("/usr/share/i18n/locales/de_DE")) return false;
  const fs::path out = scratch / "locales";
  fs::create_directories(out);
  const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (out / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  // A nonzero exit is tolerated if the output is there; the setlocale call at the end decides
  // whether it is usable.
  if (std::system(cmd.c_str()) != 0 && !fs::exists(out / "de_DE.UTF-8")) return false;
  // glibc looks in LOCPATH for locales, so it has to be set before the setlocale call below.
  setenv("LOCPATH", out.c_str(), 1);
  return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

// Construction swaps the C++ global locale and keeps the old one; the new locale object owns the
// CommaPoint facet. The destructor also resets the C locale and LOCPATH, which the function above
// changes, so the guard must exist before that function is called.
struct LocaleGuard {
  std::locale old_global = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  ~LocaleGuard() {
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    std::locale::global(old_global);
  }
};

TEST_F(IniTest, NumbersIgnoreTheUserLocale) {
  // Declared outside the block so that it outlives the guard: the locales are restored at the
  // closing brace, before the skip at the end is reached.
  bool c_locale = false;
  {
  LocaleGuard guard;
  c_locale = set_c_locale_with_decimal_comma(dir.path());
  if (c_locale) {
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");  // the locale really is in force
  }

  const std::string path = file("num.ini");
  ASSERT_TRUE(ini::set_double(path, "setting", "相机偏移系数", 0.5));
  // 1234567.25 has an exact binary form, so two decimals lose nothing, and it is long enough for a
  // thousands separator to show up in the file.
  ASSERT_TRUE(ini::set_double(path, "setting", "big", 1234567.25, 2));
  ASSERT_TRUE(ini::set_int(path, "setting", "int", 1234567));
  EXPECT_EQ(read(path), "[setting]\r\n" + bytes({0xCF, 0xE0, 0xBB, 0xFA, 0xC6, 0xAB, 0xD2, 0xC6, 0xCF, 0xB5,
                                                 0xCA, 0xFD}) +
                            "=0.500000\r\nbig=1234567.25\r\nint=1234567\r\n");
  EXPECT_DOUBLE_EQ(ini::get_double(path, "setting", "相机偏移系数", 0.0), 0.5);
  EXPECT_DOUBLE_EQ(ini::get_double(path, "setting", "big", 0.0), 1234567.25);
  EXPECT_EQ(ini::get_int(path, "setting", "int", 0), 1234567);
  // With a decimal comma in force strtod would read 2.75 here; the parser must stop at the comma.
  EXPECT_DOUBLE_EQ(ini::leading_double("2,75"), 2.0);
  }
  if (!c_locale) GTEST_SKIP() << "no C locale with decimal commas on this system; checked the C++ locale only";
}

TEST_F(IniTest, DocumentWritesManyChangesAtOnce) {
  const std::string path = put("[m]\r\nM_00=1\r\n");
  ini::Document d;
  ASSERT_TRUE(d.load(path));
  // Values run from 0 to 15 as c * 4 + r, so M_03 becomes 3.000000. M_00 already exists and is
  // replaced in place; the other fifteen keys are added after it in loop order.
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      ASSERT_TRUE(d.set("m", "M_" + std::to_string(c) + std::to_string(r), ini::format_fixed(c * 4 + r)));
  EXPECT_EQ(read(path), "[m]\r\nM_00=1\r\n");  // nothing written yet
  ASSERT_TRUE(d.save());
  EXPECT_FALSE(d.changed());
  EXPECT_EQ(ini::keys(path, "m").size(), 16u);
  EXPECT_EQ(ini::get_string(path, "m", "M_03"), "3.000000");
  EXPECT_EQ(ini::get_string(path, "m", "M_00"), "0.000000");
  // Finding the text at position 0 also shows that nothing was put before the section header.
  EXPECT_EQ(read(path).find("[m]\r\nM_00=0.000000\r\nM_01=1.000000\r\n"), 0u);
}

}  // namespace

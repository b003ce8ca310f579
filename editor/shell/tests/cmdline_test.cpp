// The editor's command line: which arguments open scenes, which clear the
// project's name, and which are ignored.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/file/filefun.h"
#include "editor/shell/app/app.h"
#include "editor/shell/app/cmdline.h"
#include "testsupport/testsupport.h"

namespace {

// Runs a command line and returns what it did, in order: "open:<path>" and
// "clear".
std::vector<std::string> run(const std::vector<std::string>& args) {
  std::vector<std::string> acts;
  CMyCmdLineInfo info;
  info.open_scene = [&](const std::string& p) { acts.push_back("open:" + p); };
  info.clear_project_name = [&]() { acts.push_back("clear"); };
  info.ParseCommandLine(args);
  return acts;
}

class CmdLineTest : public lftest::TempEnvTest {
 protected:
  void SetUp() override {
    a = dir.write("scenes/a.lfd", "x").string();
    b = dir.write("scenes/b b.lfd", "x").string();
  }
  std::string a, b;
};

TEST_F(CmdLineTest, ArgumentsActInOrder) {
  const std::string la = filefun::convert_to_long_file_name(a);
  const std::string lb = filefun::convert_to_long_file_name(b);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{a}, {"open:" + la}},
      // The flag after the scene: the scene opens, then loses its name.
      {{a, "/OPEN_FROM_MAX_EXPORT"}, {"open:" + la, "clear"}},
      {{a, "-OPEN_FROM_MAX_EXPORT"}, {"open:" + la, "clear"}},
      {{a, "/open_from_max_export"}, {"open:" + la, "clear"}},
      {{a, "-Open_From_Max_Export"}, {"open:" + la, "clear"}},
      // Before the scene it only clears the name held at that moment.
      {{"/OPEN_FROM_MAX_EXPORT", a}, {"clear", "open:" + la}},
      // Two scenes are opened in turn.
      {{a, b}, {"open:" + la, "open:" + lb}},
      // The class library's own flags and unknown ones do nothing.
      {{"/p", "/dde", "/pt", "-x", "/OPEN_FROM_MAX_EXPORTS", "-OPEN_FROM_MAX", "--OPEN_FROM_MAX_EXPORT"}, {}},
      // The program's own options are flags like any other.
      {{"--lf-screenshot=" + a, "--lf-first-frame"}, {}},
      // An empty argument is no scene.
      {{""}, {}},
      {{"-", a}, {"open:" + la}},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const auto& s : c.args) label += "[" + s + "] ";
    EXPECT_EQ(run(c.args), c.expected) << label;
  }
}

TEST_F(CmdLineTest, RelativePathsAreTakenFromTheStartingFolder) {
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path() / "scenes");
  const auto acts = run({"a.lfd", "./b b.lfd"});
  std::filesystem::current_path(old);
  EXPECT_EQ(acts, (std::vector<std::string>{"open:" + filefun::convert_to_long_file_name(a),
                                            "open:" + filefun::convert_to_long_file_name(b)}));
}

TEST_F(CmdLineTest, AbsolutePathsAreNeverFlags) {
  // Every absolute path begins with "/": a path with a folder in it, or an
  // existing entry, is a path.
  EXPECT_FALSE(CMyCmdLineInfo::IsFlag(a));
  EXPECT_FALSE(CMyCmdLineInfo::IsFlag("/no/such/folder/scene.lfd"));
  EXPECT_FALSE(CMyCmdLineInfo::IsFlag("/tmp"));
  EXPECT_FALSE(CMyCmdLineInfo::IsFlag("/"));
  EXPECT_TRUE(CMyCmdLineInfo::IsFlag("/OPEN_FROM_MAX_EXPORT"));
  EXPECT_TRUE(CMyCmdLineInfo::IsFlag("-OPEN_FROM_MAX_EXPORT"));
  EXPECT_FALSE(CMyCmdLineInfo::IsFlag("scene.lfd"));
  EXPECT_FALSE(CMyCmdLineInfo::IsFlag(""));
  // A scene that does not exist is still a path to open (the world reports it).
  EXPECT_EQ(run({"/no/such/folder/scene.lfd"}).size(), 1u);
}

TEST(StudioOptionsTest, OwnOptionsAreRead) {
  const CStudioOptions o = CStudioOptions::from_args({"scene.lfd", "--lf-screenshot=/tmp/x y.png", "--lf-first-frame"});
  EXPECT_EQ(o.screenshot, "/tmp/x y.png");
  EXPECT_TRUE(o.quit_after_first_frame);
  const CStudioOptions none = CStudioOptions::from_args({"--lf-screenshot", "-lf-first-frame", "/lf-first-frame"});
  EXPECT_EQ(none.screenshot, "");
  EXPECT_FALSE(none.quit_after_first_frame);
}

}  // namespace

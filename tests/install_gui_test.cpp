// An installed copy: `cmake --install` lays out the launcher, the desktop
// entry, the scene type and the icon; the launcher starts the editor from any
// folder; an installation its user cannot write keeps the editor's own
// writes in the user's data folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "core/pak/pakfile.h"
#include "editor/panels/presets/presetlib.h"
#include "outside/lf3d/strinput.h"
#include "platform/process/process.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

void remove_write_permissions(const fs::path& root) {
  const auto no_write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (!e.is_symlink()) fs::permissions(e.path(), no_write, fs::perm_options::remove);
  fs::permissions(root, no_write, fs::perm_options::remove);
}

class InstallTest : public lftest::TempEnvTest {};

TEST_F(InstallTest, ReadOnlyInstallationStartsFromAnyFolderAndWritesIntoTheDataHome) {
  const fs::path prefix = dir.path() / "prefix";
  const auto installed =
      platform::process::run(LF_CMAKE_COMMAND, {"--install", LF_BUILD_DIR, "--prefix", prefix.string()}, lftest::kProgramWaitMs);
  ASSERT_TRUE(installed.exited);
  ASSERT_EQ(installed.exit_code, 0);

  const fs::path lib = prefix / "lib" / "lumenfield";
  EXPECT_TRUE(fs::is_regular_file(lib / "lfd-studio"));
  EXPECT_TRUE(fs::is_regular_file(prefix / "share" / "icons" / "hicolor" / "scalable" / "apps" /
                                  "lumenfield-lfd-studio.svg"));
  const std::string desktop =
      lftest::TempDir::read(prefix / "share" / "applications" / "lumenfield-lfd-studio.desktop");
  EXPECT_NE(desktop.find("\nExec=lfd-studio %f\n"), std::string::npos);
  EXPECT_NE(desktop.find("\nMimeType=application/x-lfd;\n"), std::string::npos);
  const std::string mime = lftest::TempDir::read(prefix / "share" / "mime" / "packages" / "lumenfield-lfd.xml");
  EXPECT_NE(mime.find("<mime-type type=\"application/x-lfd\">"), std::string::npos);
  EXPECT_NE(mime.find("<glob pattern=\"*.lfd\"/>"), std::string::npos);
  EXPECT_FALSE(fs::exists(lib / "tests")) << "test programs are not installed";

  remove_write_permissions(prefix);
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directories(elsewhere);
  const fs::path shot = dir.path() / "shot.png";
  // In sanitizer builds the editor's leak report (the toolkit's D-Bus
  // connection) is not this test's concern; its tests in-process check it.
  setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
  const auto ran = platform::process::run((prefix / "bin" / "lfd-studio").string(),
                                          {(lib / "demo.lfd").string(), "--lf-screenshot=" + shot.string()}, lftest::kProgramWaitMs,
                                          elsewhere.string());
  ASSERT_TRUE(ran.exited);
  EXPECT_EQ(ran.exit_code, 0);
  EXPECT_TRUE(fs::is_regular_file(shot));

  // A library entry saved against that installation lands in the data home.
  const std::string old = appinfo::set_install_path(lib.string());
  PresetKind kind;
  kind.folder = appinfo::get_edit_time_skybox_path();
  kind.ext = ".skybox";
  kind.name_format = "Skybox%.2d";
  kind.write = [](CPakNode* root, CSaveOpt&) { root->create_str_node("SkyBox", "sky"); };
  StrInputHandler prompt = set_str_input_handler([](const StrInputRequest&, std::string& out) {
    out = "mine";
    return true;
  });
  const std::string saved = CPresetLibrary(kind).save_to_library(nullptr, "Skybox00");
  set_str_input_handler(prompt);
  appinfo::set_install_path(old);
  EXPECT_EQ(saved, (dir.path() / "data" / "lumenfield" / "SysDataE" / "skybox" / "mine.skybox").string());
  EXPECT_TRUE(fs::is_regular_file(saved));
  EXPECT_FALSE(fs::exists(lib / "SysDataE" / "skybox" / "mine.skybox"));
}

}  // namespace

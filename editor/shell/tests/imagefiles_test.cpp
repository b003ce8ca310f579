// The animated-texture editor started with an argument vector, the image
// editor list read from the preset file, and the file choice of a texture.
#include "editor/shell/texture/imagefiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "core/ini/inifile.h"
#include "editor/shell/frame/popupmenus.h"
#include "testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

const char kMissing[] = "动画贴图编辑器程序不存在，您可能需要重新安装LFD。";

// Points the process-wide install path at a folder inside the test's temporary directory and puts
// the old path back afterwards. The folder name contains a space, so starting the editor also
// covers a program path with a space in it.
class ImageFiles : public lftest::TempEnvTest {
 protected:
  void SetUp() override { old_install_ = appinfo::set_install_path(inst().string()); }
  void TearDown() override { appinfo::set_install_path(old_install_); }
  fs::path inst() const { return dir.path() / "inst dir"; }
  fs::path out() const { return dir.path() / "args.txt"; }
  // An editor that writes its argument count and arguments, one a line.
  void install_editor() {
    // The script writes to a ".part" file and then renames it, so args.txt appears only once
    // complete. run_and_read relies on this, as it waits just for the file to exist.
    const fs::path p = dir.write("inst dir/AnimTexEditor",
                                 "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"" +
                                     out().string() + ".part\" && mv \"" + out().string() + ".part\" \"" +
                                     out().string() + "\"\n");
    fs::permissions(p, fs::perms::owner_all);
  }
  // Removes the previous output first; otherwise a second run could return the first run's
  // arguments. A timeout gives a marker text that matches no expected output.
  std::string run_and_read(const std::string& file) {
    fs::remove(out());
    RunAnimTexEditor(file);
    if (!lftest::wait_until([&]() { return fs::exists(out()); })) return "<not started>";
    return lftest::TempDir::read(out());
  }

  lftest::MessageBoxRecorder boxes;
  std::string old_install_;
};

TEST_F(ImageFiles, AnimTexEditorGetsTheFileAsOneArgument) {
  install_editor();
  EXPECT_EQ(run_and_read("/x/a b/x.atx"), "1\n/x/a b/x.atx\n");
  // Quotes, semicolons, $( ) and * arrive unchanged as one argument, which shows that no shell
  // interprets the name.
  EXPECT_EQ(run_and_read("it's; $(rm -rf x) *.atx"), "1\nit's; $(rm -rf x) *.atx\n");
  // An empty name passes no argument at all, so the count is 0 rather than 1 with an empty line.
  EXPECT_EQ(run_and_read(""), "0\n");
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(ImageFiles, MissingAnimTexEditorIsToldAndNothingStarts) {
  RunAnimTexEditor("/x/a.atx");
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{kMissing});
  EXPECT_FALSE(fs::exists(out()));
  // A file of the name that cannot run is no better.
  boxes.clear();
  dir.write("inst dir/AnimTexEditor", "not a program");
  // The file now exists but has no execute permission, and the same message is expected.
  fs::permissions(inst() / "AnimTexEditor", fs::perms::owner_read | fs::perms::owner_write);
  RunAnimTexEditor("/x/a.atx");
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{kMissing});
}

TEST_F(ImageFiles, EditorListComesFromThePresetFile) {
  // The old entry shows that loading replaces the list, even when no editors are stored yet.
  std::vector<std::string> list = {"left over"};
  LoadImgEditorList(list);
  EXPECT_TRUE(list.empty());
  fs::create_directories(inst() / "SysDataE");
  inifile::save_str_list_to_ini(appinfo::get_preset_ini(), "img_editors", {"/usr/bin/gimp", "/opt/paint it/run"});
  LoadImgEditorList(list);
  EXPECT_EQ(list, (std::vector<std::string>{"/usr/bin/gimp", "/opt/paint it/run"}));
}

TEST_F(ImageFiles, OnlyTheFileCommandAsksForAFile) {
  lftest::FileDialogScript dialogs;
  dialogs.accept({"/pics/wall.png"});
  EXPECT_EQ(PickImageFile(ID_IMG_PICK_FILE, "/old.png"), "/pics/wall.png");
  dialogs.cancel();
  // Cancelling yields an empty string, not the old path passed in.
  EXPECT_EQ(PickImageFile(ID_IMG_PICK_FILE, "/old.png"), "");
  EXPECT_EQ(PickImageFile(ID_IMG_VIEW, "/old.png"), "");
  // Only the two ID_IMG_PICK_FILE calls opened a dialog; ID_IMG_VIEW returned empty without
  // asking.
  EXPECT_EQ(dialogs.requests().size(), 2u);
}

}  // namespace

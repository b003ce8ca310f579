// Installing the plug-in into one installation: the checks before the copy,
// the copy that replaces the old file by a rename, lfxmax.cfg, and failures
// that leave both as they were.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "maxplug/installer/plugininstall.h"
#include "testsupport/maxfixture.h"
#include "testsupport/owndisk.h"

namespace {

namespace fs = std::filesystem;
using platform::ui::Icon;

class PluginInstallTest : public lftest::MaxInstallTest {
 protected:
  std::string exe(int n) const { return (max(n) / "3dsmax.exe").string(); }
  std::string dlu(const fs::path& folder, int n) const {
    return lftest::TempDir::read(folder / ("LfxPlug" + std::to_string(n) + ".dlu"));
  }
  static std::string success(int n) {
    const std::string d = std::to_string(n);
    return "LFD-for-Max" + d + " 插件安装成功！将在下一次启动3dsmax" + d + "时生效。";
  }
  // The box of a copy that failed, up to the system's reason.
  std::string copy_failed(int n) const {
    const std::string name = "LfxPlug" + std::to_string(n) + ".dlu";
    return "复制文件失败！请关闭正在运行的3dsmax " + std::to_string(n) + "，然后再试一次！\n\n" +
           (install() / name).string() + " -> " + (max(n) / "stdplugs" / name).string() + ": ";
  }
  std::string cfg_failed() const { return "lfxmax.cfg 写入失败 (" + cfg().string() + ": "; }
  std::vector<std::string> stdplugs(int n) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(max(n) / "stdplugs")) names.push_back(e.path().filename().string());
    return names;
  }
  lftest::MessageBoxRecorder boxes;
};

TEST_F(PluginInstallTest, CopiesThePluginOfTheReleaseAndRecordsBothFolders) {
  ASSERT_EQ(install_max_plugin(exe(7)), 1);
  EXPECT_EQ(dlu(max(7) / "stdplugs", 7), dlu(install(), 7));
  EXPECT_EQ(stdplugs(7), std::vector<std::string>{"LfxPlug7.dlu"});  // no temporary left
  EXPECT_EQ(lftest::TempDir::read(cfg()),
            "[setting]\r\nlf_app_path=" + folder(install()) + "\r\nmax7_path=" + folder(max(7)) + "\r\n");
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, success(7));
  EXPECT_EQ(boxes.boxes()[0].icon, Icon::None);

  // Release 5 after 7: the other keys stay, its own comes last.
  ASSERT_EQ(install_max_plugin(exe(5)), 1);
  EXPECT_EQ(lftest::TempDir::read(cfg()), "[setting]\r\nlf_app_path=" + folder(install()) + "\r\nmax7_path=" +
                                              folder(max(7)) + "\r\nmax5_path=" + folder(max(5)) + "\r\n");
  EXPECT_EQ(boxes.boxes()[1].text, success(5));
  EXPECT_EQ(boxes.boxes()[1].icon, Icon::Information);
}

TEST_F(PluginInstallTest, ReplacesAnOldPluginFile) {
  dir.write("max6/stdplugs/LfxPlug6.dlu", "old plug-in");
  ASSERT_EQ(install_max_plugin(exe(6)), 1);
  EXPECT_EQ(dlu(max(6) / "stdplugs", 6), dlu(install(), 6));
  EXPECT_EQ(stdplugs(6), std::vector<std::string>{"LfxPlug6.dlu"});
}

TEST_F(PluginInstallTest, FoldersAreStoredInTheFileCodePage) {
  const fs::path lamp = T() / "灯";
  fs::copy(max(7), lamp, fs::copy_options::recursive);
  ASSERT_EQ(install_max_plugin((lamp / "3dsmax.exe").string()), 1);
  const std::string bytes = lftest::TempDir::read(cfg());
  EXPECT_NE(bytes.find("max7_path=" + T().string() + "/\xB5\xC6/\r\n"), std::string::npos) << bytes;
}

TEST_F(PluginInstallTest, RefusesWhatIsNoInstallationOfASupportedRelease) {
  dir.write("max4/3dsmax.exe", lftest::max_version_record(0x00040000, 0x00040000));
  fs::create_directories(T() / "max4" / "stdplugs");
  struct Case {
    std::string exe;
    std::string message;
  };
  const std::string missing = (T() / "none" / "3dsmax.exe").string();
  const Case cases[] = {
      {missing, "安装失败，无法找到文件: " + missing},
      {(T() / "bad" / "3dsmax.exe").string(), "无法得到Max版本号，注册失败！"},
      {(T() / "max4" / "3dsmax.exe").string(), "该Max版本小于5，无法应用该插件!"},
      {exe(9), "该Max版本大于8，无法应用该插件!"},
  };
  for (const Case& c : cases) {
    boxes.clear();
    EXPECT_EQ(install_max_plugin(c.exe), 0) << c.exe;
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.message});
  }
  EXPECT_TRUE(fs::is_empty(max(9) / "stdplugs"));
  EXPECT_TRUE(fs::is_empty(T() / "max4" / "stdplugs"));
  EXPECT_FALSE(fs::exists(cfg()));
}

TEST_F(PluginInstallTest, MissingPluginFileOfTheInstallationFolder) {
  fs::remove(install() / "LfxPlug8.dlu");
  EXPECT_EQ(install_max_plugin(exe(8)), 0);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Max插件文件不存在！注册失败！"});
  EXPECT_FALSE(fs::exists(cfg()));
}

TEST_F(PluginInstallTest, FailedCopyLeavesNoTemporaryAndWritesNothing) {
  fs::create_directories(max(6) / "stdplugs" / "LfxPlug6.dlu");  // in the way of the rename
  EXPECT_EQ(install_max_plugin(exe(6)), 0);
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, copy_failed(6) + "Is a directory");
  EXPECT_EQ(boxes.boxes()[0].icon, Icon::Error);
  EXPECT_EQ(stdplugs(6), std::vector<std::string>{"LfxPlug6.dlu"});
  EXPECT_TRUE(fs::is_directory(max(6) / "stdplugs" / "LfxPlug6.dlu"));
  EXPECT_FALSE(fs::exists(cfg()));
}

TEST_F(PluginInstallTest, UnwritableSettingsAreReportedNotCalledASuccess) {
  // The settings file is a folder.
  fs::create_directories(cfg());
  EXPECT_EQ(install_max_plugin(exe(7)), 0);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{cfg_failed() + "Is a directory)"});
  EXPECT_TRUE(fs::is_empty(max(7) / "stdplugs"));  // the plug-in did not go in alone
  fs::remove(cfg());

  // A folder name that is no text cannot be written in the file code page.
  boxes.clear();
  const fs::path odd = T() / "odd\xFF";
  fs::copy(max(7), odd, fs::copy_options::recursive);
  EXPECT_EQ(install_max_plugin((odd / "3dsmax.exe").string()), 0);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{cfg_failed() + "Invalid or incomplete multibyte or wide character)"});
  EXPECT_TRUE(fs::is_empty(odd / "stdplugs"));
  EXPECT_FALSE(fs::exists(cfg()));
}

// A step that fails at any point of an installation (writing the plug-in,
// writing the settings, or the settings taking their name after the plug-in
// took its own) leaves the installation's folder and the settings folder
// byte for byte as they were, and says which file and why; with the way
// clear the same installation goes through.
TEST_F(PluginInstallTest, AFailedStepLeavesThePluginAndTheSettingsAsTheyWere) {
  owndisk::ThreadMounts mounts;
  dir.write("max7/stdplugs/LfxPlug7.dlu", "old plug-in");
  dir.write("config/lumenfield/lfxmax.cfg", "[setting]\r\nlf_app_path=/old/\r\nmax5_path=" + folder(max(5)) + "\r\n");
  enum class Lock { plugin_folder, settings_folder, settings_file };
  struct Case {
    const char* what;
    int n;  // 7 has an old plug-in, 8 none
    Lock lock;
    std::string message;  // up to the reason
  };
  const Case cases[] = {
      {"plug-in folder read-only", 7, Lock::plugin_folder, copy_failed(7)},
      {"settings folder read-only", 7, Lock::settings_folder, cfg_failed()},
      {"settings file cannot be replaced: the old plug-in comes back", 7, Lock::settings_file, cfg_failed()},
      {"settings file cannot be replaced: the new plug-in goes", 8, Lock::settings_file, cfg_failed()},
  };
  int tried = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    const auto max_before = tree(max(c.n));
    const auto settings_before = tree(cfg().parent_path());
    std::string reason;
    {
      std::unique_ptr<owndisk::UnwritableFolder> folder;
      std::unique_ptr<owndisk::ImmutableFile> file;
      if (c.lock == Lock::settings_file) {
        file = std::make_unique<owndisk::ImmutableFile>(cfg());
        if (file->ok()) reason = "Operation not permitted";
      } else {
        folder = std::make_unique<owndisk::UnwritableFolder>(
            mounts, c.lock == Lock::plugin_folder ? max(c.n) / "stdplugs" : cfg().parent_path());
        reason = folder->reason();
      }
      if (reason.empty()) continue;  // nothing stops this user here
      ++tried;
      EXPECT_EQ(install_max_plugin(exe(c.n)), 0);
    }
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, c.message + reason + (c.lock == Lock::plugin_folder ? "" : ")"));
    EXPECT_EQ(tree(max(c.n)), max_before);
    EXPECT_EQ(tree(cfg().parent_path()), settings_before);
  }
  if (tried == 0) GTEST_SKIP() << "nothing stops this user from writing here";

  boxes.clear();
  ASSERT_EQ(install_max_plugin(exe(7)), 1);
  EXPECT_EQ(dlu(max(7) / "stdplugs", 7), dlu(install(), 7));
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{success(7)});
}

TEST_F(PluginInstallTest, SecondInstallLeavesTheSettingsFileAlone) {
  ASSERT_EQ(install_max_plugin(exe(7)), 1);
  const std::string bytes = lftest::TempDir::read(cfg());
  const auto written = fs::last_write_time(cfg());
  struct stat before {};
  ::stat(cfg().c_str(), &before);
  ASSERT_EQ(install_max_plugin(exe(7)), 1);
  struct stat after {};
  ::stat(cfg().c_str(), &after);
  EXPECT_EQ(lftest::TempDir::read(cfg()), bytes);
  EXPECT_EQ(after.st_ino, before.st_ino);  // not rewritten
  EXPECT_EQ(fs::last_write_time(cfg()), written);
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{success(7), success(7)}));
}

}  // namespace

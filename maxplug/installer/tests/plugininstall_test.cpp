// Installing the plug-in into one installation: the checks before the copy,
// the copy that replaces the old file by a rename, and lfxmax.cfg.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "maxplug/installer/plugininstall.h"
#include "testsupport/maxfixture.h"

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
  EXPECT_EQ(boxes.boxes()[0].text, "复制文件失败！请关闭正在运行的3dsmax 6，然后再试一次！\n\n");
  EXPECT_EQ(boxes.boxes()[0].icon, Icon::Error);
  EXPECT_EQ(stdplugs(6), std::vector<std::string>{"LfxPlug6.dlu"});
  EXPECT_TRUE(fs::is_directory(max(6) / "stdplugs" / "LfxPlug6.dlu"));
  EXPECT_FALSE(fs::exists(cfg()));
}

TEST_F(PluginInstallTest, UnwritableSettingsAreReportedNotCalledASuccess) {
  const std::string message = "lfxmax.cfg 写入失败: " + cfg().string();
  // The settings file is a folder.
  fs::create_directories(cfg());
  EXPECT_EQ(install_max_plugin(exe(7)), 0);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{message});
  fs::remove(cfg());

  // A folder name that is no text cannot be written in the file code page.
  boxes.clear();
  const fs::path odd = T() / "odd\xFF";
  fs::copy(max(7), odd, fs::copy_options::recursive);
  EXPECT_EQ(install_max_plugin((odd / "3dsmax.exe").string()), 0);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{message});
  EXPECT_FALSE(fs::exists(cfg()));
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

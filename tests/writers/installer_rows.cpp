// maxplugreg's writers, reached through its dialog's 安装: the plug-in into
// a release's stdplugs/, lfxmax.cfg in the settings folder and the bake
// script of a release. At the moment each failure's box shows, nothing the
// installer staged (".~lfinst-*") may still lie in any of those folders:
// the user reads the box with the folders as they were.
#include <QLineEdit>
#include <QPushButton>

#include <memory>

#include "core/appinfo/appinfo.h"
#include "maxplug/installer/registplugdlg.h"
#include "platform/ui/ui.h"
#include "testsupport/maxfixture.h"
#include "tests/writers/writers.h"

namespace writers {

namespace {

// A bake script of release 5 holding the texts the installer changes.
const char* const kBakeScript5 =
    "macroScript BakeTextures\r\n"
    "(\r\n"
    "  if newFileLoaded == true or initialRender == true then ( init() )\r\n"
    "  validateDirectory( commonBakeProps.GetFilePath() )\r\n"
    "  commonBakeProps.dUseShader.selection = getINIConfigData \"Common\" \"shader\" 1\r\n"
    ")\r\n";

std::string as_folder(const fs::path& p) { return p.string() + "/"; }

// Installations of releases 5 and 7 in the row's folder (an old plug-in in
// release 7's stdplugs/), the installer's folder "L/" with the plug-ins, and
// lfxmax.cfg naming the releases `remembered` lists.
void make_installations(Run& run, const std::vector<int>& remembered) {
  const fs::path t = run.dir().path();
  for (int n : {5, 7}) {
    const fs::path max = t / ("max" + std::to_string(n));
    ASSERT_TRUE(lftest::copy_max_host(max / "3dsmax.exe", n));
    run.dir().write("max" + std::to_string(n) + "/3dsmax.ini", "");
    fs::create_directories(max / "stdplugs");
    const std::string plug = "LfxPlug" + std::to_string(n) + ".dlu";
    fs::create_directories(t / "L");
    fs::copy_file(Run::build_install() / plug, t / "L" / plug);
  }
  run.dir().write("max7/stdplugs/LfxPlug7.dlu", "the plug-in installed before");
  run.dir().write("max5/UI/Macroscripts/Macro_BakeTextures.mcr", kBakeScript5);
  std::string cfg = "[setting]\r\n";
  for (int n : remembered) cfg += "max" + std::to_string(n) + "_path=" + as_folder(t / ("max" + std::to_string(n))) + "\r\n";
  run.dir().write("config/lumenfield/lfxmax.cfg", cfg);
}

// What the installer's folders held at each of its boxes.
struct AtBoxes {
  std::vector<std::string> staged;  // names of staged files seen, with their folder
  int boxes = 0;
};

// 安装 in the installer's dialog, the installation folder being "L/". At
// every box the installer's folders are looked at before it is answered.
void install(Run& run, const std::shared_ptr<AtBoxes>& at) {
  const fs::path t = run.dir().path();
  const std::string old_install = appinfo::set_install_path(as_folder(t / "L"));
  platform::ui::MessageBoxHandler recorder;
  recorder = platform::ui::set_message_box_handler([&](const platform::ui::MessageBoxRequest& r) {
    ++at->boxes;
    for (const fs::path& folder : {t / "max5" / "stdplugs", t / "max7" / "stdplugs", t / "config" / "lumenfield",
                                   t / "max5" / "UI" / "Macroscripts"})
      for (const std::string& name : lftest::TempDir::names_in(folder))
        if (name.rfind(".~lfinst", 0) == 0) at->staged.push_back((folder / name).string());
    return recorder(r);
  });
  {
    CRegistPlugDlg dlg;
    dlg.show();
    if (auto* button = dlg.findChild<QPushButton*>(QStringLiteral("ctl_1")))
      button->click();
    else
      ADD_FAILURE() << "no 安装 button";
    EXPECT_TRUE(dlg.isVisible()) << "a failed installation closed the dialog";
  }
  platform::ui::set_message_box_handler(recorder);
  appinfo::set_install_path(old_install);
}

Row installer_row(Disk disk, const std::string& what, std::vector<int> remembered,
                  std::function<fs::path(const fs::path&)> folder, std::vector<std::string> told) {
  Row r;
  r.writer = "maxplugreg 安装: " + what;
  r.disk = disk;
  r.prepare = [remembered, folder](Run& run) -> fs::path {
    make_installations(run, remembered);
    return folder(run.dir().path());
  };
  auto at = std::make_shared<AtBoxes>();
  r.act = [at](Run& run) { install(run, at); };
  r.told = std::move(told);
  r.check = [at](Run& run) {
    EXPECT_GT(at->boxes, 0);
    EXPECT_EQ(lftest::TempDir::read(run.dir().path() / "max7" / "stdplugs" / "LfxPlug7.dlu"),
              "the plug-in installed before");
    EXPECT_TRUE(at->staged.empty()) << "staged files still there when a box showed: "
                                    << ::testing::PrintToString(at->staged);
  };
  return r;
}

}  // namespace

std::vector<Row> installer_rows() {
  std::vector<Row> rows;
  for (Disk disk : {Disk::read_only, Disk::full}) {
    rows.push_back(installer_row(disk, "the plug-in into stdplugs/", {7},
                                 [](const fs::path& t) { return t / "max7" / "stdplugs"; },
                                 {"复制文件失败！请关闭正在运行的3dsmax 7，然后再试一次！",
                                  "{dir}/L/LfxPlug7.dlu -> {folder}/LfxPlug7.dlu: {why}"}));
    // The plug-in is staged whole beside the old one before the settings
    // fail: it must be gone by the box.
    rows.push_back(installer_row(disk, "lfxmax.cfg", {7},
                                 [](const fs::path& t) { return t / "config" / "lumenfield"; },
                                 {"lfxmax.cfg 写入失败 ({folder}/lfxmax.cfg: {why})"}));
    rows.push_back(installer_row(disk, "the bake script of release 5", {5},
                                 [](const fs::path& t) { return t / "max5" / "UI" / "Macroscripts"; },
                                 {"脚本文件写入失败, {folder}/Macro_BakeTextures.mcr: {why}"}));
  }
  return rows;
}

}  // namespace writers

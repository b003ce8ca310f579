#include "maxplug/installer/plugininstall.h"

#include <cerrno>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "maxplug/installer/maxfinder.h"
#include "maxplug/installer/replacefiles.h"
#include "maxplug/lfxmaxcfg.h"
#include "platform/codepage/codepage.h"
#include "platform/ini/ini.h"
#include "platform/ui/ui.h"

namespace {

using platform::ui::Buttons;
using platform::ui::Icon;

void box(const std::string& text, Icon icon = Icon::None) { platform::ui::message_box(text, {}, Buttons::Ok, icon); }

// True when a path survives the trip into the file code page and back, so
// that what the file holds names the same folder.
bool storable(const std::string& path) {
  return platform::codepage::from_file(platform::codepage::to_file(path)) == path;
}

// Stages lfxmax.cfg with the editor's folder and the release's folder
// (nothing when it says so already). What the new file would say is read
// back before it is staged, so a success box is never shown for a file that
// does not say what it should. 0, or the system's error.
int stage_cfg(CReplaceFiles& files, int version, const std::string& max_folder, std::string& cfg_path) {
  const std::string app = appinfo::get_install_path();
  const std::string key = "max" + std::to_string(version) + "_path";
  cfg_path = platform::ini::resolve_path(maxplug::kCfgFile);
  if (!storable(app) || !storable(max_folder)) return EILSEQ;
  platform::ini::Document doc;
  if (!doc.load(maxplug::kCfgFile)) return doc.error() ? doc.error() : EIO;
  if (!doc.set(maxplug::kCfgSection, maxplug::kAppPathKey, app) || !doc.set(maxplug::kCfgSection, key, max_folder))
    return EINVAL;
  if (!doc.changed()) return 0;
  platform::ini::Document back;
  back.parse(doc.bytes());
  if (back.get_string(maxplug::kCfgSection, maxplug::kAppPathKey) != app ||
      back.get_string(maxplug::kCfgSection, key) != max_folder)
    return EINVAL;
  return files.stage(doc.path(), doc.bytes());
}

}  // namespace

int install_max_plugin(const std::string& exe) {
  if (!filefun::file_exist(exe)) {
    box("安装失败，无法找到文件: " + exe);
    return 0;
  }
  const int version = get_max_version(exe);
  if (version == 0) {
    box("无法得到Max版本号，注册失败！");
    return 0;
  }
  if (version > maxplug::kLastMax) {
    box("该Max版本大于8，无法应用该插件!");
    return 0;
  }
  if (version < maxplug::kFirstMax) {
    box("该Max版本小于5，无法应用该插件!");
    return 0;
  }
  const std::string digit = std::to_string(version);
  const std::string name = "LfxPlug" + digit + ".dlu";
  const std::string source = appinfo::get_install_path() + name;
  const std::string max_folder = filefun::get_file_path(exe);
  const std::string target = max_folder + "stdplugs/" + name;
  if (!filefun::file_exist(source)) {
    box("Max插件文件不存在！注册失败！");
    return 0;
  }
  // The plug-in and the settings go in together or not at all: each is
  // written whole beside its file first and only then takes its name. A
  // running modelling program keeps the old plug-in it has loaded; its next
  // start gets the new one.
  CReplaceFiles files;
  // Each failure's box shows once the staged files are gone: the user reads
  // it with the folder as it was, its room given back.
  const auto copy_failed = [&](int err) {
    files.discard();
    box("复制文件失败！请关闭正在运行的3dsmax " + digit + "，然后再试一次！\n\n" +
            filefun::copy_failure_text(source, target, err),
        Icon::Error);
    return 0;
  };
  const auto cfg_failed = [&](const std::string& cfg_path, int err) {
    files.discard();
    box("lfxmax.cfg 写入失败" + filefun::failure_note(cfg_path, err));
    return 0;
  };
  if (const int err = files.stage_copy(target, source)) return copy_failed(err);
  std::string cfg_path;
  if (const int err = stage_cfg(files, version, max_folder, cfg_path)) return cfg_failed(cfg_path, err);
  if (const int err = files.commit()) return files.failed() == target ? copy_failed(err) : cfg_failed(cfg_path, err);
  box("LFD-for-Max" + digit + " 插件安装成功！将在下一次启动3dsmax" + digit + "时生效。",
      version == maxplug::kFirstMax ? Icon::Information : Icon::None);
  return 1;
}

#include "maxplug/installer/plugininstall.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "maxplug/installer/maxfinder.h"
#include "maxplug/lfxmaxcfg.h"
#include "platform/codepage/codepage.h"
#include "platform/ini/ini.h"
#include "platform/ui/ui.h"

namespace {

using platform::ui::Buttons;
using platform::ui::Icon;

void box(const std::string& text, Icon icon = Icon::None) { platform::ui::message_box(text, {}, Buttons::Ok, icon); }

bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(const std::string& path, std::string& bytes, mode_t& mode) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) mode = st.st_mode & 07777;
  char buf[65536];
  while (ok) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok;
}

// A program of the modelling package may have the old plug-in mapped while
// it runs; writing into that file would change the code under it. The new
// file is written beside it under a temporary name and then renamed over it,
// so the running program keeps the old file and the next start gets the new.
bool replace_by_copy(const std::string& source, const std::string& target) {
  std::string bytes;
  mode_t mode = 0644;
  if (!read_all(source, bytes, mode)) return false;
  std::string tmp = filefun::get_file_path(target) + "." + filefun::get_pure_filename(target, 1) + ".XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return false;
  tmp = name.data();
  bool ok = write_all(fd, bytes) && fchmod(fd, mode) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = std::rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

// True when a path survives the trip into the file code page and back, so
// that what the file holds names the same folder.
bool storable(const std::string& path) {
  return platform::codepage::from_file(platform::codepage::to_file(path)) == path;
}

// Records the editor's folder and the release's folder; the file is written
// once and read back, so a success box is never shown for a file that does
// not say what it should.
bool record_in_cfg(int version, const std::string& max_folder, std::string& cfg_path) {
  const std::string app = appinfo::get_install_path();
  const std::string key = "max" + std::to_string(version) + "_path";
  cfg_path = platform::ini::resolve_path(maxplug::kCfgFile);
  if (!storable(app) || !storable(max_folder)) return false;
  platform::ini::Document doc;
  if (!doc.load(maxplug::kCfgFile)) return false;
  if (!doc.set(maxplug::kCfgSection, maxplug::kAppPathKey, app)) return false;
  if (!doc.set(maxplug::kCfgSection, key, max_folder)) return false;
  if (!doc.save()) return false;
  platform::ini::Document back;
  return back.load(maxplug::kCfgFile) && back.get_string(maxplug::kCfgSection, maxplug::kAppPathKey) == app &&
         back.get_string(maxplug::kCfgSection, key) == max_folder;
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
  if (!replace_by_copy(source, target)) {
    box("复制文件失败！请关闭正在运行的3dsmax " + digit + "，然后再试一次！\n\n", Icon::Error);
    return 0;
  }
  std::string cfg_path;
  if (!record_in_cfg(version, max_folder, cfg_path)) {
    box("lfxmax.cfg 写入失败: " + cfg_path);
    return 0;
  }
  box("LFD-for-Max" + digit + " 插件安装成功！将在下一次启动3dsmax" + digit + "时生效。",
      version == maxplug::kFirstMax ? Icon::Information : Icon::None);
  return 1;
}

/*
 * Reads and writes string and integer settings in ini files through QSettings, and looks up
 * machine-wide values and the processor's name. A Profile holds just two names; each call works
 * out the file path again and opens its own QSettings, so nothing is cached between calls. Reads
 * and writes alike build their key with settings_key, which keeps them on the same entry. The
 * machine store path and the cpuinfo path are process-wide and can be replaced at run time.
 */
#include "platform/registry/registry.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/folders/folders.h"
#include "platform/ini/ini.h"
#include "platform/userfile/userfile.h"

namespace platform::registry {
namespace {

const char kDefaultMachineStore[] = "/etc/lumenfield/registry.conf";
const char kDefaultCpuinfo[] = "/proc/cpuinfo";

// Guards the two paths below and is held just long enough to copy or swap them. It is not
// recursive, so machine_string, which locks it through machine_store, must not be called with it
// held.
std::mutex g_mutex;
std::string g_machine_store = kDefaultMachineStore;
std::string g_cpuinfo = kDefaultCpuinfo;

// One part of a file path made from a registry name: no folder separators,
// never "." or "..".
std::string file_part(std::string s) {
  // "a/b" and "a\b" both become "a_b", so such names share one file; an empty name becomes "_" and
  // ".." becomes "_..".
  for (char& c : s)
    if (c == '/' || c == '\\') c = '_';
  if (s.empty() || s == "." || s == "..") s = "_" + s;
  return s;
}

// QSettings separates groups with '/', so "Hardware\System\" with name "Id" gives
// "Hardware/System/Id". An empty section leaves the bare name. Separators inside the name are not
// converted.
QString settings_key(const std::string& section, const std::string& name) {
  std::string key = section;
  for (char& c : key)
    if (c == '\\') c = '/';
  while (!key.empty() && key.back() == '/') key.pop_back();
  if (!key.empty()) key += '/';
  key += name;
  return QString::fromStdString(key);
}

std::string trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

}  // namespace

Profile::Profile(std::string company, std::string app) : company_(std::move(company)), app_(std::move(app)) {}

std::string Profile::file() const {
  return folders::config_home() + file_part(company_) + "/" + file_part(app_) + ".conf";
}

bool Profile::contains(const std::string& section, const std::string& name) const {
  QSettings s(QString::fromStdString(file()), QSettings::IniFormat);
  return s.contains(settings_key(section, name));
}

std::string Profile::get_string(const std::string& section, const std::string& name, const std::string& def) const {
  QSettings s(QString::fromStdString(file()), QSettings::IniFormat);
  QVariant v = s.value(settings_key(section, name));
  return v.isValid() ? v.toString().toStdString() : def;
}

int Profile::get_int(const std::string& section, const std::string& name, int def) const {
  std::string v = get_string(section, name);
  // Missing and empty look the same here, because get_string is called with its empty default.
  return v.empty() ? def : ini::leading_int(v);
}

bool Profile::set_string(const std::string& section, const std::string& name, const std::string& value,
                         std::string* why) {
  const std::string path = file();
  // Must be listed before the sync, which may create folders; afterwards a new folder could not be
  // told from an old one, and a failed write would not know what to take back.
  const std::vector<std::string> missing = folders::folders_to_make(path);
  QSettings s(QString::fromStdString(path), QSettings::IniFormat);
  s.setValue(settings_key(section, name), QString::fromStdString(value));
  s.sync();
  if (s.status() == QSettings::NoError) return true;
  folders::remove_made_folders(missing);
  // QSettings keeps the system's reason to itself: a file of the new size
  // is tried where it would go.
  if (why) {
    struct stat st {};
    // A rough upper size: 1000 bytes on disk and a 5-byte value give 1069. A file that is not
    // there counts as 0.
    const std::uintmax_t size = (::stat(path.c_str(), &st) == 0 ? std::uintmax_t(st.st_size) : 0) + value.size() + 64;
    *why = folders::write_failure_reason(path.substr(0, path.find_last_of('/') + 1), size);
    // The trial may find nothing wrong, yet the caller still needs a reason.
    if (why->empty()) *why = userfile::error_text(EIO);
  }
  return false;
}

bool Profile::set_int(const std::string& section, const std::string& name, int value) {
  return set_string(section, name, ini::format_int(value));
}

bool Profile::remove(const std::string& section, const std::string& name) {
  const std::string path = file();
  const std::vector<std::string> missing = folders::folders_to_make(path);
  QSettings s(QString::fromStdString(path), QSettings::IniFormat);
  // QSettings also removes any settings nested below this key.
  s.remove(settings_key(section, name));
  s.sync();
  if (s.status() == QSettings::NoError) return true;
  folders::remove_made_folders(missing);
  return false;
}

Profile user_profile(const std::string& company, const std::string& app) { return Profile(company, app); }

std::string machine_store() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_machine_store;
}

std::string set_machine_store(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string old = g_machine_store;
  g_machine_store = path.empty() ? std::string(kDefaultMachineStore) : path;
  return old;
}

std::optional<std::string> machine_string(const std::string& key, const std::string& name) {
  // Read only: this QSettings object is never written to, so it never syncs.
  QSettings s(QString::fromStdString(machine_store()), QSettings::IniFormat);
  QVariant v = s.value(settings_key(key, name));
  // A stored empty text is still a value, so callers can tell it from a missing one.
  if (!v.isValid()) return std::nullopt;
  return v.toString().toStdString();
}

std::string set_cpuinfo_file(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string old = g_cpuinfo;
  g_cpuinfo = path.empty() ? std::string(kDefaultCpuinfo) : path;
  return old;
}

std::string processor_name() {
  std::optional<std::string> id = machine_string("Hardware\\Description\\System\\CentralProcessor\\0", "Identifier");
  // A blank identifier counts as unset and falls through to the cpuinfo file.
  if (id && !trim(*id).empty()) return trim(*id);
  std::string path;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    path = g_cpuinfo;
  }
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::string::size_type colon = line.find(':');
    if (colon == std::string::npos) continue;
    // Splits at the first colon, so later colons stay in the name. An unreadable file skips the
    // loop and gives an empty name.
    if (trim(line.substr(0, colon)) == "model name") return trim(line.substr(colon + 1));
  }
  return {};
}

}  // namespace platform::registry

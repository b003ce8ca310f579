/*
 * Reads and writes typed settings as text in ini files, passing each path through normalize_path
 * first. Integer and float reads go through the string read, with the default turned into text,
 * and the BOOL read builds on the integer one. The list calls instead load one document and work
 * on it, so a list costs one load rather than one per item. The save calls return 1 for success
 * and 0 for failure.
 */
#include "core/ini/inifile.h"

#include <cerrno>
#include <cstdio>
#include <optional>

#include "core/file/filefun.h"
#include "platform/ini/ini.h"

namespace {

constexpr int kMaxListItems = 65536;

std::string path_of(const std::string& file) { return filefun::normalize_path(file); }

std::string item_key(int i) { return "str" + std::to_string(i); }

}  // namespace

std::string inifile::get_str_setting(const std::string& file, const std::string& section, const std::string& key,
                                     const std::string& def) {
  return platform::ini::get_string(path_of(file), section, key, def);
}

int inifile::save_str_setting(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& text) {
  return platform::ini::set_string(path_of(file), section, key, text) ? 1 : 0;
}

int inifile::get_int_setting(const std::string& file, const std::string& section, const std::string& key, int def) {
  // The default travels as text, as the classic reader passed it.
  return platform::ini::leading_int(get_str_setting(file, section, key, platform::ini::format_int(def)));
}

int inifile::save_int_setting(const std::string& file, const std::string& section, const std::string& key,
                              int value) {
  return platform::ini::set_int(path_of(file), section, key, value) ? 1 : 0;
}

int inifile::get_BOOL_setting(const std::string& file, const std::string& section, const std::string& key, int def) {
  // A value is judged by its leading integer: "2" gives 1, while a word such as "true" has no
  // digits and gives 0.
  return get_int_setting(file, section, key, def ? 1 : 0) ? 1 : 0;
}

int inifile::save_BOOL_setting(const std::string& file, const std::string& section, const std::string& key,
                               int value) {
  return save_str_setting(file, section, key, value ? "1" : "0");
}

float inifile::get_float_setting(const std::string& file, const std::string& section, const std::string& key,
                                 float def) {
  // The default is rounded to six decimals on its way through text, so a missing key with a
  // default of 0.1234567 gives about 0.123457, and a default of 0.0000001 gives 0.
  const std::string text = get_str_setting(file, section, key, platform::ini::format_fixed(def, 6));
  return static_cast<float>(platform::ini::leading_double(text));
}

int inifile::save_float_setting(const std::string& file, const std::string& section, const std::string& key,
                                float value) {
  return platform::ini::set_double(path_of(file), section, key, value, 6) ? 1 : 0;
}

void inifile::get_str_list_from_ini(const std::string& file, const std::string& section,
                                    std::vector<std::string>& out) {
  // Emptied before the load, so a file that cannot be loaded leaves an empty list and not the
  // caller's old items.
  out.clear();
  platform::ini::Document doc;
  if (!doc.load(platform::ini::resolve_path(path_of(file)))) return;
  std::optional<std::string> count_text = doc.get(section, "count");
  int count = count_text ? platform::ini::leading_int(*count_text) : 0;
  if (count <= 0) return;
  // The limit must come before the reserve and the loop, or a damaged count such as 2000000000
  // would ask for that many strings.
  if (count > kMaxListItems) count = kMaxListItems;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out.push_back(doc.get_string(section, item_key(i), ""));
}

int inifile::save_str_list_to_ini(const std::string& file, const std::string& section,
                                  const std::vector<std::string>& items, int* err) {
  platform::ini::Document doc;
  if (err) *err = 0;
  // A failed load ends the call before anything is changed, so the file is not replaced by a
  // document that lacks its other settings.
  if (!doc.load(platform::ini::resolve_path(path_of(file)))) {
    if (err) *err = doc.error();
    return 0;
  }
  bool ok = doc.set(section, "count", platform::ini::format_int(static_cast<long long>(items.size())));
  // These changes are made in the loaded document; the save below is what puts them in the file.
  // The first refused item stops the loop, and the call then returns without saving, so no
  // half-written list reaches the file.
  for (std::size_t i = 0; ok && i < items.size(); ++i) ok = doc.set(section, item_key(static_cast<int>(i)), items[i]);
  if (!ok) {
    if (err) *err = EINVAL;
    return 0;
  }
  if (!doc.save()) {
    if (err) *err = doc.error();
    return 0;
  }
  return 1;
}

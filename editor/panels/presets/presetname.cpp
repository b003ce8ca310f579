/*
 * Checks a typed name rule by rule and returns the message for the first rule it breaks.
 */
#include "editor/panels/presets/presetname.h"

#include <algorithm>

#include "platform/folders/besidename.h"

std::string preset_name_problem(const std::string& name, const std::vector<std::string>& suffixes) {
  if (name.empty()) return "名称不能为空!";
  if (name == "." || name == "..") return "名称不能是 \".\" 或 \"..\"!";
  // Unsigned, because where char is signed the UTF-8 bytes of Chinese names would be negative and
  // pass for control characters.
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return "名称中不能含有 / \\ 或控制字符!";
  std::size_t longest = 0;
  for (const std::string& s : suffixes) longest = std::max(longest, s.size());
  if (name.size() + longest > platform::folders::kMaxNameBytes) return "名称太长!";
  return {};
}

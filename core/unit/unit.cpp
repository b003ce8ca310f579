/*
 * Gives a length unit its English or Chinese name, puts that name into format strings, and writes
 * and reads the unit as a pak directory node. The enum's number is both the index into the name
 * table and the value stored in the file.
 */
#include "core/unit/unit.h"

#include <cstdint>
#include <cstring>

#include "core/pak/pakfile.h"

namespace {

struct UnitNames {
  const char* english;
  const char* chinese;
};

// Indexed by UNIT_TYPE, so the rows must keep the enum's order: UNIT_CM is 4 and finds "cm".
constexpr UnitNames kNames[] = {
    {"Inch", "英寸"}, {"Feet", "英尺"}, {"Mile", "英里"}, {"mm", "毫米"},
    {"cm", "厘米"},   {"M", "米"},      {"KM", "公里"},
};

// The search resumes behind the inserted text, so a replacement that contains the word cannot loop
// forever. The word itself must not be empty, since an empty one matches at every position.
void replace_all(std::string& text, const char* word, const std::string& by) {
  const std::size_t n = std::strlen(word);
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + by.size()))
    text.replace(at, n, by);
}

}  // namespace

std::string CUnit::get_unit_type_name(UNIT_TYPE t, int english) {
  const int i = static_cast<int>(t);
  if (i < 0 || i >= static_cast<int>(std::size(kNames))) return "";
  return english ? kNames[i].english : kNames[i].chinese;
}

std::string CUnit::get_fmt_string(const char* fmt, int english) const {
  std::string text = fmt ? fmt : "";
  const std::string name = get_type_name(english);
  replace_all(text, "UNIT", name);
  replace_all(text, "unit", name);
  return text;
}

CPakNode* CUnit::save_unit_to_node(CPakNode* parent, const char* name) const {
  if (!parent) return nullptr;
  CPakNode* dir = parent->create_dir_node(name, 0);
  if (!dir) return nullptr;
  // The node calls take the address of a 32-bit integer, so the enum passes through a local of
  // that width here and when loading.
  const std::int32_t type = m_type;
  const std::string type_name = get_unit_type_name(m_type, 1);
  dir->create_data_node("LF_TYPE", NODE_STR32, "LfUnit");
  dir->create_data_node("unit_type", NODE_INT, &type);
  dir->create_data_node("unit_type_name", NODE_STR32, type_name.c_str());
  return dir;
}

int CUnit::load_unit_from_node(CPakNode* node) {
  if (!node || !node->is_type("LF_TYPE", "LfUnit")) return 0;
  set_default();
  std::int32_t type = m_type;
  // A number that names no unit keeps the default.
  if (node->find_data("unit_type", NODE_INT, &type, 0) && type >= UNIT_INCH && type <= UNIT_KM)
    m_type = static_cast<UNIT_TYPE>(type);
  return 1;
}

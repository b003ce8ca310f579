// The display length unit: the unit in which the editor shows and enters
// sizes, with its name in English and in Chinese. The world keeps one per
// scene and stores it in the scene file through the unit's pak node.
#pragma once

#include <string>

class CPakNode;

enum UNIT_TYPE : int {
  UNIT_INCH = 0,
  UNIT_FEET = 1,
  UNIT_MILE = 2,
  UNIT_MM = 3,
  UNIT_CM = 4,
  UNIT_M = 5,
  UNIT_KM = 6,
};

class CUnit {
 public:
  CUnit() = default;
  CUnit(const CUnit&) = default;
  CUnit& operator=(const CUnit&) = default;

  // Centimetres.
  void set_default() { m_type = UNIT_CM; }
  // Any number is kept as it is; one outside the table has the name "".
  void set_type(UNIT_TYPE t) { m_type = t; }
  UNIT_TYPE get_type() const { return m_type; }

  // The English name of t when english is non-zero, the Chinese name
  // otherwise; "" for a number outside the table.
  static std::string get_unit_type_name(UNIT_TYPE t, int english);
  std::string get_type_name(int english) const { return get_unit_type_name(m_type, english); }
  // fmt with every "UNIT", then every "unit", replaced by the unit's name in
  // the language chosen (case-sensitive).
  std::string get_fmt_string(const char* fmt, int english) const;

  // A directory node `name` (no duplicates) with "LF_TYPE" "LfUnit",
  // "unit_type" and, for readers of the file, "unit_type_name" (the English
  // name, never read back). Null, with nothing written, when the directory
  // cannot be made.
  CPakNode* save_unit_to_node(CPakNode* parent, const char* name) const;
  // 0, unit unchanged, for a node that is not an "LfUnit"; otherwise the
  // default, then "unit_type" when it is there, and 1.
  int load_unit_from_node(CPakNode* node);

 private:
  UNIT_TYPE m_type = UNIT_CM;
};

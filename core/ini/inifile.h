// Typed settings in ini files, each read with a default and written in a
// fixed text form (the forms are part of the system's files: preset lists,
// "lfd_config.ini", animated texture files):
//   int "%d"; BOOL "1"/"0"; float "%.6f"; vectors and matrices as float
//   keys or one key of "%f" numbers joined by commas; string list: a section with
//   "count" and "str0", "str1"...
// Every call goes to the file (nothing is cached). A file name without a
// folder names a file in the Windows folder; '\\' in a stored path works as
// a separator. Numbers are written and read in the "C" locale. Texts are
// UTF-8 here and in the file code page in the file (platform::ini).
#pragma once

#include <string>
#include <vector>

#include "core/math/mat.h"
#include "core/math/vec.h"

class inifile {
 public:
  // The value as it stands ("" for "key="); `def` when the key is missing.
  static std::string get_str_setting(const std::string& file, const std::string& section, const std::string& key,
                                     const std::string& def);
  static int save_str_setting(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& text);

  // The leading decimal integer of the value (0 when it has none, also for
  // "key="); `def` when the key is missing.
  static int get_int_setting(const std::string& file, const std::string& section, const std::string& key, int def);
  static int save_int_setting(const std::string& file, const std::string& section, const std::string& key, int value);

  // The int form; any nonzero value is 1 (the default too).
  static int get_BOOL_setting(const std::string& file, const std::string& section, const std::string& key, int def);
  static int save_BOOL_setting(const std::string& file, const std::string& section, const std::string& key, int value);

  // The leading decimal number of the value; a missing key gives `def` as
  // its "%.6f" text reads back.
  static float get_float_setting(const std::string& file, const std::string& section, const std::string& key,
                                 float def);
  static int save_float_setting(const std::string& file, const std::string& section, const std::string& key,
                                float value);

  // VEC in three float keys "<key>_0".."<key>_2" (x, y, z); each missing key
  // takes the default's component (a null default counts as zeros).
  static VEC get_vec_setting(const std::string& file, const std::string& section, const std::string& key,
                             const VEC* def);
  static int save_vec_setting(const std::string& file, const std::string& section, const std::string& key,
                              const VEC* v);
  // VEC in one key "%f,%f,%f". A missing or empty value gives the default;
  // components that cannot be read keep the default's.
  static VEC get_vec_setting2(const std::string& file, const std::string& section, const std::string& key,
                              const VEC* def);
  static int save_vec_setting2(const std::string& file, const std::string& section, const std::string& key,
                               const VEC* v);
  // MAT in sixteen float keys "<key>_<column><row>" (the translation x, row
  // 3 column 0, is "<key>_03"), written row by row; each missing key takes
  // the default's element.
  static MAT get_matrix_setting(const std::string& file, const std::string& section, const std::string& key,
                                const MAT* def);
  static int save_matrix_setting(const std::string& file, const std::string& section, const std::string& key,
                                 const MAT* m);
  // MAT in one key: sixteen "%f" joined by commas, row by row. A missing or
  // empty value gives the default; elements that cannot be read keep the default's.
  static MAT get_matrix_setting2(const std::string& file, const std::string& section, const std::string& key,
                                 const MAT* def);
  static int save_matrix_setting2(const std::string& file, const std::string& section, const std::string& key,
                                  const MAT* m);

  // `out` is emptied, then gets "count" items from the keys "str0"... of the
  // section; a missing item is an empty text. Counts below 1 give no items;
  // a damaged count is held to 65536 items.
  static void get_str_list_from_ini(const std::string& file, const std::string& section,
                                    std::vector<std::string>& out);
  // Writes "count" and "str0".."str<n-1>" in one go (the file is replaced
  // by a whole successor or stays as it was). Keys of a longer list written
  // earlier stay; readers never look past "count". On failure (0) `err`,
  // when given, receives why (an errno value or the one reader's refusal;
  // filefun::error_text says it).
  static int save_str_list_to_ini(const std::string& file, const std::string& section,
                                  const std::vector<std::string>& items, int* err = nullptr);
};

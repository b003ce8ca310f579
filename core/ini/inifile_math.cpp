// Vectors and matrices in ini files, in their two text forms each.
#include "core/ini/inifile.h"

#include <optional>

#include "core/file/filefun.h"
#include "platform/ini/ini.h"

namespace {

// Gives the fully resolved path that Document::load is called with here. The one-key forms do not
// use it: they go through the string settings, which take the plain file name.
std::string path_of(const std::string& file) { return platform::ini::resolve_path(filefun::normalize_path(file)); }

// A float key as get_float_setting reads it, from a loaded document.
float float_from(const platform::ini::Document& doc, const std::string& section, const std::string& key, float def) {
  // The default is used only when the key is missing; a key with an empty value is still parsed.
  // The default passes through six-decimal text, so a caller's 0.1234567 comes back as about
  // 0.123457.
  std::optional<std::string> v = doc.get(section, key);
  return static_cast<float>(platform::ini::leading_double(v ? *v : platform::ini::format_fixed(def, 6)));
}

// The component number follows an underscore: "pos" gives "pos_0", "pos_1" and "pos_2" for x, y
// and z.
std::string vec_key(const std::string& key, int i) { return key + "_" + std::to_string(i); }
// Column first, then row: the translation x (row 3, column 0) is key_03.
std::string mat_key(const std::string& key, int row, int col) {
  return key + "_" + std::to_string(col) + std::to_string(row);
}

// Up to n numbers separated by commas; returns how many were read.
int read_numbers(const std::string& text, float* out, int n) {
  std::string_view rest(text);
  for (int i = 0; i < n; ++i) {
    std::size_t used = 0;
    const double v = platform::ini::leading_double(rest, &used);
    // Stops at the first element that is not a number and leaves the rest of out untouched.
    // Callers fill out with defaults beforehand and rely on this: "1,2,x" sets two values, returns
    // 2 and keeps the third default.
    if (used == 0) return i;
    out[i] = static_cast<float>(v);
    rest.remove_prefix(used);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    // A comma is needed between numbers but not after the last one, so text behind the nth number
    // is ignored.
    if (i + 1 < n) {
      if (rest.empty() || rest.front() != ',') return i + 1;
      rest.remove_prefix(1);
    }
  }
  return n;
}

// Writes the form that read_numbers takes back: 1, 0.5 and -2 become
// "1.000000,0.500000,-2.000000". Digits past the sixth decimal are lost.
std::string join_numbers(const float* v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += ',';
    s += platform::ini::format_fixed(v[i], 6);
  }
  return s;
}

// Lets the readers take a null default without testing for it again: r starts as the full fallback
// value and is then overwritten.
VEC vec_or_zero(const VEC* v) {
  VEC r;
  r.x = v ? v->x : 0.0f;
  r.y = v ? v->y : 0.0f;
  r.z = v ? v->z : 0.0f;
  return r;
}

MAT mat_or_zero(const MAT* m) {
  MAT r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = m ? m->m[i][j] : 0.0f;
  return r;
}

}  // namespace

VEC inifile::get_vec_setting(const std::string& file, const std::string& section, const std::string& key,
                             const VEC* def) {
  VEC r = vec_or_zero(def);
  platform::ini::Document doc;
  // The result is not tested, because each component falls back to its own default when the
  // document has no such key.
  doc.load(path_of(file));
  r.x = float_from(doc, section, vec_key(key, 0), r.x);
  r.y = float_from(doc, section, vec_key(key, 1), r.y);
  r.z = float_from(doc, section, vec_key(key, 2), r.z);
  return r;
}

int inifile::save_vec_setting(const std::string& file, const std::string& section, const std::string& key,
                              const VEC* v) {
  if (!v) return 0;
  platform::ini::Document doc;
  if (!doc.load(path_of(file))) return 0;
  const float c[3] = {v->x, v->y, v->z};
  bool ok = true;
  // All three keys are set in one document and saved once. A refused key ends the loop and skips
  // the save, so the file does not get a mix of new and old components.
  for (int i = 0; ok && i < 3; ++i) ok = doc.set(section, vec_key(key, i), platform::ini::format_fixed(c[i], 6));
  return ok && doc.save() ? 1 : 0;
}

VEC inifile::get_vec_setting2(const std::string& file, const std::string& section, const std::string& key,
                              const VEC* def) {
  VEC r = vec_or_zero(def);
  // The empty default makes a missing key and an empty value look the same. Both return the
  // caller's default directly, without the rounding through text that get_vec_setting gives it.
  const std::string text = get_str_setting(file, section, key, "");
  if (text.empty()) return r;
  float c[3] = {r.x, r.y, r.z};
  read_numbers(text, c, 3);  // what cannot be read keeps the default's component
  r.x = c[0];
  r.y = c[1];
  r.z = c[2];
  return r;
}

int inifile::save_vec_setting2(const std::string& file, const std::string& section, const std::string& key,
                               const VEC* v) {
  if (!v) return 0;
  const float c[3] = {v->x, v->y, v->z};
  return save_str_setting(file, section, key, join_numbers(c, 3));
}

MAT inifile::get_matrix_setting(const std::string& file, const std::string& section, const std::string& key,
                                const MAT* def) {
  MAT r = mat_or_zero(def);
  platform::ini::Document doc;
  doc.load(path_of(file));
  // Each element is passed as its own default, so a file holding only some of the sixteen keys
  // changes just those elements.
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) r.m[row][col] = float_from(doc, section, mat_key(key, row, col), r.m[row][col]);
  return r;
}

int inifile::save_matrix_setting(const std::string& file, const std::string& section, const std::string& key,
                                 const MAT* m) {
  if (!m) return 0;
  platform::ini::Document doc;
  if (!doc.load(path_of(file))) return 0;
  bool ok = true;
  // Both loop conditions test ok, so a refused key ends the inner and the outer loop, and the save
  // is skipped.
  for (int row = 0; ok && row < 4; ++row)
    for (int col = 0; ok && col < 4; ++col)
      ok = doc.set(section, mat_key(key, row, col), platform::ini::format_fixed(m->m[row][col], 6));
  return ok && doc.save() ? 1 : 0;
}

MAT inifile::get_matrix_setting2(const std::string& file, const std::string& section, const std::string& key,
                                 const MAT* def) {
  MAT r = mat_or_zero(def);
  const std::string text = get_str_setting(file, section, key, "");
  if (text.empty()) return r;
  float v[16];
  // Flattens row by row: i = 7 is row 1, column 3. The default goes in first, so a text with five
  // numbers replaces row 0 and the first element of row 1 and leaves the other eleven as they
  // were.
  for (int i = 0; i < 16; ++i) v[i] = r.m[i / 4][i % 4];
  read_numbers(text, v, 16);
  for (int i = 0; i < 16; ++i) r.m[i / 4][i % 4] = v[i];
  return r;
}

int inifile::save_matrix_setting2(const std::string& file, const std::string& section, const std::string& key,
                                  const MAT* m) {
  if (!m) return 0;
  float v[16];
  // The order must match the one in get_matrix_setting2, or a saved matrix would read back with
  // its elements in other places.
  for (int i = 0; i < 16; ++i) v[i] = m->m[i / 4][i % 4];
  return save_str_setting(file, section, key, join_numbers(v, 16));
}

// Ini files with the classic private-profile rules:
// - "[section]" lines open sections, "key=value" lines hold values, lines
//   starting with ';' are comments; section and key names compare without
//   regard to (ASCII) case and with surrounding blanks ignored;
// - the first matching section and, inside it, the first matching key win;
// - a value is read trimmed of blanks and stripped of ONE pair of matching
//   surrounding quotes ("..." or '...');
// - writing a key rewrites its line in place and keeps every other line,
//   comment and line ending; a new key goes after the last key of its
//   section, a new section at the end of the file; the file is created on
//   write (its folder is not);
// - the file's text is in the file code page (GB18030), the API's is UTF-8;
//   numbers are written and read in the "C" locale whatever the user's locale.
// A file name without any '/' names a file in the Windows folder
// (platform::folders::windows_folder). Every call reads the whole file, and
// every change writes a whole new file beside the old one that then replaces
// it, so a reader never sees a half-written file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ini {

// The path a file name stands for: a name without '/' lies in the Windows folder.
std::string resolve_path(const std::string& file);

// ---- one call, one file access ----

// The value, or `def` when the file, the section or the key is missing.
std::string get_string(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& def = {});
// The leading integer of the value (0 when it has none); `def` when the key
// is missing or its value empty.
int get_int(const std::string& file, const std::string& section, const std::string& key, int def);
// The leading decimal number of the value (0 when it has none); `def` when
// the key is missing or its value empty.
double get_double(const std::string& file, const std::string& section, const std::string& key, double def);

// Writers return false when the file cannot be read or written, or when a
// name or the value cannot be stored in an ini line (a line break anywhere,
// '=' in a key, ']' in a section, an empty key or section, a key starting
// with '[' or ';'). set_string's `err`, when given, receives the reason
// (an errno value, or the one reader's refusal of a file that is no file:
// say it with platform::userfile::error_text; EINVAL for what an ini line
// cannot hold).
bool set_string(const std::string& file, const std::string& section, const std::string& key,
                const std::string& value, int* err = nullptr);
bool set_int(const std::string& file, const std::string& section, const std::string& key, int value);  // "%d"
// Fixed notation with `decimals` digits ("%.6f" by default).
bool set_double(const std::string& file, const std::string& section, const std::string& key, double value,
                int decimals = 6);

// Removes the key from every section of that name; true when nothing is left
// to remove (also when the file does not exist).
bool delete_key(const std::string& file, const std::string& section, const std::string& key);
// Removes every section of that name with all its lines.
bool delete_section(const std::string& file, const std::string& section);

// Section names in file order, each name once.
std::vector<std::string> sections(const std::string& file);
// Key names of the first section of that name, in file order, each once.
std::vector<std::string> keys(const std::string& file, const std::string& section);

// ---- several operations on one file, written once ----
class Document {
 public:
  Document() = default;

  // Reads the file (a missing file gives an empty document). False when the
  // file exists but cannot be read; the document is then empty and save()
  // refuses, so an unreadable file is never overwritten.
  bool load(const std::string& file);
  // Writes the document to the file it was loaded from (when changed since).
  bool save();
  // Why the load or save that failed last did (0 after one that did not):
  // an errno value, or the one reader's refusal of a file that is no file
  // (platform::userfile; its words by userfile::error_text). A save refused
  // because the file could not be read keeps the load's.
  int error() const { return error_; }

  const std::string& path() const { return path_; }
  bool changed() const { return changed_; }

  std::optional<std::string> get(const std::string& section, const std::string& key) const;
  std::string get_string(const std::string& section, const std::string& key, const std::string& def = {}) const;
  bool set(const std::string& section, const std::string& key, const std::string& value);
  void remove_key(const std::string& section, const std::string& key);
  void remove_section(const std::string& section);
  std::vector<std::string> sections() const;
  std::vector<std::string> keys(const std::string& section) const;

  // The file bytes the document holds.
  std::string bytes() const;
  // Replaces the content with file bytes (used by load; handy for tests).
  void parse(const std::string& bytes);

 private:
  struct Line {
    std::string text;  // file bytes without the line ending
    std::string eol;   // "\r\n", "\n" or "" (last line without one)
  };
  std::vector<Line> lines_;
  std::string eol_ = "\r\n";  // the file's own style for lines we add
  std::string path_;
  bool readable_ = true;
  bool changed_ = false;
  int error_ = 0;

  std::ptrdiff_t find_section(const std::string& folded, std::ptrdiff_t from) const;
  std::ptrdiff_t section_end(std::ptrdiff_t header) const;
  std::ptrdiff_t find_key(std::ptrdiff_t header, const std::string& folded) const;
};

// ---- numbers as text in the "C" locale ----
std::string format_int(long long value);
std::string format_fixed(double value, int decimals = 6);
// Reads the integer at the start of `text` (blanks skipped, optional sign;
// clamped to the int range). 0 when there is none. *used gets the number of
// bytes consumed (0 when there is no number).
int leading_int(std::string_view text, std::size_t* used = nullptr);
// Reads the decimal number at the start of `text` like atof in the "C" locale.
double leading_double(std::string_view text, std::size_t* used = nullptr);

}  // namespace platform::ini

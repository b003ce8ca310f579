/*
 * Reads and edits INI files while leaving untouched lines as they were. A Document holds the file
 * as lines with their own endings, and parse_line classifies a line anew whenever it is examined,
 * so there is no index to keep in step. Names are converted to the file code page and compared
 * with ASCII case folded. Loading must succeed before saving, and save replaces the file only
 * after a change. The free functions load a new Document per call, and those that write hold one
 * mutex from load to save.
 */
#include "platform/ini/ini.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <random>

#include "platform/codepage/codepage.h"
#include "platform/folders/besidename.h"
#include "platform/folders/folders.h"
#include "platform/userfile/userfile.h"

namespace platform::ini {
namespace {

// Serialises read-modify-write cycles of this process so that two threads
// writing different keys of one file do not lose each other's change.
std::mutex g_write_mutex;

// Narrower than is_space further down: a stray carriage return inside a line stays part of the
// name or value.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && is_blank(s[b])) ++b;
  while (e > b && is_blank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// Lower-cases the ASCII letters of file-code-page text, one character at a
// time, so that the trail byte of a double-byte character is never touched.
std::string fold(const std::string& bytes) {
  std::string out = bytes;
  const auto* p = reinterpret_cast<const unsigned char*>(out.data());
  std::size_t i = 0, n = out.size();
  while (i < n) {
    // The loop depends on a length of at least 1, or it would not advance.
    std::size_t len = codepage::char_length(p + i, n - i);
    if (len == 1 && out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    i += len;
  }
  return out;
}

// Requested names: trimmed and in the file code page, folded for comparison.
std::string folded_name(const std::string& utf8) { return fold(codepage::to_file(trim(utf8))); }

// Other covers blank lines, comments, headers without a closing bracket and lines without '='.
// Lookups pass over them, and saving writes them back.
enum class Kind { Other, Section, Key };

// value_pos is an offset into the text that was parsed, so it is stale once that line changes. It
// equals the text's size when nothing follows the '='.
struct Parsed {
  Kind kind = Kind::Other;
  std::string name;           // file bytes, trimmed
  std::size_t value_pos = 0;  // for keys: the byte after '='
};

// The first non-blank character decides the kind. For "  Key = 5" the '=' is at 6, so the name is
// "Key" and value_pos is 7. A ';' later in the line does not start a comment but stays in the
// value.
Parsed parse_line(const std::string& text) {
  Parsed r;
  std::size_t i = 0, n = text.size();
  while (i < n && is_blank(text[i])) ++i;
  if (i == n || text[i] == ';') return r;
  if (text[i] == '[') {
    // The closing bracket must be a character of its own, not the second
    // byte of a double-byte character.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t j = i + 1; j < n;) {
      // The first bracket ends the name and the rest of the line is ignored, so "[a]b=1" is
      // section a and holds no key.
      if (text[j] == ']') {
        r.kind = Kind::Section;
        r.name = trim(std::string_view(text).substr(i + 1, j - i - 1));
        return r;
      }
      j += codepage::char_length(p + j, n - j);
    }
    // An unclosed header is not tried as a key, even if it contains '='.
    return r;
  }
  // '=' never occurs inside a multi-byte character of the file code page.
  std::size_t eq = text.find('=', i);
  if (eq == std::string::npos) return r;
  r.kind = Kind::Key;
  r.name = trim(std::string_view(text).substr(i, eq - i));
  r.value_pos = eq + 1;
  return r;
}

// Removes one matching pair of quotes; a lone quote or a mixed pair is left alone. Blanks inside
// the quotes survive, because get trims before calling this.
std::string unquote(std::string v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

bool has_any(const std::string& s, const char* chars) { return s.find_first_of(chars, 0) != std::string::npos; }

// Refuses names that parse_line would not read back as the same section and key, and any text that
// would split into several lines. A ']' would end a header early, '=' would end a key early, and a
// leading '[' or ';' would change the line's kind.
bool storable(const std::string& section, const std::string& key, const std::string& value) {
  static const char breaks[] = "\r\n";
  std::string s = trim(section), k = trim(key);
  if (s.empty() || k.empty()) return false;
  if (s.find('\0') != std::string::npos || k.find('\0') != std::string::npos ||
      value.find('\0') != std::string::npos)
    return false;
  if (has_any(s, breaks) || has_any(k, breaks) || has_any(value, breaks)) return false;
  if (s.find(']') != std::string::npos || k.find('=') != std::string::npos) return false;
  if (k[0] == '[' || k[0] == ';') return false;
  return true;
}

// Reads a whole file through the one reader (a named pipe by the file's
// name is refused, never waited on). Missing: true with empty bytes and
// *exists false. Otherwise false with err set to why (an errno value or the
// reader's refusal; never left in errno, where a caller would take it for
// the system's).
bool read_file(const std::string& path, std::string& bytes, bool& exists, int& err) {
  bytes.clear();
  exists = false;
  err = 0;
  if (userfile::read_all(path, bytes, &err)) {
    exists = true;
    return true;
  }
  // A missing file counts as an empty one, which lets a first write create it.
  if (userfile::is_absent(err)) {
    err = 0;
    return true;
  }
  exists = true;
  // A failure must carry a non-zero code, since callers pass it on as the reason.
  if (!err) err = EIO;
  return false;
}

// A write may take only part of the bytes or be interrupted, so it goes on from done. A result of
// 0 counts as failure although errno need not be set.
bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes a new file beside the target and renames it over the target, so the
// target is either the old or the new file, never a mixture. An existing
// file keeps its permissions; a symbolic link keeps pointing at the file.
int replace_file(const std::string& path, const std::string& bytes) {
  // Returns 0 or an errno value. The temporary file is removed on each failure after it was
  // created.
  std::string target = path;
  struct stat st;
  // rename would replace the link itself, so the work is done on the file it leads to.
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(target.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  // stat follows links, and st keeps the mode that fchmod applies to the new file below.
  bool keep_mode = ::stat(target.c_str(), &st) == 0;
  if (keep_mode && !S_ISREG(st.st_mode)) return EISDIR;

  std::string::size_type slash = target.rfind('/');
  // The temporary file goes in the target's own folder, because rename works only within one file
  // system.
  std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

  // One generator per thread needs no lock and is seeded once.
  thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 64; ++attempt) {
    // A 64-bit number takes at most 13 digits in base 36, so 20 characters are enough.
    char suffix[20];
    auto res = std::to_chars(suffix, suffix + sizeof suffix, random(), 36);
    std::string temp = folder + folders::name_beside("." + name, "." + std::string(suffix, res.ptr) + ".tmp");
    // O_EXCL makes the open fail if the name is taken, so another writer's temporary file is never
    // reused; a taken name leads to a new random suffix. 0666 is reduced by the umask, which
    // decides the mode of a file that did not exist before.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    int err = 0;
    if (keep_mode && ::fchmod(fd, st.st_mode & 07777) != 0) err = errno;
    // Cleared so that a write returning 0 is reported as EIO and not as some older error.
    errno = 0;
    if (!err && !write_all(fd, bytes)) err = errno ? errno : EIO;
    // Delayed write errors can surface at close, so it is checked before the rename puts the new
    // file in place. An earlier error is kept in preference.
    if (::close(fd) != 0 && !err && errno != EINTR) err = errno;
    if (!err && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err) ::unlink(temp.c_str());
    return err;
  }
  return EEXIST;
}

// Created on first use and kept for the life of the process. It fixes the decimal point as '.'
// whatever locale the program has set.
locale_t c_locale() {
  static locale_t loc = ::newlocale(LC_ALL_MASK, "C", nullptr);
  return loc;
}

}  // namespace

// Only a bare name is placed in the windows folder. A name with a slash is used as it is, and an
// empty one stays empty for load to refuse.
std::string resolve_path(const std::string& file) {
  if (file.empty() || file.find('/') != std::string::npos) return file;
  return folders::windows_folder() + file;
}

// ---- Document ----

void Document::parse(const std::string& bytes) {
  // Each line remembers its own ending, so mixed endings survive a save. "a=1\r\nb=2" gives "a=1"
  // with "\r\n" and "b=2" with no ending.
  lines_.clear();
  eol_.clear();
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t nl = bytes.find('\n', pos);
    Line line;
    if (nl == std::string::npos) {
      line.text = bytes.substr(pos);
      pos = bytes.size();
    } else {
      line.text = bytes.substr(pos, nl - pos);
      line.eol = "\n";
      if (!line.text.empty() && line.text.back() == '\r') {
        line.text.pop_back();
        line.eol = "\r\n";
      }
      pos = nl + 1;
    }
    // The first ending found is used for lines added later; a file without one gets "\r\n".
    if (eol_.empty() && !line.eol.empty()) eol_ = line.eol;
    lines_.push_back(std::move(line));
  }
  if (eol_.empty()) eol_ = "\r\n";
  // load clears this again, because text just read from the file needs no saving.
  changed_ = true;
}

// Without edits this returns exactly the bytes given to parse.
std::string Document::bytes() const {
  std::string out;
  for (const Line& l : lines_) out += l.text + l.eol;
  return out;
}

// State is reset first, so a failed load leaves no lines of an earlier file behind. A missing file
// loads as an empty document and returns true.
bool Document::load(const std::string& file) {
  path_ = resolve_path(file);
  lines_.clear();
  eol_ = "\r\n";
  changed_ = false;
  readable_ = false;
  error_ = ENOENT;
  if (path_.empty()) return false;
  std::string bytes;
  bool exists = false;
  int err = 0;
  if (!read_file(path_, bytes, exists, err)) {
    error_ = err;
    return false;
  }
  error_ = 0;
  parse(bytes);
  // save refuses without this flag, so a file that could not be read is not overwritten by an
  // empty document.
  readable_ = true;
  changed_ = false;
  return true;
}

bool Document::save() {
  if (!readable_ || path_.empty()) return false;
  // Success without touching the disk: deleting a key from a missing file does not create the
  // file.
  if (!changed_) return true;
  // After a failure changed_ stays set, so save can be called again.
  error_ = replace_file(path_, bytes());
  if (error_) return false;
  changed_ = false;
  return true;
}

// The name must already be folded and in the file code page. from may equal the line count, as it
// can after remove_section erases the tail; the result is then -1.
std::ptrdiff_t Document::find_section(const std::string& folded, std::ptrdiff_t from) const {
  for (std::ptrdiff_t i = from; i < static_cast<std::ptrdiff_t>(lines_.size()); ++i) {
    Parsed p = parse_line(lines_[static_cast<std::size_t>(i)].text);
    if (p.kind == Kind::Section && fold(p.name) == folded) return i;
  }
  return -1;
}

// Returns the index of the next header, or the line count for the last section, so it can serve as
// an exclusive bound.
std::ptrdiff_t Document::section_end(std::ptrdiff_t header) const {
  std::ptrdiff_t i = header + 1;
  for (; i < static_cast<std::ptrdiff_t>(lines_.size()); ++i)
    if (parse_line(lines_[static_cast<std::size_t>(i)].text).kind == Kind::Section) break;
  return i;
}

std::ptrdiff_t Document::find_key(std::ptrdiff_t header, const std::string& folded) const {
  std::ptrdiff_t end = section_end(header);
  for (std::ptrdiff_t i = header + 1; i < end; ++i) {
    Parsed p = parse_line(lines_[static_cast<std::size_t>(i)].text);
    if (p.kind == Kind::Key && fold(p.name) == folded) return i;
  }
  return -1;
}

// With duplicates, the first section of that name and the first matching key in it count; later
// sections are not searched. A key with nothing after '=' gives an empty string, not nullopt.
std::optional<std::string> Document::get(const std::string& section, const std::string& key) const {
  std::ptrdiff_t header = find_section(folded_name(section), 0);
  if (header < 0) return std::nullopt;
  std::ptrdiff_t at = find_key(header, folded_name(key));
  if (at < 0) return std::nullopt;
  const std::string& text = lines_[static_cast<std::size_t>(at)].text;
  Parsed p = parse_line(text);
  return codepage::from_file(unquote(trim(std::string_view(text).substr(p.value_pos))));
}

std::string Document::get_string(const std::string& section, const std::string& key, const std::string& def) const {
  std::optional<std::string> v = get(section, key);
  return v ? *v : def;
}

// Changes nothing when the names or value are not storable. New lines keep the caller's letter
// case; only the lookups use folded copies.
bool Document::set(const std::string& section, const std::string& key, const std::string& value) {
  if (!storable(section, key, value)) return false;
  const std::string fs = codepage::to_file(trim(section));
  const std::string fk = codepage::to_file(trim(key));
  const std::string fv = codepage::to_file(value);

  auto insert = [this](std::size_t pos, std::string text) {
    // A last line without an ending needs one first, or "b=2" and an added "c=3" would run
    // together as "b=2c=3".
    if (pos > 0 && lines_[pos - 1].eol.empty()) lines_[pos - 1].eol = eol_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(pos), Line{std::move(text), eol_});
  };

  std::ptrdiff_t header = find_section(fold(fs), 0);
  if (header < 0) {
    // A new section at the end, set off from what precedes it by a blank line.
    std::size_t pos = lines_.size();
    // pos moves on after each insertion, so the blank line, header and key end up in that order.
    if (pos > 0 && !trim(lines_.back().text).empty()) insert(pos++, std::string());
    insert(pos++, "[" + fs + "]");
    insert(pos, fk + "=" + fv);
    changed_ = true;
    return true;
  }

  std::ptrdiff_t at = find_key(header, fold(fk));
  if (at >= 0) {
    // Keep the line up to the '=' and the blanks after it; replace the value.
    Line& line = lines_[static_cast<std::size_t>(at)];
    // Setting "Key = old" to new gives "Key = new": the file's spelling and spacing stay.
    std::size_t start = parse_line(line.text).value_pos;
    while (start < line.text.size() && is_blank(line.text[start])) ++start;
    std::string text = line.text.substr(0, start) + fv;
    // Writing the value that is already there leaves changed_ alone, so save does no work.
    if (text != line.text) {
      line.text = std::move(text);
      changed_ = true;
    }
    return true;
  }

  // After the section's last key, so comments and blank lines that lead into
  // the next section stay with it.
  std::ptrdiff_t end = section_end(header);
  // Without keys the new line goes right below the header. With the header at 0, a key at 1, a
  // blank at 2 and the next header at 3, it goes in at 2.
  std::ptrdiff_t pos = header + 1;
  for (std::ptrdiff_t i = header + 1; i < end; ++i)
    if (parse_line(lines_[static_cast<std::size_t>(i)].text).kind == Kind::Key) pos = i + 1;
  insert(static_cast<std::size_t>(pos), fk + "=" + fv);
  changed_ = true;
  return true;
}

// Unlike get, this covers every section of the name and each repeat of the key, so no duplicate
// comes to light after the first is removed. Erasing shifts the lines, so the search restarts from
// the header each time.
void Document::remove_key(const std::string& section, const std::string& key) {
  const std::string fsec = folded_name(section), fkey = folded_name(key);
  for (std::ptrdiff_t header = find_section(fsec, 0); header >= 0; header = find_section(fsec, header + 1)) {
    for (std::ptrdiff_t at = find_key(header, fkey); at >= 0; at = find_key(header, fkey)) {
      lines_.erase(lines_.begin() + at);
      changed_ = true;
    }
  }
}

void Document::remove_section(const std::string& section) {
  const std::string fsec = folded_name(section);
  // After the erase, header indexes the line that followed the section, so the search resumes
  // there and not one further, which would skip an adjacent duplicate.
  for (std::ptrdiff_t header = find_section(fsec, 0); header >= 0; header = find_section(fsec, header)) {
    lines_.erase(lines_.begin() + header, lines_.begin() + section_end(header));
    changed_ = true;
  }
}

// Names differing only in ASCII case are listed once, in file order, with the spelling of the
// first.
std::vector<std::string> Document::sections() const {
  std::vector<std::string> out, seen;
  for (const Line& l : lines_) {
    Parsed p = parse_line(l.text);
    if (p.kind != Kind::Section) continue;
    std::string f = fold(p.name);
    bool dup = false;
    for (const std::string& s : seen) dup = dup || s == f;
    if (dup) continue;
    seen.push_back(f);
    out.push_back(codepage::from_file(p.name));
  }
  return out;
}

// Lists the first section of that name, the one get reads.
std::vector<std::string> Document::keys(const std::string& section) const {
  std::vector<std::string> out, seen;
  std::ptrdiff_t header = find_section(folded_name(section), 0);
  if (header < 0) return out;
  std::ptrdiff_t end = section_end(header);
  for (std::ptrdiff_t i = header + 1; i < end; ++i) {
    Parsed p = parse_line(lines_[static_cast<std::size_t>(i)].text);
    if (p.kind != Kind::Key) continue;
    std::string f = fold(p.name);
    bool dup = false;
    for (const std::string& s : seen) dup = dup || s == f;
    if (dup) continue;
    seen.push_back(f);
    out.push_back(codepage::from_file(p.name));
  }
  return out;
}

// ---- one call, one file access ----

std::string get_string(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& def) {
  Document d;
  if (!d.load(file)) return def;
  return d.get_string(section, key, def);
}

int get_int(const std::string& file, const std::string& section, const std::string& key, int def) {
  std::string v = get_string(file, section, key);
  // An empty result gives def, but text without a leading number, such as "abc", gives 0.
  return v.empty() ? def : leading_int(v);
}

double get_double(const std::string& file, const std::string& section, const std::string& key, double def) {
  std::string v = get_string(file, section, key);
  return v.empty() ? def : leading_double(v);
}

bool set_string(const std::string& file, const std::string& section, const std::string& key,
                const std::string& value, int* err) {
  if (err) *err = 0;
  // Checked before the lock and the path lookup, so refused input leaves files and folders alone.
  if (!storable(section, key, value)) {
    if (err) *err = EINVAL;
    return false;
  }
  std::lock_guard<std::mutex> lock(g_write_mutex);
  // A bare name's settings folder is made when the name is resolved: a
  // first write that fails takes it away again.
  const bool bare = !file.empty() && file.find('/') == std::string::npos;
  // Has to be worked out before load, which resolves the name and so may create the folders.
  const std::vector<std::string> made =
      bare ? folders::folders_to_make(folders::windows_folder_name() + file) : std::vector<std::string>{};
  Document d;
  if (d.load(file) && d.set(section, key, value) && d.save()) return true;
  // error() is 0 when the failure did not come from reading or writing, so EIO stands in.
  if (err) *err = d.error() ? d.error() : EIO;
  folders::remove_made_folders(made);
  return false;
}

bool set_int(const std::string& file, const std::string& section, const std::string& key, int value) {
  return set_string(file, section, key, format_int(value));
}

bool set_double(const std::string& file, const std::string& section, const std::string& key, double value,
                int decimals) {
  return set_string(file, section, key, format_fixed(value, decimals));
}

// Also true when the key or the whole file is absent, since there is then nothing to save.
bool delete_key(const std::string& file, const std::string& section, const std::string& key) {
  std::lock_guard<std::mutex> lock(g_write_mutex);
  Document d;
  if (!d.load(file)) return false;
  d.remove_key(section, key);
  return d.save();
}

bool delete_section(const std::string& file, const std::string& section) {
  std::lock_guard<std::mutex> lock(g_write_mutex);
  Document d;
  if (!d.load(file)) return false;
  d.remove_section(section);
  return d.save();
}

std::vector<std::string> sections(const std::string& file) {
  Document d;
  // The result can be ignored: a failed load leaves no lines, so the list is empty.
  d.load(file);
  return d.sections();
}

std::vector<std::string> keys(const std::string& file, const std::string& section) {
  Document d;
  d.load(file);
  return d.keys(section);
}

// ---- numbers ----

std::string format_int(long long value) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// At most a sign, 309 digits, a point and 60 decimals are written, 371 characters in all, which is
// why decimals is capped. 1.5 with 2 decimals gives "1.50".
std::string format_fixed(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 60) decimals = 60;
  char buf[400];  // the largest double in fixed notation has 309 digits
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

namespace {
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
}  // namespace

// Reads the number at the start and ignores what follows: " -42abc" gives -42 with used 4. Without
// digits the result and used are both 0, even if blanks or a sign were passed.
int leading_int(std::string_view text, std::size_t* used) {
  std::size_t i = 0, n = text.size();
  while (i < n && is_space(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::size_t digits_from = i;
  long long v = 0;
  // One above INT_MAX, the magnitude of INT_MIN, so both ends of the range can be told from
  // overflow.
  const long long limit = static_cast<long long>(INT_MAX) + 1;
  while (i < n && text[i] >= '0' && text[i] <= '9') {
    // v stops growing once it reaches the limit, so it cannot overflow long long, while the
    // remaining digits are still counted in used.
    if (v < limit) v = v * 10 + (text[i] - '0');
    ++i;
  }
  if (i == digits_from) {
    if (used) *used = 0;
    return 0;
  }
  if (used) *used = i;
  // "-2147483648" reaches the limit and gives INT_MIN; the same digits without the minus give
  // INT_MAX.
  if (negative) return v >= limit ? INT_MIN : static_cast<int>(-v);
  return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

double leading_double(std::string_view text, std::size_t* used) {
  std::size_t i = 0, n = text.size();
  while (i < n && is_space(text[i])) ++i;
  std::size_t start = i;
  // from_chars takes a minus sign but not a plus sign.
  if (i < n && text[i] == '+') {
    ++i;
    // With the plus skipped, from_chars would accept the rest of "+-5" as -5, so a second sign is
    // refused here.
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      if (used) *used = 0;
      return 0.0;
    }
  }
  double v = 0.0;
  // The general format reads decimals and exponents but no hexadecimal: "0x10" gives 0 with used
  // 1.
  auto r = std::from_chars(text.data() + i, text.data() + n, v, std::chars_format::general);
  if (r.ec == std::errc::invalid_argument) {
    if (used) *used = 0;
    return 0.0;
  }
  if (r.ec == std::errc::result_out_of_range) {
    // Too large or too small: what strtod gives in the "C" locale (±HUGE_VAL or 0).
    std::string copy(text.data() + start, static_cast<std::size_t>(r.ptr - (text.data() + start)));
    // from_chars leaves v unchanged when out of range. strtod_l needs a terminated string, hence
    // the copy of just the matched characters.
    v = ::strtod_l(copy.c_str(), nullptr, c_locale());
  }
  // Leading blanks and the sign are included: " 2.5mm" gives 2.5 with used 4.
  if (used) *used = static_cast<std::size_t>(r.ptr - text.data());
  return v;
}

}  // namespace platform::ini

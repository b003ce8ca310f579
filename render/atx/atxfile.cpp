#include "render/atx/atxfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "core/file/filefun.h"
#include "core/image/bitmapfun.h"
#include "platform/codepage/codepage.h"
#include "platform/imageio/imageio.h"
#include "platform/ini/ini.h"
#include "platform/ui/ui.h"
#include "platform/userfile/userfile.h"

namespace {

const char kSection[] = "LFD_ATX_SETTING";
// Frames listed by name in the missing-frames message; later ones are summed up.
constexpr int kListedMissing = 15;

// ---- reading the section ----
//
// The section is read in one pass with the ini rules of platform::ini (first
// section of the name and first key of a name win, names compared without
// regard to ASCII case, values trimmed and freed of one pair of quotes, ';'
// comments), so that a long or hostile file costs time in proportion to its
// size and not to the square of its line count.

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string trim(const std::string& s, std::size_t b, std::size_t e) {
  while (b < e && is_blank(s[b])) ++b;
  while (e > b && is_blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string unquote(std::string v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// ASCII letters lowered. The keys looked up are ASCII, and a name holding a
// multi-byte character (lead byte 0x81 or above) can never equal one of
// them, so the bytes of such characters need no care.
std::string fold(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The frame number of "file<i>" or "time<i>" (folded), written as "%d"
// writes it; -1 for any other name.
int frame_number(const std::string& key) {
  if (key.size() < 5 || key.size() > 14) return -1;
  if (key.compare(0, 4, "file") != 0 && key.compare(0, 4, "time") != 0) return -1;
  if (key[4] == '0' && key.size() > 5) return -1;
  long long v = 0;
  for (std::size_t i = 4; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') return -1;
    v = v * 10 + (key[i] - '0');
  }
  return v > INT_MAX ? -1 : static_cast<int>(v);
}

struct AtxSection {
  std::unordered_map<std::string, std::string> values;  // folded key -> value (file bytes)
  long long last_frame = -1;                           // highest frame number with a key
  long long frame_keys = 0;                            // "file<i>" and "time<i>" keys present
  const std::string* get(const char* key) const {
    auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
  }
};

AtxSection read_section(const std::string& bytes) {
  AtxSection out;
  bool inside = false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    std::size_t line_end = end;
    if (line_end > pos && bytes[line_end - 1] == '\r') --line_end;
    const std::size_t next = end + 1;

    std::size_t i = pos;
    while (i < line_end && is_blank(bytes[i])) ++i;
    if (i == line_end || bytes[i] == ';') {
      pos = next;
      continue;
    }
    if (bytes[i] == '[') {
      // A closing bracket that is a character of its own, not a trail byte.
      std::size_t j = i + 1;
      while (j < line_end && bytes[j] != ']') j += platform::codepage::char_length(p + j, line_end - j);
      if (j < line_end) {
        if (inside) break;  // the first section of the name is the one read
        inside = fold(trim(bytes, i + 1, j)) == fold(kSection);
      }
      pos = next;
      continue;
    }
    if (inside) {
      const std::size_t eq = bytes.find('=', i);
      if (eq != std::string::npos && eq < line_end) {
        std::string key = fold(trim(bytes, i, eq));
        if (out.values.find(key) == out.values.end()) {
          const int frame = frame_number(key);
          if (frame >= 0) ++out.frame_keys;
          if (frame > out.last_frame) out.last_frame = frame;
          out.values.emplace(std::move(key), unquote(trim(bytes, eq + 1, line_end)));
        }
      }
    }
    pos = next;
  }
  return out;
}

// A stored frame name that stays in the atx file's folder: no folder part
// (with either separator), not "." or "..", no NUL.
bool is_safe_frame_name(const std::string& name) {
  return name.find_first_of("/\\") == std::string::npos && name != "." && name != ".." &&
         name.find('\0') == std::string::npos;
}

// A duration as stored: the leading number, truncated, negative as 0.
int duration_of(const std::string* text) {
  if (!text) return 0;
  const double v = platform::ini::leading_double(*text);
  if (!(v > 0)) return 0;  // negative, zero or NaN
  if (v >= double(INT_MAX)) return INT_MAX;
  return static_cast<int>(v);
}

std::string key_of(const char* prefix, std::size_t i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%zu", prefix, i);
  return buf;
}

}  // namespace

void CAtxFile::unload_atx() {
  m_atx_filename.clear();
  m_child_files.clear();
  m_tman.clear_all();
  m_loaded = 0;
}

int CAtxFile::load_atx_from_disk(const std::string& path, std::string* error, int show_msg) {
  unload_atx();
  std::string raw;
  // A bare name is never looked for in the working folder.
  int err = filefun::is_pure_filename(path) ? ENOENT : 0;
  if (err || !platform::userfile::read_all(filefun::normalize_path(path), raw, &err)) {
    if (error) *error = path + ", " + (err == ENOENT ? std::string("文件不存在") : platform::userfile::reason(err)) + "!";
    return 0;
  }
  return load_atx_from_bytes(path, raw, error, show_msg);
}

int CAtxFile::load_atx_from_bytes(const std::string& path, const std::string& bytes, std::string* error,
                                  int show_msg) {
  unload_atx();
  const AtxSection section = read_section(bytes);

  const std::string* ver = section.get("ver");
  if (!ver || platform::ini::leading_double(*ver) == 0.0) {
    if (error) *error = path + ", 不是一个合法的动画贴图文件!";
    return 0;
  }
  // No more frames than the file has keys for, and none past the last frame
  // named: a damaged count (or one far-off key) cannot make the reader build
  // millions of empty frames.
  const std::string* count_text = section.get("file_count");
  long long count = count_text ? platform::ini::leading_int(*count_text) : 0;
  count = std::min({count, section.last_frame + 1, section.frame_keys});
  if (count <= 0) {
    if (error) *error = path + ", 该文件存在错误!";
    return 0;
  }

  float scale = 1.0f;
  if (const std::string* s = section.get("time_scale")) {
    scale = static_cast<float>(platform::ini::leading_double(*s));
    if (!(scale > 0.0f) || !std::isfinite(scale)) scale = 1.0f;
  }

  const std::string folder = filefun::get_file_path(path);
  std::string missing_list;
  int missing = 0;
  m_child_files.reserve(static_cast<std::size_t>(count));
  m_tman.get_frame_times().reserve(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
    const std::string* stored = section.get(key_of("file", i).c_str());
    const std::string name = stored ? platform::codepage::from_file(*stored) : std::string();
    std::string full = folder + name;
    bool exists = false;
    if (is_safe_frame_name(name)) {
      if (!name.empty() && !filefun::file_exist(full)) {
        // Stored names were looked up without regard to case.
        const std::string real = filefun::find_real_path(full);
        if (!real.empty() && filefun::file_exist(real)) full = real;
      }
      exists = !name.empty() && filefun::file_exist(full);
    } else {
      full = folder;  // like a frame without a name: nothing to load
    }
    if (!exists) {
      ++missing;
      if (missing <= kListedMissing)
        missing_list += folder + name + "\n";
      else if (missing == kListedMissing + 1)
        missing_list += "......\n";
    }
    m_child_files.push_back(full);
    m_tman.get_frame_times().push_back(duration_of(section.get(key_of("time", i).c_str())));
  }
  m_tman.set_time_scale(scale);

  if (missing && show_msg)
    platform::ui::message_box(path + "\n\n加载该动画贴图文件时，以下帧文件丢失 ( 它们本应该与atx文件位于同一个目录中 ) \n\n" +
                              missing_list);

  m_atx_filename = path;
  m_tman.update_mid_data();
  m_loaded = 1;
  return 1;
}

int CAtxFile::save_atx_to_disk(const std::string& path, file_overwrite_flag& state) const {
  if (m_child_files.empty()) {
    platform::ui::message_box(path + ", 该动画贴图帧文件为空，无法保存!");
    return 0;
  }

  // The whole text at once, in the file code page, written beside the old
  // file and renamed over it only when complete.
  std::string text = std::string("[") + kSection + "]\r\n";
  bool storable = true;
  auto add = [&](const std::string& key, const std::string& value) {
    if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) storable = false;
    text += key + "=" + platform::codepage::to_file(value) + "\r\n";
  };
  const std::vector<int>& times = m_tman.get_frame_times();
  add("ver", platform::ini::format_fixed(1.0));
  add("time_scale", platform::ini::format_fixed(m_tman.get_time_scale()));
  add("file_count", platform::ini::format_int(static_cast<long long>(m_child_files.size())));
  for (std::size_t i = 0; i < m_child_files.size(); ++i) {
    add(key_of("file", i), filefun::get_pure_filename(m_child_files[i], 1));
    add(key_of("time", i), platform::ini::format_int(i < times.size() ? times[i] : 0));
  }
  const std::string target = filefun::normalize_path(path);
  std::string why;
  if (!storable) why = "a frame's name holds a line break";
  if (!storable || !platform::imageio::write_file_replacing(target, text.data(), text.size(), &why)) {
    platform::ui::message_box(path + ", Save File Error!\n" + why);
    return 0;
  }

  std::string errors;
  const std::string folder = filefun::get_file_path(target);
  for (const std::string& frame : m_child_files) {
    const std::string name = filefun::get_pure_filename(frame, 1);
    if (!filefun::file_exist(frame))
      errors += name + ", 帧文件不存在!\n";
    else if (!filefun::copy_file_to_a_folder(frame, folder, "", state, 0))
      errors += name + ", 复制帧文件失败!\n";
  }

  // The preview image; a first frame without an extension has no preview
  // name of its own (it would be the atx file itself).
  const std::string& first = m_child_files.front();
  const std::string preview = get_preview_img_filename_from_atx(target, first);
  std::vector<std::uint8_t> bytes;
  bool copied = false;
  if (!filefun::get_file_ext(first, 1).empty() && filefun::file_exist(first)) {
    copied = filefun::is_same_file(first, preview) ||
             (platform::imageio::read_whole_file(first, bytes) &&
              platform::imageio::write_file_replacing(preview, bytes.data(), bytes.size()));
  }
  if (!copied) errors += filefun::get_pure_filename(first, 1) + ", 复制Max预览图片失败!\n";

  if (!errors.empty()) platform::ui::message_box(errors + "\n保存atx文件时出现以上错误!");
  return 1;
}

int CAtxFile::copy_atx_to_a_folder(const std::string& src, const std::string& folder, file_overwrite_flag& state) {
  CAtxFile atx;
  if (!atx.load_atx_from_disk(src, nullptr, 1)) return 0;
  return atx.save_atx_to_disk(filefun::join(folder, filefun::get_pure_filename(src, 1)), state);
}

std::string CAtxFile::get_preview_img_filename_from_atx(const std::string& atx, const std::string& first_frame) {
  return atx + filefun::get_file_ext(first_frame, 1);
}

std::string CAtxFile::get_atx_filename_from_preview_img(const std::string& img) {
  return filefun::get_rename_ext_file(img, "");
}

int CAtxFile::is_atx_preview_img_file(const std::string& name) {
  return fold(filefun::get_pure_filename(name, 1)).find(".atx.", 1) != std::string::npos ? 1 : 0;
}

namespace {

// The picture previews of core/image show an animation by its first frame.
bool read_first_frame(const std::string& atx_path, std::string& first_frame) {
  CAtxFile atx;
  if (!atx.load_atx_from_disk(atx_path, nullptr, 0) || atx.get_child_files().empty()) return false;
  first_frame = atx.get_child_files().front();
  return true;
}

const bool g_atx_reader_installed = (bitmapfun::set_atx_first_frame_reader(&read_first_frame), true);

}  // namespace

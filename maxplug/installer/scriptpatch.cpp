/*
 * Rewrites fixed lines of installed macro scripts. patch_bake_scripts gets the two script paths
 * from get_bake_script_paths and hands each one found to patch_script_file with its lists of old
 * and new texts. There the pairs are applied in turn to one text in memory, and CReplaceFiles puts
 * it on disk only when a pair changed something. Problems are shown in message boxes; the return
 * values only tell 0 from 1.
 */
#include "maxplug/installer/scriptpatch.h"

#include "core/file/filefun.h"
#include "maxplug/installer/maxfinder.h"
#include "maxplug/installer/replacefiles.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/ui.h"

namespace {

void box(const std::string& text) { platform::ui::message_box(text); }

// The script below an installation folder.
constexpr const char kBakeScript[] = "UI/Macroscripts/Macro_BakeTextures.mcr";

// Offset of the first occurrence of `what` that starts on a character of
// the file code page, from `from`; npos when none does.
std::size_t find_whole(const std::string& s, const std::string& what, std::size_t from = 0) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t i = 0;
  // The walk starts at 0 even when `from` is larger, since character borders are only known by
  // stepping from the start. A plain byte search could match at the second byte of a two-byte
  // character, which may equal an ASCII one.
  while (i < s.size()) {
    if (i >= from && s.compare(i, what.size(), what) == 0) return i;
    i += platform::codepage::char_length(p + i, s.size() - i);
  }
  return std::string::npos;
}

// Replaces every occurrence; the number replaced.
int replace_all(std::string& s, const std::string& old_text, const std::string& new_text) {
  if (old_text.empty()) return 0;
  int count = 0;
  std::size_t at = 0;
  while ((at = find_whole(s, old_text, at)) != std::string::npos) {
    s.replace(at, old_text.size(), new_text);
    // Going on behind the inserted text keeps a new text that contains its old text from being
    // matched again without end.
    at += new_text.size();
    ++count;
  }
  return count;
}

// The folder must end in a slash, as the script's path is appended directly. An empty folder gives
// an empty result silently; only a missing script is reported.
std::string script_of(const std::string& folder, int version) {
  if (folder.empty()) return {};
  const std::string found = filefun::find_real_path(folder + kBakeScript);
  if (!found.empty() && filefun::file_exist(found)) return found;
  box("LFD-for-Max" + std::to_string(version) + "脚本文件不存在!");
  return {};
}

}  // namespace

void get_bake_script_paths(std::string& max5_script, std::string& max6_script) {
  std::string max5, max6, max7, max8;
  read_max_paths(max5, max6, max7, max8);
  max5_script = script_of(max5, 5);
  max6_script = script_of(max6, 6);
}

int patch_script_file(const std::string& path, const std::vector<std::string>& old_texts,
                      const std::vector<std::string>& new_texts, const std::vector<int>& required) {
  if (old_texts.size() != new_texts.size() || old_texts.size() != required.size()) {
    box("Error!");
    return 0;
  }
  std::string text;
  if (const int err = read_whole_file(path, text)) {
    box("脚本文件读取失败, " + path + ": " + filefun::error_text(err));
    return 0;
  }
  if (text.empty()) {
    box("脚本文件读取失败, " + path);
    return 0;
  }
  bool changed = false;
  for (std::size_t i = 0; i < old_texts.size(); ++i) {
    // A pair without a match is in order when it is not required or its new text is already there,
    // as on a second run. A reported pair does not stop the others, so the result can still be 1.
    if (replace_all(text, old_texts[i], new_texts[i]) > 0)
      changed = true;
    else if (required[i] && find_whole(text, new_texts[i]) == std::string::npos)
      box(old_texts[i] + ", 脚本更新失败!");
  }
  if (!changed) return 1;
  CReplaceFiles files;
  int err = files.stage(path, text);
  if (!err) err = files.commit();
  if (err) {
    files.discard();
    box("脚本文件写入失败, " + path + ": " + filefun::error_text(err));
    return 0;
  }
  return 1;
}

int patch_bake_scripts() {
  std::string max5, max6;
  get_bake_script_paths(max5, max6);
  int ok = 1;
  if (!max5.empty() &&
      !patch_script_file(max5,
                      {"if newFileLoaded == true or initialRender == true then",
                       "validateDirectory( commonBakeProps.GetFilePath() )",
                       "commonBakeProps.dUseShader.selection = getINIConfigData"},
                      {"if false then                         -- modify by lfd",
                       "validateDirectory(commonBakeProps.GetFilePath()) ; removeBakeMaterials() -- modify by lfd",
                       "commonBakeProps.dUseShader.selection = 1 -- getINIConfigData, modify by lfd"},
                      {0, 1, 1}))
    ok = 0;
  // Runs even when the release 5 script failed; ok keeps that failure.
  if (!max6.empty() &&
      !patch_script_file(max6,
                      {"local\talwaysCreateNewBakeMaterial = false",
                       "RTT_data.Materials_DuplicateSourceOrCreateNew = 1"},
                      {"local\talwaysCreateNewBakeMaterial = true -- false, modify by lfd",
                       "RTT_data.Materials_DuplicateSourceOrCreateNew = 2 -- 1, modify by lfd"},
                      {1, 1}))
    ok = 0;
  return ok;
}

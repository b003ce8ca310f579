#include "editor/panels/presets/presetlib.h"

#include <QAbstractItemView>
#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fnmatch.h>
#include <unistd.h>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "core/pak/pakfile.h"
#include "core/wnd/wnd.h"
#include "editor/panels/presets/presetname.h"
#include "editor/panels/presets/storereport.h"
#include "outside/lf3d/matlib.h"
#include "outside/lf3d/strinput.h"
#include "outside/lfcom/menufun.h"
#include "outside/lfui/imagelist.h"
#include "platform/folders/folders.h"
#include "platform/ui/ui.h"
#include "render/saveopt/saveopt.h"
#include "render/texture/texture.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTexturesSuffix = "_textures";
// Where applied presets keep their working copies, beside the material
// library's applied entries.
constexpr const char* kAppliedPresets = "applied_presets";

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A name in the folder that no kind's pattern matches (nor "<name>_textures").
std::string temp_name(const std::string& folder, const char* ext = ".tmp") {
  static std::atomic<unsigned> counter{0};
  char buf[64];
  std::snprintf(buf, sizeof buf, "~save-%ld-%u%s", static_cast<long>(::getpid()), counter++, ext);
  return folder + buf;
}

bool exists_no_follow(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

CPresetLibrary::CPresetLibrary(PresetKind kind) : m_kind(std::move(kind)) {
  if (!m_kind.folder.empty() && m_kind.folder.back() != '/') m_kind.folder += '/';
}

std::string CPresetLibrary::preset_file(const std::string& name) const { return m_kind.folder + name + m_kind.ext; }

std::string CPresetLibrary::find_preset_file(const std::string& name) const {
  const std::string real = filefun::find_real_path(preset_file(name));
  if (real.empty() || filefun::get_file_path(real) != m_kind.folder || !filefun::file_exist(real)) return {};
  return real;
}

std::string CPresetLibrary::first_free_name() const {
  for (long n = 0;; ++n) {
    char buf[256];
    std::snprintf(buf, sizeof buf, m_kind.name_format.c_str(), static_cast<int>(n));
    if (find_preset_file(buf).empty()) return buf;
  }
}

std::string CPresetLibrary::save_to_library(QWidget* owner, const std::string& default_name, CBaseLog* log) {
  // 1. A usable name, or nothing.
  std::string name, offer = default_name;
  for (;;) {
    PopDlgStrInput(owner, "请输入一个名称", offer, name);
    if (name.empty()) return {};
    const std::string problem = preset_name_problem(name, {m_kind.ext, kTexturesSuffix});
    if (problem.empty()) break;
    platform::ui::message_box(problem, {}, platform::ui::Buttons::Ok, platform::ui::Icon::Warning, owner);
    offer = name;
  }

  // 2. The library as a writer finds it: while the installation is only
  // read, its copy in the user's data folder, made now when it is missing.
  const appinfo::WritePlace lib = appinfo::get_place_to_write(m_kind.folder);
  if (lib.err) return CLibStoreReport(log, owner, lib.place + name + m_kind.ext).fail_copy(lib);
  m_kind.folder = lib.place;

  // 3. An entry stored under the name in any letter case is the one replaced.
  std::string file = find_preset_file(name);
  if (!file.empty()) {
    if (platform::ui::message_box(file + "，该文件已经存在，是否覆盖?", {}, platform::ui::Buttons::YesNo,
                                  platform::ui::Icon::Information, owner) != platform::ui::Answer::Yes)
      return {};
  } else {
    file = preset_file(name);
  }

  // From here on a failure is told in one box that names the entry and why.
  CLibStoreReport report(log, owner, file);
  const std::string own = filefun::get_pure_filename(file, 1);
  const std::string tex_folder = appinfo::get_lfd_texture_path(file);
  const std::string tex_shown = filefun::get_pure_filename(filefun::get_rename_ext_file(file, ""), 1) +
                                kTexturesSuffix + "/";
  CSaveOpt opt;
  opt.copy_textures = 1;
  opt.tex_path = tex_folder;
  opt.convert_to_dds = 0;
  opt.only_loaded = m_kind.only_loaded;
  // A store that fails takes away what it made, the folders included.
  auto fail = [&](const std::string& reason) {
    opt.placer.remove_created();
    return report.fail(reason);
  };

  // 4. The library folder (a fresh installation may have none yet) and the
  // texture folder, before anything is written.
  if (!opt.placer.prepare_folder(m_kind.folder))
    return fail("无法创建目录" + filefun::failure_note(m_kind.folder, opt.placer.folder_error(m_kind.folder)));
  if (!opt.placer.prepare_folder(tex_folder))
    return fail("无法创建贴图目录" + filefun::failure_note(tex_shown, opt.placer.folder_error(tex_folder)));

  // 5. The pak file under a temporary name; it replaces the entry only when complete.
  const std::string temp = temp_name(m_kind.folder);
  std::error_code ec;
  {
    CPakFile pak;
    if (!pak.create(temp)) return fail("无法创建文件" + filefun::failure_note(own, pak.get_write_error()));
    // The preview is written after the textures: no picture may take its name.
    const std::string preview = preview_of(file);
    if (!preview.empty() && filefun::get_file_path(preview) == tex_folder)
      opt.placer.reserve_name(filefun::get_pure_filename(preview, 1));
    if (m_kind.write) m_kind.write(pak.get_root(), opt);
    if (!pak.close_file()) {
      fs::remove(temp, ec);
      const int err = pak.get_write_error();
      return fail("写入文件失败" + filefun::failure_note(own, err ? err : EIO));
    }
  }
  // A texture that could not be kept would be missing from the entry.
  if (!opt.placer.failures().empty()) {
    fs::remove(temp, ec);
    return fail(matlib::texture_failure_text(opt.placer.failures().front(), tex_shown));
  }

  // 6. The preview, under a name of the store's own beside the entry's: it
  // is part of the entry, which is stored with it or not at all.
  const std::string preview = preview_of(file);
  const std::string preview_shown = filefun::get_file_path(preview) == tex_folder
                                        ? tex_shown + filefun::get_pure_filename(preview, 1)
                                        : filefun::get_pure_filename(preview, 1);
  std::string preview_temp;
  if (m_kind.write_preview && !preview.empty()) {
    preview_temp = temp_name(filefun::get_file_path(preview), ".jpg");
    const int drawn = m_kind.write_preview(preview_temp);
    if (drawn < 0 || (drawn > 0 && !filefun::file_exist(preview_temp))) {
      fs::remove(preview_temp, ec);
      fs::remove(temp, ec);
      return fail("预览图无法保存" + filefun::failure_note(preview_shown, drawn < 0 ? -drawn : EIO));
    }
    if (drawn == 0) {
      fs::remove(preview_temp, ec);
      preview_temp.clear();
    }
  }

  // 7. Both take the entry's names: the preview first, the old one kept
  // until the pak file is in place, so that either both are new or both old.
  std::string old_preview;
  bool new_preview = false;
  auto drop_temps = [&]() {
    if (!preview_temp.empty()) fs::remove(preview_temp, ec);
    if (!old_preview.empty()) fs::remove(old_preview, ec);
    fs::remove(temp, ec);
  };
  if (!preview_temp.empty()) {
    if (exists_no_follow(preview)) {
      old_preview = temp_name(filefun::get_file_path(preview), ".jpg");
      if (::link(preview.c_str(), old_preview.c_str()) != 0 && !fs::copy_file(preview, old_preview, ec)) {
        const int err = ec ? ec.value() : EIO;
        old_preview.clear();
        drop_temps();
        return fail("预览图无法保存" + filefun::failure_note(preview_shown, err));
      }
    }
    fs::rename(preview_temp, preview, ec);
    if (ec) {
      const int err = ec.value();
      drop_temps();
      return fail("预览图无法保存" + filefun::failure_note(preview_shown, err));
    }
    preview_temp.clear();
    new_preview = true;
  }
  fs::rename(temp, file, ec);
  if (ec) {
    const int err = ec.value();
    // The old preview back in its place (or none, as before).
    std::error_code back;
    if (!old_preview.empty()) {
      // Kept under its own name should it not go back.
      fs::rename(old_preview, preview, back);
      old_preview.clear();
    } else if (new_preview) {
      fs::remove(preview, back);
    }
    drop_temps();
    return fail("写入文件失败" + filefun::failure_note(own, err));
  }
  if (!old_preview.empty()) fs::remove(old_preview, ec);
  report.succeeded();
  return file;
}

void CPresetLibrary::setup_list(CImageListCtrl& list) const {
  list.init_once(nullptr, m_kind.thumb_size, m_kind.thumb_size, 16, 30);
  list.set_property(1, 0, 1, 1);
  list.set_filter("*.bmp,*.jpg,*.png,*.tga");
}

std::string CPresetLibrary::preview_of(const std::string& preset_file) const {
  if (m_kind.preview_path) return m_kind.preview_path(preset_file);
  return appinfo::get_lfd_texture_path(preset_file) + "preview.jpg";
}

void CPresetLibrary::fill_list(CImageListCtrl& list) {
  // A copy that could not be made before may be there now.
  m_kind.folder = platform::folders::with_slash(appinfo::get_place_to_read(m_kind.folder));
  std::vector<std::string> names;
  std::error_code ec;
  const std::string pattern = "*" + m_kind.ext;
  for (fs::directory_iterator it(m_kind.folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code dec;
    if (it->is_directory(dec)) continue;
    const std::string n = it->path().filename().string();
    if (fnmatch(pattern.c_str(), n.c_str(), FNM_CASEFOLD) == 0) names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> previews;
  for (const std::string& n : names) {
    const std::string preview = preview_of(m_kind.folder + n);
    if (!preview.empty()) previews.push_back(preview);
  }
  list.init_with_files(previews);
  for (int i = 0; i < list.get_item_count(); ++i)
    list.set_item_text(i, filefun::get_pure_filename(file_of_item(list, i), 0));
}

std::string CPresetLibrary::file_of_image(const std::string& image) const {
  if (image.empty()) return {};
  std::string folder = filefun::get_file_path(image);
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  const std::size_t n = std::char_traits<char>::length(kTexturesSuffix);
  if (folder.size() <= n || lower(folder.substr(folder.size() - n)) != kTexturesSuffix) return {};
  const std::string candidate = folder.substr(0, folder.size() - n) + m_kind.ext;
  // Only an entry of this library: directly in its folder.
  if (filefun::get_file_path(candidate) != m_kind.folder) return {};
  const std::string real = filefun::find_real_path(candidate);
  return real.empty() || filefun::get_file_path(real) != m_kind.folder ? candidate : real;
}

std::string CPresetLibrary::file_of_item(const CImageListCtrl& list, int index) const {
  if (index < 0 || index >= list.get_item_count()) return {};
  return file_of_image(list.get_filename(index));
}

int CPresetLibrary::delete_selected(CImageListCtrl& list, QWidget* owner, CBaseLog* log) {
  const std::string listed = file_of_item(list, list.get_first_sel_index());
  if (listed.empty()) return 0;
  if (platform::ui::message_box(m_kind.delete_question, {}, platform::ui::Buttons::YesNo,
                                platform::ui::Icon::Information, owner) != platform::ui::Answer::Yes)
    return 0;
  // The entry where a writer finds it (the list may show the installation's
  // own while its copy in the user's data folder could not be made).
  const appinfo::WritePlace place = appinfo::get_place_to_write(listed);
  const std::string& file = place.place;
  CLibStoreReport report(log, owner, file, "删除失败");
  std::string reason;
  bool deleted = false;
  if (place.err) {
    report.fail_copy(place);
  } else {
    {
      CMyWaitCursor wait;
      deleted = remove_entry(file, reason);
    }
    if (deleted)
      report.succeeded();
    else
      report.fail(reason);
  }
  // The list shows what the folder holds, the entry still there when it failed.
  fill_list(list);
  return deleted ? 1 : 0;
}

bool CPresetLibrary::remove_entry(const std::string& file, std::string& reason) const {
  // The texture folder as it is spelled on the disk.
  std::string textures = platform::folders::without_slash(appinfo::get_lfd_texture_path(file));
  const std::string real = filefun::find_real_path(textures);
  if (!real.empty()) textures = platform::folders::without_slash(real);
  // Both move aside first, each under a name of the library's own: when one
  // cannot go, the other comes back and the entry stays whole.
  const struct {
    std::string path, shown;
  } parts[] = {{textures, filefun::get_pure_filename(textures, 1) + "/"},
               {file, filefun::get_pure_filename(file, 1)}};
  std::vector<std::pair<std::string, std::string>> moves;
  for (const auto& part : parts)
    moves.emplace_back(exists_no_follow(part.path) ? part.path : std::string(),
                       temp_name(filefun::get_file_path(part.path)));
  int err = 0;
  const int failed = filefun::rename_all_or_none(moves, err);
  if (failed >= 0) {
    reason = "无法删除" + filefun::failure_note(parts[failed].shown, err);
    return false;
  }
  // Never following a link: a linked folder loses the link, not its contents.
  for (const auto& m : moves)
    if (!m.first.empty()) filefun::delete_file_or_dir(m.second, 0);
  return true;
}

std::string CPresetLibrary::applied_textures_root() { return matlib::applied_copies_root(kAppliedPresets); }
void CPresetLibrary::remove_applied_copies() { matlib::remove_applied_copies(kAppliedPresets); }
void CPresetLibrary::remove_abandoned_applied_copies() {
  matlib::remove_abandoned_applied_copies(kAppliedPresets, "preset-");
}

bool CPresetLibrary::textures_for_apply(const std::string& preset_file, CTexPathInfo& info, CBaseLog* log,
                                        QWidget* owner) const {
  const std::string own = filefun::find_real_path(appinfo::get_lfd_texture_path(preset_file));
  if (own.empty() || !filefun::path_exist(own)) {
    info = CTexPathInfo(preset_file, 1);
    return true;
  }
  const std::string copy =
      matlib::applied_copy_or_say(kAppliedPresets, "preset-", own, preset_file, m_kind.what, log, owner);
  if (copy.empty()) return false;
  info = CTexPathInfo(copy, 0);
  return true;
}

int CPresetLibrary::apply_selected(const CImageListCtrl& list, CBaseLog* log, QWidget* owner) {
  const std::string file = file_of_item(list, list.get_first_sel_index());
  if (file.empty()) return 0;
  if (!filefun::file_exist(file)) {
    platform::ui::message_box(file + m_kind.missing_text);
    if (m_kind.on_missing) m_kind.on_missing(file);
    return 0;
  }
  CPakFile pak;
  if (!pak.open(file, 0)) return 0;  // the pak file told the user
  CTexPathInfo info;
  if (!textures_for_apply(file, info, log, owner)) return 0;
  if (m_kind.load) m_kind.load(pak.get_root(), info, file);
  return 1;
}

int CPresetLibrary::on_right_click(CImageListCtrl& list, QWidget* owner, CBaseLog* log) {
  if (file_of_item(list, list.get_first_sel_index()).empty() || !m_kind.menu_id) return 0;
  const int cmd = menufun::pop_menu(QCoreApplication::instance(), m_kind.menu_id, m_kind.menu_popup,
                                    list.current_view(), 0, std::vector<int>{}, std::vector<int>{});
  if (!cmd) return 0;
  if (cmd == m_kind.cmd_apply) {
    apply_selected(list, log, owner);
  } else if (cmd == m_kind.cmd_delete) {
    delete_selected(list, owner, log);
  } else if (cmd == m_kind.cmd_edit && m_kind.edit) {
    const std::string file = file_of_item(list, list.get_first_sel_index());
    if (!file.empty()) m_kind.edit(file);
  }
  return cmd;
}

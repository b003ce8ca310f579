/*
 * Settles the name a saved scene stores for a file it uses, copying that file into the texture
 * folder when the options ask for it. keep_named_file chooses between copying and only shortening
 * the name; place_file hands the copy to the placer and, when no name comes back, tells a failed
 * copy from an absent source, which goes to note_missing. The placer and the missing list gather
 * results over a whole save, until reset_default empties them.
 */
#include "render/saveopt/saveopt.h"

#include <cerrno>

#include "core/file/filefun.h"
#include "core/log/log.h"
#include "platform/userfile/userfile.h"
#include "render/texture/texman.h"

void CSaveOpt::reset_default() {
  keep_objects = 1;
  copy_textures = 0;
  tex_path.clear();
  convert_to_dds = 0;
  only_loaded = 1;
  write_all = 1;
  overwrite = fo_ask;
  selected_only = 0;
  saved_for.clear();
  keep_from.clear();
  placer = CTexPlacer();
  missing.clear();
}

std::string CSaveOpt::name_in_folder(const std::string& abs, const std::string& folder) {
  if (!folder.empty() && tex_name_equals(filefun::as_folder(filefun::get_file_path(abs)), filefun::as_folder(folder)))
    return filefun::get_pure_filename(abs, 1);
  return abs;
}

std::string CSaveOpt::place_file(const std::string& abs, const std::string& folder, CBaseLog* log,
                                 const char* what) {
  // An empty name alone does not say why placing failed. Only a failure list that grew during this
  // call is logged as a copy error.
  const std::size_t failed_before = placer.failures().size();
  const CTexPlacer::Outcome placed = placer.place(abs, folder);
  if (!placed.name.empty()) return placed.name;
  if (placer.failures().size() > failed_before) {
    // Source and destination apart, with the system's reason.
    if (log) log->add_log(log_error, "复制文件失败: ", filefun::copy_failure_text(abs, folder, placed.error).c_str());
  } else {
    // The source is not there as a file: its name stays as it was. The
    // reader tells a folder by that name from nothing at all.
    const int err = read_error(abs);
    // When the reader has no objection, err is 0 and gives no reason to report, so ENOENT stands
    // in.
    note_missing(what, abs, err ? err : ENOENT, log);
  }
  return name_in_folder(abs, folder);
}

int CSaveOpt::read_error(const std::string& file) {
  if (file.empty() || filefun::is_pure_filename(file)) return ENOENT;
  return platform::userfile::check(file);
}

void CSaveOpt::note_missing(const char* what, const std::string& file, int err, CBaseLog* log) {
  for (const Missing& m : missing)
    if (m.file == file) return;
  missing.push_back({what, file});
  if (!log) return;
  const bool absent = platform::userfile::is_absent(err);
  const std::string head = std::string(what) + (absent ? "不存在" : "无法读取") + ", 没有随场景保存: ";
  const std::string why = absent ? filefun::error_text(err) : platform::userfile::reason(err);
  log->add_log(log_warning, head.c_str(), (file + " (" + why + ")").c_str());
}

std::string CSaveOpt::keep_named_file(const std::string& file, CBaseLog* log, const char* what) {
  if (file.empty()) return file;
  const std::string folder = filefun::as_folder(tex_path);
  // An empty folder turns copying off too, and name_in_folder then returns the name unchanged.
  if (!copy_textures || folder.empty()) return name_in_folder(file, folder);
  placer.prepare_folder(folder);
  return place_file(file, folder, log, what);
}

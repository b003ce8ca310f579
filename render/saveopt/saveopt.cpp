#include "render/saveopt/saveopt.h"

#include <cerrno>

#include "core/file/filefun.h"
#include "core/log/log.h"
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
  const std::size_t failed_before = placer.failures().size();
  const CTexPlacer::Outcome placed = placer.place(abs, folder);
  if (!placed.name.empty()) return placed.name;
  if (placer.failures().size() > failed_before) {
    // Source and destination apart, with the system's reason.
    if (log) log->add_log(log_error, "复制文件失败: ", filefun::copy_failure_text(abs, folder, placed.error).c_str());
  } else {
    // The source is not there: its name stays as it was.
    bool noted = false;
    for (const Missing& m : missing) noted = noted || m.file == abs;
    if (!noted) missing.push_back({what, abs});
    if (log)
      log->add_log(log_warning, (std::string(what) + "不存在, 没有随场景保存: ").c_str(),
                   (abs + " (" + filefun::error_text(placed.error ? placed.error : ENOENT) + ")").c_str());
  }
  return name_in_folder(abs, folder);
}

std::string CSaveOpt::keep_named_file(const std::string& file, CBaseLog* log, const char* what) {
  if (file.empty()) return file;
  const std::string folder = filefun::as_folder(tex_path);
  if (!copy_textures || folder.empty()) return name_in_folder(file, folder);
  placer.prepare_folder(folder);
  return place_file(file, folder, log, what);
}

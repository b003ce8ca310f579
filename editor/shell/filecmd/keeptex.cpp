#include "editor/shell/filecmd/keeptex.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <system_error>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "core/log/log.h"
#include "outside/lf3d/matlib.h"
#include "outside/lf3d/world.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/texture/texanim.h"
#include "render/texture/texfile.h"
#include "render/texture/texman.h"

namespace {

namespace fs = std::filesystem;

// An absolute, normalised path folded to lower case: texture names are
// compared without regard to letter case.
std::string folded(const std::string& path) {
  std::error_code ec;
  std::string s = fs::absolute(fs::path(path), ec).lexically_normal().generic_string();
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

bool inside(const std::string& file, const std::vector<std::string>& folders) {
  const std::string f = folded(file);
  for (const std::string& folder : folders) {
    std::string d = folded(folder);
    if (d.empty()) continue;
    if (d.back() != '/') d += '/';
    if (f.size() > d.size() && f.compare(0, d.size(), d) == 0) return true;
  }
  return false;
}

bool same_bytes(const std::string& a, const std::string& b) {
  std::error_code ec1, ec2;
  if (fs::file_size(a, ec1) != fs::file_size(b, ec2) || ec1 || ec2) return false;
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  return std::equal(std::istreambuf_iterator<char>(fa), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(fb), std::istreambuf_iterator<char>());
}

// The copy of `src` in `folder`: a file of its name with the same bytes, or
// a new copy under the first free name. "" when no copy could be made.
std::string copy_beside(const std::string& src, const std::string& folder) {
  const std::string name = filefun::get_pure_filename(src, 1);
  const std::string stem = filefun::get_pure_filename(src, 0);
  const std::string ext = filefun::get_file_ext(src, 1);
  // An animated texture names its frame files: it moves whole, under its
  // own name only.
  if (filefun::is_file_type(src, ".atx")) {
    const std::string there = filefun::find_real_path(folder + name);
    if (!there.empty()) return same_bytes(src, there) ? there : std::string();
    file_overwrite_flag flag = fo_skip_all;
    return copy_texture_to_a_folder(src, folder, flag) && filefun::file_exist(folder + name) ? folder + name
                                                                                            : std::string();
  }
  for (int n = 0; n < 10000; ++n) {
    const std::string cand = n == 0 ? name : stem + "_" + std::to_string(n) + ext;
    const std::string there = filefun::find_real_path(folder + cand);
    if (!there.empty()) {
      if (same_bytes(src, there)) return there;
      continue;
    }
    std::error_code ec;
    if (!fs::copy_file(src, folder + cand, ec)) return {};
    return folder + cand;
  }
  return {};
}

}  // namespace

std::vector<std::string> VolatileTextureFolders() {
  return {matlib::applied_textures_root(), appinfo::get_user_matlib_path(), appinfo::get_edit_time_matlib_path()};
}

int KeepTexturesWithScene(CBaseWorld* world, const std::string& scene_file) {
  if (!world || !world->core || !world->core->tex_man || scene_file.empty()) return 0;
  CTexFileMan* man = world->core->tex_man;
  const std::vector<std::string> folders = VolatileTextureFolders();
  const std::string target = appinfo::get_lfd_texture_path(scene_file);

  std::list<CTexFile*> files;
  man->get_tex_files(files, tff_all, 1);
  std::list<CTexUpdateItem> moved;
  int failed = 0;
  for (CTexFile* f : files) {
    const std::string abs = f->get_abs_tex_filename();
    if (abs.empty() || !inside(abs, folders)) continue;
    std::error_code ec;
    fs::create_directories(target, ec);
    const std::string copy = filefun::file_exist(abs) ? copy_beside(abs, target) : std::string();
    if (copy.empty()) {
      ++failed;
      if (world->core->log) world->core->log->add_log(log_error, "复制文件失败: ", abs.c_str(), target.c_str());
      continue;
    }
    CTexUpdateItem item;
    item.file = f;
    item.selected = 1;
    item.new_filename = copy;
    moved.push_back(item);
  }
  // Read again from the copy, so that the file's state matches what it names.
  if (!moved.empty())
    man->sync_updated_tex_files(world->core->device ? world->core->device->get_dev() : nullptr, moved);
  return failed;
}

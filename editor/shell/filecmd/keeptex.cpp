/*
 * Names the folders whose textures a scene must not depend on, and after a save points the world's
 * textures at the copies made from them. The repointing goes through the world's texture files,
 * picks those inside a keep_from folder for which the placer knows a copy, and hands them to the
 * texture manager in one batch. It needs the options object the save itself used, since its placer
 * is asked for the copies.
 */
#include "editor/shell/filecmd/keeptex.h"

#include <filesystem>
#include <list>
#include <system_error>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "editor/panels/presets/presetlib.h"
#include "outside/lf3d/matlib.h"
#include "outside/lf3d/world.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/saveopt/saveopt.h"
#include "render/texture/texfile.h"
#include "render/texture/texman.h"

namespace {

namespace fs = std::filesystem;

// The file's name as texture names are compared: absolute, normalised,
// letter case folded.
std::string folded(const std::string& path) {
  std::error_code ec;
  return tex_name_key(fs::absolute(fs::path(path), ec).lexically_normal().generic_string());
}

bool inside(const std::string& file, const std::vector<std::string>& folders) {
  const std::string f = folded(file);
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    std::string d = folded(folder);
    // The closing slash keeps the match to whole folder names: "/a/lib" becomes "/a/lib/", so
    // "/a/lib/x.png" is inside but "/a/library/x.png" is not.
    if (d.back() != '/') d += '/';
    if (f.size() > d.size() && f.compare(0, d.size(), d) == 0) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> VolatileTextureFolders() {
  return {matlib::applied_textures_root(),         CPresetLibrary::applied_textures_root(),
          appinfo::get_user_matlib_path(),         appinfo::get_edit_time_matlib_path(),
          appinfo::get_edit_time_skybox_path(),    appinfo::get_edit_time_sun_path(),
          appinfo::get_edit_time_ui_path()};
}

int RepointKeptTextures(CBaseWorld* world, const CSaveOpt& opt) {
  if (!world || !world->core || !world->core->tex_man || opt.keep_from.empty()) return 0;
  CTexFileMan* man = world->core->tex_man;
  std::list<CTexFile*> files;
  man->get_tex_files(files, tff_all, 1);
  std::list<CTexUpdateItem> moved;
  for (CTexFile* f : files) {
    const std::string abs = f->get_abs_tex_filename();
    if (abs.empty() || !inside(abs, opt.keep_from)) continue;
    const std::string copy = opt.placer.placed_file(abs);
    // Without a placed copy, or when the file is already read from it, the texture stays as it is
    // and is not counted.
    if (copy.empty() || folded(copy) == folded(abs)) continue;
    CTexUpdateItem item;
    item.file = f;
    item.selected = 1;
    item.new_filename = copy;
    moved.push_back(item);
  }
  // Read again from the copy, so that the file's state matches what it names.
  if (!moved.empty())
    man->sync_updated_tex_files(world->core->device ? world->core->device->get_dev() : nullptr, moved);
  return static_cast<int>(moved.size());
}

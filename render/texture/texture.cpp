#include "render/texture/texture.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "core/image/imgfun.h"
#include "core/pak/pakfile.h"
#include "core/pakscan/pakscan.h"
#include "platform/codepage/codepage.h"
#include "platform/folders/besidename.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"
#include "render/saveopt/saveopt.h"
#include "render/texture/texman.h"

namespace {

// The texture types a texture file can be built as (0 to 3 and 99). Stored
// creation options of another type (10 marks "use the caller's options")
// give way to the caller's.
bool is_known_tex_type(TEX_TYPE t) {
  return (t >= TEX_TYPE_COLOR && t <= TEX_TYPE_EXTRA) || t == TEX_TYPE_USER;
}

// The name on disk for a stored name whose letter cases may differ; "" when
// no file matches.
std::string existing_file(const std::string& name) {
  // A file there as spelled is its own spelling on disk: one status query.
  if (filefun::file_exist(name)) return filefun::normalize_path(name);
  const std::string real = filefun::find_real_path(name);
  return !real.empty() && filefun::file_exist(real) ? real : std::string();
}

// Whether the file lies somewhere below one of the folders (letter case
// folded as texture names are compared).
bool lies_in_one_of(const std::string& file, const std::vector<std::string>& folders) {
  if (folders.empty()) return false;
  std::error_code ec;
  const std::string f =
      tex_name_key(std::filesystem::absolute(filefun::normalize_path(file), ec).lexically_normal().generic_string());
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    std::string d = tex_name_key(
        std::filesystem::absolute(filefun::normalize_path(folder), ec).lexically_normal().generic_string());
    if (d.empty()) continue;
    if (d.back() != '/') d += '/';
    if (f.size() > d.size() && f.compare(0, d.size(), d) == 0) return true;
  }
  return false;
}

// A line in the core's log, when there is one.
void log_line(gCore* core, log_level level, const char* msg, const std::string& text, const std::string& data) {
  if (core && core->log) core->log->add_log(level, msg, text.c_str(), data.empty() ? nullptr : data.c_str());
}


// Whether a stored name fits the file-name field whole (with its terminator).
bool fits_file_name_field(const std::string& name) { return platform::codepage::to_file(name).size() < 260; }

}  // namespace

// ------------------------------------------------------------ CTexPathInfo
CTexPathInfo::CTexPathInfo(const std::string& path, int is_scene)
    : tex_path(is_scene ? appinfo::get_lfd_texture_path(path) : path) {}

std::string CTexPathInfo::get_direct_filename(const std::string& name) const {
  if (!tex_path.empty() && filefun::is_pure_filename(name)) return filefun::as_folder(tex_path) + name;
  return name;
}

int CTexPathInfo::find_substt_file(const std::string& name, std::string& result) const {
  if (!change_if_not_exist || filefun::is_pure_filename(name)) return 0;
  std::string found;
  if (filefun::find_exist_brother_img_filename(name, found)) {
    result = found;
    return 1;
  }
  if (tex_path.empty()) return 0;
  const std::string folder = filefun::as_folder(tex_path);
  if (tex_name_equals(folder, filefun::as_folder(filefun::get_file_path(name)))) return 0;
  const std::string candidate = folder + filefun::get_pure_filename(name, 1);
  if (std::string real = existing_file(candidate); !real.empty()) {
    result = real;
    return 1;
  }
  if (filefun::find_exist_brother_img_filename(candidate, found)) {
    result = found;
    return 1;
  }
  return 0;
}

// ------------------------------------------------------------ ITexture
ITexture::ITexture(gCore* c) : atx_pars(get_tex_animation()->create_pars()), core(c) {}

ITexture::~ITexture() { free_tex_file(); }

ITexture::ITexture(const ITexture& o) : IMyCom(o), atx_pars(get_tex_animation()->create_pars()), core(o.core) {
  copy_fields(o);
  attach_to(tex_file);
}

ITexture& ITexture::operator=(const ITexture& o) {
  if (this == &o) return *this;
  CTexFile* keep = o.tex_file;
  if (tex_file != keep) {
    free_tex_file();
    copy_fields(o);
    attach_to(tex_file);
  } else {
    // Already registered with that file, which counts the enabled state.
    const int was = enabled;
    copy_fields(o);
    if (user_of) user_of->user_enabled_changed(was != 0, enabled != 0);
  }
  return *this;
}

CMyComPtr<ITexture> ITexture::create_empty(gCore* core, int enabled) {
  ITexture* t = new ITexture(core);
  t->enabled = enabled;
  return make_com_ptr(t);
}

void ITexture::copy_fields(const ITexture& o) {
  tex_file = o.tex_file;
  tex_stage = o.tex_stage;
  map_channel = o.map_channel;
  coord_index = o.coord_index;
  filter_type = o.filter_type;
  enabled = o.enabled;
  atx_pars = o.atx_pars ? o.atx_pars->clone() : get_tex_animation()->create_pars();
  core = o.core;
}

void ITexture::attach_to(CTexFile* file) {
  tex_file = file;
  if (file) file->add_user(this);
}

void ITexture::set_enabled(int on) {
  if (user_of) user_of->user_enabled_changed(enabled != 0, on != 0);
  enabled = on;
}

void ITexture::set_default() {
  set_default_but_pars();
  atx_pars->reset_default();
}

void ITexture::set_default_but_pars() {
  set_enabled(0);
  free_tex_file();
  map_channel = -1;
  coord_index = -1;
  tex_stage = -1;
  filter_type = TEX_FILTER_MIPMAP;
}

void ITexture::free_tex_file() {
  CTexFile* f = tex_file;
  if (!f) return;
  tex_file = nullptr;
  if (core && core->tex_man) {
    core->tex_man->release_tex_file(this, f);
    return;
  }
  // Without a manager the handles themselves keep the file alive.
  f->remove_user(this);
  if (f->ref_textures.empty())
    delete f;
  else
    f->update_loaded_status_by_ref_parents(0);
}

void ITexture::enable_texture(int on) {
  set_enabled(on);
  if (tex_file) tex_file->update_loaded_status_by_ref_parents(0);
}

bool ITexture::would_render(int need_channels) const {
  if (!enabled || !tex_file) return false;
  return !need_channels || (map_channel != -1 && coord_index != -1 && tex_stage != -1);
}

int ITexture::can_render(int need_channels) const {
  return would_render(need_channels) && tex_file->is_loaded() ? 1 : 0;
}

void ITexture::create_tex_file(const char* name, const CTexPathInfo* info, const CTexFileCreateOpt& opt, int apply) {
  if (!name) return;
  if (!*name) {
    free_tex_file();
    return;
  }
  const std::string given = filefun::normalize_path(name);
  std::string abs = info ? info->get_direct_filename(given) : given;
  if (std::string real = existing_file(abs); !real.empty()) {
    abs = real;  // the spelling on disk, whatever the stored letter cases
  } else if (info) {
    std::string substitute;
    if (info->find_substt_file(abs, substitute)) {
      if (core && core->log) core->log->add_log(log_warning, name, ", 文件未找到, 替换成: ", substitute.c_str());
      abs = substitute;
    }
  }
  free_tex_file();
  CTexFileMan* man = core ? core->tex_man : nullptr;
  if (CTexFile* found = man ? man->find_tex_file_from_absolute_filename(abs) : nullptr) {
    attach_to(found);
    const int force = apply && found->apply_new_format(opt) ? 1 : 0;
    found->update_loaded_status_by_ref_parents(force);
    return;
  }
  CTexFile* file = new CTexFile(core);
  file->set_abs_tex_filename(abs);
  file->set_create_opt(opt);
  attach_to(file);
  if (man) man->insert_tex_file(file);
  file->update_loaded_status_by_ref_parents(0);
}

int ITexture::reload_texture_from_node(CPakNode* node, const CTexPathInfo* info, const CTexFileCreateOpt* def_opt,
                                       int apply) {
  free_tex_file();
  if (!node) return 0;
  CPakNode *type, *name, *enable, *channel, *coord, *stage, *filter, *create_opt, *pars;
  pakscan::find_children(node, {{"LF_TYPE", &type},
                                {"FILENAME", &name},
                                {"ENABLE", &enable},
                                {"MAP_CHANNEL", &channel},
                                {"MAP_CHANNEL_IN_RENDER", &coord},
                                {"TEX_STAGE_IN_RENDER", &stage},
                                {"FILTER_TYPE", &filter},
                                {"Create_Opt", &create_opt},
                                {"atx_pars", &pars}});
  if (!pakscan::is_type(type, "LfTexture")) return 0;
  // Stored animation parameters are read over their defaults (each kind
  // resets itself as it loads): they are not drawn first only to be drawn
  // again.
  set_default_but_pars();
  if (!pars) atx_pars->reset_default();
  // A missing key leaves the value alone; one of another type is told
  // about by the pak layer and leaves it alone too.
  auto read = [](CPakNode* n, void* out) { pakscan::read(n, NODE_INT, out); };
  std::string filename;
  if (name) name->get_text(NODE_FILENAME, filename);
  std::int32_t v = enabled;
  read(enable, &v);
  set_enabled(v);
  read(channel, &map_channel);
  read(coord, &coord_index);
  read(stage, &tex_stage);
  v = filter_type;
  read(filter, &v);
  // A number outside the three filters means nothing: the default stands.
  filter_type = v >= TEX_FILTER_POINT && v <= TEX_FILTER_MIPMAP ? static_cast<TEX_FILTER_TYPE>(v) : TEX_FILTER_MIPMAP;

  CTexFileCreateOpt opt;
  bool use_default = true;
  if (create_opt)
    use_default = !opt.load_create_opt_from_node(create_opt) || !is_known_tex_type(opt.get_desired_tex_type());
  if (use_default) opt = def_opt ? *def_opt : CTexFileCreateOpt();
  create_tex_file(filename.c_str(), info, opt, apply);
  if (pars) atx_pars->load_from_node(pars);
  return 1;
}

std::string ITexture::saved_filename(CSaveOpt* opt, bool& wrote_dds) {
  wrote_dds = false;
  if (!tex_file) return "";
  // What is written may depend on the built texture (only loaded ones, DDS).
  if (core && core->tex_man) core->tex_man->load_if_deferred(tex_file);
  const std::string abs = tex_file->get_abs_tex_filename();
  const std::string folder = opt ? filefun::as_folder(opt->tex_path) : std::string();
  const bool copy = opt && opt->copy_textures && (!opt->only_loaded || tex_file->is_loaded());
  // A file in a place that may change or vanish goes with the save whatever
  // the copy options say.
  const bool keep = opt && !copy && lies_in_one_of(abs, opt->keep_from);

  std::string name;
  if (!copy && !keep) {
    name = CSaveOpt::name_in_folder(abs, folder);
    note_unreadable_picture(opt, 0);
  } else {
    if (keep) opt->placer.prepare_folder(folder);
    name = copied_name(abs, folder, copy && opt->convert_to_dds, *opt, wrote_dds);
  }
  if (fits_file_name_field(name)) return name;

  // Stored cut, the name would lead nowhere: the file goes into the texture
  // folder, where its pure name is stored; failing that the save fails.
  if (opt && !folder.empty()) {
    opt->placer.prepare_folder(folder);
    const std::size_t failed_before = opt->placer.failures().size();
    const CTexPlacer::Outcome placed = opt->placer.place(abs, folder);
    if (!placed.name.empty() && fits_file_name_field(placed.name)) {
      wrote_dds = false;
      return placed.name;
    }
    // A copy that failed is recorded with its reason by the placer.
    if (opt->placer.failures().size() == failed_before) opt->placer.add_failure(abs, folder, ENAMETOOLONG);
  }
  log_line(core, log_error, "贴图文件名太长, 无法保存: ", abs, {});
  return name;
}

std::string ITexture::copied_name(const std::string& abs, const std::string& folder, bool to_dds, CSaveOpt& opt,
                                  bool& wrote_dds) {
  const bool animated = imgfun::get_img_file_type(abs) == IMG_FILE_ATX;
  if (to_dds && !animated) {
    if (!filefun::path_exist(folder)) {
      log_line(core, log_error, folder.c_str(), ", 贴图路径不存在，复制文件失败! ", abs);
      opt.placer.add_failure(abs, folder, opt.placer.folder_error(folder));
      return CSaveOpt::name_in_folder(abs, folder);
    }
    // A DDS file lying in the folder is its own conversion.
    if (filefun::is_file_type(abs, ".dds") && tex_name_equals(filefun::as_folder(filefun::get_file_path(abs)), folder))
      return filefun::get_pure_filename(abs, 1);
    gfx::D3DTexture* first = tex_file->get_d3d_texs().empty() ? nullptr : tex_file->get_d3d_texs().front().get_texture();
    if (first) {
      // Sources of one base name get files of their own; one source shared
      // by several handles is written once.
      const std::string wanted = platform::folders::name_beside(filefun::get_pure_filename(abs, 0), ".dds");
      const CTexPlacer::Outcome made = opt.placer.make_new(abs, wanted, folder, [first](const std::string& temp) {
        return gfx::succeeded(gfx::save_texture_to_file(temp, gfx::IFF_DDS, first));
      });
      if (!made.name.empty()) {
        wrote_dds = true;
        return made.name;
      }
      log_line(core, log_error, (folder + wanted).c_str(), ", Save Texture Err! ", {});
    }
    // No DDS was written: the source itself goes into the folder.
  }
  return opt.place_file(abs, folder, core ? core->log : nullptr);
}

void ITexture::save_texture_to_node(CPakNode* parent, const char* name, CSaveOpt* opt) {
  if (!parent) return;
  if (opt && opt->tex_path.empty()) platform::ui::message_box("tex path must fill");
  bool wrote_dds = false;
  const std::string filename = saved_filename(opt, wrote_dds);
  CPakNode* dir = parent->create_dir_node(name, 1);
  if (!dir) return;
  const std::int32_t filter = filter_type;
  dir->create_data_node("LF_TYPE", NODE_STR32, "LfTexture");
  dir->create_data_node("FILENAME", NODE_FILENAME, filename.c_str());
  dir->create_data_node("ENABLE", NODE_INT, &enabled);
  dir->create_data_node("MAP_CHANNEL", NODE_INT, &map_channel);
  dir->create_data_node("MAP_CHANNEL_IN_RENDER", NODE_INT, &coord_index);
  dir->create_data_node("TEX_STAGE_IN_RENDER", NODE_INT, &tex_stage);
  dir->create_data_node("FILTER_TYPE", NODE_INT, &filter);
  if (tex_file) {
    CTexFileCreateOpt saved = tex_file->get_create_opt();
    if (wrote_dds) {
      // The DDS file already holds the adjusted, reduced picture.
      saved.enable_col_adj = 0;
      saved.auto_size_factor = 0;
    }
    saved.save_create_opt_to_node(dir, "Create_Opt");
  }
  atx_pars->save_to_node(dir, "atx_pars");
}

void ITexture::note_unreadable_picture(CSaveOpt* opt, int need_channels) const {
  if (!opt || !opt->copy_textures || !would_render(need_channels) || tex_file->is_loaded()) return;
  const std::string abs = tex_file->get_abs_tex_filename();
  if (const int err = CSaveOpt::read_error(abs)) opt->note_missing("贴图", abs, err, core ? core->log : nullptr);
}

gfx::D3DTexture* ITexture::get_current_d3tex(const CTimer* timer) const {
  return tex_file ? tex_file->get_current_d3d_tex(timer, atx_pars.get()) : nullptr;
}

std::string ITexture::get_tex_filename() const { return tex_file ? tex_file->get_abs_tex_filename() : std::string(); }

void ITexture::clone_itexture_from(const ITexture* other) {
  if (!other || other == this) return;
  set_default();
  copy_fields(*other);
  attach_to(tex_file);
}

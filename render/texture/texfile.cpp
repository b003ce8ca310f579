#include "render/texture/texfile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

#include "core/math/vec.h"
#include "core/timer/timer.h"
#include "core/wnd/wnd.h"
#include "platform/imageio/imageio.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/texture/texanim.h"
#include "render/texture/texman.h"
#include "render/texture/texture.h"

namespace io = platform::imageio;

namespace {

void log_err(gCore* core, const std::string& msg, const char* text, const char* data = nullptr) {
  if (core && core->log) core->log->add_log(log_error, msg.c_str(), text, data);
}

gfx::Device* device_of(gCore* core) { return core && core->device ? core->device->get_dev() : nullptr; }

std::atomic<std::uint64_t> g_next_serial{0};

}  // namespace

// ------------------------------------------------------------ CD3Tex
CD3Tex::CD3Tex(gCore* c) : core(c) {}
CD3Tex::~CD3Tex() = default;
CD3Tex::CD3Tex(const CD3Tex& o) = default;
CD3Tex& CD3Tex::operator=(const CD3Tex& o) = default;

void CD3Tex::release() {
  tex.release();
  filename.clear();
  status = file_status{};
}

ISize CD3Tex::cal_tex_size(int image_width, int image_height, const CTexFileCreateOpt& opt) {
  int w = GetNearSize(image_width), h = GetNearSize(image_height);
  if (opt.size.cx != 0 && opt.size.cy != 0) {
    w = std::min(opt.size.cx, w);
    h = std::min(opt.size.cy, h);
  } else {
    // A factor far outside any sensible range still gives a defined size.
    const double scale = std::pow(0.5, double(std::clamp(opt.auto_size_factor, -16, 64)));
    w = int(std::min(double(w) * scale, 1048576.0));
    h = int(std::min(double(h) * scale, 1048576.0));
  }
  if (opt.use_max_clamp) {
    w = std::min(w, opt.max_clamp_value);
    h = std::min(h, opt.max_clamp_value);
  }
  if (opt.use_min_clamp) {
    w = std::max(w, opt.min_clamp_value);
    h = std::max(h, opt.min_clamp_value);
  }
  return ISize(std::max(w, 8), std::max(h, 8));
}

int CD3Tex::create_d3d_tex(const std::string& file, const CTexFileCreateOpt* opt, CD3Tex& out) {
  if (!filefun::file_exist(file)) {
    log_err(out.core, file, ", 贴图文件未找到");
    return 0;
  }
  const CTexFileCreateOpt defaults;
  if (!opt) opt = &defaults;
  return opt->has_effective_color_adj() ? create_with_adjust(file, opt, out) : create_without_adjust(file, opt, out);
}

namespace {

// The checks both ways of building share: the file's bytes and size, the
// 8 x 8 minimum, the format from the strategy and the size to build.
struct BuildPlan {
  std::vector<std::uint8_t> bytes;
  io::ImageInfo info;
  gfx::Format format = gfx::FMT_UNKNOWN;
  ISize size;
  std::uint32_t levels = 0;
};

bool plan_build(gCore* core, const std::string& file, const CTexFileCreateOpt& opt, BuildPlan& plan) {
  if (!io::read_whole_file(file, plan.bytes) || !io::read_info(plan.bytes.data(), plan.bytes.size(), plan.info)) {
    log_err(core, file, ", 文件读取失败！");
    return false;
  }
  if (plan.info.width < 8 || plan.info.height < 8) {
    log_err(core, file, ", 不支持小于8x8的贴图，请将其尺寸调整为至少8x8");
    return false;
  }
  const CTexStrategy fallback;
  const CTexStrategy& strategy = core && core->tex_man ? core->tex_man->get_strategy() : fallback;
  plan.format = strategy.get_format(opt.tex_type, opt.user_fmt);
  plan.size = CD3Tex::cal_tex_size(plan.info.width, plan.info.height, opt);
  // The device's limit wins over the options, as the classic loader did.
  if (gfx::Device* dev = device_of(core)) {
    const int max_w = int(dev->caps().max_texture_width), max_h = int(dev->caps().max_texture_height);
    if (max_w > 0) plan.size.cx = std::min(plan.size.cx, max_w);
    if (max_h > 0) plan.size.cy = std::min(plan.size.cy, max_h);
  }
  plan.levels = opt.mipcount > 0 ? std::uint32_t(opt.mipcount) : 0;
  return true;
}

void log_load_failure(gCore* core, const std::string& file, long hr) {
  log_err(core, file, ", 贴图加载失败！错误码=", get_err_string(hr).c_str());
}

}  // namespace

int CD3Tex::create_without_adjust(const std::string& file, const CTexFileCreateOpt* opt, CD3Tex& out) {
  CMyWaitCursor wait;
  BuildPlan plan;
  if (!plan_build(out.core, file, *opt, plan)) return 0;
  gfx::D3DTexture* t = nullptr;
  const long hr = gfx::create_texture_from_memory_ex(
      device_of(out.core), plan.bytes.data(), plan.bytes.size(), std::uint32_t(plan.size.cx),
      std::uint32_t(plan.size.cy), plan.levels, 0, plan.format, gfx::POOL_MANAGED, gfx::FILTER_DEFAULT,
      gfx::FILTER_DEFAULT, 0, nullptr, &t);
  if (gfx::failed(hr)) {
    log_load_failure(out.core, file, hr);
    return 0;
  }
  if (!t) {
    platform::ui::message_box("create tex failed");
    return 0;
  }
  out.tex.attach(t);
  out.filename = file;
  filefun::get_file_status(file, out.status);
  return 1;
}

int CD3Tex::create_with_adjust(const std::string& file, const CTexFileCreateOpt* opt, CD3Tex& out) {
  CMyWaitCursor wait;
  BuildPlan plan;
  if (!plan_build(out.core, file, *opt, plan)) return 0;
  io::Image image;
  if (!io::decode(plan.bytes.data(), plan.bytes.size(), image)) {
    log_load_failure(out.core, file, gfx::ERR_INVALIDDATA);
    return 0;
  }
  // The chain is built in 32-bit colour first, every level adjusted through
  // the table, and only then converted to the final format.
  std::vector<gfx::ArgbLevel> chain;
  gfx::build_argb_chain(image, std::uint32_t(plan.size.cx), std::uint32_t(plan.size.cy), plan.levels,
                        gfx::FILTER_DEFAULT, gfx::FILTER_DEFAULT, chain);
  ColorMatchTab table;
  CColorAdjFun::cal_match_tab(opt->color_adj, table);
  for (auto& level : chain)
    for (auto& p : level.pixels) p = CColorAdjFun::adjust_argb(table, p);
  gfx::D3DTexture* t = nullptr;
  const long hr = gfx::create_texture_from_argb_levels(device_of(out.core), chain, plan.format, gfx::POOL_MANAGED, &t);
  if (gfx::failed(hr)) {
    log_load_failure(out.core, file, hr);
    return 0;
  }
  out.tex.attach(t);
  out.filename = file;
  filefun::get_file_status(file, out.status);
  return 1;
}

// ------------------------------------------------------------ CTexFile
CTexFile::CTexFile(gCore* c) : core(c), serial(++g_next_serial) { reset_default(); }

CTexFile::CTexFile(const CTexFile& o)
    : ref_textures(o.ref_textures),
      status(o.status),
      abs_filename(o.abs_filename),
      create_opt(o.create_opt),
      d3d_texs(o.d3d_texs),
      tman(o.tman),
      sur_desc(o.sur_desc),
      mipcount(o.mipcount),
      size_in_byte(o.size_in_byte),
      flag(o.flag),
      core(o.core),
      serial(++g_next_serial) {}

CTexFile& CTexFile::operator=(const CTexFile& o) {
  if (this == &o) return *this;
  ref_textures = o.ref_textures;
  status = o.status;
  set_abs_tex_filename(o.abs_filename);
  create_opt = o.create_opt;
  d3d_texs = o.d3d_texs;
  tman = o.tman;
  sur_desc = o.sur_desc;
  mipcount = o.mipcount;
  size_in_byte = o.size_in_byte;
  flag = o.flag;
  core = o.core;
  return *this;
}

CTexFile::~CTexFile() {
  if (owner) owner->forget_deferred(this);
}

void CTexFile::set_abs_tex_filename(const std::string& name) {
  const std::string old = abs_filename;
  abs_filename = name;
  if (owner) owner->on_renamed(this, old);
}

void CTexFile::reset_default() {
  d3d_texs.clear();
  tman.reset();
  set_abs_tex_filename("");
  status = file_status{};
  ref_textures.clear();
  create_opt.reset_default();
  flag = 0;
  sur_desc = gfx::SurfaceDesc{};
  mipcount = 0;
  size_in_byte = 0;
}

int CTexFile::is_loaded() const {
  for (const CD3Tex& t : d3d_texs)
    if (t.get_texture()) return 1;
  return 0;
}

int CTexFile::is_enable() const {
  for (const ITexture* t : ref_textures)
    if (t->is_enable()) return 1;
  return 0;
}

int CTexFile::rebuild_all_texs() {
  if (!device_of(core)) {
    release_all_d3texs();
    return 1;
  }
  if (abs_filename.empty()) {
    release_all_d3texs();
    return 0;
  }
  const int r = filefun::is_file_type(abs_filename, ".atx") ? build_animation() : build_single_image();
  fill_desc_after_build();
  return r;
}

int CTexFile::build_single_image() {
  release_all_d3texs();
  if (!device_of(core) || abs_filename.empty()) return 0;
  if (!filefun::file_exist(abs_filename)) {
    log_err(core, abs_filename, ", 贴图文件未找到!");
    return 0;
  }
  CD3Tex t(core);
  if (!CD3Tex::create_d3d_tex(abs_filename, &create_opt, t)) return 0;
  d3d_texs.push_back(t);
  return 1;
}

int CTexFile::build_animation() {
  release_all_d3texs();
  if (abs_filename.empty()) return 0;
  if (!filefun::file_exist(abs_filename)) {
    log_err(core, abs_filename, ", 贴图文件未找到!");
    return 0;
  }
  tex_anim_frames frames;
  std::string error;
  if (!get_tex_animation()->load_frames(abs_filename, frames, error)) {
    log_err(core, abs_filename, ", ", error.c_str());
    return 0;
  }
  // A frame that fails keeps its entry, so frame numbers stay those of the timing.
  for (const std::string& f : frames.frame_files) {
    CD3Tex t(core);
    CD3Tex::create_d3d_tex(f, &create_opt, t);
    d3d_texs.push_back(t);
  }
  tman = std::move(frames.timing);
  return 1;
}

void CTexFile::release_all_d3texs() {
  tman.reset();
  d3d_texs.clear();
  fill_desc_after_build();
}

void CTexFile::fill_desc_after_build() {
  size_in_byte = 0;
  mipcount = 0;
  sur_desc = gfx::SurfaceDesc{};
  filefun::get_file_status(abs_filename, status);
  if (d3d_texs.empty()) return;
  if (gfx::D3DTexture* first = d3d_texs.front().get_texture()) {
    mipcount = int(first->level_count());
    first->get_level_desc(0, sur_desc);
  }
  std::int64_t total = 0;
  for (const CD3Tex& t : d3d_texs) {
    const gfx::D3DTexture* tex = t.get_texture();
    if (!tex) continue;
    for (int l = 0; l < mipcount; ++l) total += tex->get_level_size(std::uint32_t(l));
  }
  size_in_byte = int(std::min<std::int64_t>(total, INT_MAX));
}

namespace {

// The common case of a change check, answered with one status query: the
// file is there with the size and times of the snapshot (the fields
// filefun::file_changed compares). Anything else goes to file_changed.
bool same_as_snapshot(const std::string& path, const file_status& old) {
  if (old.size < 0 || path.empty()) return false;
  struct statx sx;
  if (statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  auto ns = [](const struct statx_timestamp& t) { return std::int64_t(t.tv_sec) * 1000000000LL + t.tv_nsec; };
  const std::int64_t birth = (sx.stx_mask & STATX_BTIME) ? ns(sx.stx_btime) : 0;
  return std::int64_t(sx.stx_size) == old.size && ns(sx.stx_mtime) == old.mtime && birth == old.ctime &&
         !S_ISDIR(sx.stx_mode);
}

file_status_compare compare_with_snapshot(const std::string& path, const file_status& old) {
  if (same_as_snapshot(path, old)) return fs_unchanged;
  return filefun::file_changed(path.c_str(), old);
}

}  // namespace

file_status_compare CTexFile::check_disk_file_updated(std::string& new_name) {
  const file_status_compare r = compare_with_snapshot(abs_filename, status);
  // A file that is not there (any more) may have been replaced by an image
  // of the same name with another extension.
  if ((r == fs_removed || (r == fs_unchanged && status.size < 0)) && !filefun::file_exist(abs_filename)) {
    std::string found;
    if (filefun::find_exist_brother_img_filename(abs_filename, found)) {
      new_name = found;
      return fs_other_ext;
    }
  }
  if (r != fs_unchanged) return r;
  for (const CD3Tex& t : d3d_texs)
    if (file_status_compare fr = compare_with_snapshot(t.get_filename(), t.get_status()); fr != fs_unchanged)
      return fr;
  return fs_unchanged;
}

gfx::D3DTexture* CTexFile::get_current_d3d_tex(const CTimer* timer, const ITexAnimPars* pars) const {
  if (!is_loaded()) return nullptr;
  if (!timer || d3d_texs.size() == 1) return d3d_texs.front().get_texture();
  const double elapsed = std::trunc(timer->get_elapse_time());
  const double offset = pars ? pars->get_elapse_offset() : 0;
  const double speed = pars ? pars->get_elapse_scale() : 1.0f;
  double at = offset + std::trunc(speed * elapsed);
  at = std::isnan(at) ? 0.0 : std::clamp(at, double(INT_MIN), double(INT_MAX));
  int index = tman ? tman->find_frame_index(int(at)) : -1;
  if (index < 0 || std::size_t(index) >= d3d_texs.size()) index = 0;
  return d3d_texs[std::size_t(index)].get_texture();
}

int CTexFile::apply_new_format(const CTexFileCreateOpt& opt) {
  const int need = create_opt.does_need_rebuild_if_changed(opt);
  create_opt = opt;
  return need;
}

int CTexFile::apply_new_filename(const std::string& name) {
  if (tex_name_equals(name, abs_filename)) return 0;
  set_abs_tex_filename(name);
  return 1;
}

void CTexFile::update_loaded_status_by_ref_parents(int force) { reload_or_unload(is_enable(), force); }

void CTexFile::reload_or_unload(int enabled, int force) {
  if (!enabled) {
    if (owner) owner->forget_deferred(this);
    release_all_d3texs();
    return;
  }
  if (!force && is_loaded()) return;
  if (owner && owner->is_defer_loading() && !is_loaded()) {
    owner->defer(this);
    return;
  }
  if (owner) owner->forget_deferred(this);
  rebuild_all_texs();
}

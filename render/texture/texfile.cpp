/*
 * Turns image files into graphics textures and keeps them in step with the handles that use them.
 * A build runs in two halves: CD3Tex::prepare reads and converts the pixels for the limits and
 * format target_of collected, and finish uploads them and logs failures. CTexFile runs this once
 * for a picture or once per frame for an animation, then fill_desc_after_build refreshes the sizes
 * and the disk snapshot that check_disk_file_updated compares later. reload_or_unload chooses
 * between releasing, deferring and rebuilding.
 */
#include "render/texture/texfile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <utility>

#include "core/math/vec.h"
#include "core/timer/timer.h"
#include "core/wnd/wnd.h"
#include "platform/imageio/imageio.h"
#include "platform/userfile/userfile.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/texture/texanim.h"
#include "render/texture/texman.h"
#include "render/texture/texture.h"

namespace io = platform::imageio;

namespace {

// Without a core or a log the message is dropped, so builds also work with neither.
void log_err(gCore* core, const std::string& msg, const char* text, const char* data = nullptr) {
  if (core && core->log) core->log->add_log(log_error, msg.c_str(), text, data);
}

gfx::Device* device_of(gCore* core) { return core && core->device ? core->device->get_dev() : nullptr; }

// Atomic, so files created on different threads still get distinct serials. The increment comes
// before the use, so the first file gets 1.
std::atomic<std::uint64_t> g_next_serial{0};

}  // namespace

// ------------------------------------------------------------ CD3Tex
CD3Tex::CD3Tex(gCore* c) : core(c) {}
CD3Tex::~CD3Tex() = default;
CD3Tex::CD3Tex(const CD3Tex& o) = default;
CD3Tex& CD3Tex::operator=(const CD3Tex& o) = default;

// The core pointer stays, so the object can be built into again.
void CD3Tex::release() {
  tex.release();
  filename.clear();
  status = file_status{};
}

// Each axis is limited on its own, so the proportions can change: 1024 x 512 with factor 1 becomes
// 512 x 256, and a max clamp of 256 then makes it 256 x 256.
ISize CD3Tex::cal_tex_size(int image_width, int image_height, const CTexFileCreateOpt& opt) {
  int w = GetNearSize(image_width), h = GetNearSize(image_height);
  // The desired size can shrink a picture but not enlarge it. With one side 0, such as 512 x 0,
  // the auto size factor is used instead.
  if (opt.size.cx != 0 && opt.size.cy != 0) {
    w = std::min(opt.size.cx, w);
    h = std::min(opt.size.cy, h);
  } else {
    // A factor far outside any sensible range still gives a defined size.
    const double scale = std::pow(0.5, double(std::clamp(opt.auto_size_factor, -16, 64)));
    // The cap is applied before the cast because a negative factor enlarges: factor -16 multiplies
    // by 65536, so 65536 would become 2^32, which does not fit an int.
    w = int(std::min(double(w) * scale, 1048576.0));
    h = int(std::min(double(h) * scale, 1048576.0));
  }
  if (opt.use_max_clamp) {
    w = std::min(w, opt.max_clamp_value);
    h = std::min(h, opt.max_clamp_value);
  }
  // Runs after the max clamp, so the minimum wins when the two conflict: max 64 with min 128 gives
  // 128.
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
  return create_existing(file, opt, out);
}

// `out` must already carry its core, which supplies the device, the strategy and the log. A null
// `opt` means default options.
int CD3Tex::create_existing(const std::string& file, const CTexFileCreateOpt* opt, CD3Tex& out) {
  CMyWaitCursor wait;
  const CTexFileCreateOpt defaults;
  if (!opt) opt = &defaults;
  Prepared prep;
  prepare(file, *opt, target_of(out.core, *opt), prep);
  return finish(prep, out);
}

// The device limits come last and so beat the min clamp too: a clamp of 4096 on a device limited
// to 2048 gives 2048.
ISize CD3Tex::built_size(int image_width, int image_height, const CTexFileCreateOpt& opt, const Target& target) {
  ISize size = cal_tex_size(image_width, image_height, opt);
  if (target.max_width > 0) size.cx = std::min(size.cx, target.max_width);
  if (target.max_height > 0) size.cy = std::min(size.cy, target.max_height);
  return size;
}

// Without a texture manager the format comes from a default strategy; without a device the limits
// keep the defaults of Target.
CD3Tex::Target CD3Tex::target_of(gCore* core, const CTexFileCreateOpt& opt) {
  const CTexStrategy fallback;
  const CTexStrategy& strategy = core && core->tex_man ? core->tex_man->get_strategy() : fallback;
  Target t;
  t.format = strategy.get_format(opt.tex_type, opt.user_fmt);
  // The device's limit wins over the options, as the classic loader did.
  if (gfx::Device* dev = device_of(core)) {
    t.max_width = int(dev->caps().max_texture_width);
    t.max_height = int(dev->caps().max_texture_height);
    t.max_side = gfx::max_texture_side(dev);
  }
  return t;
}

// Failures are recorded in `prep` instead of being logged here, because the log belongs to the
// core's thread; finish writes them out. The error texts are string literals, so the stored
// pointers stay valid. Of the exceptions, bad_alloc alone becomes such a record; others reach the
// caller.
void CD3Tex::prepare(const std::string& file, const CTexFileCreateOpt& opt, const Target& target, Prepared& prep,
                     Scratch* scratch) {
  // The levels keep their memory for the build.
  prep.file = file;
  // `prep` may be reused, so the results of an earlier file are wiped. `ok` turns true on the last
  // line only, which makes each early return count as a failure.
  prep.ok = false;
  prep.status = file_status{};
  prep.error_text = nullptr;
  prep.error_code = 0;
  prep.missing = false;
  prep.why.clear();
  auto failure = [&](const char* text, long hr) {
    prep.error_text = text;
    prep.error_code = hr;
  };
  try {
    Scratch own;
    Scratch& work = scratch ? *scratch : own;
    std::vector<std::uint8_t>& bytes = work.bytes;
    io::ImageInfo info;
    // Through the one reader: a named pipe by a picture's name is refused,
    // never waited on.
    int err = 0;
    if (!platform::userfile::read_all(file, bytes, &err)) {
      prep.missing = platform::userfile::is_absent(err);
      prep.why = platform::userfile::reason(err);
      return failure(", ", 0);
    }
    // The header is checked before any pixels are decoded, so unreadable or too small pictures are
    // refused cheaply. One short side is enough: 7 x 64 is refused.
    if (!io::read_info(bytes.data(), bytes.size(), info)) return failure(", 文件读取失败！", 0);
    if (info.width < 8 || info.height < 8) return failure(", 不支持小于8x8的贴图，请将其尺寸调整为至少8x8", 0);
    const ISize size = built_size(info.width, info.height, opt, target);
    // Negative counts become 0; cast directly, -1 would turn into 4294967295 levels.
    const std::uint32_t levels = opt.mipcount > 0 ? std::uint32_t(opt.mipcount) : 0;
    long hr;
    if (opt.has_effective_color_adj()) {
      io::Image& image = work.image;
      if (!io::decode(bytes.data(), bytes.size(), image)) return failure(", 贴图加载失败！错误码=", gfx::ERR_INVALIDDATA);
      // The chain is built in 32-bit colour first, every level adjusted
      // through the table, and only then converted to the final format.
      std::vector<gfx::ArgbLevel> chain;
      gfx::build_argb_chain(image, std::uint32_t(size.cx), std::uint32_t(size.cy), levels, gfx::FILTER_DEFAULT,
                            gfx::FILTER_DEFAULT, chain);
      ColorMatchTab table;
      CColorAdjFun::cal_match_tab(opt.color_adj, table);
      for (auto& level : chain)
        for (auto& p : level.pixels) p = CColorAdjFun::adjust_argb(table, p);
      hr = gfx::build_levels_from_argb(chain, target.format, target.max_side, prep.levels);
    } else {
      hr = gfx::build_levels_from_memory(bytes.data(), bytes.size(), std::uint32_t(size.cx), std::uint32_t(size.cy),
                                         levels, 0, target.format, gfx::FILTER_DEFAULT, 0, target.max_side, nullptr,
                                         prep.levels, &work.image);
    }
    if (gfx::failed(hr)) return failure(", 贴图加载失败！错误码=", hr);
  } catch (const std::bad_alloc&) {
    return failure(", 贴图加载失败！错误码=", gfx::ERR_OUTOFMEMORY);
  }
  // The snapshot travels with the levels, so finish does not have to query the disk.
  filefun::get_file_status(file, prep.status);
  prep.ok = true;
}

int CD3Tex::finish(Prepared& prep, CD3Tex& out, bool keep_levels) {
  // The most specific explanation wins: the reader's own words, then the text of an error code,
  // then the bare message.
  if (!prep.ok) {
    if (!prep.why.empty())
      log_err(out.core, prep.file, prep.error_text, prep.why.c_str());
    else if (prep.error_code)
      log_err(out.core, prep.file, prep.error_text, get_err_string(prep.error_code).c_str());
    else
      log_err(out.core, prep.file, prep.error_text);
    return 0;
  }
  gfx::D3DTexture* t = nullptr;
  gfx::Device* dev = device_of(out.core);
  // as_const picks the copying call and leaves the levels usable; the move gives them away, so
  // without `keep_levels` the same `prep` cannot be finished a second time.
  const long hr = keep_levels ? gfx::create_texture_from_levels(dev, std::as_const(prep.levels), gfx::POOL_MANAGED, &t)
                              : gfx::create_texture_from_levels(dev, std::move(prep.levels), gfx::POOL_MANAGED, &t);
  if (gfx::failed(hr)) {
    log_err(out.core, prep.file, ", 贴图加载失败！错误码=", get_err_string(hr).c_str());
    return 0;
  }
  if (!t) {
    platform::ui::message_box("create tex failed");
    return 0;
  }
  // `out` is written only from here on, so a failed call leaves its former texture, name and
  // snapshot as they were.
  out.tex.attach(t);
  out.filename = prep.file;
  out.status = prep.status;
  return 1;
}

// ------------------------------------------------------------ CTexFile
CTexFile::CTexFile(gCore* c) : core(c), serial(++g_next_serial) { reset_default(); }

// The user list, the enabled count and the owner start empty, so the copy is not enabled until a
// handle is added. It takes a new serial because the manager orders files by serial and uses it to
// choose between files of equal name.
CTexFile::CTexFile(const CTexFile& o)
    : status(o.status),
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
  status = o.status;
  // Goes through the setter so that the manager's name index follows. The serial and the owner
  // stay those of this object.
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
  if (owner) owner->forget_deleted(this);
}

// The old name is saved before it is overwritten, because the manager finds the index entry to
// replace under that name.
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
  // Each handle's back pointer is cleared along with the list. Otherwise a later remove_user would
  // pass its check and erase through an iterator that is no longer valid.
  for (ITexture* t : ref_textures) t->user_of = nullptr;
  ref_textures.clear();
  enabled_users = 0;
  create_opt.reset_default();
  flag = 0;
  sur_desc = gfx::SurfaceDesc{};
  mipcount = 0;
  size_in_byte = 0;
}

// A non-empty list is not enough, since frames that failed keep an entry without a texture.
int CTexFile::is_loaded() const {
  for (const CD3Tex& t : d3d_texs)
    if (t.get_texture()) return 1;
  return 0;
}

// The stored position stays valid while other handles come and go, as std::list iterators do. The
// handle must not be null or still be listed with a file, because it has room for one position
// only.
void CTexFile::add_user(ITexture* handle) {
  handle->user_pos = ref_textures.insert(ref_textures.end(), handle);
  handle->user_of = this;
  if (handle->is_enable()) ++enabled_users;
}

// Membership is read from the handle's back pointer, so no search is needed; null or a stranger
// gives false.
bool CTexFile::remove_user(ITexture* handle) {
  if (!handle || handle->user_of != this) return false;
  ref_textures.erase(handle->user_pos);
  handle->user_of = nullptr;
  // Correct only if the handle's enabled state is the one last counted, which is why changes in
  // between must go through user_enabled_changed.
  if (handle->is_enable()) --enabled_users;
  return true;
}

void CTexFile::user_enabled_changed(bool was, bool now) {
  if (was != now) enabled_users += now ? 1 : -1;
}

// Having no device counts as success with nothing loaded, while an empty name counts as failure;
// both drop the textures.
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
  // Runs after a failed build too, so sizes and snapshot do not keep describing the former
  // textures.
  fill_desc_after_build();
  return r;
}

// Has to agree with the choices in rebuild_all_texs. A missing file gives false, so it takes the
// ordinary path, which logs it.
bool CTexFile::builds_single_image() const {
  return device_of(core) && !abs_filename.empty() && !filefun::is_file_type(abs_filename, ".atx") &&
         filefun::file_exist(abs_filename);
}

// The caller must make sure that `prep` was made for the current name. The old textures go even
// when the preparation failed, as in rebuild_all_texs.
int CTexFile::build_from_prepared(CD3Tex::Prepared& prep, bool keep_levels) {
  drop_d3texs();
  CD3Tex t(core);
  const int r = CD3Tex::finish(prep, t, keep_levels);
  if (r) d3d_texs.push_back(t);
  fill_desc_after_build();
  return r;
}

int CTexFile::build_single_image() {
  drop_d3texs();
  if (!device_of(core) || abs_filename.empty()) return 0;
  // The file is read without asking first whether it is there: only a read
  // that fails asks, to tell a missing file from an unreadable one. (A bare
  // name is never looked for in the working folder.)
  if (filefun::is_pure_filename(abs_filename)) {
    log_err(core, abs_filename, ", 贴图文件未找到!");
    return 0;
  }
  CMyWaitCursor wait;
  CD3Tex::Prepared prep;
  CD3Tex::prepare(abs_filename, create_opt, CD3Tex::target_of(core, create_opt), prep);
  // A missing file gets its own log text here; other failures are left for finish to report.
  if (!prep.ok && prep.missing) {
    log_err(core, abs_filename, ", 贴图文件未找到!");
    return 0;
  }
  CD3Tex t(core);
  if (!CD3Tex::finish(prep, t)) return 0;
  d3d_texs.push_back(t);
  return 1;
}

// Gives 1 once the frame list was read, even if no frame could be built; is_loaded tells whether
// there is something to draw.
int CTexFile::build_animation() {
  drop_d3texs();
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
    // The result can be ignored: failures are logged inside, and `t` then stays empty.
    CD3Tex::create_d3d_tex(f, &create_opt, t);
    d3d_texs.push_back(t);
  }
  // Becomes shared ownership, so copies of this file use the same timing object.
  tman = std::move(frames.timing);
  return 1;
}

void CTexFile::release_all_d3texs() {
  drop_d3texs();
  fill_desc_after_build();
}

// The timing goes with the frames because its results are indexes into them.
void CTexFile::drop_d3texs() {
  tman.reset();
  d3d_texs.clear();
}

void CTexFile::fill_desc_after_build() {
  size_in_byte = 0;
  mipcount = 0;
  sur_desc = gfx::SurfaceDesc{};
  // A picture built just now was looked at as it was read: no second query.
  if (d3d_texs.size() == 1 && d3d_texs.front().get_texture() && d3d_texs.front().get_filename() == abs_filename)
    status = d3d_texs.front().get_status();
  else
    filefun::get_file_status(abs_filename, status);
  // The snapshot was refreshed above, so an unloaded file can still be checked for changes.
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
  // Summed in 64 bits and then capped: 256 frames of 16 MiB make 4 GiB, which is reported as
  // 2147483647.
  size_in_byte = int(std::min<std::int64_t>(total, INT_MAX));
}

namespace {

// The common case of a change check, answered with one status query: the
// file is there with the size and times of the snapshot (the fields
// filefun::file_changed compares). Anything else goes to file_changed.
bool same_as_snapshot(const std::string& path, const file_status& old) {
  // A negative size marks a snapshot taken while there was no file, which nothing on disk can
  // match.
  if (old.size < 0 || path.empty()) return false;
  struct statx sx;
  if (statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  auto ns = [](const struct statx_timestamp& t) { return std::int64_t(t.tv_sec) * 1000000000LL + t.tv_nsec; };
  // When no birth time is reported, 0 is compared. A mismatch does no harm, as a false result only
  // passes the question on to file_changed.
  const std::int64_t birth = (sx.stx_mask & STATX_BTIME) ? ns(sx.stx_btime) : 0;
  return std::int64_t(sx.stx_size) == old.size && ns(sx.stx_mtime) == old.mtime && birth == old.ctime &&
         !S_ISDIR(sx.stx_mode);
}

file_status_compare compare_with_snapshot(const std::string& path, const file_status& old) {
  if (same_as_snapshot(path, old)) return fs_unchanged;
  return filefun::file_changed(path.c_str(), old);
}

}  // namespace

// The file itself is checked before the frames, and the first difference found is returned.
// `new_name` is written only together with fs_other_ext.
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
  // Casting NaN or a value outside the int range to int is undefined, so both are handled first.
  at = std::isnan(at) ? 0.0 : std::clamp(at, double(INT_MIN), double(INT_MAX));
  int index = tman ? tman->find_frame_index(int(at)) : -1;
  // No timing, no matching frame or an index past the list falls back to the first frame. The
  // chosen entry may be one that failed to build, so null is possible even on a loaded file.
  if (index < 0 || std::size_t(index) >= d3d_texs.size()) index = 0;
  return d3d_texs[std::size_t(index)].get_texture();
}

int CTexFile::apply_new_format(const CTexFileCreateOpt& opt) {
  // Must be asked before the options are stored, since it compares the new ones with the old.
  const int need = create_opt.does_need_rebuild_if_changed(opt);
  create_opt = opt;
  return need;
}

int CTexFile::apply_new_filename(const std::string& name) {
  // A name that differs in ASCII letter case alone is not stored, so the old spelling stays.
  if (tex_name_equals(name, abs_filename)) return 0;
  set_abs_tex_filename(name);
  return 1;
}

void CTexFile::update_loaded_status_by_ref_parents(int force) { reload_or_unload(is_enable(), force); }

// Decides in order: not enabled releases, loaded and not forced keeps, not loaded under a
// deferring manager waits, and anything else is built now.
void CTexFile::reload_or_unload(int enabled, int force) {
  if (!enabled) {
    // Leaves the waiting list too, so the later deferred load does not visit a file that nobody
    // uses.
    if (owner) owner->forget_deferred(this);
    release_all_d3texs();
    return;
  }
  if (!force && is_loaded()) return;
  // Being forced does not skip the wait for an unloaded file, but a loaded one is rebuilt at once.
  if (owner && owner->is_defer_loading() && !is_loaded()) {
    owner->defer(this);
    return;
  }
  // Built right now, so a waiting entry would be stale.
  if (owner) owner->forget_deferred(this);
  rebuild_all_texs();
}

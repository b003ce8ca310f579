/*
 * Creates the graphics device, resets it and keeps the registered objects in step with it. The
 * resetting methods edit a copy of the stored presentation parameters, pass it through one shared
 * routine that releases objects, resets and rebuilds, and store the copy only on success, so the
 * stored set describes the last configuration that worked. A nesting counter marks the device busy
 * throughout creation and reset, and a flag remembers that a failed reset left the objects
 * released. Creation has to succeed before a reset can do anything; without a device the reset
 * methods return 0.
 */
#include "render/device/device.h"

#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/ui.h"
#include "render/core/core.h"
#include "render/rsman/rsman.h"

namespace {

// What the editor needs, as the help and the requirements page say, then
// the system's reason.
const char* const kNoSystem =
    "无法建立OpenGL三维绘图设备！Lumenfield需要OpenGL 2.1或更高版本（兼容模式）和可以使用的显卡驱动，"
    "请安装或升级您的显卡驱动！";
const char* const kColorMode = "请将您的显示模式设置为16或32位色模式，否则Lumenfield无法运行!";
const char* const kInitFailed =
    "初始化Lumenfield失败！可能是以下的原因之一：\n\n"
    "1. 显存不足，请关闭其他会占用显存的软件，如3dsmax，Lumenfield，三维游戏等，然后再试一次。\n\n"
    "2. 需要升级或重新安装显卡驱动。";
const char* const kResetColorMode = "Lumenfield CAN'T Run at 8 or 24bit color mode, Please set it to 16 or 32 bit!";
const char* const kResetFailed = "Reset Err !!! You can save your work and exit !";

// Only the 24-bit and the 8-bit palette formats are turned away; every other desktop format goes
// on to device creation or reset.
bool refused_desktop(gfx::Format f) { return f == gfx::FMT_R8G8B8 || f == gfx::FMT_P8; }

void box(const char* text) { platform::ui::message_box(text, {}, platform::ui::Buttons::Ok); }

// The registered objects as they stand, so that a hook that builds or
// destroys objects does not disturb the walk.
std::vector<CLocalObj*> snapshot(gCore* core) {
  if (!core || !core->local_objs) return {};
  return std::vector<CLocalObj*>(core->local_objs->begin(), core->local_objs->end());
}

// Compares pointers without dereferencing obj, so it may be asked about an object that an earlier
// hook destroyed. The search is linear and runs once per object in both walks.
bool still_registered(gCore* core, CLocalObj* obj) {
  return std::find(core->local_objs->begin(), core->local_objs->end(), obj) != core->local_objs->end();
}

}  // namespace

CDevice::CDevice(gCore* c) : core(c) {}

CDevice::~CDevice() { release_device(); }

// The order matters: the render-state manager was initialised with the raw device pointer, so it
// goes before the device, and the device goes before the system that created it.
void CDevice::release_device() {
  delete rs_man;
  rs_man = nullptr;
  dev.reset();
  d3d.reset();
}

int CDevice::confirm_device(gfx::Caps*, std::uint32_t, gfx::Format) { return 1; }

void CDevice::on_exit_fs_mode() {}

// A count rather than a flag, because the sections nest: reset_device raises it to 1,
// local_reset_device to 2, and the device stays busy until the outer section ends. Every return
// path after a begin needs its own end.
void CDevice::begin_corrupt() { ++corrupt; }

void CDevice::end_corrupt() {
  --corrupt;
  if (corrupt < 0) {
    box("err end corrupt");
    corrupt = 0;  // an unmatched end must not leave the device marked busy
  }
}

// Starts from a fresh structure, so fields not set here, such as the multisample type, have their
// defaults. Negative sizes become 0. The vsync argument counts only in the full-screen branch.
void CDevice::fill_d3dpp(gfx::PresentParameters& pp, int windowed, QWindow* hwnd, gfx::Format bbuf_fmt,
                         gfx::Format depth_fmt, int width, int height, int vsync_on) const {
  pp = gfx::PresentParameters{};
  pp.back_buffer_width = std::uint32_t(std::max(0, width));
  pp.back_buffer_height = std::uint32_t(std::max(0, height));
  pp.back_buffer_format = bbuf_fmt;
  pp.back_buffer_count = 1;
  pp.swap_effect = gfx::SWAPEFFECT_DISCARD;
  pp.auto_depth_stencil_format = depth_fmt;
  pp.enable_auto_depth_stencil = depth_fmt != gfx::FMT_UNKNOWN ? 1 : 0;
  pp.windowed = windowed;
  pp.device_window = hwnd;
  if (windowed) {
    pp.fullscreen_refresh_rate = 0;
    pp.fullscreen_presentation_interval = gfx::PRESENT_INTERVAL_DEFAULT;
  } else {
    pp.fullscreen_refresh_rate = 85;
    pp.fullscreen_presentation_interval = vsync_on ? gfx::PRESENT_INTERVAL_ONE : gfx::PRESENT_INTERVAL_IMMEDIATE;
  }
}

// Returns 0 with a box at the first step that fails, and by then the previous device is already
// gone. The system object outlives the device, so a second creation reuses it.
int CDevice::create_windowed_device(QWidget* wnd, gfx::Format depth_fmt, int width, int height) {
  begin_corrupt();
  // A second creation replaces the first device completely.
  delete rs_man;
  rs_man = nullptr;
  dev.reset();

  if (!d3d && gfx::failed(gfx::System::create(d3d))) {
    const std::string why = gfx::System::failure_reason();
    platform::ui::message_box(std::string(kNoSystem) + "\n\n原因: " + why, {}, platform::ui::Buttons::Ok);
    end_corrupt();
    return 0;
  }
  if (gfx::failed(d3d->get_adapter_display_mode(0, origin_dismode))) {
    box(kInitFailed);
    end_corrupt();
    return 0;
  }
  if (refused_desktop(origin_dismode.format)) {
    box(kColorMode);
    end_corrupt();
    return 0;
  }
  // One missing dimension replaces both: 1024 by -1 on a 1920 by 1080 desktop gives 1920 by 1080.
  if (width == -1 || height == -1) {
    width = int(origin_dismode.width);
    height = int(origin_dismode.height);
  }

  gfx::PresentParameters pp;
  fill_d3dpp(pp, 1, nullptr, origin_dismode.format, depth_fmt, width, height, 0);
  CREATE_PARS pars;
  pars.adapter = 0;
  pars.device_type = gfx::DEVTYPE_HAL;
  pars.focus_window = wnd;
  QWindow* focus = wnd ? wnd->window()->windowHandle() : nullptr;

  static const gfx::Format depths[] = {gfx::FMT_D24S8, gfx::FMT_D16};
  static const std::uint32_t modes[] = {gfx::CREATE_HARDWARE_VERTEXPROCESSING, gfx::CREATE_MIXED_VERTEXPROCESSING,
                                        gfx::CREATE_SOFTWARE_VERTEXPROCESSING};
  // The depth format is the outer choice: D24S8 is tried with hardware, mixed and software vertex
  // processing before D16 gets its turn, so a stencil buffer is preferred over faster vertex
  // processing.
  for (gfx::Format depth : depths) {
    for (std::uint32_t mode : modes) {
      // The caller's depth format only says whether a depth buffer is wanted;
      // the formats tried are always the two of the list.
      gfx::PresentParameters attempt = pp;
      if (attempt.enable_auto_depth_stencil) attempt.auto_depth_stencil_format = depth;
      if (gfx::succeeded(d3d->create_device(pars.adapter, pars.device_type, focus, mode, attempt, dev))) {
        pars.behaviour = mode;
        pars.pp = attempt;
        break;
      }
    }
    // The break above leaves only the inner loop; this one stops the remaining depth format from
    // replacing a device that was just made.
    if (dev) break;
  }
  if (!dev) {
    box(kInitFailed);
    end_corrupt();
    return 0;
  }

  // The stored parameters change only now that a device exists. No restore hook is called here, so
  // objects registered before this creation are not rebuilt by it.
  cp = pars;
  objects_released = false;
  rs_man = new CRsMan(core);
  rs_man->init(dev.get());
  dev->set_transform(gfx::TS_WORLD, gfx::Matrix::identity());
  dev->get_device_caps(caps);
  end_corrupt();
  return 1;
}

// Returns the raw result and leaves storing pp to the caller, which must do so only on success.
// The caller must also have checked that the device exists.
long CDevice::local_reset_device(gfx::PresentParameters& pp) {
  begin_corrupt();
  // After a failed reset the objects are already without resources.
  if (!objects_released) DeleteLocalObjects();
  const long hr = dev->reset(pp);
  if (gfx::succeeded(hr)) {
    // The hooks run while the busy count is still raised, so a fit_bbuf call from one of them
    // cannot start a second reset.
    RestoreLocalObjects();
    objects_released = false;
  } else {
    // Rebuilding on a lost device would only fail object by object; the
    // objects wait, released, for the next successful reset.
    objects_released = true;
  }
  dev->set_transform(gfx::TS_WORLD, gfx::Matrix::identity());
  dev->get_device_caps(caps);
  end_corrupt();
  return hr;
}

int CDevice::reset_device() {
  if (!dev) return 0;
  begin_corrupt();
  gfx::DisplayMode mode;
  if (gfx::failed(d3d->get_adapter_display_mode(0, mode)) || refused_desktop(mode.format)) {
    box(kResetColorMode);
    end_corrupt();
    return 0;
  }
  // Depth format and multisample type carry over from the last good parameters. The size becomes
  // the desktop's even where fit_bbuf had grown it: a 2500-wide buffer on a 1920 desktop goes back
  // to 1920.
  gfx::PresentParameters pp = cp.pp;
  pp.back_buffer_width = mode.width;
  pp.back_buffer_height = mode.height;
  pp.back_buffer_format = mode.format;
  const long hr = local_reset_device(pp);
  if (gfx::succeeded(hr)) {
    cp.pp = pp;
    end_corrupt();
    return 1;
  }
  box(kResetFailed);
  end_corrupt();
  return 0;
}

int CDevice::reset_aa(int n) {
  if (!dev || !is_aa_supperted(n)) return 0;
  // The current count needs no reset, unless a failed reset left the device lost.
  if (n == get_cur_aa() && !objects_released) return 1;
  begin_corrupt();
  CREATE_PARS copy = cp;
  copy.pp.multisample_type = std::uint32_t(n);
  const long hr = local_reset_device(copy.pp);
  if (gfx::succeeded(hr)) {
    // On failure this is skipped, so get_cur_aa goes on reporting the old count and a later call
    // with that count still resets, because the objects are marked released.
    cp = copy;
    end_corrupt();
    return 1;
  }
  MsgErr(hr, "Err Reset Antialiase!");
  end_corrupt();
  return 0;
}

int CDevice::fit_bbuf(int width, int height) {
  if (!dev) return 0;
  const std::uint32_t w = std::uint32_t(std::max(0, width)), h = std::uint32_t(std::max(0, height));
  // Tested before the busy check, so a view that already fits is accepted even during a reset.
  if (w <= cp.pp.back_buffer_width && h <= cp.pp.back_buffer_height) return 1;
  // Not in the middle of a reset: a view drawn while the objects are rebuilt
  // waits for the buffer of that reset.
  if (corrupt) return 0;
  // Larger than any buffer can be: no reset that could only fail.
  if ((caps.max_texture_width && w > caps.max_texture_width) || (caps.max_texture_height && h > caps.max_texture_height))
    return 0;
  begin_corrupt();
  gfx::PresentParameters pp = cp.pp;
  // Each direction grows on its own: a 1920 by 1080 buffer asked to hold 2000 by 900 becomes 2000
  // by 1080.
  pp.back_buffer_width = std::max(pp.back_buffer_width, w);
  pp.back_buffer_height = std::max(pp.back_buffer_height, h);
  if (gfx::succeeded(local_reset_device(pp))) {
    cp.pp = pp;
    end_corrupt();
    return 1;
  }
  // The second reset tries to bring the device back at its old size. The objects are already
  // marked released, so their delete hooks are not called twice, and success rebuilds them. The
  // answer is 0 either way, since the view still does not fit.
  gfx::PresentParameters old = cp.pp;
  if (gfx::failed(local_reset_device(old))) box(kResetFailed);
  end_corrupt();
  return 0;
}

int CDevice::is_aa_supperted(int n) const {
  if (!d3d || n < 0) return 0;
  const std::uint32_t samples = std::uint32_t(n);
  if (gfx::failed(d3d->check_device_multisample_type(cp.adapter, cp.device_type, cp.pp.back_buffer_format, true,
                                                     samples)))
    return 0;
  // With a depth buffer in use, both surfaces must support the count, since they are used
  // together.
  if (cp.pp.enable_auto_depth_stencil &&
      gfx::failed(d3d->check_device_multisample_type(cp.adapter, cp.device_type, cp.pp.auto_depth_stencil_format,
                                                     true, samples)))
    return 0;
  return 1;
}

int CDevice::get_cur_aa() const { return int(cp.pp.multisample_type); }

// Walks a copy of the registry and asks again before each call, so an object destroyed by an
// earlier hook is skipped, though the bar still ticks for it. An object registered during the walk
// is not visited.
void CDevice::DeleteLocalObjects() {
  const std::vector<CLocalObj*> objs = snapshot(core);
  CProgressBar bar(core ? core->status : nullptr, int(objs.size()), "Deleting local objects...");
  for (CLocalObj* obj : objs) {
    bar.tick();
    if (still_registered(core, obj)) obj->v_on_delete_local_objects();
  }
}

void CDevice::RestoreLocalObjects() {
  const std::vector<CLocalObj*> objs = snapshot(core);
  CProgressBar bar(core ? core->status : nullptr, int(objs.size()), "Reloading...");
  for (CLocalObj* obj : objs) {
    bar.tick();
    if (still_registered(core, obj)) obj->v_on_restore_local_objects();
  }
}

const char* CDevice::get_device_type() const {
  switch (cp.device_type) {
    case gfx::DEVTYPE_HAL: return "HAL";
    case gfx::DEVTYPE_REF: return "REF";
    case gfx::DEVTYPE_SW: return "SW";
  }
  return "unknow";
}

// The first matching flag wins, so hardware combined with pure device reads "hw vp".
const char* CDevice::get_vp_mode() const {
  const std::uint32_t b = cp.behaviour;
  if (b & gfx::CREATE_HARDWARE_VERTEXPROCESSING) return "hw vp";
  if (b & gfx::CREATE_MIXED_VERTEXPROCESSING) return "mix vp";
  if (b & gfx::CREATE_PUREDEVICE) return "PureDevice";
  if (b & gfx::CREATE_SOFTWARE_VERTEXPROCESSING) return "sw vp";
  return "unknow";
}

// A format outside the listed ones shows a box and counts as having no stencil.
int CDevice::get_stencil_bitcount() const {
  if (!have_zbuf()) return 0;
  switch (cp.pp.auto_depth_stencil_format) {
    case gfx::FMT_D24S8: return 8;
    case gfx::FMT_D32:
    case gfx::FMT_D16: return 0;
    default: box("unknow stencil fmt"); return 0;
  }
}

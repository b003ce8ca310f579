// The one graphics device of a process: created windowed on a top-level
// window (or off-screen) with the first depth format and vertex-processing
// choice that works, reset for a new desktop mode or multisample count with
// every device-dependent object released before and rebuilt after.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gfx/device.h"

class gCore;
class CRsMan;
class QWidget;

// The parameters the device was created or last reset with.
struct CREATE_PARS {
  std::uint32_t adapter = 0;
  gfx::DeviceType device_type = gfx::DEVTYPE_HAL;
  QWidget* focus_window = nullptr;
  std::uint32_t behaviour = 0;  // the vertex-processing flag that succeeded
  gfx::PresentParameters pp;
};

class CDevice {
 public:
  explicit CDevice(gCore* core);
  // Deletes the render-state cache, then the device, then the system.
  virtual ~CDevice();
  CDevice(const CDevice&) = delete;
  CDevice& operator=(const CDevice&) = delete;

  // 1 on success. A null window makes an off-screen device; width or height
  // -1 take the desktop's size for both.
  int create_windowed_device(QWidget* wnd, gfx::Format depth_fmt, int width, int height);
  // Resets for the desktop's current mode.
  int reset_device();
  // Resets for another multisample count (0 none, 2 to 16).
  int reset_aa(int multisample_type);
  int is_aa_supperted(int multisample_type) const;
  int get_cur_aa() const;
  // Makes the back buffer hold a view of width x height pixels: a buffer too
  // small in either direction grows (a reset that keeps every other
  // parameter; it never shrinks). 1 when the view fits; 0 when it cannot,
  // being larger than the largest buffer, or when the reset failed (the old
  // size is then put back).
  int fit_bbuf(int width, int height);

  void DeleteLocalObjects();
  void RestoreLocalObjects();

  void begin_corrupt();
  void end_corrupt();
  int is_corrupt() const { return corrupt; }

  const char* get_device_type() const;  // "HAL", "REF", "SW" or "unknow"
  const char* get_vp_mode() const;      // "hw vp", "mix vp", "PureDevice", "sw vp" or "unknow"
  int get_stencil_bitcount() const;

  gfx::System* get_d3d() const { return d3d.get(); }
  gfx::Device* get_dev() const { return dev.get(); }
  operator gfx::Device*() const { return dev.get(); }
  const gfx::Caps& get_caps() const { return caps; }
  const CREATE_PARS& get_cp() const { return cp; }
  int is_vsync() const { return vsync; }
  const gfx::DisplayMode& get_fs_dismode() const { return fs_dismode; }
  const gfx::DisplayMode& get_origin_dismode() const { return origin_dismode; }
  CRsMan* get_rs_man() const { return rs_man; }
  gCore* get_core() const { return core; }
  int get_bbuf_width() const { return int(cp.pp.back_buffer_width); }
  int get_bbuf_height() const { return int(cp.pp.back_buffer_height); }
  int have_zbuf() const { return cp.pp.enable_auto_depth_stencil != 0 ? 1 : 0; }
  // True between a failed reset and the next successful one: the objects'
  // resources are released and not rebuilt on the lost device.
  bool are_local_objects_released() const { return objects_released; }

  // Hooks for derived devices; the base accepts and does nothing.
  virtual int confirm_device(gfx::Caps* caps, std::uint32_t behaviour, gfx::Format format);
  virtual void on_exit_fs_mode();

 private:
  void fill_d3dpp(gfx::PresentParameters& pp, int windowed, QWindow* hwnd, gfx::Format bbuf_fmt,
                  gfx::Format depth_fmt, int width, int height, int vsync_on) const;
  long local_reset_device(gfx::PresentParameters& pp);
  void release_device();

  std::unique_ptr<gfx::System> d3d;
  std::unique_ptr<gfx::Device> dev;
  gfx::Caps caps;
  CREATE_PARS cp;
  int vsync = 0;
  gfx::DisplayMode fs_dismode{800, 600, 0, gfx::FMT_X8R8G8B8};
  gfx::DisplayMode origin_dismode;
  int corrupt = 0;
  CRsMan* rs_man = nullptr;
  gCore* core = nullptr;
  bool objects_released = false;
};

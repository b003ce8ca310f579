// The base of every 3D view: a camera, an area configuration, the device and
// the render window the view presents into.
//
// All views share the device's one back buffer. A view renders into the
// rectangle at the origin of the back buffer that has its window's client
// size times the supersampling (aa) scale, then presents exactly that
// rectangle into its window (shrinking it when the scale is above 1).
// Inside that rectangle the area configuration places the work area, the
// bars outside it, the 3D area and the border bands (CAeraCfg).
//
// Screen positions (the mouse, projected points) are client pixels of the
// window; the projections between them and 3D space both go through the 3D
// area as it appears in the window (the 3D area divided by the aa scale).
#pragma once

#include <cstdint>
#include <string>

#include "core/math/irect.h"
#include "core/math/mat.h"
#include "core/math/vec.h"
#include "platform/gfx/d3dxmath.h"
#include "platform/gfx/types.h"
#include "render/camera/camera.h"
#include "render/vport/aeracfg.h"

class CDevice;
class CRenderWindow;
namespace gfx {
class Device;
}

class CBaseVport {
 public:
  // Default camera and configuration, no window, no device, aa scale 1.
  CBaseVport();
  // A bound window forgets the view.
  virtual ~CBaseVport();
  CBaseVport(const CBaseVport&) = delete;
  CBaseVport& operator=(const CBaseVport&) = delete;

  // ---- overridable (a derived view may supply its own camera and configuration)
  virtual CCamera& get_camera();
  // Copies the whole camera, its cached view matrix included.
  virtual void set_camera(const CCamera& cam);
  virtual CAeraCfg* get_aera_cfg();
  // begin_render, and when it succeeds end_render: the background alone.
  virtual void update_view();
  // Clears the bars outside the work area with the configuration's colour.
  virtual void erase_bg_outof_work_aera();
  // Clears the border bands black, then the 3D area grey.
  virtual void erase_bg_of_work_aera();
  // Called by the window when it must be painted: update_view.
  virtual void on_paint();

  const std::string& get_type_name() const { return m_type_name; }
  CRenderWindow* get_wnd() const { return m_wnd; }
  // Stores the window and, when there is one, computes the areas.
  void set_wnd(CRenderWindow* wnd);
  CDevice* get_device() const { return m_device; }
  void set_device(CDevice* device) { m_device = device; }
  gfx::Device* get_dev() const;
  int get_aa_scale() const { return m_aa_scale; }
  void set_aa_scale(int scale) { m_aa_scale = scale; }
  // The view's rectangle of the back buffer: (0, 0, aa x client size), depth 0 to 1.
  const gfx::Viewport& get_rect() const { return m_vport; }
  const IRect& get_work_aera() const { return m_work; }
  const IRect& get_3d_aera() const { return m_3d; }
  // The two bars outside the work area and the four border bands (top,
  // left, right, bottom), in viewport pixels; empty ones have no area.
  const IRect* get_outside_rects() const { return m_outside; }
  const IRect* get_border_rects() const { return m_border; }

  // Stores device and aa scale (a scale below 1 counts as 1). Called once
  // by the owner after construction.
  void init_3d_envment(CDevice* device, int aa_scale);

  // Recomputes viewport and areas from the window's client size.
  void update_aera_calculations();
  // The same for a client area of the given size (also without a window).
  void update_aera_for_client_size(int cx, int cy);
  // The window's client size in pixels; (0, 0) without a window.
  ISize get_client_size() const;
  // A window is bound, not minimised, and its client area has a width and a height.
  bool is_window_valid() const;

  // The frame: viewport, begin of scene, background, world = identity.
  // False (and nothing done) when the window is not valid.
  bool begin_render();
  // End of scene and presentation of the view's rectangle into the window.
  void end_render();
  // The presentation alone.
  void present_backbuffer();
  // Shows a picture of its own in the window instead of the world: width x
  // height pixels 0xAARRGGBB, rows top first, drawn over the view's
  // rectangle of the back buffer (scaled to it) and presented. It stays
  // until the view's next frame (begin_render). 1 when shown; 0 without a
  // valid window or device, or for an empty picture.
  int show_picture(const std::uint32_t* argb, int width, int height);
  // A picture of show_picture is in the window and no frame followed it.
  bool is_showing_picture() const { return m_showing_picture; }

  // Projects pos through world, the camera's view and projection into
  // client pixels of the window; out.z is the depth between the near and the
  // far plane. 1 when near <= out.z <= far (the point is not behind the
  // camera nor beyond the far plane), else 0.
  int proj_3dpos_to_screen(const VEC& pos, VEC& out, const MAT& world);
  // The point of client pixel (screen.x, screen.y) at depth screen.z (near
  // to far) in the space of world; (0, 0, 0) for a depth outside that range.
  VEC proj_screen_pos_to_3d(const VEC& screen, const MAT& world);
  // The projection area of the two operations above: the 3D area in client
  // pixels, depth range near to far.
  gfx::ProjViewport get_screen_proj_vport();

  // Narrows the device viewport to the 3D area (in block mode: to this
  // block's part of it), saving the current one. 0, with nothing changed,
  // when the block does not show the 3D area; else whether setting worked.
  int set_3d_aera_as_vport(gfx::Viewport& saved);
  void restore_vport(const gfx::Viewport* vp);

 protected:
  // Called after the work area was computed anew at another place or size
  // (what is drawn in it moved); the base does nothing.
  virtual void on_work_aera_moved();
  // Clears each rectangle that has an area (in block mode mapped into the
  // current block first) with the view's clear flags.
  void clear_rects(const IRect* rects, int count, std::uint32_t color);

  CCamera m_camera;
  std::string m_type_name = "CBaseVport";
  CRenderWindow* m_wnd = nullptr;
  CDevice* m_device = nullptr;
  int m_aa_scale = 1;
  gfx::Viewport m_vport;
  IRect m_work;
  IRect m_3d;
  IRect m_outside[2];
  IRect m_border[4];
  CAeraCfg m_aera_cfg;
  bool m_showing_picture = false;

 private:
  friend class CRenderWindow;
};

// The camera of a view: eye, target and up vector, a perspective or
// orthographic projection between a near and a far plane, and a cached view
// matrix. It builds the projection for its view's 3D area (the aspect of that
// area times its own aspect ratio) and applies view and projection to the
// device. Two optional modes change the projection:
// - block mode (SSBlockInfo): one image n times the view's size is rendered
//   as n x n blocks of the view's size; each block sees its part of it;
// - channel mode (MCCamInfo): the view shows one horizontally shifted channel
//   of a multi-screen set-up with the channel's own field of view.
// Every projection is finally moved sideways by a process-wide offset factor
// from "lfd_config.ini" in the installation folder.
//
// Matrices are for row vectors, left-handed, depth 0 at near and 1 at far.
#pragma once

#include <cstdint>

#include "core/math/mat.h"
#include "core/math/vec.h"

class CBaseVport;
class CPakNode;

// Rendering one large image as n x n blocks of the view's size.
struct SSBlockInfo {
  int enabled = 0;
  std::uint32_t n = 2;       // blocks per side
  std::uint32_t column = 0;  // block being drawn, from the left
  std::uint32_t row = 0;     // block being drawn, from the bottom
};

// One channel of a multi-screen set-up.
struct MCCamInfo {
  int enabled = 0;
  int reserved1 = 0;          // carried with the camera, not used here
  float fov = 40.0f;          // the channel's field of view in degrees
  int reserved2 = 0;          // carried with the camera, not used here
  int reserved3 = 0;          // carried with the camera, not used here
  int channel = 0;            // channel index: k shows the part k view widths to the right
  int pixel_offset = 0;       // extra sideways shift in pixels
};

class CCamera {
 public:
  // Eye (0, 0, -100) looking at the origin, up y; 90 degrees, near 1, far
  // 100000. The first camera of the process reads the offset factor.
  CCamera();
  CCamera(const CCamera&) = default;
  CCamera& operator=(const CCamera&) = default;

  // A vector whose three components are all FLT_MAX leaves that member as
  // it is. The target is then put at distance 1000 from the eye and the up
  // vector made 1000 long. A target on the eye keeps the previous viewing
  // direction, a zero (or non-finite) up vector the previous up vector.
  void set_view_params(const VEC& eye, const VEC& target, const VEC& up);
  // Field of view in degrees (horizontal), near and far planes.
  void set_proj_params(float fov_degree, float near_plane, float far_plane);

  const VEC& get_eye_pos() const { return m_eye; }
  const VEC& get_target_pos() const { return m_target; }
  float& get_aspect_ratio() { return m_aspect; }
  void set_aspect_ratio(float a) { m_aspect = a; m_view_stale = true; }
  float get_fov() const { return m_fov; }
  void set_fov_in_radian(float f) { m_fov = f; m_view_stale = true; }
  float get_fov_in_degree() const { return m_fov * 57.295776f; }
  void set_fov_in_degree(float d) { m_fov = d * 0.017453292f; m_view_stale = true; }
  float get_near_plane() const { return m_near; }
  void set_near_plane(float n) { m_near = n; m_view_stale = true; }
  float get_far_plane() const { return m_far; }
  void set_far_plane(float f) { m_far = f; m_view_stale = true; }
  int is_ortho_project() const { return m_ortho; }
  void set_ortho_project(int on) { m_ortho = on; m_view_stale = true; }
  float get_ortho_proj_box_width() const { return m_ortho_width; }
  void set_ortho_proj_box_width(float w) { m_ortho_width = w; m_view_stale = true; }
  SSBlockInfo& get_ss_info() { return m_ss; }
  const SSBlockInfo& get_ss_info() const { return m_ss; }
  MCCamInfo& get_mc_info() { return m_mc; }
  const MCCamInfo& get_mc_info() const { return m_mc; }

  // target - eye.
  VEC get_forward_dir(bool normalize) const;
  VEC get_up_vec(bool normalize) const;
  // up x (target - eye).
  VEC get_right_dir(bool normalize) const;

  // Moves eye and target together so that the eye is at pos.
  void shift_to_position(const VEC& pos);

  // The left-handed look-at matrix, recomputed when stale. An up vector
  // parallel to the viewing direction has no such matrix: the last valid
  // one is kept.
  const MAT& get_view_matrix();
  // Stores the matrix as it is; eye, target and up are not changed.
  void set_view_matrix(const MAT* m);

  // 2 atan(tan(fov / 2) / a), a = the view's aspect; pi / 2 when that is
  // negative, above pi or not a number.
  float get_vertical_fov_in_radian(const CBaseVport* view) const;
  // An orthographic camera's world length of one pixel of the view's
  // window, the same at every depth: the box width over the 3D area's width
  // in window pixels (an area without width counts as one pixel). Its zoom
  // changes the width, not the eye's distance.
  float get_ortho_pixel_len(const CBaseVport* view) const;
  void get_proj_matrix(const CBaseVport* view, MAT* out) const;
  MAT get_ss_proj_matrix(const CBaseVport* view) const;
  MAT get_mc_proj_matrix(const CBaseVport* view) const;
  // Block mode: maps a pixel of the normal-size view to its pixel within
  // the current block of the large image. Identity otherwise.
  MAT get_rhw_matrix_when_aa(const CBaseVport* view) const;
  // Sets the device's view and projection transforms for the view.
  void apply_transform(CBaseVport* view);

  // Eye, target and up within 0.001 per axis, aspect, field of view, near,
  // far and orthographic width within 0.001, the same orthographic flag.
  int is_equal(const CCamera& o) const;

  // Reads a "CCamera" node into the camera as it stands; 0 for another type.
  int load_from_node(CPakNode* node);
  // A directory node `name` (duplicates allowed) with the camera's keys.
  CPakNode* save_to_node(CPakNode* parent, const char* name) const;

  // The horizontal offset factor in use (read on first construction).
  static float get_offset_factor();
  // Test seam: forgets the factor so that the next construction reads it again.
  static void reset_offset_factor();

 protected:
  // target = eye + 1000 * unit(target - eye); up = 1000 * unit(up).
  // Degenerate vectors fall back on the given previous ones.
  void adjust_target_and_up(const VEC& prev_forward, const VEC& prev_up);

 private:
  // The view's aspect: 3D area width / height times the aspect ratio.
  float view_aspect(const CBaseVport* view) const;

  VEC m_eye;
  VEC m_target;
  float m_aspect = 1.0f;
  VEC m_up;
  float m_fov = 1.5707964f;
  float m_near = 1.0f;
  float m_far = 100000.0f;
  int m_ortho = 0;
  float m_ortho_width = 10.0f;
  SSBlockInfo m_ss;
  MCCamInfo m_mc;
  bool m_view_stale = true;
  MAT m_view;
};

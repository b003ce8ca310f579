// Smooth curves through key points.
//
// A curve through keys is a chain of cubic Bezier segments, one from key i to
// key i+1. Each segment's two inner control points come from its
// neighbourhood P0 (the key before), P1, P2 (its ends) and P3 (the key
// after): at the first segment P0 is the caller's head point, else key 0
// itself; at the last segment P3 is the caller's tail point, else the last
// key. A list of at least three keys whose first and last keys coincide
// (0.001 on every axis) is a closed loop: its head is the key before the
// last and its tail is key 1.
//
// CSpline3d is such a curve with cached drawing vertices and box; CSpline1d
// is a list of scalar keys read linearly. Both store themselves in a pak
// directory as a buffer node (sub type 2: x, y, z floats per key; sub type
// 7: one float per key) named by the caller and an int node name + "-closed".
//
// Faults that callers could trip (no keys, an index or parameter out of
// range, a sample count below 2) give finite answers and change nothing they
// should not: indices are clamped to the keys, the parameter to [0, 1].
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/box.h"
#include "core/math/irect.h"
#include "core/math/mat.h"
#include "core/math/vec.h"
#include "core/math/vertex.h"

class CPakNode;
class QPainter;
class gCore;
class CCamPath;

// ---- curve segments ----
// The inner control points of the segment P1-P2: c1 leaves P1, c2 enters P2.
// Each lies a third of the segment's length from its end, perpendicular to
// the bisector of the angle the neighbour makes there, on the segment's side.
void cal_control_pos(const VEC* p0, const VEC* p1, const VEC* p2, const VEC* p3, VEC* c1, VEC* c2);
// The cubic Bezier point at t from P1 over c1 and c2 to P2.
VEC get_spline_pos_from_b1c1(const VEC* p1, const VEC* p2, const VEC* c1, const VEC* c2, float t);
VEC get_spline_pos(const VEC* p0, const VEC* p1, const VEC* p2, const VEC* p3, float t);
// count points of the segment P1-P2: evenly in the parameter, or with even
// set, evenly by arc length (measured on 8 chords per output step). count 1
// gives P1 alone, below 1 nothing.
void interpolate_spline(const VEC* p0, const VEC* p1, const VEC* p2, const VEC* p3, std::vector<VEC>* out, int count,
                        bool even);
// The polyline through all keys, count points per segment (the shared ends
// once): (n - 1) * (count - 1) + 1 points; one key gives it twice, two keys
// the straight line. A count below 2 counts as 2. The flag is not used.
void interpolate_splines(const std::vector<VEC>* keys, const VEC* head, const VEC* tail, std::vector<VEC>* out,
                         int count, bool flag);
// P0 of segment i: key i - 1, for i = 0 the head when given, else key 0.
VEC get_key_a(const std::vector<VEC>* keys, const VEC* head, const VEC* tail, int i);
// The key after key i: key i + 1, for the last key the tail when given, else
// the last key. "err get begin_controller" for fewer than two keys or i past
// the keys, then the nearest key.
VEC get_key_d(const std::vector<VEC>* keys, const VEC* head, const VEC* tail, int i);

// ---- curves as functions y(x) ----
// y of the segment at abscissa x, found by bisection on the parameter (the
// segment taken to run with growing x from P1 to P2); "err
// get_spline_y_from_x" and 0 for an x outside the segment.
float get_spline_y_from_x(const VEC* p1, const VEC* p2, const VEC* c1, const VEC* c2, float x, float eps);
// y at x of the curve through the keys; 0 where no segment spans x.
float get_splines_y_from_x(const std::vector<VEC>* keys, const VEC* head, const VEC* tail, float x, float eps);
// A symmetric falloff from amplitude at 0 to 0 at +-range.
float get_spline_y_from_x_used_in_facegen(float amplitude, float range, float c1x, float c2back, float x, float eps);

// ---- closed 2D outlines ----
// A closed smooth outline through the points, 16 points per segment, pixel
// coordinates truncated toward zero. When the last point lies within 6 units
// of the first the loop closes smoothly; otherwise the open curve is closed
// by a straight line back to the first point.
void GetClosed2DSplinePoints(std::vector<IPoint>* in, std::vector<IPoint>* out);
// Draws that outline with one polyline.
void DrawClosed2DSpline(QPainter* dc, std::vector<IPoint>* points);

// A 3D curve through keys with cached line vertices, key markers and box.
// Changing the keys directly calls for set_modified before the caches are
// used again.
class CSpline3d {
 public:
  CSpline3d() = default;

  std::vector<VEC> keys;

  void set_spline_color(std::uint32_t c);
  void set_key_color(std::uint32_t c);
  void set_seg_num(int n);
  std::uint32_t get_spline_color() const { return m_spline_color; }
  std::uint32_t get_key_color() const { return m_key_color; }
  int get_seg_num() const { return m_segments; }
  int get_closed() const { return m_closed; }
  int is_modified() const { return m_modified; }
  void set_modified() { m_modified = 1; }
  // Empties the keys; the closed flag stays.
  void free();

  const CBox& get_box();
  // The cached polyline and key markers (rebuilt first when modified).
  const std::vector<VER_XYZ_DIF>& get_curve_vertices();
  const std::vector<VER_XYZ_DIF>& get_key_vertices();
  // The curve, depth-tested without depth writing (drawn by the render core).
  void render_spline(gCore* core, const MAT* world);
  // The keys as 4-pixel points, depth-tested without depth writing.
  void render_key(gCore* core, const MAT* world);

  // The point at t in [0, 1]; the parameter spreads evenly over the
  // segments. No keys give (0, 0, 0); t is clamped (NaN counts as 0).
  VEC get(float t) const;
  // Closes the loop (at least three keys: the first key is appended) or
  // opens it (the duplicate goes). Asking for the state it has changes nothing.
  void make_closed(int on);
  // Non-zero: the last key takes the first's value; zero: the reverse.
  void sync_head_tail(int head_to_tail);
  // Removes key i keeping a loop closed; 1 when removed, 0 when refused.
  int remove_key(int i);

  // 1 when the buffer node was written.
  int save_to_node(CPakNode* dir, const char* name) const;
  // "load spline err" and 0, the spline unchanged, when the buffer node is missing.
  int load_from_node(CPakNode* dir, const char* name);

 private:
  friend class CCamPath;
  void rebuild();

  std::uint32_t m_spline_color = 0xFF808080u;
  std::uint32_t m_key_color = 0xFFFFFFFFu;
  int m_segments = 4;
  int m_closed = 0;
  std::vector<VER_XYZ_DIF> m_curve_vertices;
  std::vector<VER_XYZ_DIF> m_key_vertices;
  int m_modified = 1;
  CBox m_box;
};

// Scalar keys read linearly.
class CSpline1d {
 public:
  CSpline1d() = default;

  std::vector<float> keys;

  int get_closed() const { return m_closed; }
  void free() { keys.clear(); }
  // No keys give 0; t is clamped to [0, 1] (NaN counts as 0).
  float get(float t) const;
  void make_closed(int on);
  void sync_head_tail(int head_to_tail);
  int remove_key(int i);

  int save_to_node(CPakNode* dir, const char* name) const;
  // A missing buffer leaves the keys as they were; the closed flag is read
  // afresh either way. Always 0.
  int load_from_node(CPakNode* dir, const char* name);

 private:
  friend class CCamPath;
  int m_closed = 0;
};

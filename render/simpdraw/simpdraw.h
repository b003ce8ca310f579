// Thin geometry drawn by the system itself: lines, polylines, line lists,
// points and screen rectangles, in world space or in screen pixels, one
// colour per vertex, without textures or lighting. Every operation sets the
// states it needs through the core's render-state cache, draws once from
// user memory and puts the states back.
//
// CUiRect is a small textured grid of pre-transformed vertices that the 2D
// user interface builds from four corners and draws scaled.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/irect.h"
#include "core/math/mat.h"
#include "core/math/vec.h"
#include "core/math/vertex.h"

class gCore;
namespace gfx {
class Device;
}

// Pre-transformed position (pixels, depth, 1/w) and diffuse colour (0x44).
struct VER_RHW_DIF {
  float x, y, z, rhw;
  std::uint32_t diffuse;
};
// Pre-transformed position, diffuse colour and one texture coordinate pair (0x144).
struct VER_RHW_DIF_TEX {
  float x, y, z, rhw;
  std::uint32_t diffuse;
  float tu, tv;
};
static_assert(sizeof(VER_XYZ_DIF) == 16 && sizeof(VER_RHW_DIF) == 20 && sizeof(VER_RHW_DIF_TEX) == 28,
              "vertex records are packed 32-bit fields");

// Every operation takes the core first (its device and render-state cache)
// and ends with z enable, z write and the z compare function (CMP_ value).
// A null world matrix is the identity. Nothing is drawn without a device.
class simp_draw {
 public:
  // One segment, each end in its own colour.
  static void draw_3d_line(gCore* core, const VEC* a, const VEC* b, std::uint32_t color_a, std::uint32_t color_b,
                           const MAT* world, bool z_enable, bool z_write, std::uint32_t z_func);
  // A polyline in one colour; fewer than 2 points draw nothing.
  static void draw_3d_polyline(gCore* core, const std::vector<VEC>& points, std::uint32_t color, const MAT* world,
                               bool z_enable, bool z_write, std::uint32_t z_func);
  // The polyline of the vertices. With the z function CMP_GREATEREQUAL the
  // line is blended (lines hidden behind surfaces), otherwise opaque. The
  // world transform is the identity afterwards.
  static void draw_3d_polyline(gCore* core, const std::vector<VER_XYZ_DIF>& vertices, const MAT* world,
                               bool z_enable, bool z_write, std::uint32_t z_func);

  static void draw_3d_points(gCore* core, const VEC* points, int count, std::uint32_t color, const MAT* world,
                             int point_size, bool z_enable, bool z_write, std::uint32_t z_func);
  // Positions are the first three floats of every `stride`-byte record.
  static void draw_3d_points(gCore* core, const std::uint8_t* data, int stride, int count, std::uint32_t color,
                             const MAT* world, int point_size, bool z_enable, bool z_write, std::uint32_t z_func);
  // Square points of `point_size` pixels. Every state it changes, the world
  // transform included, is put back.
  static void draw_3d_points(gCore* core, const std::vector<VER_XYZ_DIF>& vertices, const MAT* world,
                             int point_size, bool z_enable, bool z_write, std::uint32_t z_func);

  // A line list: one line per index pair, or per vertex pair without
  // indices; drawn slightly in front (depth bias 8). The world transform is
  // the identity afterwards.
  static void draw_3d_multi_line(gCore* core, const std::vector<VER_XYZ_DIF>& vertices,
                                 const std::vector<std::uint16_t>* indices, const MAT* world, bool z_enable,
                                 bool z_write, std::uint32_t z_func);

  // Screen-space polylines (z 0, rhw 1); fewer than 2 points draw nothing.
  static void draw_2d_polyline(gCore* core, const std::vector<VEC2>& points, std::uint32_t color, const MAT* world,
                               bool z_enable, bool z_write, std::uint32_t z_func);
  static void draw_2d_polyline(gCore* core, const std::vector<VER_RHW_DIF>& vertices, const MAT* world,
                               bool z_enable, bool z_write, std::uint32_t z_func);
  static void draw_2d_points(gCore* core, const std::vector<VEC2>& points, std::uint32_t color, const MAT* world,
                             int point_size, bool z_enable, bool z_write, std::uint32_t z_func);
  // The outline (left, top), (right, top), (right, bottom), (left, bottom), (left, top).
  static void draw_rect(gCore* core, const IRect& rect, std::uint32_t color, bool z_enable, bool z_write,
                        std::uint32_t z_func);
};

class CUiRect {
 public:
  static float s_def_z;    // 0.5: the z of built vertices
  static float s_def_rhw;  // 1.0: the rhw callers give their corners

  CUiRect() = default;
  void clear() {
    m_vertices.clear();
    m_indices.clear();
  }

  // Snaps a point to a pixel centre: each of x, y becomes the integer part of
  // (v + 0.5) minus 0.5; z is 0.5.
  static void vec2to3(const VEC2& in, VEC& out);

  // A grid of columns x rows cells between corner 0 (top left), corner 1
  // (top right) and corner 2 (bottom left), interpolating position and
  // texture coordinates; rhw and colour from corner 0. 0, leaving the
  // rectangle as it was, for fewer than three corners, no columns or rows,
  // or a grid with more vertices than 16-bit indices reach.
  int build_from_4corner(const std::vector<VER_RHW_DIF_TEX>& corners, int columns, int rows);

  // The indexed triangle list from user memory (format 0x144); textures and
  // states are the caller's. An empty rectangle draws nothing.
  void draw_me(gfx::Device* dev) const;
  // A copy scaled by (sx, sy) in position and (su, sv) in texture coordinates.
  void draw_unit_rect(gfx::Device* dev, float sx, float sy, float su, float sv) const;

  const std::vector<VER_RHW_DIF_TEX>& get_vertices() const { return m_vertices; }
  const std::vector<std::uint16_t>& get_indices() const { return m_indices; }

 private:
  std::vector<VER_RHW_DIF_TEX> m_vertices;
  std::vector<std::uint16_t> m_indices;
};

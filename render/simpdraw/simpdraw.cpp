/*
 * Turns points, lines and rectangles into vertex arrays and draws them straight from memory
 * through the core's device. The overloads taking plain positions build coloured vertices and pass
 * them on, until polyline, points or draw_3d_multi_line does the drawing. Those three follow one
 * order: check the input, fetch device and state cache, set render states while keeping the former
 * values, draw, put the values back. CUiRect stands apart: it keeps a grid built once from
 * corners, draws it as often as asked and leaves the render states alone.
 */
#include "render/simpdraw/simpdraw.h"

#include <cmath>
#include <cstring>

#include "platform/gfx/device.h"
#include "platform/gfx/fvf.h"
#include "render/camera/matconv.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/rsman/rsman.h"

float CUiRect::s_def_z = 0.5f;
float CUiRect::s_def_rhw = 1.0f;

namespace {

constexpr std::uint32_t kFvfXyzDif = gfx::FVF_XYZ | gfx::FVF_DIFFUSE;        // 0x42
constexpr std::uint32_t kFvfRhwDif = gfx::FVF_XYZRHW | gfx::FVF_DIFFUSE;     // 0x44
constexpr std::uint32_t kFvfRhwDifTex = kFvfRhwDif | gfx::FVF_TEX1;          // 0x144

// The device and the render-state cache of a core, usable only as a pair: it tests true when both
// are there, so one check covers a null core, a core without a device and a device without a
// cache.
struct Target {
  gfx::Device* dev = nullptr;
  CRsMan* rs = nullptr;
  explicit operator bool() const { return dev && rs; }
};

Target target_of(gCore* core) {
  Target t;
  if (core && core->device) {
    t.dev = core->device->get_dev();
    t.rs = core->device->get_rs_man();
  }
  return t;
}

gfx::Matrix world_of(const MAT* world) { return world ? to_gfx(*world) : gfx::Matrix::identity(); }

// The states every line drawing sets, and their values before.
struct LineStates {
  std::uint32_t lighting, z_enable, z_write, z_func, blend, src, dst;
};

// Each set_rs call returns the value it replaces, and the result collects these for
// put_back_line_states. A state added here needs its field and its line there too, or it leaks
// into later drawing.
LineStates set_line_states(CRsMan* rs, bool z_enable, bool z_write, std::uint32_t z_func) {
  LineStates s;
  s.lighting = rs->set_rs(gfx::RS_LIGHTING, 0);
  s.z_enable = rs->set_rs(gfx::RS_ZENABLE, z_enable ? 1 : 0);
  s.z_write = rs->set_rs(gfx::RS_ZWRITEENABLE, z_write ? 1 : 0);
  s.z_func = rs->set_rs(gfx::RS_ZFUNC, z_func);
  // Blending is switched on first so that s.blend takes the caller's value. The call further down
  // that may switch it off again ignores its result, which would be the 1 set here.
  s.blend = rs->set_rs(gfx::RS_ALPHABLENDENABLE, 1);
  s.src = rs->set_rs(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
  s.dst = rs->set_rs(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
  // Lines hidden behind surfaces are drawn blended, visible ones opaque.
  if (z_func != gfx::CMP_GREATEREQUAL) rs->set_rs(gfx::RS_ALPHABLENDENABLE, 0);
  return s;
}

void put_back_line_states(CRsMan* rs, const LineStates& s) {
  rs->set_rs(gfx::RS_LIGHTING, s.lighting);
  rs->set_rs(gfx::RS_ZENABLE, s.z_enable);
  rs->set_rs(gfx::RS_ZWRITEENABLE, s.z_write);
  rs->set_rs(gfx::RS_ZFUNC, s.z_func);
  rs->set_rs(gfx::RS_ALPHABLENDENABLE, s.blend);
  rs->set_rs(gfx::RS_SRCBLEND, s.src);
  rs->set_rs(gfx::RS_DESTBLEND, s.dst);
}

// Prepares the device for vertices that carry only position and colour. The callers restore the
// world transform in their own ways, but the empty texture stages and the vertex format stay as
// set here, so whatever draws next has to set its own.
void untextured(gfx::Device* dev, const MAT* world, std::uint32_t fvf) {
  dev->set_transform(gfx::TS_WORLD, world_of(world));
  dev->set_texture(0, nullptr);
  dev->set_texture(1, nullptr);
  dev->set_fvf(fvf);
}

// V and fvf must describe the same layout, since sizeof(V) is the stride the device steps by. A
// strip of n vertices makes n - 1 segments: the five points of draw_rect give four lines.
template <class V>
void polyline(gCore* core, const std::vector<V>& v, const MAT* world, bool z_enable, bool z_write,
              std::uint32_t z_func, std::uint32_t fvf) {
  // This also protects the count below: with no vertices, size() - 1 would wrap round to a huge
  // number.
  if (v.size() < 2) return;
  const Target t = target_of(core);
  if (!t) return;
  const LineStates s = set_line_states(t.rs, z_enable, z_write, z_func);
  untextured(t.dev, world, fvf);
  t.dev->draw_primitive_up(gfx::PT_LINESTRIP, std::uint32_t(v.size() - 1), v.data(), sizeof(V));
  put_back_line_states(t.rs, s);
  t.dev->set_transform(gfx::TS_WORLD, gfx::Matrix::identity());
}

template <class V>
void points(gCore* core, const std::vector<V>& v, const MAT* world, int point_size, bool z_enable, bool z_write,
            std::uint32_t z_func, std::uint32_t fvf) {
  if (v.empty()) return;
  const Target t = target_of(core);
  if (!t) return;
  CRsMan* rs = t.rs;
  const std::uint32_t lighting = rs->set_rs(gfx::RS_LIGHTING, 0);
  const std::uint32_t zen = rs->set_rs(gfx::RS_ZENABLE, z_enable ? 1 : 0);
  const std::uint32_t zw = rs->set_rs(gfx::RS_ZWRITEENABLE, z_write ? 1 : 0);
  const std::uint32_t zf = rs->set_rs(gfx::RS_ZFUNC, z_func);
  // Twice the bias of draw_3d_multi_line, so points at the same depth as such lines come out in
  // front of them.
  const std::uint32_t zbias = rs->set_rs(gfx::RS_ZBIAS, 16);
  const std::uint32_t sprite = rs->set_rs(gfx::RS_POINTSPRITEENABLE, 1);
  // With distance scaling off, the size is in pixels however far away the point lies.
  const std::uint32_t scale = rs->set_rs(gfx::RS_POINTSCALEENABLE, 0);
  // Render states are 32-bit integers, so a float value travels as its bit pattern: size 4 is
  // passed as 0x40800000, not as 4.
  const std::uint32_t size = rs->set_rs(gfx::RS_POINTSIZE, gfx::float_bits(float(point_size)));
  const std::uint32_t size_min = rs->set_rs(gfx::RS_POINTSIZE_MIN, gfx::float_bits(0.0f));
  const std::uint32_t scale_a = rs->set_rs(gfx::RS_POINTSCALE_A, gfx::float_bits(0.0f));
  const std::uint32_t scale_b = rs->set_rs(gfx::RS_POINTSCALE_B, gfx::float_bits(0.0f));
  const std::uint32_t scale_c = rs->set_rs(gfx::RS_POINTSCALE_C, gfx::float_bits(1.0f));
  const std::uint32_t blend = rs->set_rs(gfx::RS_ALPHABLENDENABLE, 0);
  gfx::Matrix old_world;
  // Has to be read before untextured replaces the world transform, or there would be nothing of
  // the caller's to put back at the end.
  t.dev->get_transform(gfx::TS_WORLD, old_world);
  untextured(t.dev, world, fvf);

  t.dev->draw_primitive_up(gfx::PT_POINTLIST, std::uint32_t(v.size()), v.data(), sizeof(V));

  rs->set_rs(gfx::RS_LIGHTING, lighting);
  rs->set_rs(gfx::RS_ZENABLE, zen);
  rs->set_rs(gfx::RS_ZWRITEENABLE, zw);
  rs->set_rs(gfx::RS_ZFUNC, zf);
  rs->set_rs(gfx::RS_ZBIAS, zbias);
  rs->set_rs(gfx::RS_POINTSPRITEENABLE, sprite);
  rs->set_rs(gfx::RS_POINTSCALEENABLE, scale);
  rs->set_rs(gfx::RS_POINTSIZE, size);
  rs->set_rs(gfx::RS_POINTSIZE_MIN, size_min);
  rs->set_rs(gfx::RS_POINTSCALE_A, scale_a);
  rs->set_rs(gfx::RS_POINTSCALE_B, scale_b);
  rs->set_rs(gfx::RS_POINTSCALE_C, scale_c);
  rs->set_rs(gfx::RS_ALPHABLENDENABLE, blend);
  t.dev->set_transform(gfx::TS_WORLD, old_world);
}

VER_XYZ_DIF xyz(const VEC& p, std::uint32_t c) { return VER_XYZ_DIF{p.x, p.y, p.z, c}; }
VER_RHW_DIF rhw(const VEC2& p, std::uint32_t c) { return VER_RHW_DIF{p.x, p.y, 0.0f, 1.0f, c}; }

}  // namespace

// ------------------------------------------------------------ lines
void simp_draw::draw_3d_line(gCore* core, const VEC* a, const VEC* b, std::uint32_t color_a, std::uint32_t color_b,
                             const MAT* world, bool z_enable, bool z_write, std::uint32_t z_func) {
  if (!a || !b) return;
  const std::vector<VER_XYZ_DIF> v{xyz(*a, color_a), xyz(*b, color_b)};
  draw_3d_polyline(core, v, world, z_enable, z_write, z_func);
}

void simp_draw::draw_3d_polyline(gCore* core, const std::vector<VEC>& pts, std::uint32_t color, const MAT* world,
                                 bool z_enable, bool z_write, std::uint32_t z_func) {
  // polyline makes the same check; here it saves building a vertex array that would not be drawn.
  if (pts.size() < 2) return;
  std::vector<VER_XYZ_DIF> v;
  v.reserve(pts.size());
  for (const VEC& p : pts) v.push_back(xyz(p, color));
  draw_3d_polyline(core, v, world, z_enable, z_write, z_func);
}

void simp_draw::draw_3d_polyline(gCore* core, const std::vector<VER_XYZ_DIF>& v, const MAT* world, bool z_enable,
                                 bool z_write, std::uint32_t z_func) {
  polyline(core, v, world, z_enable, z_write, z_func, kFvfXyzDif);
}

void simp_draw::draw_2d_polyline(gCore* core, const std::vector<VEC2>& pts, std::uint32_t color, const MAT* world,
                                 bool z_enable, bool z_write, std::uint32_t z_func) {
  if (pts.size() < 2) return;
  std::vector<VER_RHW_DIF> v;
  v.reserve(pts.size());
  for (const VEC2& p : pts) v.push_back(rhw(p, color));
  draw_2d_polyline(core, v, world, z_enable, z_write, z_func);
}

void simp_draw::draw_2d_polyline(gCore* core, const std::vector<VER_RHW_DIF>& v, const MAT* world, bool z_enable,
                                 bool z_write, std::uint32_t z_func) {
  polyline(core, v, world, z_enable, z_write, z_func, kFvfRhwDif);
}

void simp_draw::draw_rect(gCore* core, const IRect& r, std::uint32_t color, bool z_enable, bool z_write,
                          std::uint32_t z_func) {
  const float l = float(r.left), t = float(r.top), rt = float(r.right), b = float(r.bottom);
  // The first corner comes again at the end because a line strip does not close itself. The lines
  // run at right and bottom themselves, not one pixel inside them.
  const std::vector<VEC2> pts{VEC2(l, t), VEC2(rt, t), VEC2(rt, b), VEC2(l, b), VEC2(l, t)};
  draw_2d_polyline(core, pts, color, nullptr, z_enable, z_write, z_func);
}

void simp_draw::draw_3d_multi_line(gCore* core, const std::vector<VER_XYZ_DIF>& v,
                                   const std::vector<std::uint16_t>* indices, const MAT* world, bool z_enable,
                                   bool z_write, std::uint32_t z_func) {
  // A leftover index or vertex without a partner is dropped: 5 indices make 2 lines. Indices must
  // lie below v.size().
  const std::uint32_t lines = indices ? std::uint32_t(indices->size() / 2) : std::uint32_t(v.size() / 2);
  // The line count says nothing about the vertices when indices are given, so an empty v is tested
  // separately.
  if (lines == 0 || v.empty()) return;
  const Target t = target_of(core);
  if (!t) return;
  const LineStates s = set_line_states(t.rs, z_enable, z_write, z_func);
  // The bias is not part of LineStates, so it is kept and put back here on its own.
  const std::uint32_t zbias = t.rs->set_rs(gfx::RS_ZBIAS, 8);
  untextured(t.dev, world, kFvfXyzDif);
  if (indices)
    t.dev->draw_indexed_primitive_up(gfx::PT_LINELIST, 0, std::uint32_t(v.size()), lines, indices->data(),
                                     gfx::FMT_INDEX16, v.data(), sizeof(VER_XYZ_DIF));
  else
    t.dev->draw_primitive_up(gfx::PT_LINELIST, lines, v.data(), sizeof(VER_XYZ_DIF));
  t.rs->set_rs(gfx::RS_ZBIAS, zbias);
  put_back_line_states(t.rs, s);
  t.dev->set_transform(gfx::TS_WORLD, gfx::Matrix::identity());
}

// ------------------------------------------------------------ points
void simp_draw::draw_3d_points(gCore* core, const VEC* pts, int count, std::uint32_t color, const MAT* world,
                               int point_size, bool z_enable, bool z_write, std::uint32_t z_func) {
  if (!pts || count <= 0) return;
  std::vector<VER_XYZ_DIF> v;
  v.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) v.push_back(xyz(pts[i], color));
  draw_3d_points(core, v, world, point_size, z_enable, z_write, z_func);
}

void simp_draw::draw_3d_points(gCore* core, const std::uint8_t* data, int stride, int count, std::uint32_t color,
                               const MAT* world, int point_size, bool z_enable, bool z_write, std::uint32_t z_func) {
  // A record must hold at least three floats, 12 bytes; a shorter stride, zero and negative ones
  // included, draws nothing.
  if (!data || count <= 0 || stride < int(3 * sizeof(float))) return;
  std::vector<VER_XYZ_DIF> v(std::size_t(count), VER_XYZ_DIF{0, 0, 0, color});
  // Copies 12 bytes over x, y and z, which lie side by side, and leaves the colour already filled
  // in. memcpy needs no alignment of the source records, and the offset is multiplied as size_t
  // because i * stride could exceed an int.
  for (int i = 0; i < count; ++i) std::memcpy(&v[std::size_t(i)].x, data + std::size_t(i) * std::size_t(stride), 12);
  draw_3d_points(core, v, world, point_size, z_enable, z_write, z_func);
}

void simp_draw::draw_3d_points(gCore* core, const std::vector<VER_XYZ_DIF>& v, const MAT* world, int point_size,
                               bool z_enable, bool z_write, std::uint32_t z_func) {
  points(core, v, world, point_size, z_enable, z_write, z_func, kFvfXyzDif);
}

void simp_draw::draw_2d_points(gCore* core, const std::vector<VEC2>& pts, std::uint32_t color, const MAT* world,
                               int point_size, bool z_enable, bool z_write, std::uint32_t z_func) {
  if (pts.empty()) return;
  std::vector<VER_RHW_DIF> v;
  v.reserve(pts.size());
  for (const VEC2& p : pts) v.push_back(rhw(p, color));
  points(core, v, world, point_size, z_enable, z_write, z_func, kFvfRhwDif);
}

// ------------------------------------------------------------ CUiRect
void CUiRect::vec2to3(const VEC2& in, VEC& out) {
  // Truncated as floats: corners from a UI file may lie beyond any int.
  out.x = std::trunc(in.x + 0.5f) - 0.5f;
  // For example 10.3 gives trunc(10.8) - 0.5 = 9.5, and 10.5 stays 10.5. Truncation goes toward
  // zero, so -3.2 gives trunc(-2.7) - 0.5 = -2.5.
  out.y = std::trunc(in.y + 0.5f) - 0.5f;
  out.z = 0.5f;
}

// The grid is always upright: x comes from corners 0 and 1 only and y from corners 0 and 2 only,
// so a slanted set of corners is straightened. A fourth corner is accepted but not read.
int CUiRect::build_from_4corner(const std::vector<VER_RHW_DIF_TEX>& c, int columns, int rows) {
  if (c.size() < 3 || columns <= 0 || rows <= 0) return 0;
  // Counted in 64 bits, because the product can exceed an int before the limit is tested. 255 x
  // 255 cells give 256 * 256 = 65536 vertices and just fit; 256 x 255 give 65792 and are refused.
  const long long count = (long long)(columns + 1LL) * (long long)(rows + 1LL);
  if (count > 65536) return 0;  // 16-bit indices reach vertices 0 to 65535
  const int C = columns, R = rows;
  std::vector<VER_RHW_DIF_TEX> v;
  v.reserve(std::size_t(count));
  // Vertices are stored row by row, so the one at column i of row j has index j * (C + 1) + i. The
  // index loop below relies on this order.
  for (int j = 0; j <= R; ++j) {
    const float fv = float(j) / float(R);
    for (int i = 0; i <= C; ++i) {
      const float u = float(i) / float(C);
      VER_RHW_DIF_TEX p;
      // Weighting both ends makes u = 0 and u = 1 hit the corner values exactly, so rectangles
      // built from the same corner values meet without a gap.
      p.x = (1.0f - u) * c[0].x + u * c[1].x;
      p.y = (1.0f - fv) * c[0].y + fv * c[2].y;
      p.z = s_def_z;
      p.rhw = c[0].rhw;
      p.diffuse = c[0].diffuse;
      p.tu = (1.0f - u) * c[0].tu + u * c[1].tu;
      p.tv = (1.0f - fv) * c[0].tv + fv * c[2].tv;
      v.push_back(p);
    }
  }
  std::vector<std::uint16_t> idx;
  idx.reserve(std::size_t(C) * std::size_t(R) * 6);
  for (int r = 0; r < R; ++r)
    for (int col = 0; col < C; ++col) {
      // n is the cell's top left vertex and n + C + 1 the one below it. With C = 2, the first cell
      // of row 1 has n = 3 and gets the triangles 3, 4, 6 and 6, 4, 7.
      const int n = r * (C + 1) + col;
      const std::uint16_t a = std::uint16_t(n), b = std::uint16_t(n + 1), d = std::uint16_t(n + C + 1),
                          e = std::uint16_t(n + C + 2);
      // Both triangles run the same way round and share the edge b-d; changing the order of one
      // alone would make culling treat the two halves differently.
      idx.insert(idx.end(), {a, b, d, d, b, e});
    }
  // The members change only once both arrays are complete, so a refused grid leaves the earlier
  // one drawable.
  m_vertices.swap(v);
  m_indices.swap(idx);
  return 1;
}

void CUiRect::draw_me(gfx::Device* dev) const {
  if (!dev || m_vertices.empty() || m_indices.size() < 3) return;
  dev->set_fvf(kFvfRhwDifTex);
  dev->draw_indexed_primitive_up(gfx::PT_TRIANGLELIST, 0, std::uint32_t(m_vertices.size()),
                                 std::uint32_t(m_indices.size() / 3), m_indices.data(), gfx::FMT_INDEX16,
                                 m_vertices.data(), sizeof(VER_RHW_DIF_TEX));
}

// Works on a copy, so the built grid can be drawn again at another scale. Scaling is about the
// screen origin, not the rectangle's own corner: x from 10 to 20 with sx = 2 becomes 20 to 40. z,
// rhw and colour stay as built.
void CUiRect::draw_unit_rect(gfx::Device* dev, float sx, float sy, float su, float sv) const {
  CUiRect scaled(*this);
  for (VER_RHW_DIF_TEX& p : scaled.m_vertices) {
    p.x *= sx;
    p.y *= sy;
    p.tu *= su;
    p.tv *= sv;
  }
  scaled.draw_me(dev);
}

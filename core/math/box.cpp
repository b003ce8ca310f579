#include "core/math/box.h"

#include <cmath>

VEC CBox::get_corner(int i) const {
  if (i < 0 || i > 7) return VEC(0.0f, 0.0f, 0.0f);
  return VEC((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z);
}

float CBox::get_len(int axis) const {
  switch (axis) {
    case 0: return get_x_len();
    case 1: return get_y_len();
    case 2: return get_z_len();
    default: return 0.0f;
  }
}

float CBox::get_average_len() const {
  if (!is_valid()) return 1.0f;
  return (get_x_len() + get_y_len() + get_z_len()) * 0.33333334f;
}

float CBox::get_max_len() const { return std::fmax(get_x_len(), std::fmax(get_y_len(), get_z_len())); }

float CBox::get_min_len() const { return std::fmin(get_x_len(), std::fmin(get_y_len(), get_z_len())); }

CBox CBox::create_box(const std::vector<VEC>* points, bool cube) {
  if (!points || points->empty()) return CBox(VEC(0, 0, 0), VEC(0, 0, 0));
  CBox b;
  for (const VEC& p : *points) {
    if (p.x < b.min.x) b.min.x = p.x;
    if (p.y < b.min.y) b.min.y = p.y;
    if (p.z < b.min.z) b.min.z = p.z;
    if (p.x > b.max.x) b.max.x = p.x;
    if (p.y > b.max.y) b.max.y = p.y;
    if (p.z > b.max.z) b.max.z = p.z;
  }
  if (cube) return CBox((b.min + b.max) / 2.0f, b.get_max_len() * 0.5f);
  return b;
}

int CBox::get_position_code(const VEC& p) const {
  int code = 0;
  if (p.x >= min.x) code |= 1;
  if (p.x > max.x) code |= 2;
  if (p.y >= min.y) code |= 4;
  if (p.y > max.y) code |= 8;
  if (p.z >= min.z) code |= 16;
  if (p.z > max.z) code |= 32;
  return code;
}

float CBox::GetNearDist(const VEC& p) const {
  auto gap = [](float v, float lo, float hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0f); };
  return VEC(gap(p.x, min.x, max.x), gap(p.y, min.y, max.y), gap(p.z, min.z, max.z)).len();
}

float CBox::GetFarDist(const VEC& p) const {
  auto far = [](float v, float lo, float hi) { return std::fmax(std::fabs(v - lo), std::fabs(v - hi)); };
  return VEC(far(p.x, min.x, max.x), far(p.y, min.y, max.y), far(p.z, min.z, max.z)).len();
}

namespace {

// Slab method: the parameter interval [tmin, tmax] in which the ray lies
// inside all three slabs; false when the slabs' intervals do not overlap.
bool slab_interval(const CBox& b, const CRayForBox& r, float* tmin_out, float* tmax_out) {
  const VEC& o = r.get_origin();
  const VEC& inv = r.get_inv_dir();
  float tmin, tmax, tymin, tymax, tzmin, tzmax;
  if (inv.x >= 0) {
    tmin = (b.min.x - o.x) * inv.x;
    tmax = (b.max.x - o.x) * inv.x;
  } else {
    tmin = (b.max.x - o.x) * inv.x;
    tmax = (b.min.x - o.x) * inv.x;
  }
  if (inv.y >= 0) {
    tymin = (b.min.y - o.y) * inv.y;
    tymax = (b.max.y - o.y) * inv.y;
  } else {
    tymin = (b.max.y - o.y) * inv.y;
    tymax = (b.min.y - o.y) * inv.y;
  }
  if (tmin > tymax || tymin > tmax) return false;
  if (tymin > tmin) tmin = tymin;
  if (tymax < tmax) tmax = tymax;
  if (inv.z >= 0) {
    tzmin = (b.min.z - o.z) * inv.z;
    tzmax = (b.max.z - o.z) * inv.z;
  } else {
    tzmin = (b.max.z - o.z) * inv.z;
    tzmax = (b.min.z - o.z) * inv.z;
  }
  if (tmin > tzmax || tzmin > tmax) return false;
  if (tzmin > tmin) tmin = tzmin;
  if (tzmax < tmax) tmax = tzmax;
  *tmin_out = tmin;
  *tmax_out = tmax;
  return true;
}

}  // namespace

int CBox::ray_box_test(const CRayForBox& r) const {
  float tmin, tmax;
  if (!slab_interval(*this, r, &tmin, &tmax)) return 0;
  return tmin < FLT_MAX && tmax > 0.0f;
}

int CBox::line_box_test(const CRayForBox& r, float t0, float t1) const {
  float tmin, tmax;
  if (!slab_interval(*this, r, &tmin, &tmax)) return 0;
  return tmin < t1 && tmax > t0;
}

int CBox::triangle_test(const VEC& a, const VEC& b, const VEC& c) const {
  const int ca = get_position_code(a), cb = get_position_code(b), cc = get_position_code(c);
  if (ca == 21 || cb == 21 || cc == 21) return 1;
  // After the flip every set bit means "outside across that face".
  return ((ca ^ 21) & (cb ^ 21) & (cc ^ 21)) ? 0 : 1;
}

int CBox::int_with_box(const CBox& o) const {
  const VEC c1 = center(), c2 = o.center();
  return std::fabs(c1.x - c2.x) <= (get_x_len() + o.get_x_len()) * 0.5f &&
         std::fabs(c1.y - c2.y) <= (get_y_len() + o.get_y_len()) * 0.5f &&
         std::fabs(c1.z - c2.z) <= (get_z_len() + o.get_z_len()) * 0.5f;
}

CBox CBox::get_split_box(const VEC& c, int i) const {
  if (i < 0 || i > 7) return *this;
  CBox r;
  r.min.x = (i & 1) ? c.x : min.x;
  r.max.x = (i & 1) ? max.x : c.x;
  r.min.y = (i & 2) ? c.y : min.y;
  r.max.y = (i & 2) ? max.y : c.y;
  r.min.z = (i & 4) ? c.z : min.z;
  r.max.z = (i & 4) ? max.z : c.z;
  return r;
}

void CBox::transf_self(const MAT& m) {
  if (!is_valid()) return;
  if (transf_affine(m)) return;
  CBox r;
  for (int i = 0; i < 8; ++i) r += get_corner(i).get_vertex_transf(m);
  *this = r;
}

bool CBox::transf_affine(const MAT& m) {
  // A corner's transform adds x * m[0][j], y * m[1][j], z * m[2][j] and
  // m[3][j] in that order, and a rounded sum never falls when a term grows:
  // the smallest coordinate of the eight corners is the sum of the smallest
  // terms, the largest that of the largest, each the exact value of one
  // corner. That holds without infinities or NaN, and a zero bound could
  // carry the other sign than the corner the loop keeps first: those go the
  // long way. The w of an affine matrix is exactly 1, so nothing is divided.
  if (m._14 != 0.0f || m._24 != 0.0f || m._34 != 0.0f || m._44 != 1.0f) return false;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      if (!std::isfinite(m.m[r][c])) return false;
  const float lo_in[3] = {min.x, min.y, min.z}, hi_in[3] = {max.x, max.y, max.z};
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(lo_in[i]) || !std::isfinite(hi_in[i])) return false;
  float lo[3], hi[3];
  for (int c = 0; c < 3; ++c) {
    float sum_lo = 0.0f, sum_hi = 0.0f;
    for (int r = 0; r < 3; ++r) {
      const float a = lo_in[r] * m.m[r][c], b = hi_in[r] * m.m[r][c];
      const float small = a < b ? a : b, large = a < b ? b : a;
      sum_lo = r == 0 ? small : sum_lo + small;
      sum_hi = r == 0 ? large : sum_hi + large;
    }
    lo[c] = sum_lo + m.m[3][c];
    hi[c] = sum_hi + m.m[3][c];
    if (!std::isfinite(lo[c]) || !std::isfinite(hi[c]) || lo[c] == 0.0f || hi[c] == 0.0f) return false;
  }
  min = VEC(lo[0], lo[1], lo[2]);
  max = VEC(hi[0], hi[1], hi[2]);
  return true;
}

CBox& CBox::operator+=(const VEC& p) {
  if (p.x < min.x) min.x = p.x;
  if (p.y < min.y) min.y = p.y;
  if (p.z < min.z) min.z = p.z;
  if (p.x > max.x) max.x = p.x;
  if (p.y > max.y) max.y = p.y;
  if (p.z > max.z) max.z = p.z;
  return *this;
}

CBox& CBox::operator+=(const CBox& o) {
  if (!o.is_valid()) return *this;
  *this += o.min;
  *this += o.max;
  return *this;
}

bool tri_box_int(const CBox* box, const VEC* a, const VEC* b, const VEC* c) {
  // Separating axis theorem: the triangle and the box are disjoint exactly
  // when their projections onto one of 13 axes do not overlap: the nine
  // cross products of a triangle edge with a box axis, the three box axes and
  // the triangle's normal.
  const VEC centre = (box->min + box->max) / 2.0f;
  const VEC h = box->max - centre;
  const VEC v[3] = {*a - centre, *b - centre, *c - centre};
  const VEC e[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
  const VEC unit[3] = {VEC(1, 0, 0), VEC(0, 1, 0), VEC(0, 0, 1)};

  for (const VEC& edge : e) {
    for (const VEC& u : unit) {
      const VEC axis = edge.cross(u);
      const float p0 = axis.dot(v[0]), p1 = axis.dot(v[1]), p2 = axis.dot(v[2]);
      const float lo = std::fmin(p0, std::fmin(p1, p2));
      const float hi = std::fmax(p0, std::fmax(p1, p2));
      const float rad = h.x * std::fabs(axis.x) + h.y * std::fabs(axis.y) + h.z * std::fabs(axis.z);
      if (lo > rad || hi < -rad) return false;
    }
  }

  const float hs[3] = {h.x, h.y, h.z};
  for (int k = 0; k < 3; ++k) {
    const float p0 = v[0][k], p1 = v[1][k], p2 = v[2][k];
    if (std::fmin(p0, std::fmin(p1, p2)) > hs[k] || std::fmax(p0, std::fmax(p1, p2)) < -hs[k]) return false;
  }

  // The triangle's plane against the box: the box corners nearest to and
  // farthest along the normal must lie on both sides (or touch).
  const VEC n = e[0].cross(e[1]);
  const float d = -n.dot(v[0]);
  VEC vmin, vmax;
  for (int k = 0; k < 3; ++k) {
    const float nk = n[k];
    vmin[k] = nk > 0.0f ? -hs[k] : hs[k];
    vmax[k] = nk > 0.0f ? hs[k] : -hs[k];
  }
  if (n.dot(vmin) + d > 0.0f) return false;
  return n.dot(vmax) + d >= 0.0f;
}

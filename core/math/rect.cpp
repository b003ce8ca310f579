/*
 * Converts float rectangles to and from pixels, clips and transforms them, finds which part of one
 * a point is near, and cuts the border between two rectangles into strips.
 */
#include "core/math/rect.h"

#include <climits>

const FRect INIT_3D_AERA(0.0f, 0.0f, 1.0f, 1.0f);

int FRect::trunc_half(float v) {
  // The cast below drops the fraction towards zero: 2.5 gives 3, but -1.6 becomes -1.1 and gives
  // -1.
  const float r = v + 0.5f;
  // Casting a float outside the int range is undefined, so it is clamped first; NaN fails the
  // comparison and gives 0.
  if (!(r > static_cast<float>(INT_MIN))) return r != r ? 0 : INT_MIN;
  if (!(r < static_cast<float>(INT_MAX))) return INT_MAX;
  return static_cast<int>(r);
}

void FRect::normalize_self() {
  if (left > right) {
    const float t = left;
    left = right;
    right = t;
  }
  if (top > bottom) {
    const float t = top;
    top = bottom;
    bottom = t;
  }
}

// Reads this rectangle as fractions of r: left = 0.5 in an r from 100 to 300 becomes 200.
void FRect::multiply_crect(const IRect& r) {
  const float w = static_cast<float>(r.right - r.left);
  const float h = static_cast<float>(r.bottom - r.top);
  const float x = static_cast<float>(r.left), y = static_cast<float>(r.top);
  set(x + w * left, y + h * top, x + w * right, y + h * bottom);
}

IRect FRect::convert_to_crect() const {
  return IRect(trunc_half(left), trunc_half(top), trunc_half(right), trunc_half(bottom));
}

void FRect::transf_frect(const MAT* m) {
  if (!m) return;
  VEC a(left, top, 0.0f), b(right, bottom, 0.0f);
  a.transf_self(*m);
  b.transf_self(*m);
  set(a.x, a.y, b.x, b.y);
}

int FRect::intsect_with_rect(const FRect& o) {
  // Rectangles that only touch do not intersect, and on 0 this one is unchanged.
  if (!(left < o.right && right > o.left && top < o.bottom && bottom > o.top)) return 0;
  if (o.left > left) left = o.left;
  if (o.top > top) top = o.top;
  if (o.right < right) right = o.right;
  if (o.bottom < bottom) bottom = o.bottom;
  return 1;
}

int FRect::get_nearest_side(const IPoint& pt, int tolerance) const {
  const VEC2 p(static_cast<float>(pt.x), static_cast<float>(pt.y));
  const float tol = static_cast<float>(tolerance);
  auto nearest = [&](const std::vector<float>& d) {
    const int i = get_min_value_index(d);
    // The comparison is strict, so a tolerance of 0 matches nothing.
    return (i >= 0 && d[i] < tol) ? i : -1;
  };
  // Corners come first because they also lie on two sides, then side midpoints, then sides. The
  // index is added to the first constant of each group, so list order must match the constants.
  int i = nearest({dist2d_pt_to_pt(p, v0()), dist2d_pt_to_pt(p, v1()), dist2d_pt_to_pt(p, v2()),
                   dist2d_pt_to_pt(p, v3())});
  if (i >= 0) return CORNER_LEFT_TOP + i;
  const float my = (top + bottom) / 2.0f, mx = (left + right) / 2.0f;
  i = nearest({dist2d_pt_to_pt(p, VEC2(left, my)), dist2d_pt_to_pt(p, VEC2(right, my)),
               dist2d_pt_to_pt(p, VEC2(mx, top)), dist2d_pt_to_pt(p, VEC2(mx, bottom))});
  if (i >= 0) return MID_LEFT + i;
  i = nearest({dist2d_pt_to_line(p, v0(), v2()), dist2d_pt_to_line(p, v0(), v1()), dist2d_pt_to_line(p, v1(), v3()),
               dist2d_pt_to_line(p, v2(), v3())});
  if (i >= 0) return SIDE_LEFT + i;
  return is_pt_inside(pt) ? INSIDE : OUTSIDE;
}

void get_border_rects(const IRect& outer, const IRect& inner, IRect out[4]) {
  IRect common;
  if (!IRect::intersect(outer, inner, &common)) {
    for (int i = 0; i < 4; ++i) out[i] = IRect();
    return;
  }
  const IRect u = IRect::unite(outer, inner);
  // Top and bottom strips take the full width, left and right only the inner height, so none
  // overlap. Outer (0, 0, 10, 10) with inner (2, 2, 8, 8) gives a left strip of (0, 2, 2, 8).
  const IRect strips[4] = {IRect(u.left, u.top, u.right, inner.top), IRect(u.left, inner.top, inner.left, inner.bottom),
                           IRect(inner.right, inner.top, u.right, inner.bottom),
                           IRect(u.left, inner.bottom, u.right, u.bottom)};
  // Clipping to outer matters when inner sticks out of it; a strip left empty becomes the zero
  // rectangle.
  for (int i = 0; i < 4; ++i) IRect::intersect(strips[i], outer, &out[i]);
}

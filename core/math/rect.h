// Float rectangle: work areas of viewports in relative coordinates [0, 1]
// and UI rectangles in pixels.
#pragma once

#include "core/math/irect.h"
#include "core/math/mat.h"
#include "core/math/vec.h"

class FRect {
 public:
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;

  // Answers of get_nearest_side.
  enum ITEM_TYPE {
    SIDE_LEFT = 0, SIDE_TOP = 1, SIDE_RIGHT = 2, SIDE_BOTTOM = 3,
    MID_LEFT = 4, MID_RIGHT = 5, MID_TOP = 6, MID_BOTTOM = 7,
    CORNER_LEFT_TOP = 8, CORNER_RIGHT_TOP = 9, CORNER_LEFT_BOTTOM = 10, CORNER_RIGHT_BOTTOM = 11,
    INSIDE = 12, OUTSIDE = 13
  };

  FRect() = default;
  constexpr FRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}

  VEC2 v0() const { return VEC2(left, top); }
  VEC2 v1() const { return VEC2(right, top); }
  VEC2 v2() const { return VEC2(left, bottom); }
  VEC2 v3() const { return VEC2(right, bottom); }
  float width() const { return right - left; }
  float height() const { return bottom - top; }

  void set(float l, float t, float r, float b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
  }
  void set_zero() { set(0.0f, 0.0f, 0.0f, 0.0f); }
  int is_zero() const { return left == 0.0f && top == 0.0f && right == 0.0f && bottom == 0.0f; }
  int is_have_size() const { return width() > 0.0f && height() > 0.0f; }
  int is_equal(const FRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator==(const FRect& o) const { return is_equal(o); }
  bool operator!=(const FRect& o) const { return !is_equal(o); }
  // Edges included.
  int is_pt_inside(const IPoint& p) const {
    const float x = static_cast<float>(p.x), y = static_cast<float>(p.y);
    return left <= x && x <= right && top <= y && y <= bottom;
  }
  void set_width(float w) { right = left + w; }
  void set_height(float h) { bottom = top + h; }
  void normalize_self();
  void offset_self(const VEC2& d) {
    left += d.x;
    right += d.x;
    top += d.y;
    bottom += d.y;
  }
  FRect get_offset(const VEC2& d) const {
    FRect r = *this;
    r.offset_self(d);
    return r;
  }
  // Relative coordinates mapped into the pixel rectangle r.
  void multiply_crect(const IRect& r);

  FRect& operator=(const IRect& r) {
    set(static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
        static_cast<float>(r.bottom));
    return *this;
  }
  // From any rectangle with x1, y1, x2, y2 (the device's clear rectangles).
  template <class R>
  void set_from_d3drect(const R& r) {
    set(static_cast<float>(r.x1), static_cast<float>(r.y1), static_cast<float>(r.x2), static_cast<float>(r.y2));
  }
  // From any viewport with X, Y, Width, Height.
  template <class V>
  void set_from_vport(const V& v) {
    set(static_cast<float>(v.X), static_cast<float>(v.Y), static_cast<float>(v.X + v.Width),
        static_cast<float>(v.Y + v.Height));
  }

  // Each value plus 0.5, truncated toward zero.
  IRect convert_to_crect() const;
  template <class R>
  void apply_to_D3DRECT(R& r) const {
    const IRect i = convert_to_crect();
    r.x1 = i.left;
    r.y1 = i.top;
    r.x2 = i.right;
    r.y2 = i.bottom;
  }
  // X, Y, Width, Height rounded the same way; the depth range is not touched.
  template <class V>
  void apply_to_vport(V& v) const {
    v.X = static_cast<decltype(v.X)>(trunc_half(left));
    v.Y = static_cast<decltype(v.Y)>(trunc_half(top));
    v.Width = static_cast<decltype(v.Width)>(trunc_half(right - left));
    v.Height = static_cast<decltype(v.Height)>(trunc_half(bottom - top));
  }

  // Moves the left-top and right-bottom corners as points by m (a null m
  // does nothing); the other two corners are not looked at.
  void transf_frect(const MAT* m);
  // Clips this rectangle to o when they share a positive area (answer 1);
  // else answers 0 and leaves it unchanged.
  int intsect_with_rect(const FRect& o);
  // Hit test for resizing: corners before edge midpoints before edges, each
  // within the tolerance; otherwise INSIDE or OUTSIDE.
  int get_nearest_side(const IPoint& p, int tolerance) const;

  // v + 0.5 truncated toward zero, held within int.
  static int trunc_half(float v);
};

static_assert(sizeof(FRect) == 16, "FRect is four floats");

// The work area (0, 0, 1, 1): the whole of a window.
extern const FRect INIT_3D_AERA;

// The parts of the outer area around the inner one, to be erased: top, left,
// right and bottom strips, each clipped to the outer area. All four are empty
// when the two areas do not meet.
void get_border_rects(const IRect& outer, const IRect& inner, IRect out[4]);

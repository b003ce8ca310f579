// Integer point, size and rectangle with the classic window-system meaning:
// right and bottom lie one past the last pixel, so width = right - left.
#pragma once

struct IPoint {
  int x = 0;
  int y = 0;
  IPoint() = default;
  constexpr IPoint(int x_, int y_) : x(x_), y(y_) {}
  bool operator==(const IPoint& o) const { return x == o.x && y == o.y; }
  bool operator!=(const IPoint& o) const { return !(*this == o); }
};

struct ISize {
  int cx = 0;
  int cy = 0;
  ISize() = default;
  constexpr ISize(int cx_, int cy_) : cx(cx_), cy(cy_) {}
  bool operator==(const ISize& o) const { return cx == o.cx && cy == o.cy; }
  bool operator!=(const ISize& o) const { return !(*this == o); }
};

struct IRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  IRect() = default;
  constexpr IRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  // Empty when it covers no pixel.
  bool is_empty() const { return left >= right || top >= bottom; }
  bool operator==(const IRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const IRect& o) const { return !(*this == o); }

  // The common part of a and b; false and the zero rectangle when it is empty.
  static bool intersect(const IRect& a, const IRect& b, IRect* out);
  // The smallest rectangle holding both; an empty one is left out.
  static IRect unite(const IRect& a, const IRect& b);
};

inline bool IRect::intersect(const IRect& a, const IRect& b, IRect* out) {
  IRect r(a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
          a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom);
  if (r.is_empty()) {
    *out = IRect();
    return false;
  }
  *out = r;
  return true;
}

inline IRect IRect::unite(const IRect& a, const IRect& b) {
  if (a.is_empty()) return b.is_empty() ? IRect() : b;
  if (b.is_empty()) return a;
  return IRect(a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
               a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom);
}

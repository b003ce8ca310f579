// Vector value types and the small numeric helpers the geometry code shares.
// Points are row vectors: they are multiplied by a MAT on the left.
// Default construction leaves the components uninitialised on purpose: bulk
// geometry code builds these in tight loops; write `VEC v{}` for zeros.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/math/irect.h"

struct MAT;

// Two floats x, y (texture coordinates, 2D points).
struct VEC2 {
  float x, y;

  VEC2() = default;
  constexpr VEC2(float x_, float y_) : x(x_), y(y_) {}

  VEC2 operator+(const VEC2& v) const { return VEC2(x + v.x, y + v.y); }
  VEC2 operator-(const VEC2& v) const { return VEC2(x - v.x, y - v.y); }
  VEC2 operator*(float s) const { return VEC2(x * s, y * s); }
  VEC2& operator+=(const VEC2& v) { x += v.x; y += v.y; return *this; }
  VEC2& operator-=(const VEC2& v) { x -= v.x; y -= v.y; return *this; }
  bool operator==(const VEC2& v) const { return x == v.x && y == v.y; }
  bool operator!=(const VEC2& v) const { return !(*this == v); }
  float dot(const VEC2& v) const { return x * v.x + y * v.y; }
  float len() const { return std::sqrt(x * x + y * y); }
};

// Four floats (colours, gamma records and the like).
struct float4 {
  float x, y, z, w;

  float4() = default;
  constexpr float4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  bool operator==(const float4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
  bool operator!=(const float4& o) const { return !(*this == o); }
};

struct VEC {
  float x, y, z;

  VEC() = default;
  constexpr VEC(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  // Component by axis number 0, 1, 2.
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  // ---- arithmetic, component by component ----
  VEC& operator+=(const VEC& v) { x += v.x; y += v.y; z += v.z; return *this; }
  VEC& operator-=(const VEC& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
  VEC& operator*=(const VEC& v) { x *= v.x; y *= v.y; z *= v.z; return *this; }
  VEC& operator/=(const VEC& v) { x /= v.x; y /= v.y; z /= v.z; return *this; }
  VEC& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  VEC& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
  VEC operator+(const VEC& v) const { return VEC(x + v.x, y + v.y, z + v.z); }
  VEC operator-(const VEC& v) const { return VEC(x - v.x, y - v.y, z - v.z); }
  VEC operator*(const VEC& v) const { return VEC(x * v.x, y * v.y, z * v.z); }
  VEC operator/(const VEC& v) const { return VEC(x / v.x, y / v.y, z / v.z); }
  VEC operator*(float s) const { return VEC(x * s, y * s, z * s); }
  VEC operator/(float s) const {
    const float r = 1.0f / s;
    return VEC(x * r, y * r, z * r);
  }
  VEC operator-() const { return VEC(-x, -y, -z); }
  bool operator==(const VEC& v) const { return x == v.x && y == v.y && z == v.z; }
  bool operator!=(const VEC& v) const { return !(*this == v); }

  // x and y of a pixel position; z becomes 0.
  VEC& operator=(const IPoint& p) {
    x = static_cast<float>(p.x);
    y = static_cast<float>(p.y);
    z = 0.0f;
    return *this;
  }
  // x and y rounded half away from zero; z is ignored.
  explicit operator IPoint() const;
  IPoint to_point() const { return static_cast<IPoint>(*this); }

  float len() const { return std::sqrt(x * x + y * y + z * z); }
  float lensq() const { return x * x + y * y + z * z; }
  float dot(const VEC& v) const { return x * v.x + y * v.y + z * v.z; }
  VEC cross(const VEC& v) const { return VEC(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x); }
  int is_zero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }
  void zero() { x = y = z = 0.0f; }

  // ---- geometry ----
  // 1 when the angle to v is below 90 degrees (dot product strictly positive).
  int is_same_direction(const VEC& v) const { return dot(v) > 0.0f; }
  // Cosine of the angle to v; not guarded against zero lengths.
  float get_angle_cos(const VEC& v) const { return dot(v) / (len() * v.len()); }
  // The angle to v in radians; the cosine is clamped to [-1, 1] first so that
  // rounding never turns parallel vectors into NaN.
  float get_angle_in_radian(const VEC& v) const;

  // The point transformed by the whole matrix, divided by w unless w is 1.
  VEC get_vertex_transf(const MAT& m) const;
  void transf_self(const MAT& m) { *this = get_vertex_transf(m); }
  // The direction transformed by the upper 3x3 only.
  VEC get_normal_transf(const MAT& m) const;
  void transf_normal_self(const MAT& m) { *this = get_normal_transf(m); }

  // 1 when every axis differs by strictly less than eps.
  int is_coincide(const VEC& v, float eps) const {
    return std::fabs(x - v.x) < eps && std::fabs(y - v.y) < eps && std::fabs(z - v.z) < eps;
  }
  // 1 when equal, or the angle between them is under one degree (same sense).
  int is_parallel(const VEC& v) const;
  int is_normalized(float eps) const;
  int is_identity() const;  // unit length within 0.001
  void normalize_self();
  VEC get_normalize() const {
    VEC r = *this;
    r.normalize_self();
    return r;
  }

  // This point against the triangle a, b, c (assumed in its plane), by the
  // sum of the angles the three vertices subtend.
  int is_in_polygon(const VEC& a, const VEC& b, const VEC& c) const;
  // Closest point to this one on the segment a-b.
  VEC get_closest_pt_on_line(const VEC& a, const VEC& b) const;
  // Closest point to this one on the edges of the triangle a, b, c.
  VEC get_closest_pt_on_polygon_edge(const VEC& a, const VEC& b, const VEC& c) const;
};

inline VEC operator*(float s, const VEC& v) { return v * s; }

static_assert(sizeof(VEC) == 12 && sizeof(VEC2) == 8 && sizeof(float4) == 16, "layout of the value types");

// ---- numeric helpers ----
// k for n = 2^k with n in 1 ... 8192, else -1.
int get_times_of_2(int n);
bool IsPowerOf2(int n);
// The power of two (8 ... 8192) nearest to n for a texture size; ties go down.
int GetNearSize(int n);
inline bool IsEqual(float a, float b, float eps) { return std::fabs(a - b) < eps; }
inline bool IsLess(float a, float b, float eps) { return a + eps < b; }
inline bool IsGreater(float a, float b, float eps) { return a - eps > b; }

// ---- 2D helpers ----
float dist2d_pt_to_pt(const VEC2& p, const VEC2& q);
// Distance from p to the segment a-b.
float dist2d_pt_to_line(const VEC2& p, const VEC2& a, const VEC2& b);
// Foot of the perpendicular from p onto the infinite line through a and b.
VEC2 verpos_pt_to_infinite_line(const VEC2& p, const VEC2& a, const VEC2& b);
// 1 when the angle is at most 90 degrees (a zero dot product counts).
int is_same_direction(const VEC2& u, const VEC2& v);
// Index of the first smallest value; -1 for an empty list.
int get_min_value_index(const std::vector<float>& values);

// acos that never sees a cosine outside [-1, 1] (rounding can push it out).
inline float safe_acos(float c) { return std::acos(c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c)); }

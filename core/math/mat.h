// 4x4 matrix stored row by row. Points are row vectors multiplied on the
// left (v' = v x M): the translation lies in the fourth row and A * B applies
// A first, then B. A positive rotation about z by a maps x to (cos a, sin a, 0):
// clockwise seen from the positive end of the axis in the left-handed frame.
#pragma once

#include "core/math/quat.h"
#include "core/math/vec.h"

struct MAT {
  union {
    struct {
      float _11, _12, _13, _14;
      float _21, _22, _23, _24;
      float _31, _32, _33, _34;
      float _41, _42, _43, _44;
    };
    float m[4][4];
  };

  MAT() = default;  // uninitialised
  explicit MAT(const float* p);
  MAT(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31, float m32,
      float m33, float m34, float m41, float m42, float m43, float m44);

  float& operator()(int row, int col) { return m[row][col]; }
  float operator()(int row, int col) const { return m[row][col]; }
  bool operator==(const MAT& o) const;
  bool operator!=(const MAT& o) const { return !(*this == o); }

  // this x o: row i of the result is row i of this times the columns of o.
  MAT operator*(const MAT& o) const;
  MAT& operator*=(const MAT& o) { return *this = *this * o; }

  void set_identity();
  static MAT get_identity();
  int is_identity() const;  // exactly the identity

  // The inverse. A singular matrix has none: it is returned unchanged
  // (inverse_self leaves it as it is and answers 0).
  MAT get_inverse() const;
  int inverse_self();

  static MAT get_pan_matrix(const VEC& t);
  static MAT get_pan_matrix(float x, float y, float z);
  static MAT get_scaling_matrix(float sx, float sy, float sz);
  // Scaling about the point c.
  static MAT get_scaling_matrix(float sx, float sy, float sz, const VEC& c);
  // Rotation about the axis through c (the axis need not be unit length; a
  // zero axis gives no rotation).
  static MAT get_rotation_matrix(const VEC& c, const VEC& axis, float radians);
  // The rotation about c that turns the direction `from` onto `to`. Equal
  // directions (or a zero vector) give no rotation; opposite directions a
  // half turn about an axis perpendicular to them.
  static MAT get_rotation_matrix(const VEC& c, const VEC& from, const VEC& to);
  // The rotation about the axis through the origin.
  static MAT get_rotation_axis(const VEC& axis, float radians);
  static MAT get_matrix_from_quat(const QUAT& q);
  // Change of frame: a point transformed by the result yields its
  // coordinates along the normalised axes ax, ay, az measured from origin.
  // Reflection in the plane through c with unit normal n: the upper 3x3 is
  // I - 2nn^T and the fourth row -2d n with d = -n.c, so points of the plane
  // stay put. n must be unit length.
  static MAT get_reflection_matrix(const VEC& c, const VEC& n);
  static MAT get_custom_to_stand_matrix(const VEC& origin, const VEC& ax, const VEC& ay, const VEC& az);

  // 1 when the matrix mirrors (its upper 3x3 turns a right-handed frame into
  // a left-handed one); a degenerate matrix counts as mirroring.
  int have_flip() const;
};

static_assert(sizeof(MAT) == 64, "MAT is sixteen floats");

// A ball swept through the collision scene: the walking and flying camera's
// eye keeps its radius from every face, however far one frame takes it.
//
// Each face is met where the moving ball first touches it: its inside (the
// ball's centre reaches the radius from the face's plane over the face),
// else one of its edges (the centre reaches the radius from the edge's
// line, between its ends), else a corner. The distance from a moving point
// to a triangle is convex along the way, so a ball that starts overlapping
// a face meets it at once when heading closer and never when not. The
// sums run in double so that a ball resting the radius from a face does
// not sink into it by rounding.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "outside/lf3d/scenes.h"
#include "render/octree/octree.h"

namespace {

struct D3 {
  double x = 0, y = 0, z = 0;
  D3() = default;
  D3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  explicit D3(const VEC& v) : x(v.x), y(v.y), z(v.z) {}
  D3 operator+(const D3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  D3 operator-(const D3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  D3 operator*(double s) const { return {x * s, y * s, z * s}; }
  D3 operator-() const { return {-x, -y, -z}; }
  double dot(const D3& o) const { return x * o.x + y * o.y + z * o.z; }
  D3 cross(const D3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  double lensq() const { return dot(*this); }
  double len() const { return std::sqrt(lensq()); }
  VEC to_vec() const { return VEC(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)); }
};

// The point of the triangle nearest to p (regions of the corners, the
// edges and the inside).
D3 nearest_on_triangle(const D3& p, const D3& a, const D3& b, const D3& c) {
  const D3 ab = b - a, ac = c - a, ap = p - a;
  const double d1 = ab.dot(ap), d2 = ac.dot(ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const D3 bp = p - b;
  const double d3 = ab.dot(bp), d4 = ac.dot(bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const D3 cp = p - c;
  const double d5 = ab.dot(cp), d6 = ac.dot(cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const double sum = va + vb + vc;
  if (!(sum > 0)) return a;  // a triangle without area: its corner will do
  return a + ab * (vb / sum) + ac * (vc / sum);
}

// The first t in [0, limit] where a t^2 + b t + c, positive inside the
// touching zone and falling into it, reaches 0: the smaller root, when it
// is not behind the start.
bool entry_root(double a, double b, double c, double limit, double& t) {
  if (a == 0) return false;
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return false;
  const double sq = std::sqrt(disc);
  double r1 = (-b - sq) / (2 * a), r2 = (-b + sq) / (2 * a);
  if (r1 > r2) std::swap(r1, r2);
  if (r1 < 0 || r1 > limit) return false;
  t = r1;
  return true;
}

// The first moment in [0, t] at which the ball of radius r, its centre
// moving from p by d, touches the triangle a b c; t and the contact's
// normal (from the face towards the centre, unit length) are updated when
// it comes before t.
bool sweep_triangle(const D3& p, const D3& d, double r, const D3& a, const D3& b, const D3& c, double& t, D3& normal) {
  const double r2 = r * r;
  // Overlapping already: a contact at once while heading closer.
  const D3 q = nearest_on_triangle(p, a, b, c);
  const D3 off = p - q;
  const double dist2 = off.lensq();
  D3 n = (b - a).cross(c - a);
  const double nl = n.len();
  if (dist2 < r2) {
    D3 m;
    if (dist2 > 1e-18) {
      m = off * (1.0 / std::sqrt(dist2));
    } else if (nl > 0) {
      m = n * (1.0 / nl);
      if (m.dot(d) > 0) m = -m;
    } else {
      return false;
    }
    if (!(m.dot(d) < 0)) return false;
    t = 0;
    normal = m;
    return true;
  }
  bool found = false;
  // The inside: the centre comes to the radius from the plane, over the
  // face. Nothing of the face can be touched before that.
  if (nl > 0) {
    D3 un = n * (1.0 / nl);
    double s0 = un.dot(p - a);
    if (s0 < 0) {
      un = -un;
      s0 = -s0;
    }
    const double nd = un.dot(d);
    if (nd < 0 && s0 >= r) {
      const double tp = (s0 - r) / -nd;
      if (tp <= t) {
        const D3 at = p + d * tp - un * r;
        // Barycentric coordinates of the touching point.
        const D3 e1 = b - a, e2 = c - a, w = at - a;
        const double d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2), dw1 = w.dot(e1), dw2 = w.dot(e2);
        const double den = d11 * d22 - d12 * d12;
        if (den > 0) {
          const double v = (d22 * dw1 - d12 * dw2) / den, u = (d11 * dw2 - d12 * dw1) / den;
          if (v >= 0 && u >= 0 && u + v <= 1) {
            t = tp;
            normal = un;
            return true;
          }
        }
      }
    }
  }
  // The corners.
  const double dd = d.lensq();
  for (const D3* v : {&a, &b, &c}) {
    const D3 pv = p - *v;
    double tv = 0;
    // |p + d t - v|^2 - r^2 falls to 0: with the sign turned, positive inside.
    if (entry_root(-dd, -2 * d.dot(pv), r2 - pv.lensq(), t, tv)) {
      t = tv;
      normal = (pv + d * tv) * (1.0 / r);
      found = true;
    }
  }
  // The edges, between their ends.
  const D3* ends[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
  for (const auto& e : ends) {
    const D3 edge = *e[1] - *e[0], base = *e[0] - p;
    const double el2 = edge.lensq();
    if (!(el2 > 0)) continue;
    const double ed = edge.dot(d), eb = edge.dot(base);
    double te = 0;
    if (!entry_root(el2 * -dd + ed * ed, el2 * 2 * d.dot(base) - 2 * ed * eb, el2 * (r2 - base.lensq()) + eb * eb, t,
                    te))
      continue;
    const double f = (ed * te - eb) / el2;
    if (f < 0 || f > 1) continue;
    const D3 centre = p + d * te;
    const D3 m = centre - (*e[0] + edge * f);
    const double ml = m.len();
    if (!(ml > 0)) continue;
    t = te;
    normal = m * (1.0 / ml);
    found = true;
  }
  return found;
}

}  // namespace

VEC CCollideScene::sweep_sphere(const VEC& from, const VEC& move, float radius) {
  if (faces.empty() || !(radius > 0.0f)) return from + move;
  const double r = radius;
  // The ball stops this much short of what it touches, so that rounding
  // leaves it outside.
  const double skin = r * 1e-4;
  D3 pos(from);
  D3 rest(move);
  D3 planes[2];
  int n_planes = 0;
  for (int pass = 0; pass < 5; ++pass) {
    const double len = rest.len();
    if (!(len > skin * 1e-3)) break;
    // The faces near the way: the box of the way grown by the radius.
    const D3 to = pos + rest;
    const double g = r + skin;
    const CBox way(VEC(static_cast<float>(std::min(pos.x, to.x) - g), static_cast<float>(std::min(pos.y, to.y) - g),
                       static_cast<float>(std::min(pos.z, to.z) - g)),
                   VEC(static_cast<float>(std::max(pos.x, to.x) + g), static_cast<float>(std::max(pos.y, to.y) + g),
                       static_cast<float>(std::max(pos.z, to.z) + g)));
    m_near_faces.clear();
    if (m_octree) {
      m_octree->find_faces_int_with_box(way, m_near_faces);
    } else {
      for (std::size_t i = 0; i < faces.size(); ++i) m_near_faces.push_back(static_cast<std::uint32_t>(i));
    }
    double t = 1;
    D3 normal;
    bool hit = false;
    const std::size_t nv = vertices.size();
    for (std::uint32_t i : m_near_faces) {
      if (i >= faces.size()) continue;
      const CFace& f = faces[i];
      if (f[0] >= nv || f[1] >= nv || f[2] >= nv) continue;
      const VEC &a = vertices[f[0]], &b = vertices[f[1]], &c = vertices[f[2]];
      if (std::min({a.x, b.x, c.x}) > way.max.x || std::max({a.x, b.x, c.x}) < way.min.x ||
          std::min({a.y, b.y, c.y}) > way.max.y || std::max({a.y, b.y, c.y}) < way.min.y ||
          std::min({a.z, b.z, c.z}) > way.max.z || std::max({a.z, b.z, c.z}) < way.min.z)
        continue;
      if (sweep_triangle(pos, rest, r, D3(a), D3(b), D3(c), t, normal)) hit = true;
    }
    if (!hit) {
      pos = pos + rest;
      break;
    }
    const double go = std::max(0.0, t * len - skin);
    pos = pos + rest * (go / len);
    // What is left slides along the face; against a second face, along the
    // crease of the two; a third stops it.
    const D3 left = rest * (1.0 - go / len);
    D3 slide = left - normal * left.dot(normal);
    if (n_planes == 1 && slide.dot(planes[0]) < 0) {
      D3 crease = planes[0].cross(normal);
      const double cl = crease.len();
      slide = cl > 1e-12 ? crease * (left.dot(crease) / (cl * cl)) : D3();
    } else if (n_planes == 2) {
      break;
    }
    if (n_planes < 2) planes[n_planes++] = normal;
    rest = slide;
  }
  return pos.to_vec();
}

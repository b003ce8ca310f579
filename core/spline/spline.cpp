/*
 * Turns key points into cubic Bezier curves and samples them. The inner control points are derived
 * from neighbouring keys, with get_key_a and get_key_d supplying the neighbours at the ends of a
 * list. CSpline3d::get evaluates one parameter straight from the keys, while its box and vertices
 * are caches that their getters rebuild when m_modified is set. CSpline1d shares the parameter
 * lookup and the list edits but interpolates linearly and caches nothing. In a closed list the
 * last key duplicates the first, and the edit helpers keep it so.
 */
#include "core/spline/spline.h"

#include <QPainter>
#include <QPoint>
#include <QVector>

#include <cmath>
#include <cstdint>
#include <string>

#include "core/pak/pakfile.h"
#include "platform/ui/ui.h"

namespace {

constexpr float kCoincide = 0.001f;
constexpr float kThird = 0.33333334f;
constexpr float kQuarterTurn = 1.5707964f;

// c1 of the segment from `from` to `to` with `before` the neighbour behind
// `from` (c2 is the same construction seen from the other end).
VEC control_point(const VEC& before, const VEC& from, const VEC& to) {
  // An end without a neighbour arrives here as the end key repeated (see get_key_a and get_key_d),
  // and its control point is then the end itself.
  if (before.is_coincide(from, kCoincide)) return from;
  const float len = (to - from).len();
  // e is the neighbour's direction brought to the segment's own length, so the midpoint m of e and
  // `to` lies on the bisector of the angle at `from`.
  const VEC e = from + (before - from).get_normalize() * len;
  const VEC m = (e + to) * 0.5f;
  // With the neighbour straight behind, e and `to` cancel out and there is no bisector to
  // normalize; the control point then lies on the segment. For `before` (-3,0,0), `from` (0,0,0)
  // and `to` (3,0,0) it is (1,0,0).
  if (m.is_coincide(from, kCoincide)) return from + (to - from).get_normalize() * len * kThird;
  const VEC u = from + (m - from).get_normalize() * len * kThird;
  const VEC arm = u - from;
  const VEC along = to - from;
  const VEC axis = arm.cross(along);
  // The neighbour straight ahead on the segment's own ray leaves no plane
  // to turn in: the end itself is the control point.
  if (!(axis.len() > 1e-6f * arm.len() * along.len())) return from;
  VEC c = u;
  // Moves `from` to the origin, turns and moves back, so that the arm swings about `from`. The
  // axis is arm x along, which makes the quarter turn go from the bisector towards the segment.
  c.transf_self(MAT::get_pan_matrix(-from) * MAT::get_rotation_axis(axis, kQuarterTurn) * MAT::get_pan_matrix(from));
  return c;
}

// t in [0, 1]; NaN counts as 0.
float clamp_param(float t) {
  if (!(t >= 0.0f)) return 0.0f;  // NaN too
  return t > 1.0f ? 1.0f : t;
}

// Segment f and local parameter u of t over n keys (n >= 2).
void split_param(float t, int n, int& f, float& u) {
  const float s = 1.0f / static_cast<float>(n - 1);
  // With n = 5 and t = 0.6, s is 0.25, f is 2 and u is 4 * (0.6 - 0.5) = 0.4. The clamps below
  // keep both f and f + 1 valid key indices even if the division rounds up to n - 1.
  f = static_cast<int>(t / s);
  if (f > n - 2) f = n - 2;
  if (f < 0) f = 0;
  u = static_cast<float>(n - 1) * (t - s * static_cast<float>(f));
}

// Where t falls over n keys (n >= 1): the index of the key it lands on, or
// -1 with segment f and local parameter u between keys f and f + 1.
int locate_param(float t, int n, int& f, float& u) {
  f = 0;
  u = 0.0f;
  // One key has no segment, and split_param would divide by n - 1 = 0.
  if (n == 1) return 0;
  t = clamp_param(t);
  if (IsEqual(t, 0.0f, kCoincide)) return 0;
  if (IsEqual(t, 1.0f, kCoincide)) return n - 1;
  split_param(t, n, f, u);
  // A parameter that lands on a key within the tolerance gives that key's index, so callers return
  // the stored value itself and not a computed one. Rounding can leave u close to 1 just as well
  // as close to 0, hence both tests.
  if (IsEqual(u, 0.0f, kCoincide)) return f;
  if (IsEqual(u, 1.0f, kCoincide)) return f + 1;
  return -1;
}

template <class T>
void close_list(std::vector<T>& keys, int& closed, int on) {
  // `on` may be any non-zero value, while the flag is kept as 0 or 1. Returning here also prevents
  // a second duplicate from being appended to a list that is already closed.
  if ((on ? 1 : 0) == closed) return;
  if (on) {
    if (keys.size() < 3) return;
    closed = 1;
    // A B C becomes A B C A; the flag and the duplicate have to change together, because opening
    // the list drops its last key unseen.
    keys.push_back(keys.front());
  } else {
    closed = 0;
    if (!keys.empty()) keys.pop_back();
  }
}

template <class T>
void sync_ends(std::vector<T>& keys, int head_to_tail) {
  // front and back are undefined on an empty vector.
  if (keys.empty()) return;
  if (head_to_tail)
    keys.back() = keys.front();
  else
    keys.front() = keys.back();
}

template <class T>
int remove_from_list(std::vector<T>& keys, int& closed, int i) {
  const int n = static_cast<int>(keys.size());
  if (n <= 1 || i < 0 || i >= n) return 0;
  if (!closed) {
    keys.erase(keys.begin() + i);
    return 1;
  }
  if (n < 4) return 0;
  if (n == 4) {
    // Three points and the duplicate: what remains is an open pair.
    if (i == 1 || i == 2) {
      // From A B C A, removing B leaves A C A, and dropping the duplicate gives the open pair A C.
      // Removing A, by either of its two indices, gives B C in the other branch.
      keys.erase(keys.begin() + i);
      keys.pop_back();
    } else {
      keys.erase(keys.begin());
      keys.pop_back();
    }
    closed = 0;
    return 1;
  }
  if (i == 0 || i == n - 1) {
    // The first and last index name the same point, so both copies must go: A B C D A loses its
    // head to become B C D A, then the old duplicate is overwritten with the new head, giving B C
    // D B.
    keys.erase(keys.begin());
    keys.back() = keys.front();
  } else {
    keys.erase(keys.begin() + i);
  }
  return 1;
}

// The "-closed" flag of a spline node: 0 when missing or not an int.
int read_closed(CPakNode* dir, const char* name) {
  const std::string key = std::string(name) + "-closed";
  CPakNode* n = dir->find(key.c_str());
  std::int32_t v = 0;
  if (!n || n->get_node_type() != NODE_INT || !n->get_data(NODE_INT, &v)) return 0;
  return v;
}

void write_closed(CPakNode* dir, const char* name, int closed) {
  const std::string key = std::string(name) + "-closed";
  // A 32-bit copy, the same type that read_closed reads back for NODE_INT.
  const std::int32_t v = closed;
  dir->create_data_node(key.c_str(), NODE_INT, &v);
}

}  // namespace

// ---------------------------------------------------------------- segments

void cal_control_pos(const VEC* p0, const VEC* p1, const VEC* p2, const VEC* p3, VEC* c1, VEC* c2) {
  *c1 = control_point(*p0, *p1, *p2);
  *c2 = control_point(*p3, *p2, *p1);
}

VEC get_spline_pos_from_b1c1(const VEC* p1, const VEC* p2, const VEC* c1, const VEC* c2, float t) {
  // The four weights add up to 1: at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8. At t = 0 and t = 1
  // all but one are zero, so the curve meets its end keys.
  const float s = 1.0f - t;
  return *p1 * (s * s * s) + *c1 * (3.0f * t * s * s) + *c2 * (3.0f * t * t * s) + *p2 * (t * t * t);
}

VEC get_spline_pos(const VEC* p0, const VEC* p1, const VEC* p2, const VEC* p3, float t) {
  VEC c1, c2;
  cal_control_pos(p0, p1, p2, p3, &c1, &c2);
  return get_spline_pos_from_b1c1(p1, p2, &c1, &c2, t);
}

// The four points must not be elements of *out, which is resized before they are read.
void interpolate_spline(const VEC* p0, const VEC* p1, const VEC* p2, const VEC* p3, std::vector<VEC>* out, int count,
                        bool even) {
  if (count < 1) {
    out->clear();
    return;
  }
  if (count == 1) {
    out->assign(1, *p1);
    return;
  }
  out->resize(static_cast<std::size_t>(count));
  VEC c1, c2;
  cal_control_pos(p0, p1, p2, p3, &c1, &c2);
  const float steps = static_cast<float>(count - 1);
  if (!even) {
    for (int j = 0; j < count; ++j)
      (*out)[std::size_t(j)] = get_spline_pos_from_b1c1(p1, p2, &c1, &c2, static_cast<float>(j) / steps);
    return;
  }
  // The even spacing picks from a finer sampling and does not solve for the parameter: count = 5
  // gives 32 chords and 33 samples in b, with the length travelled up to each sample in s. The
  // output points are therefore the samples nearest to the wanted lengths.
  const int m = 8 * (count - 1);
  std::vector<VEC> b(static_cast<std::size_t>(m) + 1);
  std::vector<float> s(static_cast<std::size_t>(m) + 1);
  for (int k = 0; k <= m; ++k) {
    b[std::size_t(k)] = get_spline_pos_from_b1c1(p1, p2, &c1, &c2, static_cast<float>(k) / static_cast<float>(m));
    s[std::size_t(k)] = k == 0 ? 0.0f : s[std::size_t(k) - 1] + (b[std::size_t(k)] - b[std::size_t(k) - 1]).len();
  }
  const float step = s[std::size_t(m)] / steps;
  int start = 0;
  for (int j = 0; j < count; ++j) {
    const float target = static_cast<float>(j) * step;
    float best = 999999.0f;
    int k = start;
    int pick = m;
    for (; k <= m; ++k) {
      const float diff = std::fabs(s[std::size_t(k)] - target);
      // The lengths in s never decrease, so the distance to the target shrinks up to the nearest
      // sample and then stops shrinking; the sample before that point is the pick. The negated
      // test also ends the scan on a NaN.
      if (!(diff < best)) {
        pick = k > start ? k - 1 : start;
        break;
      }
      best = diff;
    }
    if (k > m) k = m;  // still shrinking at the end: the last sample
    (*out)[std::size_t(j)] = b[std::size_t(pick)];
    // Targets grow with j, so the next scan resumes at the sample just picked instead of at 0. It
    // must not resume later, since the same sample may be nearest to the next target too.
    start = k - 1 < 0 ? 0 : k - 1;
  }
}

VEC get_key_a(const std::vector<VEC>* keys, const VEC* head, const VEC* /*tail*/, int i) {
  const int n = static_cast<int>(keys->size());
  if (n == 0) return VEC(0.0f, 0.0f, 0.0f);
  // Without a head, key 0 stands in as its own neighbour, which makes control_point put c1 on the
  // key itself.
  if (i == 0) return head ? *head : (*keys)[0];
  if (i < 0) return (*keys)[0];
  return (*keys)[std::size_t(i - 1 < n ? i - 1 : n - 1)];
}

VEC get_key_d(const std::vector<VEC>* keys, const VEC* /*head*/, const VEC* tail, int i) {
  const int n = static_cast<int>(keys->size());
  // The message does not end the call; the lines below still return the nearest key. The samplers
  // in this file pass at most n - 1 with two or more keys, so they do not bring it up.
  if (n < 2 || i >= n) platform::ui::message_box("err get begin_controller");
  if (n == 0) return VEC(0.0f, 0.0f, 0.0f);
  if (i >= n) return keys->back();
  if (i == n - 1) return tail ? *tail : keys->back();
  if (i + 1 < 0) return keys->front();
  return (*keys)[std::size_t(i + 1)];
}

void interpolate_splines(const std::vector<VEC>* keys, const VEC* head, const VEC* tail, std::vector<VEC>* out,
                         int count, bool /*flag*/) {
  out->clear();
  const int n = static_cast<int>(keys->size());
  if (n == 0) return;
  if (n == 1) {
    out->assign(2, (*keys)[0]);
    return;
  }
  if (n == 2) {
    out->push_back((*keys)[0]);
    out->push_back((*keys)[1]);
    return;
  }
  if (count < 2) count = 2;
  // A loop is recognised by its coinciding ends, not by a flag. In A B C A the first segment then
  // gets C as the key before and the last gets B as the key after, so both sides of the joint see
  // the same neighbours. A head or tail given by the caller takes precedence.
  if (keys->front().is_coincide(keys->back(), kCoincide)) {
    if (!head) head = &(*keys)[std::size_t(n - 2)];
    if (!tail) tail = &(*keys)[1];
  }
  out->reserve(static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(count - 1) + 1);
  std::vector<VEC> seg;
  for (int i = 0; i + 1 < n; ++i) {
    const VEC p0 = get_key_a(keys, head, tail, i);
    const VEC p3 = get_key_d(keys, head, tail, i + 1);
    interpolate_spline(&p0, &(*keys)[std::size_t(i)], &(*keys)[std::size_t(i + 1)], &p3, &seg, count, false);
    // Each segment starts with the point the previous one ended on, so that point is dropped
    // first. Four keys with count = 5 give 3 * 4 + 1 = 13 points.
    if (!out->empty()) out->pop_back();
    out->insert(out->end(), seg.begin(), seg.end());
  }
}

// ---------------------------------------------------------------- y(x)

float get_spline_y_from_x(const VEC* p1, const VEC* p2, const VEC* c1, const VEC* c2, float x, float eps) {
  // The range check accepts ends in either order, but the bisection below relies on x growing with
  // t.
  const float lo_x = p1->x < p2->x ? p1->x : p2->x;
  const float hi_x = p1->x < p2->x ? p2->x : p1->x;
  // Written as a negation so that a NaN is refused as well.
  if (!(x >= lo_x && x <= hi_x)) {
    platform::ui::message_box("err get_spline_y_from_x");
    return 0.0f;
  }
  float lo = 0.0f, hi = 1.0f, t = 0.5f;
  VEC b = get_spline_pos_from_b1c1(p1, p2, c1, c2, t);
  // At most 32 halvings; if eps is not reached by then, the y of the last point tried is returned.
  // With x running evenly from 0 to 4 and 3 wanted, t = 0.5 gives 2, so lo becomes 0.5 and t =
  // 0.75 gives 3.
  for (int evals = 1; evals < 33 && !IsEqual(b.x, x, eps); ++evals) {
    if (x < b.x) {
      hi = t;
      t = (t + lo) * 0.5f;
    } else {
      lo = t;
      t = (t + hi) * 0.5f;
    }
    b = get_spline_pos_from_b1c1(p1, p2, c1, c2, t);
  }
  return b.y;
}

float get_splines_y_from_x(const std::vector<VEC>* keys, const VEC* head, const VEC* tail, float x, float eps) {
  const int n = static_cast<int>(keys->size());
  for (int i = 0; i + 1 < n; ++i) {
    const VEC& a = (*keys)[std::size_t(i)];
    const VEC& b = (*keys)[std::size_t(i + 1)];
    // Segments that run towards smaller x are passed over, and an x exactly on a shared key is
    // answered by the earlier segment. The test also guarantees the range that get_spline_y_from_x
    // checks.
    if (!(a.x <= x && x <= b.x)) continue;
    const VEC p0 = get_key_a(keys, head, tail, i);
    const VEC p3 = get_key_d(keys, head, tail, i + 1);
    VEC c1, c2;
    cal_control_pos(&p0, &a, &b, &p3, &c1, &c2);
    return get_spline_y_from_x(&a, &b, &c1, &c2, x, eps);
  }
  return 0.0f;
}

float get_spline_y_from_x_used_in_facegen(float amplitude, float range, float c1x, float c2back, float x, float eps) {
  if (amplitude < 0.0f) platform::ui::message_box("aplitude err");
  if (range < 0.0f) platform::ui::message_box("range err");
  // Taking the absolute value is what makes the curve symmetric, so only the half from 0 to range
  // is built. A negative range is below every ax and gives 0 after its message.
  const float ax = std::fabs(x);
  if (range < ax) return 0.0f;
  const VEC p1(0.0f, amplitude, 0.0f), p2(range, 0.0f, 0.0f);
  // The control points lie at the heights of their ends, which makes the curve level off at both.
  // With amplitude 2, range 6 and both offsets 2, x = -3 is looked up as 3, found at t = 0.5, and
  // gives 2 * (1/8 + 3/8) = 1.
  const VEC c1(c1x, amplitude, 0.0f), c2(range - c2back, 0.0f, 0.0f);
  return get_spline_y_from_x(&p1, &p2, &c1, &c2, ax, eps);
}

// ---------------------------------------------------------------- 2D outlines

void GetClosed2DSplinePoints(std::vector<IPoint>* in, std::vector<IPoint>* out) {
  // `in` and `out` must be different vectors, since the output is emptied before the input is
  // read.
  out->clear();
  const std::size_t n = in->size();
  if (n < 2) return;
  if (n == 2) {
    *out = *in;
    return;
  }
  std::vector<VEC> keys;
  keys.reserve(n);
  for (const IPoint& p : *in) keys.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y), 0.0f);
  std::vector<VEC> curve;
  // The last point is moved onto the first, not added: ends at (10,10) and (13,14) are 5 apart and
  // become one. The neighbours across the joint are then passed as head and tail, so the curve
  // runs smoothly through it.
  if ((keys.back() - keys.front()).len() < 6.0f) {
    keys.back() = keys.front();
    const VEC head = keys[n - 2];
    const VEC tail = keys[1];
    interpolate_splines(&keys, &head, &tail, &curve, 16, false);
  } else {
    interpolate_splines(&keys, nullptr, nullptr, &curve, 16, false);
    curve.push_back(keys.front());
  }
  out->reserve(curve.size());
  // Truncated toward zero, not rounded: outlines drawn by earlier versions
  // keep their exact pixels.
  for (const VEC& v : curve) out->emplace_back(static_cast<int>(v.x), static_cast<int>(v.y));
}

void DrawClosed2DSpline(QPainter* dc, std::vector<IPoint>* points) {
  std::vector<IPoint> outline;
  GetClosed2DSplinePoints(points, &outline);
  if (!dc || outline.empty()) return;
  QVector<QPoint> poly;
  poly.reserve(static_cast<int>(outline.size()));
  for (const IPoint& p : outline) poly.append(QPoint(p.x, p.y));
  // drawPolyline does not join the last point to the first; for three or more input points the
  // outline already ends where it began.
  dc->drawPolyline(poly.constData(), static_cast<int>(poly.size()));
}

// ---------------------------------------------------------------- CSpline3d

void CSpline3d::set_spline_color(std::uint32_t c) {
  // Colours are stored in each cached vertex, so a new one needs a rebuild, while setting the same
  // one again costs nothing.
  if (c == m_spline_color) return;
  m_spline_color = c;
  m_modified = 1;
}

void CSpline3d::set_key_color(std::uint32_t c) {
  if (c == m_key_color) return;
  m_key_color = c;
  m_modified = 1;
}

void CSpline3d::set_seg_num(int n) {
  if (n == m_segments) return;
  m_segments = n;
  m_modified = 1;
}

void CSpline3d::free() {
  keys.clear();
  m_modified = 1;
}

void CSpline3d::rebuild() {
  m_box.set_invalid();
  // The box is taken from the keys, not from the sampled curve.
  for (const VEC& k : keys) m_box += k;
  std::vector<VEC> curve;
  // A segment count of 0 or less asks for fewer than 2 points: the
  // sampling takes that as 2 and the curve becomes the key polyline.
  interpolate_splines(&keys, nullptr, nullptr, &curve, m_segments + 1, false);
  m_curve_vertices.clear();
  m_curve_vertices.reserve(curve.size());
  for (const VEC& v : curve) m_curve_vertices.push_back(VER_XYZ_DIF{v.x, v.y, v.z, m_spline_color});
  m_key_vertices.clear();
  m_key_vertices.reserve(keys.size());
  for (const VEC& v : keys) m_key_vertices.push_back(VER_XYZ_DIF{v.x, v.y, v.z, m_key_color});
  m_modified = 0;
}

const CBox& CSpline3d::get_box() {
  // The getters return references into the caches, so what a caller holds changes with the next
  // rebuild.
  if (m_modified) rebuild();
  return m_box;
}

const std::vector<VER_XYZ_DIF>& CSpline3d::get_curve_vertices() {
  if (m_modified) rebuild();
  return m_curve_vertices;
}

const std::vector<VER_XYZ_DIF>& CSpline3d::get_key_vertices() {
  if (m_modified) rebuild();
  return m_key_vertices;
}

VEC CSpline3d::get(float t) const {
  const int n = static_cast<int>(keys.size());
  if (n == 0) return VEC(0.0f, 0.0f, 0.0f);
  int f;
  float u;
  const int key = locate_param(t, n, f, u);
  if (key >= 0) return keys[std::size_t(key)];
  // The last key repeats the first, so the key before the start is n - 2 and the key after the end
  // is 1. These indices exist because locate_param returns a key for n = 1, and this point is
  // reached only with two or more.
  const VEC* head = m_closed ? &keys[std::size_t(n - 2)] : nullptr;
  const VEC* tail = m_closed ? &keys[1] : nullptr;
  const VEC p0 = get_key_a(&keys, head, tail, f);
  const VEC p3 = get_key_d(&keys, head, tail, f + 1);
  return get_spline_pos(&p0, &keys[std::size_t(f)], &keys[std::size_t(f + 1)], &p3, u);
}

void CSpline3d::make_closed(int on) {
  const std::size_t before = keys.size();
  const int was = m_closed;
  close_list(keys, m_closed, on);
  // close_list may refuse or find nothing to do; comparing before and after keeps the caches valid
  // in those cases.
  if (keys.size() != before || m_closed != was) m_modified = 1;
}

void CSpline3d::sync_head_tail(int head_to_tail) { sync_ends(keys, head_to_tail); }

int CSpline3d::remove_key(int i) {
  const int r = remove_from_list(keys, m_closed, i);
  if (r) m_modified = 1;
  return r;
}

int CSpline3d::save_to_node(CPakNode* dir, const char* name) const {
  if (!dir || !name) return 0;
  if (!dir->create_buf_node(name, keys, BUF_VEC)) return 0;
  write_closed(dir, name, m_closed);
  return 1;
}

int CSpline3d::load_from_node(CPakNode* dir, const char* name) {
  CPakNode* buf = (dir && name) ? dir->find(name) : nullptr;
  std::vector<VEC> read;
  if (!buf || buf->get_node_type() != NODE_BUF || !buf->get_buffer(&read)) {
    platform::ui::message_box("load spline err");
    return 0;
  }
  // The keys are replaced only after the node's type and contents were accepted. The flag is read
  // afterwards and falls back to open when its node is missing.
  keys.swap(read);
  m_closed = read_closed(dir, name);
  m_modified = 1;
  return 1;
}

// ---------------------------------------------------------------- CSpline1d

float CSpline1d::get(float t) const {
  const int n = static_cast<int>(keys.size());
  if (n == 0) return 0.0f;
  int f;
  float u;
  const int key = locate_param(t, n, f, u);
  if (key >= 0) return keys[std::size_t(key)];
  // For keys 2 and 6 and u = 0.25 this is 2 * 0.75 + 6 * 0.25 = 3.
  return keys[std::size_t(f)] * (1.0f - u) + keys[std::size_t(f + 1)] * u;
}

void CSpline1d::make_closed(int on) { close_list(keys, m_closed, on); }

void CSpline1d::sync_head_tail(int head_to_tail) { sync_ends(keys, head_to_tail); }

int CSpline1d::remove_key(int i) { return remove_from_list(keys, m_closed, i); }

int CSpline1d::save_to_node(CPakNode* dir, const char* name) const {
  if (!dir || !name) return 0;
  if (!dir->create_buf_node(name, keys, BUF_FLOAT)) return 0;
  write_closed(dir, name, m_closed);
  return 1;
}

int CSpline1d::load_from_node(CPakNode* dir, const char* name) {
  if (!dir || !name) return 0;
  CPakNode* buf = dir->find(name);
  std::vector<float> read;
  // A missing or unreadable buffer passes without a message, unlike in CSpline3d. Reading into a
  // separate vector keeps a failed read away from the current keys.
  if (buf && buf->get_node_type() == NODE_BUF && buf->get_buffer(&read)) keys.swap(read);
  m_closed = read_closed(dir, name);
  return 0;
}

// Curves through keys: control points, sampling, evaluation, closing and
// removing, closed 2D outlines, the pak sub-format, and the answers to
// calls outside the keys.
#include "core/spline/spline.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/pak/pakfile.h"
#include "testsupport/testsupport.h"

namespace {

// Tolerance for computed points. The expected coordinates are written to six decimals, so their
// rounding stays well below it. Where a result should be a plain copy of the keys, the tests
// compare exactly instead.
constexpr float kTol = 1e-4f;

std::string show(const std::vector<VEC>& v) {
  std::string s;
  for (const VEC& p : v)
    s += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) + ") ";
  return s;
}

// Has to return void, because ASSERT_EQ leaves a function with a bare return. That return ends
// this helper and not the calling test, so a loop over cases goes on. It also keeps the index from
// running past the end of want.
void expect_points(const std::vector<VEC>& got, const std::vector<VEC>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what << ": " << show(got);
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_TRUE(got[i].is_coincide(want[i], kTol)) << what << " [" << i << "]: " << show(got);
}

std::vector<VEC> xs(std::initializer_list<float> x) {
  std::vector<VEC> v;
  for (float f : x) v.emplace_back(f, 0.0f, 0.0f);
  return v;
}

// The points come in by value so that callers can pass temporaries, while cal_control_pos still
// gets addresses that stay valid during the call.
std::vector<VEC> control_points(VEC p0, VEC p1, VEC p2, VEC p3) {
  VEC c1, c2;
  cal_control_pos(&p0, &p1, &p2, &p3, &c1, &c2);
  return {c1, c2};
}

// out starts empty, so the cases with count 0 and -3 show that no point is added. That old
// contents are dropped is tested through curve().
std::vector<VEC> segment(VEC p0, VEC p1, VEC p2, VEC p3, int count, bool even) {
  std::vector<VEC> out;
  interpolate_spline(&p0, &p1, &p2, &p3, &out, count, even);
  return out;
}

// Passes no head and no tail, which leaves the choice of the outer neighbours to
// interpolate_splines. ListWhoseEndsMeetIsSampledAsALoop calls it directly to give a head.
std::vector<VEC> curve(const std::vector<VEC>& keys, int count) {
  std::vector<VEC> out{VEC(9, 9, 9)};  // emptied first
  interpolate_splines(&keys, nullptr, nullptr, &out, count, false);
  return out;
}

// For a closed spline the keys come with the first one repeated at the end. It is popped and
// make_closed(1) appends it again: {A, B, C, A} becomes {A, B, C}, then {A, B, C, A} with the flag
// set. At least four keys are needed, since closing two keys does nothing.
CSpline3d spline(std::vector<VEC> keys, int closed = 0) {
  CSpline3d s;
  s.keys = std::move(keys);
  if (closed) {
    s.keys.pop_back();
    s.make_closed(1);
  }
  return s;
}

// The corners of a unit square in order. They must stand before kSquare, which copies them:
// constants in one source file are initialised in the order of their definition.
const VEC A(0, 0, 0), B(1, 0, 0), C(1, 1, 0), D(0, 1, 0);
const std::vector<VEC> kTurn = {VEC(-1, 0, 0), VEC(0, 0, 0), VEC(1, 1, 0)};
// The ends meet, yet spline(kSquare) stays open unless closed is passed, whereas curve(kSquare,
// ...) is sampled as a loop.
const std::vector<VEC> kSquare = {A, B, C, D, A};

}  // namespace

// In the turn case the segment from A to C has length 1.414214 and the path bends by 45 degrees.
// c1 lies a third of that length from A at half the bend: 0.471405 at 22.5 degrees is (0.435521,
// 0.180399). c2 equals C because P3 coincides with P2.
TEST(Spline, CurvePointsFromTheFormulas) {
  struct Case {
    const char* what;
    std::function<std::vector<VEC>()> run;
    std::vector<VEC> want;
  };
  // get() spreads 0..1 over the segments: 0.25 on the two of kTurn, or 0.125 on the four of
  // kSquare, is the middle of the first segment. With coincident neighbours the segment from 0 to
  // 1 follows 3t²-2t³, so t = 1/3 gives 0.259259. The even variant is approximate: it expects
  // 0.316406, the value at t = 0.375, and not 1/3.
  const std::vector<Case> cases = {
      // c1 turns toward P2, perpendicular to the bisector; a turn the wrong
      // way would give (-0.18, 0.44, 0).
      {"control points of a turn", [] { return control_points(VEC(-1, 0, 0), A, C, C); },
       {VEC(0.435521f, 0.180399f, 0), C}},
      {"control points on a straight line",
       [] { return control_points(VEC(-1, 0, 0), A, B, VEC(2, 0, 0)); },
       {VEC(1.0f / 3, 0, 0), VEC(2.0f / 3, 0, 0)}},
      {"coincident neighbours give the ends", [] { return control_points(A, A, C, C); }, {A, C}},
      // The neighbour lies ahead on the segment's own ray: no plane to turn in.
      {"neighbours on the segment's rays",
       [] { return control_points(VEC(3, 3, 0), A, C, VEC(-2, -2, 0)); },
       {A, C}},
      {"whole curve in parameter steps", [] { return curve(xs({0, 1, 2, 3}), 3); },
       xs({0, 0.375f, 1, 1.5f, 2, 2.625f, 3})},
      {"segment evenly in parameter", [] { return segment(A, A, B, B, 4, false); },
       xs({0, 0.259259f, 0.740741f, 1})},
      {"segment evenly in length", [] { return segment(A, A, B, B, 4, true); }, xs({0, 0.316406f, 0.683594f, 1})},
      {"get near 0 is the first key exactly", [] { return std::vector<VEC>{spline(kTurn).get(0.0005f)}; },
       {kTurn[0]}},
      {"get at a key", [] { return std::vector<VEC>{spline(kTurn).get(0.5f)}; }, {kTurn[1]}},
      {"get in the first segment", [] { return std::vector<VEC>{spline(kTurn).get(0.25f)}; },
       {VEC(-0.615485f, -0.047835f, 0)}},
      {"closed loop uses the key before the last", [] { return std::vector<VEC>{spline(kSquare, 1).get(0.125f)}; },
       {VEC(0.5f, -0.176777f, 0)}},
      {"open list uses its own end keys", [] { return std::vector<VEC>{spline(kSquare).get(0.125f)}; },
       {VEC(0.411612f, -0.088388f, 0)}},
  };
  for (const Case& c : cases) expect_points(c.run(), c.want, c.what);
}

TEST(Spline, SampleCountsOfWholeCurves) {
  // Neighbouring segments share their joint, so three or more keys give (keys - 1) * (count - 1) +
  // 1 points: 2 * 4 + 1 = 9 for kTurn and 4 * 15 + 1 = 61 for kSquare. Shorter lists ignore the
  // count.
  const struct {
    std::vector<VEC> keys;
    int count;
    std::size_t points;
  } cases[] = {
      {kTurn, 5, 9}, {{A, B}, 5, 2}, {{C}, 5, 2}, {{}, 5, 0}, {kSquare, 16, 61},
  };
  for (const auto& c : cases) EXPECT_EQ(curve(c.keys, c.count).size(), c.points) << show(c.keys);
  // A single key comes out twice, so the result still has a start and an end.
  EXPECT_EQ(curve({C}, 5), (std::vector<VEC>{C, C}));
  EXPECT_EQ(curve({A, B}, 9), (std::vector<VEC>{A, B}));
}

TEST(Spline, ListWhoseEndsMeetIsSampledAsALoop) {
  // The middle of the first segment: the loop takes D as the key before A,
  // the open list (last key far from A) takes A itself; both as the
  // evaluation gives them at that parameter.
  expect_points({curve(kSquare, 5)[2]}, {VEC(0.5f, -0.176777f, 0)}, "loop");
  // Moving the last key leaves the first three in place, so the middle of the first segment
  // changes just through the key taken as the one before A.
  std::vector<VEC> open = kSquare;
  open.back() = VEC(0, 3, 0);
  expect_points({curve(open, 5)[2]}, {VEC(0.411612f, -0.088388f, 0)}, "open");
  // A given head wins over the loop's own.
  std::vector<VEC> out;
  // Seen from A, this head lies in another direction than D, the loop's own choice. The curve
  // therefore leaves A at another angle and its middle sample moves.
  const VEC head(-1, 1, 0);
  interpolate_splines(&kSquare, &head, nullptr, &out, 5, false);
  EXPECT_FALSE(out[2].is_coincide(VEC(0.5f, -0.176777f, 0), kTol)) << show(out);
}

TEST(Spline, ClosedOutlinesIn2D) {
  std::vector<IPoint> square = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  std::vector<IPoint> out;
  GetClosed2DSplinePoints(&square, &out);
  // Index 15 holds the second key, so a segment takes 15 steps. Three segments give 3 * 15 + 1 =
  // 46 points, and the first point is added once more for the straight way back.
  ASSERT_EQ(out.size(), 47u);
  EXPECT_EQ(out[1], IPoint(0, 0));  // 0.99... truncated, not rounded
  EXPECT_EQ(out[46], IPoint(0, 0));
  EXPECT_EQ(out[15], IPoint(100, 0));

  square.back() = IPoint(3, 4);  // 5 from the first point: closed smoothly
  GetClosed2DSplinePoints(&square, &out);
  // No extra point here: the last key gives way to the first, so the third segment itself ends at
  // (0, 0). The start now bends away from (100, 100), the key before the end, which makes y
  // negative at index 1.
  ASSERT_EQ(out.size(), 46u);
  EXPECT_EQ(out[1], IPoint(3, -5));
  EXPECT_EQ(out[45], IPoint(0, 0));

  std::vector<IPoint> two = {{1, 2}, {3, 4}}, one = {{1, 2}};
  GetClosed2DSplinePoints(&two, &out);
  EXPECT_EQ(out, two);
  // out still holds the two points of the previous call, so finding it empty shows that it is
  // cleared for too short a list.
  GetClosed2DSplinePoints(&one, &out);
  EXPECT_TRUE(out.empty());

  // Drawn as one polyline of those points.
  QImage img(120, 120, QImage::Format_RGB32);
  img.fill(Qt::black);
  {
    // The inner block destroys the painter, which ends the painting before the pixels are read.
    QPainter p(&img);
    p.setPen(Qt::white);
    std::vector<IPoint> pts = {{10, 10}, {110, 10}, {110, 110}, {10, 110}};
    DrawClosed2DSpline(&p, &pts);
  }
  EXPECT_EQ(img.pixel(10, 60), qRgb(255, 255, 255));  // the straight way back
  EXPECT_EQ(img.pixel(110, 60), qRgb(0, 0, 0));        // the curve bulges out there
  // The outline is drawn but not filled.
  EXPECT_EQ(img.pixel(60, 60), qRgb(0, 0, 0));
}

TEST(Spline, CurveAsAFunctionOfX) {
  // Records the message boxes of the whole test. The count has to stay 0 up to the calls at the
  // end, which are meant to complain.
  lftest::MessageBoxRecorder boxes;
  const float amplitude = 5.0f;
  // An x beyond the range of 10 gives exactly 0, and the later count check shows that it does so
  // without a message.
  EXPECT_EQ(get_spline_y_from_x_used_in_facegen(amplitude, 10, 3, 3, -12, 0.001f), 0.0f);
  EXPECT_NEAR(get_spline_y_from_x_used_in_facegen(amplitude, 10, 3, 3, 0, 0.001f), amplitude, 0.01f);
  // Symmetric, and falling.
  const float at4 = get_spline_y_from_x_used_in_facegen(amplitude, 10, 3, 3, 4, 0.001f);
  EXPECT_EQ(get_spline_y_from_x_used_in_facegen(amplitude, 10, 3, 3, -4, 0.001f), at4);
  EXPECT_GT(at4, get_spline_y_from_x_used_in_facegen(amplitude, 10, 3, 3, 6, 0.001f));
  EXPECT_EQ(boxes.count(), 0u);

  // A straight, evenly eased line y = x.
  const std::vector<VEC> diag = {VEC(0, 0, 0), VEC(1, 1, 0), VEC(2, 2, 0)};
  EXPECT_NEAR(get_splines_y_from_x(&diag, nullptr, nullptr, 1.5f, 1e-5f), 1.5f, 1e-3f);
  // Past the last key the answer is 0 and silent. The single-segment function below also answers 0
  // but shows a message.
  EXPECT_EQ(get_splines_y_from_x(&diag, nullptr, nullptr, 3.0f, 1e-5f), 0.0f);
  EXPECT_EQ(boxes.count(), 0u);

  const VEC p1(0, 0, 0), p2(1, 1, 0);
  EXPECT_EQ(get_spline_y_from_x(&p1, &p2, &p1, &p2, 2.0f, 1e-4f), 0.0f);
  // The result is dropped because the messages matter: one call reports both bad arguments, the
  // amplitude before the range.
  get_spline_y_from_x_used_in_facegen(-1, -1, 0, 0, 0, 0.01f);
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"err get_spline_y_from_x", "aplitude err", "range err"}));
}

TEST(Spline, LinearKeys) {
  CSpline1d s;
  s.keys = {0, 10, 20};
  // Three keys make two segments, so 0.75 is 1.5 segments along, halfway from 10 to 20.
  EXPECT_FLOAT_EQ(s.get(0.75f), 15.0f);
  EXPECT_FLOAT_EQ(s.get(0.5f), 10.0f);
  // Plain interpolation would give 19.998, which EXPECT_FLOAT_EQ rejects. A parameter this close
  // to a key has to yield the key itself.
  EXPECT_FLOAT_EQ(s.get(0.9999f), 20.0f);
}

TEST(Spline, ClosingOpeningAndRemoving) {
  const VEC E(5, 5, 5);
  enum Op { Close, Remove, Sync };
  struct Case {
    const char* what;
    std::vector<VEC> keys;
    int closed;
    Op op;
    // Its meaning depends on op: the new closed state for Close, the key index for Remove, and for
    // Sync 1 to copy the head onto the tail or 0 for the reverse.
    int arg;
    int result;  // of remove_key
    std::vector<VEC> want;
    int want_closed;
  };
  // In a closed list the first and last entries are the same key. Removing index 4 of {A, B, C, D,
  // A} therefore takes A from both ends and repeats B: {B, C, D, B}. A loop of three distinct keys
  // would be left with two, too few to close, so it opens and loses the duplicate.
  const std::vector<Case> cases = {
      {"closing two keys does nothing", {A, B}, 0, Close, 1, 0, {A, B}, 0},
      {"closing three keys appends the first", {A, B, C}, 0, Close, 1, 0, {A, B, C, A}, 1},
      {"closing a closed list again adds nothing", {A, B, C, A}, 1, Close, 1, 0, {A, B, C, A}, 1},
      {"opening drops the duplicate", {A, B, C, A}, 1, Close, 0, 0, {A, B, C}, 0},
      {"opening an open list keeps its keys", {A, B, C}, 0, Close, 0, 0, {A, B, C}, 0},
      {"open list erases", {A, B, C}, 0, Remove, 1, 1, {A, C}, 0},
      {"one key is kept", {A}, 0, Remove, 0, 0, {A}, 0},
      {"small loop at 0 opens", {A, B, C, A}, 1, Remove, 0, 1, {B, C}, 0},
      {"small loop at 2 opens", {A, B, C, A}, 1, Remove, 2, 1, {A, B}, 0},
      {"loop at its last key stays closed", {A, B, C, D, A}, 1, Remove, 4, 1, {B, C, D, B}, 1},
      {"loop inside", {A, B, C, D, A}, 1, Remove, 2, 1, {A, B, D, A}, 1},
      {"index -1 refused", {A, B, C}, 0, Remove, -1, 0, {A, B, C}, 0},
      {"index n refused", {A, B, C}, 0, Remove, 3, 0, {A, B, C}, 0},
      {"head to tail", {A, B, E}, 0, Sync, 1, 0, {A, B, A}, 0},
      {"tail to head", {A, B, E}, 0, Sync, 0, 0, {E, B, E}, 0},
  };
  // Both kinds of list follow the same rules; the scalar list runs on a
  // number per point.
  auto code = [](const VEC& v) { return v.x + 10 * v.y + 100 * v.z; };
  // Generic over the list type, so both splines run the same steps. The return type is deduced and
  // must agree in all branches, which requires remove_key to return int.
  auto apply = [](auto& s, const Case& c) {
    // Sets up the closed state through make_closed, which restores the popped duplicate before the
    // operation under test runs.
    if (c.closed) {
      s.keys.pop_back();
      s.make_closed(1);
    }
    switch (c.op) {
      case Close: s.make_closed(c.arg); return 0;
      case Remove: return s.remove_key(c.arg);
      case Sync: s.sync_head_tail(c.arg); return 0;
    }
    return 0;
  };
  for (const Case& c : cases) {
    CSpline3d s;
    s.keys = c.keys;
    EXPECT_EQ(apply(s, c), c.result) << c.what;
    EXPECT_EQ(s.keys, c.want) << c.what << ": " << show(s.keys);
    EXPECT_EQ(s.get_closed(), c.want_closed) << c.what;

    CSpline1d f;
    std::vector<float> want;
    // A, B, C, D and E become 0, 1, 11, 10 and 555. The numbers are distinct, so a wrong or
    // misplaced key shows, and they are exact as floats, so plain equality works.
    for (const VEC& k : c.keys) f.keys.push_back(code(k));
    for (const VEC& k : c.want) want.push_back(code(k));
    EXPECT_EQ(apply(f, c), c.result) << c.what;
    EXPECT_EQ(f.keys, want) << c.what;
    EXPECT_EQ(f.get_closed(), c.want_closed) << c.what;
  }
}

TEST(Spline, CachesFollowTheModifiedFlag) {
  CSpline3d s = spline(kTurn);
  EXPECT_EQ(s.get_box(), CBox(VEC(-1, 0, 0), VEC(1, 1, 0)));
  // keys is a public vector, so the spline does not notice a direct change. Whoever edits it must
  // call set_modified(), or the old box is still returned.
  s.keys.push_back(VEC(5, 5, 5));
  EXPECT_EQ(s.get_box(), CBox(VEC(-1, 0, 0), VEC(1, 1, 0)));  // not told yet
  s.set_modified();
  EXPECT_EQ(s.get_box(), CBox(VEC(-1, 0, 0), VEC(5, 5, 5)));

  s.set_spline_color(0xFF112233u);
  s.set_key_color(0xFF445566u);
  EXPECT_EQ(s.is_modified(), 1);
  // Fetching the vertices also brings the flag back to 0, as the last check of this part relies
  // on. The keys are now four, kTurn's three and the one pushed above.
  const auto& line = s.get_curve_vertices();
  ASSERT_EQ(line.size(), 3u * 4u + 1u);  // 4 pieces per segment
  EXPECT_EQ(line.front().diffuse, 0xFF112233u);
  EXPECT_EQ(s.get_key_vertices().size(), 4u);
  EXPECT_EQ(s.get_key_vertices()[3].diffuse, 0xFF445566u);
  s.set_key_color(0xFF445566u);  // the same value: nothing to rebuild
  EXPECT_EQ(s.is_modified(), 0);

  // Fewer than one piece per segment draws the keys' own polyline.
  for (int seg : {0, -5}) {
    // No set_modified() follows, so the setter itself has to make the next fetch rebuild: the 13
    // vertices from before must become 4.
    s.set_seg_num(seg);
    const auto& v = s.get_curve_vertices();
    ASSERT_EQ(v.size(), s.keys.size()) << seg;
    for (std::size_t i = 0; i < v.size(); ++i) EXPECT_EQ(VEC(v[i].x, v[i].y, v[i].z), s.keys[i]);
  }
}

// Calls outside what the keys offer give finite answers, change nothing and
// show no message but the one the key lookup has always shown.
TEST(Spline, CallsOutsideTheKeys) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<VEC> none;
  const std::vector<VEC> one = {C};
  const std::string lookup = "err get begin_controller";
  struct Case {
    const char* what;
    std::function<std::vector<VEC>()> run;
    std::vector<VEC> want;
    std::vector<std::string> messages;
  };
  // Puts a scalar into x so that the scalar cases fit the same table of points.
  auto v1 = [](float f) { return std::vector<VEC>{VEC(f, 0, 0)}; };
  // The lambdas that capture by reference use locals of this test, which is fine because they run
  // before it returns. Without keys the expected point is A, the origin.
  const std::vector<Case> cases = {
      {"get without keys", [] { return std::vector<VEC>{CSpline3d().get(0.5f)}; }, {A}, {}},
      {"scalar get without keys", [&] { return v1(CSpline1d().get(0.5f)); }, {A}, {}},
      {"key before, no keys", [&] { return std::vector<VEC>{get_key_a(&none, nullptr, nullptr, 0)}; }, {A}, {}},
      {"key after, no keys", [&] { return std::vector<VEC>{get_key_d(&none, nullptr, nullptr, 0)}; }, {A},
       {lookup}},
      {"key after, one key", [&] { return std::vector<VEC>{get_key_d(&one, nullptr, nullptr, 0)}; }, {C}, {lookup}},
      {"sync without keys",
       [] {
         CSpline3d s;
         s.sync_head_tail(1);
         s.sync_head_tail(0);
         return s.keys;
       },
       {}, {}},
      {"t -0.5", [] { return std::vector<VEC>{spline(kTurn).get(-0.5f)}; }, {kTurn[0]}, {}},
      {"t 1.5", [] { return std::vector<VEC>{spline(kTurn).get(1.5f)}; }, {kTurn[2]}, {}},
      {"t NaN", [&] { return std::vector<VEC>{spline(kTurn).get(nan)}; }, {kTurn[0]}, {}},
      {"scalar t 1.5 and NaN",
       [&] {
         // Packs three answers into one point: past the end gives the last key 4, while NaN and a
         // negative t both give the first key 1.
         CSpline1d s;
         s.keys = {1, 2, 4};
         return std::vector<VEC>{VEC(s.get(1.5f), s.get(nan), s.get(-0.5f))};
       },
       {VEC(4, 1, 1)}, {}},
      {"key before index -1 and n + 1",
       [] {
         return std::vector<VEC>{get_key_a(&kTurn, nullptr, nullptr, -1), get_key_a(&kTurn, nullptr, nullptr, 4)};
       },
       {kTurn[0], kTurn[2]}, {}},
      {"key after index -1", [] { return std::vector<VEC>{get_key_d(&kTurn, nullptr, nullptr, -1)}; }, {kTurn[0]},
       {}},
      {"key after index n", [] { return std::vector<VEC>{get_key_d(&kTurn, nullptr, nullptr, 3)}; }, {kTurn[2]},
       {lookup}},
      {"segment of count 1", [] { return segment(A, A, B, B, 1, false); }, {A}, {}},
      {"segment of count 0", [] { return segment(A, A, B, B, 0, true); }, {}, {}},
      {"segment of count -3", [] { return segment(A, A, B, B, -3, false); }, {}, {}},
      {"curve of count 1", [] { return curve(kTurn, 1); }, kTurn, {}},
      {"curve of count 0", [] { return curve(kTurn, 0); }, kTurn, {}},
      {"curve of count -3", [] { return curve(kTurn, -3); }, kTurn, {}},
  };
  for (const Case& c : cases) {
    // A fresh recorder for each case, created before run(), keeps the messages of one case out of
    // the next.
    lftest::MessageBoxRecorder boxes;
    const std::vector<VEC> got = c.run();
    // Checked apart from the comparison, so that a NaN is caught however is_coincide treats it.
    for (const VEC& p : got) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << c.what;
    expect_points(got, c.want, c.what);
    EXPECT_EQ(boxes.texts(), c.messages) << c.what;
  }
}

// The recorder is a member, so it exists before the test body starts and covers the writing as
// well as the reading.
class SplineNode : public lftest::TempEnvTest {
 protected:
  std::string path() const { return (dir.path() / "s.tpk").string(); }
  lftest::MessageBoxRecorder boxes;
};

TEST_F(SplineNode, WritesKeysAsFloatBuffersAndReadsThemBack) {
  CSpline3d s = spline({A, B, C, A}, 1);
  CSpline1d f;
  f.keys = {1.5f, -2.0f};
  {
    // The writer lives in its own block and is closed before the same path is opened for reading,
    // so the checks below see what reached the file.
    CPakFile pak;
    ASSERT_EQ(pak.create(path()), 1);
    ASSERT_EQ(s.save_to_node(pak.get_root(), "path"), 1);
    ASSERT_EQ(f.save_to_node(pak.get_root(), "speed"), 1);
    ASSERT_EQ(pak.close_file(), 1);
  }
  CPakFile in;
  ASSERT_EQ(in.open(path(), 1), 1);
  CPakNode* root = in.get_root();
  // The closed path stores its repeated first key too: four keys of three floats make 12 values.
  // The scalar list stores one float per key under a different sub type.
  const struct {
    const char* name;
    int type, sub;
    std::vector<float> values;
  } nodes[] = {
      {"path", NODE_BUF, 2, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0}},
      {"speed", NODE_BUF, 7, {1.5f, -2.0f}},
  };
  for (const auto& n : nodes) {
    CPakNode* node = root->find(n.name);
    ASSERT_NE(node, nullptr) << n.name;
    EXPECT_EQ(node->get_node_type(), n.type);
    EXPECT_EQ(node->get_sub_type(), n.sub);
    std::vector<unsigned char> bytes(node->get_length());
    ASSERT_EQ(node->get_buffer_to_mem_allocated(bytes.data(), int(bytes.size())), 1);
    std::vector<unsigned char> want(n.values.size() * 4);
    std::memcpy(want.data(), n.values.data(), want.size());  // little-endian host
    EXPECT_EQ(bytes, want) << n.name;
  }
  // Starts at -1, which is neither state, so a lookup that wrote nothing would fail. The second
  // lookup must likewise replace the 1 left by the first.
  std::int32_t closed = -1;
  ASSERT_NE(root->find_data("path-closed", NODE_INT, &closed, 1), nullptr);
  EXPECT_EQ(closed, 1);
  ASSERT_NE(root->find_data("speed-closed", NODE_INT, &closed, 1), nullptr);
  EXPECT_EQ(closed, 0);

  CSpline3d back;
  // Uses the box while there are no keys. The load must then leave the modified flag set, or that
  // old box could still be returned for the new keys.
  back.get_box();
  ASSERT_EQ(back.load_from_node(root, "path"), 1);
  EXPECT_EQ(back.keys, s.keys);
  EXPECT_EQ(back.get_closed(), 1);
  EXPECT_EQ(back.is_modified(), 1);
  CSpline1d fback;
  EXPECT_EQ(fback.load_from_node(root, "speed"), 0);  // answers 0 whatever it read
  EXPECT_EQ(fback.keys, f.keys);
  EXPECT_EQ(boxes.count(), 0u);

  // A missing buffer: the 3D spline says so and stays, the scalar one stays
  // silently; both read their flags afresh.
  back.keys = {B};
  EXPECT_EQ(back.load_from_node(root, "nothing"), 0);
  EXPECT_EQ(back.keys, std::vector<VEC>{B});
  EXPECT_EQ(back.get_closed(), 1);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"load spline err"});
  // Sets the scalar spline's flag to 1 first, so that the 0 checked below must come from the
  // failed load and cannot be left over from "speed".
  fback.load_from_node(root, "path");  // "path-closed" is 1; its buffer holds floats too
  fback.load_from_node(root, "nothing");
  EXPECT_EQ(fback.get_closed(), 0);
  // Still the one message of the 3D load; the failed scalar load added none.
  EXPECT_EQ(boxes.count(), 1u);
}

// The collision octree: its shape (split rule, limits, root box), its
// queries against brute force over every triangle, and the ray-triangle rule
// against an independent computation in double precision.
#include "render/octree/octree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/log/status.h"

namespace {

// ---- meshes ----

// A small triangle around c (edge about s).
void add_tri(CRawMesh& m, const VEC& c, float s) {
  const auto base = static_cast<std::uint32_t>(m.positions.size());
  m.positions.push_back(c + VEC(-s, -s, 0));
  m.positions.push_back(c + VEC(s, -s, s * 0.5f));
  m.positions.push_back(c + VEC(0, s, -s * 0.5f));
  m.faces.emplace_back(base, base + 1, base + 2);
  m.face_flags.push_back(0);
}

// A soup of triangles of mixed sizes in [-10, 10]^3 plus a bumpy grid
// surface with shared vertices.
CRawMesh random_mesh(std::mt19937& rng, int soup, int grid) {
  std::uniform_real_distribution<float> pos(-10, 10), size(0.05f, 3.0f), unit(-1, 1);
  CRawMesh m;
  for (int i = 0; i < soup; ++i) {
    const VEC c(pos(rng), pos(rng), pos(rng));
    const float s = size(rng);
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    for (int k = 0; k < 3; ++k) m.positions.push_back(c + VEC(unit(rng), unit(rng), unit(rng)) * s);
    m.faces.emplace_back(base, base + 1, base + 2);
  }
  const auto base = static_cast<std::uint32_t>(m.positions.size());
  for (int z = 0; z <= grid; ++z)
    for (int x = 0; x <= grid; ++x)
      m.positions.emplace_back(-10 + 20.0f * x / grid, 2 * std::sin(x * 0.7f) * std::cos(z * 0.4f),
                               -10 + 20.0f * z / grid);
  for (int z = 0; z < grid; ++z)
    for (int x = 0; x < grid; ++x) {
      const std::uint32_t a = base + z * (grid + 1) + x, b = a + 1, c = a + grid + 1, d = c + 1;
      m.faces.emplace_back(a, c, b);
      m.faces.emplace_back(b, c, d);
    }
  m.face_flags.assign(m.faces.size(), 0);
  return m;
}

// Every hit of the ray within [t0, t1], by the same triangle rule, over
// every face.
std::vector<OCTREE_INT_ITEM> brute_force(const CRawMesh& m, const CRay& ray, float t0, float t1) {
  std::vector<OCTREE_INT_ITEM> hits;
  for (std::uint32_t i = 0; i < m.faces.size(); ++i) {
    const CFace& f = m.faces[i];
    float u, v, d;
    if (intersect_tri(m.positions[f.idx[0]], m.positions[f.idx[1]], m.positions[f.idx[2]], ray.origin, ray.direction,
                      &u, &v, &d) &&
        d >= t0 && d <= t1)
      hits.push_back({i, d, u, v});
  }
  return hits;
}

void sort_hits(std::vector<OCTREE_INT_ITEM>& h) {
  std::sort(h.begin(), h.end(), [](const OCTREE_INT_ITEM& a, const OCTREE_INT_ITEM& b) {
    return a.dist != b.dist ? a.dist < b.dist : a.face < b.face;
  });
}

// Records what a build tells its status sink.
struct StatusLog : CBaseStatus {
  std::vector<int> shown;
  std::vector<std::string> texts;
  int ticks = 0;
  void show_progress(int steps) override { shown.push_back(steps); }
  void tick() override { ++ticks; }
  void msg(const char* text, const char* more) override {
    texts.push_back(std::string(text ? text : "") + (more ? more : ""));
  }
};

// ---- the triangle rule ----

// Double-precision solve of orig + t dir = p0 + u e1 + v e2 by Cramer's rule.
bool reference_hit(const VEC& p0, const VEC& p1, const VEC& p2, const VEC& o, const VEC& d, double& u, double& v,
                   double& t, double& margin) {
  const double e1[3] = {double(p1.x) - p0.x, double(p1.y) - p0.y, double(p1.z) - p0.z};
  const double e2[3] = {double(p2.x) - p0.x, double(p2.y) - p0.y, double(p2.z) - p0.z};
  const double nd[3] = {-double(d.x), -double(d.y), -double(d.z)};
  const double s[3] = {double(o.x) - p0.x, double(o.y) - p0.y, double(o.z) - p0.z};
  auto det3 = [](const double* a, const double* b, const double* c) {
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - b[0] * (a[1] * c[2] - a[2] * c[1]) + c[0] * (a[1] * b[2] - a[2] * b[1]);
  };
  const double det = det3(e1, e2, nd);
  margin = 0;
  if (std::fabs(det) < 1e-12) return false;
  u = det3(s, e2, nd) / det;
  v = det3(e1, s, nd) / det;
  t = det3(e1, e2, s) / det;
  margin = std::min({std::fabs(u), std::fabs(v), std::fabs(1 - u - v), std::fabs(t)});
  return u >= 0 && v >= 0 && u + v <= 1 && t >= 0;
}

TEST(IntersectTri, AgreesWithADoublePrecisionSolve) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> c(-5, 5);
  int hits = 0, compared = 0;
  for (int i = 0; i < 20000; ++i) {
    const VEC p0(c(rng), c(rng), c(rng)), p1(c(rng), c(rng), c(rng)), p2(c(rng), c(rng), c(rng));
    const VEC o(c(rng), c(rng), c(rng));
    // Half of the rays aim at a point of the plane near the triangle.
    const VEC d = (i % 2) ? (p0 * 0.4f + p1 * 0.3f + p2 * 0.3f + VEC(c(rng), c(rng), c(rng)) * 0.3f - o)
                          : VEC(c(rng), c(rng), c(rng));
    double u, v, t, margin;
    const bool want = reference_hit(p0, p1, p2, o, d, u, v, t, margin);
    if (margin < 1e-3) continue;  // too close to an edge or the origin to call
    ++compared;
    float fu, fv, ft;
    const bool got = intersect_tri(p0, p1, p2, o, d, &fu, &fv, &ft);
    ASSERT_EQ(got, want) << i;
    if (got) {
      ++hits;
      EXPECT_NEAR(fu, u, 1e-3);
      EXPECT_NEAR(fv, v, 1e-3);
      EXPECT_NEAR(ft, t, 1e-3 * std::max(1.0, t));
    }
  }
  EXPECT_GT(hits, 2000);
  EXPECT_GT(compared, 15000);
}

TEST(IntersectTri, BothSidesButNotBehindNorInThePlane) {
  const VEC a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
  float u, v, d;
  ASSERT_TRUE(intersect_tri(a, b, c, VEC(0.25f, 0.5f, -2), VEC(0, 0, 2), &u, &v, &d));
  EXPECT_FLOAT_EQ(u, 0.25f);
  EXPECT_FLOAT_EQ(v, 0.5f);
  EXPECT_FLOAT_EQ(d, 1.0f);  // in units of the direction's length
  EXPECT_TRUE(intersect_tri(a, b, c, VEC(0.25f, 0.25f, 2), VEC(0, 0, -1), &u, &v, &d));  // from behind
  EXPECT_FALSE(intersect_tri(a, b, c, VEC(0.25f, 0.25f, 2), VEC(0, 0, 1), &u, &v, &d));  // pointing away
  EXPECT_FALSE(intersect_tri(a, b, c, VEC(-1, 0.25f, 0), VEC(1, 0, 0), &u, &v, &d));     // in the plane
  EXPECT_FALSE(intersect_tri(a, b, VEC(2, 0, 0), VEC(0.5f, 0, -1), VEC(0, 0, 1), &u, &v, &d));  // degenerate
}

// ---- shape ----

TEST(Octree, SplitsByFaceCountAndStopsBelowMaxDepth) {
  for (int n : {10, 11}) {
    CRawMesh m;
    for (int i = 0; i < n; ++i) add_tri(m, VEC(i * 3.0f, (i % 3) * 5.0f, (i % 2) * 7.0f), 0.3f);
    COctree t;
    ASSERT_EQ(t.build_from_vbib(m, 10, 5, 1, 1.0f, nullptr), 1);
    EXPECT_EQ(t.get_root()->is_leaf(), n == 10) << n;
  }
  // With max depth 0 only the root splits: every leaf lies at depth 1.
  std::mt19937 rng(3);
  CRawMesh m = random_mesh(rng, 400, 10);
  COctree t;
  ASSERT_EQ(t.build_from_vbib(m, 1, 0, 1, 1.0f, nullptr), 1);
  OCTREE_DESC desc;
  t.get_root()->GetDesc(&desc);
  EXPECT_EQ(desc.max_depth, 1);
  EXPECT_EQ(desc.depth_node_count[0], 1);
  EXPECT_EQ(desc.node_count, 1 + desc.depth_node_count[1]);
  for (const COctNode* c : t.get_root()->get_children()) {
    EXPECT_TRUE(c->is_leaf());
    EXPECT_EQ(c->get_depth(), 1);
  }
}

TEST(Octree, ChildrenGetTheFacesThatTouchTheirBox) {
  std::mt19937 rng(5);
  CRawMesh m = random_mesh(rng, 300, 8);
  COctree t;
  ASSERT_EQ(t.build_from_vbib(m, 1, 0, 1, 1.0f, nullptr), 1);
  const COctNode* root = t.get_root();
  const CBox& rb = root->get_box();
  const VEC centre = (rb.min + rb.max) * 0.5f;
  // Faces that meet the octant's box exactly must be there; faces whose
  // vertices all lie beyond one face of the box must not.
  std::vector<std::set<std::uint32_t>> exact(8), loose(8);
  for (std::uint32_t f = 0; f < m.faces.size(); ++f) {
    const VEC &a = m.positions[m.faces[f].idx[0]], &b = m.positions[m.faces[f].idx[1]],
              &c = m.positions[m.faces[f].idx[2]];
    for (int i = 0; i < 8; ++i) {
      const CBox box = rb.get_split_box(centre, i);
      if (box.triangle_test(a, b, c)) loose[i].insert(f);
      if (tri_box_int(&box, &a, &b, &c)) exact[i].insert(f);
    }
  }
  std::size_t kept = 0, loose_total = 0;
  int last_octant = -1;
  for (const COctNode* c : root->get_children()) {
    const int o = c->get_octant();
    EXPECT_GT(o, last_octant);  // octant order
    last_octant = o;
    EXPECT_EQ(c->get_box(), rb.get_split_box(centre, o));
    const std::set<std::uint32_t> got(c->get_faces(), c->get_faces() + c->get_face_count());
    EXPECT_TRUE(std::includes(got.begin(), got.end(), exact[o].begin(), exact[o].end())) << o;
    EXPECT_TRUE(std::includes(loose[o].begin(), loose[o].end(), got.begin(), got.end())) << o;
    kept += got.size();
  }
  for (int i = 0; i < 8; ++i) {
    loose_total += loose[i].size();
    // Octants that nothing touches are not made.
    if (exact[i].empty()) {
      for (const COctNode* c : root->get_children()) EXPECT_TRUE(c->get_octant() != i || c->get_face_count() > 0);
    }
  }
  EXPECT_LT(kept, loose_total);  // the exact test leaves out corner cases
  EXPECT_EQ(root->get_face_count(), 0u);  // faces live in leaves only
}

TEST(Octree, RootBoxIsACubeStretchedByTheYScale) {
  CRawMesh m;
  m.positions = {VEC(0, 0, 0), VEC(10, 1, 4), VEC(0, 1, 0)};
  m.faces = {CFace(0, 1, 2)};
  m.face_flags = {0};
  COctree t;
  ASSERT_EQ(t.build_from_vbib(m, 10, 4, 1, 2.0f, nullptr), 1);
  const CBox& b = t.get_root()->get_box();
  EXPECT_FLOAT_EQ(b.get_x_len(), 10);
  EXPECT_FLOAT_EQ(b.get_y_len(), 20);
  EXPECT_FLOAT_EQ(b.get_z_len(), 10);
  EXPECT_EQ(b.center(), VEC(5, 0.5f, 2));
}

TEST(Octree, RefusesBadScalesAndBadIndices) {
  CRawMesh m;
  add_tri(m, VEC(0, 0, 0), 1);
  COctree t;
  for (float s : {0.0f, -1.0f, std::nanf(""), INFINITY}) {
    EXPECT_EQ(t.build_from_vbib(m, 1, 4, 1, s, nullptr), 0) << s;
    EXPECT_EQ(t.get_root(), nullptr);
  }
  CRawMesh bad = m;
  bad.faces.emplace_back(0, 1, 3);  // vertex 3 does not exist
  bad.face_flags.push_back(0);
  EXPECT_EQ(t.build_from_vbib(bad, 1, 4, 1, 1.0f, nullptr), 0);
  std::vector<OCTREE_INT_ITEM> hits;
  EXPECT_FALSE(t.RayTest(CRayForBox(VEC(0, 0, -5), VEC(0, 0, 1)), 0, 100, hits));
  EXPECT_EQ(t.build_from_vbib(m, 1, 4, 1, 1.0f, nullptr), 1);
  EXPECT_TRUE(t.RayTest(CRayForBox(VEC(0, 0, -5), VEC(0, 0, 1)), 0, 100, hits));
}

TEST(Octree, DegenerateMeshesStayOneLeaf) {
  // Every vertex at one point: the box cannot be halved.
  CRawMesh m;
  for (int i = 0; i < 50; ++i) {
    m.positions.insert(m.positions.end(), 3, VEC(1, 2, 3));
    m.faces.emplace_back(3 * i, 3 * i + 1, 3 * i + 2);
    m.face_flags.push_back(0);
  }
  COctree t;
  ASSERT_EQ(t.build_from_vbib(m, 1, 30, 1, 1.0f, nullptr), 1);
  OCTREE_DESC desc;
  t.get_root()->GetDesc(&desc);
  EXPECT_EQ(desc.node_count, 1);
  EXPECT_EQ(desc.total_leaf_faces, 50);

  // No faces at all: a root that never splits, and no hits.
  CRawMesh empty;
  ASSERT_EQ(t.build_from_vbib(empty, 0, 5, 1, 1.0f, nullptr), 1);
  EXPECT_TRUE(t.get_root()->is_leaf());
  std::vector<OCTREE_INT_ITEM> hits;
  EXPECT_FALSE(t.RayTest(CRayForBox(VEC(0, 0, -1), VEC(0, 0, 1)), 0, 10, hits));
}

TEST(Octree, DescriptionMatchesTheTree) {
  std::mt19937 rng(11);
  CRawMesh m = random_mesh(rng, 500, 12);
  COctree t;
  ASSERT_EQ(t.build_from_vbib(m, 6, 6, 1, 1.0f, nullptr), 1);
  std::vector<const COctNode*> all;
  t.get_root()->EnumAllChildren(all);
  OCTREE_DESC desc;
  t.get_root()->GetDesc(&desc);
  EXPECT_EQ(desc.node_count, static_cast<int>(all.size()));
  int per_depth = 0, leaf_faces = 0, most = 0, fewest = 1 << 30, deepest = 0;
  for (int d = 0; d < 32; ++d) per_depth += desc.depth_node_count[d];
  int prev_depth = 0;
  for (const COctNode* n : all) {
    EXPECT_GE(n->get_depth(), prev_depth);  // breadth first
    prev_depth = n->get_depth();
    deepest = std::max(deepest, n->get_depth());
    if (n->is_leaf()) {
      const int c = static_cast<int>(n->get_face_count());
      leaf_faces += c;
      most = std::max(most, c);
      fewest = std::min(fewest, c);
    }
  }
  EXPECT_EQ(per_depth, desc.node_count);
  EXPECT_EQ(desc.total_leaf_faces, leaf_faces);
  EXPECT_EQ(desc.max_leaf_faces, most);
  EXPECT_EQ(desc.min_leaf_faces, fewest);
  EXPECT_EQ(desc.max_depth, deepest);
  EXPECT_LE(deepest, 7);  // max depth + 1
  EXPECT_GT(deepest, 1);
}

TEST(Octree, BuildReportsProgressLevelByLevel) {
  std::mt19937 rng(2);
  CRawMesh m = random_mesh(rng, 200, 6);
  StatusLog status;
  COctree t;
  ASSERT_EQ(t.build_from_vbib(m, 4, 3, 1, 1.0f, &status), 1);
  EXPECT_EQ(status.shown.front(), 4);  // max depth + 1 steps
  EXPECT_EQ(status.shown.back(), 0);   // hidden at the end
  ASSERT_FALSE(status.texts.empty());
  EXPECT_EQ(status.texts.front(), "Update Collision Data...");
  OCTREE_DESC desc;
  t.get_root()->GetDesc(&desc);
  EXPECT_EQ(status.ticks, desc.max_depth + 1);  // one per level
}

TEST(Octree, MeshIsCopiedOrShared) {
  std::mt19937 rng(4);
  CRawMesh m = random_mesh(rng, 50, 3);
  COctree t;
  ASSERT_EQ(t.build_from_vbib(m, 4, 3, 0, 1.0f, nullptr), 1);
  EXPECT_EQ(t.get_mesh(), &m);
  ASSERT_EQ(t.build_from_vbib(m, 4, 3, 1, 1.0f, nullptr), 1);
  EXPECT_NE(t.get_mesh(), &m);
  EXPECT_EQ(t.get_mesh()->faces, m.faces);
  EXPECT_EQ(t.get_mesh()->positions, m.positions);
  t.free();
  EXPECT_EQ(t.get_mesh(), nullptr);
  EXPECT_EQ(t.get_root(), nullptr);
}

// ---- queries ----

TEST(Octree, FaceInSeveralLeavesIsListedPerLeafButHitOnce) {
  CRawMesh m;
  // A big triangle across the centre planes, and small ones to force splits.
  m.positions = {VEC(-8, -0.5f, -8), VEC(8, 0.5f, -8), VEC(0, 0, 8)};
  m.faces = {CFace(0, 1, 2)};
  m.face_flags = {0};
  for (int i = 0; i < 40; ++i) add_tri(m, VEC(-9.0f + (i % 8) * 2.5f, -9.0f + (i / 8) * 4.5f, 9), 0.2f);
  COctree t;
  ASSERT_EQ(t.build_from_vbib(m, 2, 4, 1, 1.0f, nullptr), 1);

  // A ray down the line where the root's centre planes meet reaches every
  // leaf around it; the big face lies in all of them.
  const VEC c = t.get_root()->get_box().center();
  const CRayForBox ray(VEC(c.x, 20, c.z), VEC(0, -1, 0));
  std::vector<std::uint32_t> cand;
  t.get_root()->GetPossibleIntersectedTriangles(ray, 0, 100, cand);
  EXPECT_GT(std::count(cand.begin(), cand.end(), 0u), 1);
  std::vector<std::uint32_t> unique;
  t.remove_equal_faces(cand, unique);
  EXPECT_EQ(std::count(unique.begin(), unique.end(), 0u), 1);
  EXPECT_EQ(std::set<std::uint32_t>(cand.begin(), cand.end()).size(), unique.size());
  // The marks are clear again: the same input gives the same output.
  std::vector<std::uint32_t> again;
  t.remove_equal_faces(cand, again);
  EXPECT_EQ(again, unique);

  std::vector<OCTREE_INT_ITEM> hits;
  ASSERT_TRUE(t.RayTest(ray, 0, 100, hits));
  EXPECT_EQ(std::count_if(hits.begin(), hits.end(), [](const OCTREE_INT_ITEM& h) { return h.face == 0; }), 1);
}

TEST(Octree, EmptyRegionGivesNoCandidates) {
  CRawMesh m;
  for (int i = 0; i < 30; ++i) add_tri(m, VEC(-8 + (i % 5) * 0.5f, -8 + (i / 5) * 0.5f, -8), 0.1f);
  add_tri(m, VEC(8, 8, 8), 0.1f);
  COctree t;
  ASSERT_EQ(t.build_from_vbib(m, 2, 6, 1, 1.0f, nullptr), 1);
  // Through the root's octants of low x and high y, where there is nothing.
  const CRayForBox ray(VEC(-4, 4, -20), VEC(0, 0.01f, 1));
  std::vector<std::uint32_t> cand;
  t.get_root()->GetPossibleIntersectedTriangles(ray, 0, 100, cand);
  EXPECT_TRUE(cand.empty());
  std::vector<OCTREE_INT_ITEM> hits;
  EXPECT_FALSE(t.RayTest(ray, 0, 100, hits));
  EXPECT_TRUE(hits.empty());
}

TEST(Octree, HitPointFromBarycentricWeights) {
  CRawMesh m;
  m.positions = {VEC(1, 2, 3), VEC(5, 2, 3), VEC(1, 6, 3)};
  m.faces = {CFace(0, 1, 2)};
  m.face_flags = {0};
  COctree t;
  ASSERT_EQ(t.build_from_vbib(m, 1, 2, 1, 1.0f, nullptr), 1);
  EXPECT_EQ(t.cal_int_detail({0, 0, 0, 0}), VEC(1, 2, 3));
  EXPECT_EQ(t.cal_int_detail({0, 0, 1, 0}), VEC(5, 2, 3));
  EXPECT_EQ(t.cal_int_detail({0, 0, 0.25f, 0.5f}), VEC(2, 4, 3));
  EXPECT_EQ(t.cal_int_detail({7, 0, 0.25f, 0.5f}), VEC(0, 0, 0));  // no such face
  std::vector<OCTREE_INT_ITEM> hits;
  ASSERT_TRUE(t.RayTest(CRayForBox(VEC(2, 4, 0), VEC(0, 0, 1)), 0, 10, hits));
  EXPECT_EQ(t.cal_int_detail(hits[0]), VEC(2, 4, 3));
}

struct QueryCase {
  int soup, grid, min_faces, max_depth;
  float y_scale;
};

class OctreeVsBruteForce : public ::testing::TestWithParam<QueryCase> {};

TEST_P(OctreeVsBruteForce, SameHitsInTheSameOrder) {
  const QueryCase qc = GetParam();
  std::mt19937 rng(qc.soup * 31 + qc.grid);
  CRawMesh m = random_mesh(rng, qc.soup, qc.grid);
  COctree t;
  ASSERT_EQ(t.build_from_vbib(m, qc.min_faces, qc.max_depth, 1, qc.y_scale, nullptr), 1);
  std::uniform_real_distribution<float> pos(-14, 14), dir(-1, 1);
  std::uniform_int_distribution<std::uint32_t> face(0, static_cast<std::uint32_t>(m.faces.size() - 1));
  int total_hits = 0, limited = 0;
  for (int i = 0; i < 600; ++i) {
    const VEC o(pos(rng), pos(rng), pos(rng));
    VEC d;
    if (i % 3 == 0) {
      d = VEC(dir(rng), dir(rng), dir(rng)) * 3.0f;  // anywhere, not unit length
    } else {  // at a face's centroid, often hitting it and others on the way
      const CFace& f = m.faces[face(rng)];
      d = (m.positions[f.idx[0]] + m.positions[f.idx[1]] + m.positions[f.idx[2]]) / 3.0f - o;
    }
    if (i % 50 == 0) d = VEC(0, 0, 1);  // axis-parallel: zero components
    // Full length, then a window of the ray.
    const float t0 = (i % 4 == 1) ? 0.3f : 0.0f;
    const float t1 = (i % 4 == 1) ? 0.9f : 1e30f;
    limited += (i % 4 == 1);
    const CRay ray(o, d);
    std::vector<OCTREE_INT_ITEM> want = brute_force(m, ray, t0, t1), got;
    const bool any = t.RayTest(CRayForBox(ray), t0, t1, got);
    EXPECT_EQ(any, !want.empty());
    sort_hits(want);
    sort_hits(got);
    ASSERT_EQ(got.size(), want.size()) << "ray " << i;
    for (std::size_t k = 0; k < want.size(); ++k) {
      EXPECT_EQ(got[k].face, want[k].face) << "ray " << i;
      EXPECT_EQ(got[k].dist, want[k].dist);
      EXPECT_EQ(got[k].u, want[k].u);
      EXPECT_EQ(got[k].v, want[k].v);
      EXPECT_GE(got[k].dist, t0);
      EXPECT_LE(got[k].dist, t1);
    }
    total_hits += static_cast<int>(want.size());

    OCTREE_INT_ITEM nearest;
    const bool found = t.RayTestNearest(CRayForBox(ray), t0, t1, nearest);
    ASSERT_EQ(found, !want.empty());
    if (found) {
      EXPECT_EQ(nearest.face, want[0].face);
      EXPECT_EQ(nearest.dist, want[0].dist);
    }
  }
  EXPECT_GT(total_hits, 300);
  EXPECT_GT(limited, 0);
}

INSTANTIATE_TEST_SUITE_P(Meshes, OctreeVsBruteForce,
                         ::testing::Values(QueryCase{800, 10, 8, 6, 1.0f}, QueryCase{3000, 30, 4, 7, 1.0f},
                                           QueryCase{200, 40, 2, 12, 0.5f}, QueryCase{1500, 0, 16, 3, 3.0f}));

// Geometry lying in the tree's split planes: a floor in y = 0 and walls in
// x = 0 and z = 0, spanning [-8, 8] in their own axes and [-4, 4] in height,
// so that the root's centre planes are x = 0, y = 0 and z = 0 and every
// vertex sits on a plane of some level. Faces lie in several leaves, leaf
// boxes are flat, and many hits land exactly on a node boundary.
CRawMesh plane_mesh() {
  CRawMesh m;
  auto quad_grid = [&m](const VEC& corner, const VEC& du, const VEC& dv, int nu, int nv) {
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    for (int j = 0; j <= nv; ++j)
      for (int i = 0; i <= nu; ++i) m.positions.push_back(corner + du * float(i) + dv * float(j));
    for (int j = 0; j < nv; ++j)
      for (int i = 0; i < nu; ++i) {
        const std::uint32_t a = base + j * (nu + 1) + i, b = a + 1, c = a + nu + 1, d = c + 1;
        m.faces.emplace_back(a, b, c);
        m.faces.emplace_back(b, d, c);
      }
  };
  quad_grid(VEC(-8, 0, -8), VEC(2, 0, 0), VEC(0, 0, 2), 8, 8);  // floor
  quad_grid(VEC(0, -4, -8), VEC(0, 0, 2), VEC(0, 2, 0), 8, 4);  // wall x = 0
  quad_grid(VEC(-8, -4, 0), VEC(2, 0, 0), VEC(0, 2, 0), 8, 4);  // wall z = 0
  m.face_flags.assign(m.faces.size(), 0);
  return m;
}

struct BoundaryRay {
  const char* what;
  VEC origin, dir;
  float t0, t1;
  bool hits;  // whether anything is met, so that no case passes empty
};

TEST(Octree, RaysOnNodeBoundariesFindWhatTestingEveryFaceFinds) {
  const CRawMesh m = plane_mesh();
  COctree t;
  ASSERT_EQ(t.build_from_vbib(m, 4, 6, 0, 1.0f, nullptr), 1);
  ASSERT_EQ(t.get_root()->get_box().center(), VEC(0, 0, 0));
  ASSERT_FALSE(t.get_root()->is_leaf());
  const BoundaryRay cases[] = {
      {"down the line where the walls meet", VEC(0, 9, 0), VEC(0, -1, 0), 0, 1e30f, true},
      {"down inside the wall x = 0, on grid lines", VEC(0, 9, 2), VEC(0, -1, 0), 0, 1e30f, true},
      {"slanting inside the wall x = 0", VEC(0, 5, -7), VEC(0, -1, 1), 0, 1e30f, true},
      {"in the floor's plane, into the wall x = 0", VEC(-9, 0, 1), VEC(1, 0, 0), 0, 1e30f, true},
      {"into the wall x = 0 at a grid vertex", VEC(-5, 2, 2), VEC(1, 0, 0), 0, 1e30f, true},
      {"into the wall x = 0 between vertices", VEC(5, 0.5f, 0.3f), VEC(-1, 0, 0), 0, 1e30f, true},
      {"starting inside a leaf, towards the wall", VEC(-0.5f, 0.25f, 0.5f), VEC(1, -0.1f, 0), 0, 1e30f, true},
      {"starting inside, window beginning past the wall", VEC(-0.5f, 0.25f, 0.5f), VEC(1, -0.1f, 0), 0.6f,
       1e30f, true},
      {"starting inside, window ending before anything", VEC(-0.5f, 0.25f, 0.5f), VEC(1, -0.1f, 0), 0, 0.4f,
       false},
      {"starting on the floor", VEC(2.5f, 0, 2.5f), VEC(0, 1, 0), 0, 1e30f, true},
      {"starting on the floor, going down", VEC(2.5f, 0, 2.5f), VEC(0, -1, 0), 0, 1e30f, true},
      {"grazing the floor", VEC(-8, 0.001f, 0.3f), VEC(1, -0.0001f, 0), 0, 1e30f, true},
      {"from below through a corner of four cells", VEC(4, -3, 4), VEC(0, 1, 0), 0, 1e30f, true},
      {"from outside the root through its centre", VEC(-20, 20, -20), VEC(1, -1, 1), 0, 1e30f, true},
      {"passing above everything", VEC(-20, 4.5f, -20), VEC(1, 0, 1), 0, 1e30f, false},
  };
  for (const BoundaryRay& c : cases) {
    SCOPED_TRACE(c.what);
    const CRay ray(c.origin, c.dir);
    std::vector<OCTREE_INT_ITEM> want = brute_force(m, ray, c.t0, c.t1), got;
    ASSERT_EQ(!want.empty(), c.hits);
    EXPECT_EQ(t.RayTest(CRayForBox(ray), c.t0, c.t1, got), c.hits);
    sort_hits(want);
    sort_hits(got);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
      EXPECT_EQ(got[k].face, want[k].face);
      EXPECT_EQ(got[k].dist, want[k].dist);
    }
    OCTREE_INT_ITEM nearest;
    ASSERT_EQ(t.RayTestNearest(CRayForBox(ray), c.t0, c.t1, nearest), c.hits);
    if (c.hits) {
      // Several faces meet at a vertex: the lowest of the nearest wins.
      EXPECT_EQ(nearest.face, want[0].face);
      EXPECT_EQ(nearest.dist, want[0].dist);
      EXPECT_EQ(nearest.u, want[0].u);
      EXPECT_EQ(nearest.v, want[0].v);
    }
  }
}

// Queries below an inner node see only that node's part of the tree.
TEST(Octree, QueriesFromAnInnerNodeStayInsideIt) {
  const CRawMesh m = plane_mesh();
  COctree t;
  ASSERT_EQ(t.build_from_vbib(m, 4, 6, 0, 1.0f, nullptr), 1);
  const COctNode* low = nullptr;  // the root's child below all centre planes
  for (const COctNode* c : t.get_root()->get_children())
    if (c->get_octant() == 0) low = c;
  ASSERT_NE(low, nullptr);
  // Down through the floor at (-3, 0, -3), then on at (-3, 0, 3) upwards.
  const CRayForBox down(VEC(-3, 9, -3), VEC(0, -1, 0));
  OCTREE_INT_ITEM hit;
  ASSERT_TRUE(low->RayTestNearest(down, 0, 1e30f, hit));
  EXPECT_EQ(t.cal_int_detail(hit), VEC(-3, 0, -3));
  const CRayForBox up_elsewhere(VEC(-3, -9, 3), VEC(0, 1, 0));
  EXPECT_FALSE(low->RayTestNearest(up_elsewhere, 0, 1e30f, hit));
  std::vector<OCTREE_INT_ITEM> hits;
  EXPECT_FALSE(low->RayTest(up_elsewhere, 0, 1e30f, hits));
  EXPECT_TRUE(hits.empty());
  ASSERT_TRUE(t.RayTestNearest(up_elsewhere, 0, 1e30f, hit));
  EXPECT_EQ(t.cal_int_detail(hit), VEC(-3, 0, 3));
}

// Meshes at the edges of how the ray queries group faces: fewer faces than
// one block of four, exactly one block and one more, faces with the same
// centre that no split can part, a face across the whole scene among small
// ones, and a face with a vertex that is not a number.
struct SmallMeshCase {
  const char* what;
  CRawMesh (*make)();
};

CRawMesh one_face() {
  CRawMesh m;
  add_tri(m, VEC(0, 0, 0), 2);
  return m;
}

CRawMesh faces_in_a_row(int n) {
  CRawMesh m;
  for (int i = 0; i < n; ++i) add_tri(m, VEC(-6.0f + 3 * i, 0.5f * i, 0), 1.5f);
  return m;
}

// Two stacks of 40 copies of one triangle, the far stack first in the mesh,
// so that the nearest hit is a tie among the near stack's faces.
CRawMesh stacked_copies() {
  CRawMesh m;
  for (float z : {-3.0f, 3.0f})
    for (int i = 0; i < 40; ++i) add_tri(m, VEC(0.25f, 0.25f, z), 3);
  add_tri(m, VEC(8, 8, 8), 0.5f);  // so that the root is larger than the stacks
  return m;
}

CRawMesh big_among_small() {
  std::mt19937 rng(5);
  CRawMesh m = random_mesh(rng, 300, 0);
  m.positions.insert(m.positions.end(), {VEC(-11, -11, 0.1f), VEC(11, -11, -0.1f), VEC(0, 11, 0.05f)});
  const auto b = static_cast<std::uint32_t>(m.positions.size() - 3);
  m.faces.emplace_back(b, b + 1, b + 2);
  m.face_flags.push_back(0);
  return m;
}

CRawMesh with_a_nan_vertex() {
  CRawMesh m = faces_in_a_row(9);
  m.positions[m.faces[4].idx[1]].y = std::nanf("");
  return m;
}

TEST(Octree, SmallAndOddMeshesFindWhatTestingEveryFaceFinds) {
  const SmallMeshCase cases[] = {
      {"one face", one_face},
      {"four faces", [] { return faces_in_a_row(4); }},
      {"five faces", [] { return faces_in_a_row(5); }},
      {"stacked copies of one face", stacked_copies},
      {"a face across the scene among small ones", big_among_small},
      {"a face with a vertex that is not a number", with_a_nan_vertex},
  };
  for (const SmallMeshCase& c : cases) {
    SCOPED_TRACE(c.what);
    const CRawMesh m = c.make();
    COctree t;
    ASSERT_EQ(t.build_from_vbib(m, 2, 8, 0, 1.0f, nullptr), 1);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(-12, 12), off(-1.5f, 1.5f);
    int total = 0;
    for (int i = 0; i < 200; ++i) {
      // From around the scene towards a point near a face's centroid.
      const CFace& f = m.faces[static_cast<std::size_t>(i) % m.faces.size()];
      const VEC aim = (m.positions[f.idx[0]] + m.positions[f.idx[1]] + m.positions[f.idx[2]]) / 3.0f +
                      VEC(off(rng), off(rng), off(rng));
      const VEC o(pos(rng), pos(rng), (i % 2) ? 15.0f : -15.0f);
      const CRay ray(o, aim - o);
      std::vector<OCTREE_INT_ITEM> want = brute_force(m, ray, 0, 1e30f), got;
      EXPECT_EQ(t.RayTest(CRayForBox(ray), 0, 1e30f, got), !want.empty());
      sort_hits(want);
      sort_hits(got);
      ASSERT_EQ(got.size(), want.size()) << "ray " << i;
      for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(got[k].face, want[k].face) << "ray " << i;
      OCTREE_INT_ITEM nearest;
      ASSERT_EQ(t.RayTestNearest(CRayForBox(ray), 0, 1e30f, nearest), !want.empty()) << "ray " << i;
      if (!want.empty()) {
        EXPECT_EQ(nearest.face, want[0].face) << "ray " << i;
        EXPECT_EQ(nearest.dist, want[0].dist) << "ray " << i;
      }
      total += static_cast<int>(want.size());
    }
    EXPECT_GT(total, 50);
  }
  // Straight down through both stacks: every copy once, the near stack's
  // lowest face (40) nearest.
  const CRawMesh m = stacked_copies();
  COctree t;
  ASSERT_EQ(t.build_from_vbib(m, 2, 8, 0, 1.0f, nullptr), 1);
  const CRayForBox ray(VEC(0.25f, 0.25f, 20), VEC(0, 0, -1));
  std::vector<OCTREE_INT_ITEM> hits;
  ASSERT_TRUE(t.RayTest(ray, 0, 1e30f, hits));
  EXPECT_EQ(hits.size(), 80u);
  OCTREE_INT_ITEM nearest;
  ASSERT_TRUE(t.RayTestNearest(ray, 0, 1e30f, nearest));
  EXPECT_EQ(nearest.face, 40u);
}

// The root's ray queries and those below its children walk different forms;
// every hit lies in some child's cell, so the children together find what
// the root finds.
TEST(Octree, ChildrenTogetherFindWhatTheRootFinds) {
  std::mt19937 rng(21);
  const CRawMesh m = random_mesh(rng, 1500, 16);
  COctree t;
  ASSERT_EQ(t.build_from_vbib(m, 6, 7, 0, 1.0f, nullptr), 1);
  ASSERT_FALSE(t.get_root()->is_leaf());
  std::uniform_real_distribution<float> pos(-14, 14), dir(-1, 1);
  int total = 0;
  for (int i = 0; i < 300; ++i) {
    const CRayForBox ray(VEC(pos(rng), pos(rng), pos(rng)), VEC(dir(rng), dir(rng), dir(rng)));
    std::vector<OCTREE_INT_ITEM> root_hits, kid_hits;
    t.RayTest(ray, 0, 1e30f, root_hits);
    bool any = false;
    OCTREE_INT_ITEM best;
    for (const COctNode* c : t.get_root()->get_children()) {
      std::vector<OCTREE_INT_ITEM> h;
      c->RayTest(ray, 0, 1e30f, h);
      kid_hits.insert(kid_hits.end(), h.begin(), h.end());
      OCTREE_INT_ITEM n;
      if (c->RayTestNearest(ray, 0, 1e30f, n) && (!any || n.dist < best.dist || (n.dist == best.dist && n.face < best.face))) {
        best = n;
        any = true;
      }
    }
    sort_hits(root_hits);
    sort_hits(kid_hits);
    kid_hits.erase(std::unique(kid_hits.begin(), kid_hits.end(),
                               [](const OCTREE_INT_ITEM& a, const OCTREE_INT_ITEM& b) { return a.face == b.face; }),
                   kid_hits.end());
    ASSERT_EQ(kid_hits.size(), root_hits.size()) << "ray " << i;
    for (std::size_t k = 0; k < root_hits.size(); ++k) {
      EXPECT_EQ(kid_hits[k].face, root_hits[k].face);
      EXPECT_EQ(kid_hits[k].dist, root_hits[k].dist);
    }
    OCTREE_INT_ITEM nearest;
    ASSERT_EQ(t.RayTestNearest(ray, 0, 1e30f, nearest), any);
    if (any) {
      EXPECT_EQ(nearest.face, best.face);
      EXPECT_EQ(nearest.dist, best.dist);
    }
    total += static_cast<int>(root_hits.size());
  }
  EXPECT_GT(total, 300);
}

// The ray queries' arrays move from the heap to a mapping of their own once
// they reach a few megabytes. One tree rebuilt over meshes from well below
// that to well above it (for the triangle blocks, and at the top for the box
// groups too), then smaller again, must keep finding what testing every
// face finds.
TEST(Octree, LargeMeshesAcrossTheStorageSizeFindWhatTestingEveryFaceFinds) {
  COctree t;
  for (int grid : {100, 180, 280, 420, 60}) {
    SCOPED_TRACE(testing::Message() << 2 * grid * grid << " faces");
    std::mt19937 rng(static_cast<unsigned>(grid));
    const CRawMesh m = random_mesh(rng, grid, grid);
    ASSERT_EQ(t.build_from_vbib(m, 16, 12, 0, 1.0f, nullptr), 1);
    std::uniform_real_distribution<float> pos(-12, 12), dir(-1, 1);
    int found = 0;
    for (int i = 0; i < 60; ++i) {
      // Half the rays aimed at a face, half anywhere.
      const CFace& f = m.faces[rng() % m.faces.size()];
      const VEC o(pos(rng), 6 + pos(rng) / 4, pos(rng));
      const VEC aim = (m.positions[f.idx[0]] + m.positions[f.idx[1]] + m.positions[f.idx[2]]) / 3.0f;
      const CRay ray(o, (i % 2) ? aim - o : VEC(dir(rng), dir(rng), dir(rng)));
      std::vector<OCTREE_INT_ITEM> want = brute_force(m, ray, 0, 1e30f), got;
      sort_hits(want);
      t.RayTest(CRayForBox(ray), 0, 1e30f, got);
      sort_hits(got);
      ASSERT_EQ(got.size(), want.size()) << "ray " << i;
      for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(got[k].face, want[k].face) << "ray " << i;
      OCTREE_INT_ITEM nearest;
      ASSERT_EQ(t.RayTestNearest(CRayForBox(ray), 0, 1e30f, nearest), !want.empty()) << "ray " << i;
      if (!want.empty()) {
        EXPECT_EQ(nearest.face, want[0].face) << "ray " << i;
        EXPECT_EQ(nearest.dist, want[0].dist) << "ray " << i;
        ++found;
      }
    }
    EXPECT_GT(found, 25);
  }
}

TEST(Octree, RayListIsAppendedNotCleared) {
  std::mt19937 rng(9);
  CRawMesh m = random_mesh(rng, 100, 6);
  COctree t;
  ASSERT_EQ(t.build_from_vbib(m, 4, 6, 1, 1.0f, nullptr), 1);
  std::vector<OCTREE_INT_ITEM> hits(1, OCTREE_INT_ITEM{99999, 5, 0, 0});
  t.RayTest(CRayForBox(VEC(0, 20, 0), VEC(0, -1, 0)), 0, 100, hits);
  EXPECT_EQ(hits[0].face, 99999u);
  EXPECT_GT(hits.size(), 1u);  // the grid is below
}

TEST(Octree, BoxQueryFindsEveryTouchingFaceOnce) {
  std::mt19937 rng(13);
  CRawMesh m = random_mesh(rng, 2000, 20);
  COctree t;
  ASSERT_EQ(t.build_from_vbib(m, 6, 8, 1, 1.0f, nullptr), 1);
  std::uniform_real_distribution<float> pos(-12, 12), ext(0.01f, 6);
  for (int i = 0; i < 200; ++i) {
    const VEC c(pos(rng), pos(rng), pos(rng));
    const VEC h(ext(rng), ext(rng), ext(rng));
    const CBox q(c - h, c + h);
    std::vector<std::uint32_t> got;
    t.find_faces_int_with_box(q, got);
    const std::set<std::uint32_t> got_set(got.begin(), got.end());
    EXPECT_EQ(got_set.size(), got.size()) << "duplicates, box " << i;
    for (std::uint32_t f : got) ASSERT_LT(f, m.faces.size());
    for (std::uint32_t f = 0; f < m.faces.size(); ++f) {
      const CFace& fc = m.faces[f];
      if (tri_box_int(&q, &m.positions[fc.idx[0]], &m.positions[fc.idx[1]], &m.positions[fc.idx[2]])) {
        EXPECT_TRUE(got_set.count(f)) << "face " << f << " missing, box " << i;
      }
    }
  }
  // A box far outside the mesh finds nothing.
  std::vector<std::uint32_t> none;
  t.find_faces_int_with_box(CBox(VEC(100, 100, 100), VEC(101, 101, 101)), none);
  EXPECT_TRUE(none.empty());
}

}  // namespace

// UI rectangles: the grid built from four corners (positions, texture
// coordinates, indices), the grids that cannot be built, and pixel snapping.
#include <gtest/gtest.h>

#include <vector>

#include "render/simpdraw/simpdraw.h"

namespace {

// Corner 1 sits at y 21 and corner 2 at x 11, each one off corner 0, and rhw and diffuse differ
// too, so a value taken from the wrong corner fails an exact comparison.
std::vector<VER_RHW_DIF_TEX> corners() {
  // Corner 3 is never read: give it values that would show if it were.
  return {VER_RHW_DIF_TEX{10, 20, 0, 0.75f, 0xFF112233u, 0.0f, 0.25f},
          VER_RHW_DIF_TEX{110, 21, 0, 0.5f, 0xFF445566u, 1.0f, 0.5f},
          VER_RHW_DIF_TEX{11, 80, 0, 0.5f, 0xFF778899u, 0.125f, 1.0f},
          VER_RHW_DIF_TEX{999, 999, 9, 9, 0u, 9, 9}};
}

}  // namespace

TEST(UiRect, OneCellIsFourVerticesAndTwoTriangles) {
  CUiRect r;
  ASSERT_EQ(r.build_from_4corner(corners(), 1, 1), 1);
  ASSERT_EQ(r.get_vertices().size(), 4u);
  // The two triangles share the edge between vertices 1 and 2.
  EXPECT_EQ(r.get_indices(), (std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3}));
  const auto& v = r.get_vertices();
  // x from corners 0 and 1, y from corners 0 and 2.
  EXPECT_EQ(v[0].x, 10.0f); EXPECT_EQ(v[0].y, 20.0f);
  EXPECT_EQ(v[1].x, 110.0f); EXPECT_EQ(v[1].y, 20.0f);
  EXPECT_EQ(v[2].x, 10.0f); EXPECT_EQ(v[2].y, 80.0f);
  EXPECT_EQ(v[3].x, 110.0f); EXPECT_EQ(v[3].y, 80.0f);
  for (const auto& p : v) {
    // The corners carry z 0, so the expected 0.5 has to come from the class default; rhw and
    // diffuse are corner 0's for the whole grid, not blended.
    EXPECT_EQ(p.z, CUiRect::s_def_z);
    EXPECT_EQ(p.rhw, 0.75f);
    EXPECT_EQ(p.diffuse, 0xFF112233u);
  }
  // tu runs from corner 0 to corner 1 and tv from corner 0 to corner 2; corner 1's tv of 0.5 and
  // corner 2's tu of 0.125 play no part.
  EXPECT_EQ(v[3].tu, 1.0f);
  EXPECT_EQ(v[3].tv, 1.0f);
  EXPECT_EQ(v[0].tv, 0.25f);
}

TEST(UiRect, GridInterpolatesRowAfterRow) {
  CUiRect r;
  // Unequal counts make swapped columns and rows show: 5 x 4 = 20 vertices and 72 indices.
  const int C = 4, R = 3;
  ASSERT_EQ(r.build_from_4corner(corners(), C, R), 1);
  ASSERT_EQ(r.get_vertices().size(), std::size_t((C + 1) * (R + 1)));
  ASSERT_EQ(r.get_indices().size(), std::size_t(C * R * 6));
  const auto c = corners();
  for (int j = 0; j <= R; ++j)
    for (int i = 0; i <= C; ++i) {
      const auto& p = r.get_vertices()[std::size_t(j * (C + 1) + i)];
      const double u = double(i) / C, w = double(j) / R;
      // Positions reach 110, where neighbouring floats lie about 8e-6 apart, so they get a wider
      // tolerance than texture coordinates.
      EXPECT_NEAR(p.x, (1 - u) * c[0].x + u * c[1].x, 1e-4);
      EXPECT_NEAR(p.y, (1 - w) * c[0].y + w * c[2].y, 1e-4);
      EXPECT_NEAR(p.tu, (1 - u) * c[0].tu + u * c[1].tu, 1e-6);
      EXPECT_NEAR(p.tv, (1 - w) * c[0].tv + w * c[2].tv, 1e-6);
    }
  // Cell (row 2, column 3): n = 2 * 5 + 3.
  const std::size_t cell = std::size_t((2 * C + 3) * 6);
  const std::vector<std::uint16_t> got(r.get_indices().begin() + long(cell), r.get_indices().begin() + long(cell) + 6);
  // The row below starts C + 1 = 5 vertices later, which gives 18 and 19 under 13 and 14.
  EXPECT_EQ(got, (std::vector<std::uint16_t>{13, 14, 18, 18, 14, 19}));
}

TEST(UiRect, GridsThatCannotBeBuiltAreRefused) {
  CUiRect r;
  // A good 2 x 2 grid comes first, so each refusal can be seen to keep its 9 vertices.
  ASSERT_EQ(r.build_from_4corner(corners(), 2, 2), 1);
  const auto before = r.get_vertices().size();
  struct Case {
    int columns, rows;
    std::size_t corner_count;
  };
  // Counts are cells, not vertices: 256 x 256 needs 257 * 257 = 66049 vertices, too many for
  // 16-bit indices. The last case has a valid size but only two corners.
  const Case refused[] = {{0, 3, 4}, {3, 0, 4}, {-1, 2, 4}, {256, 256, 4}, {65536, 1, 4}, {2, 2, 2}};
  for (const Case& c : refused) {
    auto cs = corners();
    cs.resize(c.corner_count);
    EXPECT_EQ(r.build_from_4corner(cs, c.columns, c.rows), 0) << c.columns << " x " << c.rows;
    EXPECT_EQ(r.get_vertices().size(), before);
  }
  // 256 x 256 vertices is the most 16-bit indices reach.
  ASSERT_EQ(r.build_from_4corner(corners(), 255, 255), 1);
  EXPECT_EQ(r.get_vertices().size(), 65536u);
  std::uint16_t top = 0;
  for (std::uint16_t i : r.get_indices()) top = i > top ? i : top;
  EXPECT_EQ(top, 65535);
  r.clear();
  EXPECT_TRUE(r.get_vertices().empty());
  EXPECT_TRUE(r.get_indices().empty());
}

TEST(UiRect, SnapsToPixelCentres) {
  struct Case {
    VEC2 in;
    VEC out;
  };
  // Each expected value is the nearest whole number less one half: 10.4 gives 10 - 0.5 = 9.5, and
  // 3.5 counts as 4, so it stays 3.5.
  const Case cases[] = {{VEC2(10.4f, 20.6f), VEC(9.5f, 20.5f, 0.5f)},
                        {VEC2(0.0f, 0.49f), VEC(-0.5f, -0.5f, 0.5f)},
                        {VEC2(3.5f, 7.0f), VEC(3.5f, 6.5f, 0.5f)}};
  for (const Case& c : cases) {
    VEC out;
    CUiRect::vec2to3(c.in, out);
    EXPECT_EQ(out, c.out);
  }
  EXPECT_EQ(CUiRect::s_def_z, 0.5f);
  EXPECT_EQ(CUiRect::s_def_rhw, 1.0f);
}

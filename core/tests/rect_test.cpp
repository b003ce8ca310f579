// Float rectangles, identifiers and bit sets (with the bit-set file format).
#include "core/math/bitset.h"
#include "core/math/guid.h"
#include "core/math/rect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "testsupport/testsupport.h"

namespace {

struct Viewport {  // the fields a device viewport has
  unsigned X = 0, Y = 0, Width = 0, Height = 0;
  // Values other than 0 and 1, so that a call which reset the depth range would be noticed.
  float MinZ = 0.25f, MaxZ = 0.75f;
};
// Two signed corners, where Viewport has a corner and an unsigned size; the two conversions round
// differently because of that.
struct ClearRect {
  long x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Lowest byte first on any host: 0x80000001 becomes 01 00 00 80.
std::string le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

}  // namespace

TEST(FRect, MapsAndRoundsToPixels) {
  FRect r(0.25f, 0.5f, 0.75f, 1);
  // Reads r as fractions of the given rectangle, 400 wide and 200 high from (100, 0): the left
  // side is 100 + 0.25 * 400 = 200 and the top 0.5 * 200 = 100.
  r.multiply_crect(IRect(100, 0, 500, 200));
  EXPECT_EQ(r, FRect(200, 100, 400, 200));
  // Halves go up for positive values, but -0.7 becomes 0 and not -1. That fits adding 0.5 and
  // cutting toward zero: -0.2 becomes 0.
  EXPECT_EQ(FRect(0.5f, 1.49f, 2.5f, -0.7f).convert_to_crect(), IRect(1, 1, 3, 0));
  Viewport vp;
  FRect(10.4f, 20.6f, 110.5f, 70.6f).apply_to_vport(vp);
  EXPECT_EQ(vp.X, 10u);
  EXPECT_EQ(vp.Y, 21u);
  // The size is rounded from the exact difference, 110.5 - 10.4 = 100.1. Rounding the corners
  // first would give 111 - 10 = 101.
  EXPECT_EQ(vp.Width, 100u);
  EXPECT_EQ(vp.Height, 50u);
  EXPECT_EQ(vp.MinZ, 0.25f);
  EXPECT_EQ(vp.MaxZ, 0.75f);
  ClearRect cr;
  FRect(0.5f, 1.49f, 2.5f, 3.6f).apply_to_D3DRECT(cr);
  EXPECT_EQ(cr.x1, 1);
  EXPECT_EQ(cr.y1, 1);
  EXPECT_EQ(cr.x2, 3);
  EXPECT_EQ(cr.y2, 4);
  FRect from;
  from.set_from_vport(vp);
  // The far corner is rebuilt from the rounded viewport: 10 + 100 and 21 + 50, so the original
  // 110.5 does not come back.
  EXPECT_EQ(from, FRect(10, 21, 110, 71));
  from.set_from_d3drect(cr);
  EXPECT_EQ(from, FRect(1, 1, 3, 4));
  from = IRect(-1, 2, 3, 4);
  EXPECT_EQ(from, FRect(-1, 2, 3, 4));
  EXPECT_EQ(INIT_3D_AERA, FRect(0, 0, 1, 1));
}

TEST(FRect, ShapeOperations) {
  // Both pairs of sides are the wrong way round, which counts as having no size until they are
  // swapped.
  FRect r(5, 6, 1, 2);
  EXPECT_FALSE(r.is_have_size());
  r.normalize_self();
  EXPECT_EQ(r, FRect(1, 2, 5, 6));
  EXPECT_TRUE(r.is_have_size());
  EXPECT_EQ(r.width(), 4.0f);
  EXPECT_EQ(r.v2(), VEC2(1, 6));
  // Returns a moved copy; r stays at (1, 2), as the next check shows.
  EXPECT_EQ(r.get_offset(VEC2(1, -1)), FRect(2, 1, 6, 5));
  r.set_width(10);
  r.set_height(1);
  EXPECT_EQ(r, FRect(1, 2, 11, 3));
  // The right and bottom edges belong to the inside.
  EXPECT_TRUE(r.is_pt_inside(IPoint(11, 3)));
  EXPECT_FALSE(r.is_pt_inside(IPoint(12, 3)));
  r.set_zero();
  EXPECT_TRUE(r.is_zero());

  FRect a(0, 0, 10, 10);
  // Without a real overlap the result is 0 and a keeps its value; with one, a is cut down to the
  // common part.
  EXPECT_EQ(a.intsect_with_rect(FRect(10, 0, 20, 10)), 0);  // only an edge in common
  EXPECT_EQ(a, FRect(0, 0, 10, 10));
  EXPECT_EQ(a.intsect_with_rect(FRect(5, -5, 20, 8)), 1);
  EXPECT_EQ(a, FRect(5, 0, 10, 8));

  FRect t(1, 2, 3, 4);
  t.transf_frect(nullptr);
  EXPECT_EQ(t, FRect(1, 2, 3, 4));
  // Scaling comes first, then the shift: x runs from 1 * 2 + 10 = 12 to 3 * 2 + 10 = 16, y from 2
  // * 3 + 20 = 26 to 4 * 3 + 20 = 32. The other order would start x at 22.
  const MAT m = MAT::get_scaling_matrix(2, 3, 1) * MAT::get_pan_matrix(10, 20, 0);
  t.transf_frect(&m);
  EXPECT_EQ(t, FRect(12, 26, 16, 32));
}

TEST(FRect, NearestSideForResizing) {
  // The side middles are at x 150 and y 130. (203, 130) is near the right edge and also near its
  // middle, and the middle wins; (130, 160) is on the bottom edge but far from its middle.
  const FRect r(100, 100, 200, 160);
  const struct {
    IPoint p;
    int want;
  } cases[] = {
      {IPoint(102, 102), FRect::CORNER_LEFT_TOP},     {IPoint(198, 158), FRect::CORNER_RIGHT_BOTTOM},
      {IPoint(203, 130), FRect::MID_RIGHT},           {IPoint(150, 98), FRect::MID_TOP},
      {IPoint(130, 160), FRect::SIDE_BOTTOM},         {IPoint(97, 120), FRect::SIDE_LEFT},
      {IPoint(150, 130), FRect::INSIDE},              {IPoint(400, 400), FRect::OUTSIDE},
      {IPoint(104, 100), FRect::CORNER_LEFT_TOP},  // corner beats the top edge
  };
  for (const auto& c : cases) EXPECT_EQ(r.get_nearest_side(c.p, 5), c.want) << c.p.x << "," << c.p.y;
}

TEST(FRect, BorderStripsAroundTheInnerArea) {
  IRect out[4];
  get_border_rects(IRect(0, 0, 100, 100), IRect(10, 20, 90, 80), out);
  // The order is top, left, right, bottom. Top and bottom take the full outer width, left and
  // right just the inner height, so the strips do not overlap at the corners.
  EXPECT_EQ(out[0], IRect(0, 0, 100, 20));
  EXPECT_EQ(out[1], IRect(0, 20, 10, 80));
  EXPECT_EQ(out[2], IRect(90, 20, 100, 80));
  EXPECT_EQ(out[3], IRect(0, 80, 100, 100));
  // An inner area reaching past the outer one: strips stay inside the outer.
  get_border_rects(IRect(0, 0, 100, 100), IRect(50, 50, 150, 150), out);
  EXPECT_EQ(out[0], IRect(0, 0, 100, 50));
  EXPECT_EQ(out[1], IRect(0, 50, 50, 100));
  EXPECT_TRUE(out[2].is_empty());
  EXPECT_TRUE(out[3].is_empty());
  get_border_rects(IRect(0, 0, 10, 10), IRect(20, 20, 30, 30), out);
  // An inner area wholly outside gives four default rectangles, not strips that cover the outer
  // one.
  for (const IRect& r : out) EXPECT_EQ(r, IRect());
}

TEST(Guid, TextOrderAndGeneration) {
  CGuid g;
  EXPECT_TRUE(g.is_zero());
  g.Data1 = 1;
  g.Data2 = 2;
  g.Data3 = 3;
  const std::uint8_t d4[8] = {4, 5, 6, 7, 8, 9, 0x0A, 0x0B};
  for (int i = 0; i < 8; ++i) g.Data4[i] = d4[i];
  // Hexadecimal without leading zeros. Data4 is printed as two little-endian words, so the bytes 4
  // 5 6 7 read 07060504 and lose the first 0.
  EXPECT_EQ(g.get_str(), "1-2-3-7060504-b0a0908");
  EXPECT_FALSE(g.is_zero());

  CGuid lo, hi;
  // Data1 must compare as unsigned; as a signed number 0x80000000 would be negative and sort
  // first.
  lo.Data1 = 0x7FFFFFFF;
  hi.Data1 = 0x80000000u;
  EXPECT_TRUE(lo < hi);
  EXPECT_FALSE(hi < lo);
  // Data4 compares as two little-endian words: byte 3 outweighs byte 0.
  CGuid a, b;
  a.Data4[0] = 0xFF;
  b.Data4[3] = 0x01;
  EXPECT_TRUE(a < b);
  CGuid c = b;
  EXPECT_TRUE(c == b);
  c.Data4[7] = 1;
  EXPECT_TRUE(c != b);
  EXPECT_TRUE(b < c);

  std::set<CGuid> seen;
  for (int i = 0; i < 1000; ++i) {
    const CGuid n = CGuid::s_gen_new();
    EXPECT_FALSE(n.is_zero());
    // The top four bits of Data3 hold the UUID version, 4 for random ones.
    EXPECT_EQ(n.Data3 >> 12, 4);
    seen.insert(n);
  }
  EXPECT_EQ(seen.size(), 1000u);
  EXPECT_TRUE(CGuid::s_gen_zero().is_zero());
}

TEST(Bitset, BitsAndBuffer) {
  CBitset s(32, 0);
  EXPECT_EQ(s.GetBufLenInByte(), 8);  // 32 / 32 + 1 words
  EXPECT_FALSE(s.HaveSet());
  s.Set(31);
  // IsSet returns the masked word, not 0 or 1. For bit 31 that is negative, so callers must
  // compare with 0 and not ask for a value above it.
  EXPECT_EQ(s.IsSet(31), static_cast<int>(0x80000000u));
  EXPECT_LT(s.IsSet(31), 0);
  // Flip returns the new state of the bit. The two flips cancel out, so bits 31 and 5 are the ones
  // counted below.
  EXPECT_EQ(s.Flip(3), 1);
  EXPECT_EQ(s.Flip(3), 0);
  s.Set(5);
  EXPECT_EQ(s.GetSetCount(), 2);
  s.FlipAll();
  EXPECT_EQ(s.GetSetCount(), 30);
  EXPECT_EQ(s.GetBits()[1], 0u);  // the spare word is untouched
  s.UnSet(0);
  EXPECT_FALSE(s.IsSet(0));

  CBitset none;
  EXPECT_EQ(none.GetSize(), 0);
  // The rule of size / 32 + 1 words does not hold for an empty set, which has no buffer.
  EXPECT_EQ(none.GetBufLenInByte(), 0);
  EXPECT_EQ(none.GetBits(), nullptr);
  EXPECT_FALSE(none.HaveSet());

  CBitset same(40, 0);
  same.Resize(40, 1);  // same size: only refilled, spare bits included
  // 40 bits use 8 bits of the second word, yet the whole word is filled.
  EXPECT_EQ(same.GetBits()[1], 0xFFFFFFFFu);
  EXPECT_TRUE(same.HaveSet());
  CBitset copy = same;
  copy.UnSet(1);
  EXPECT_TRUE(same.IsSet(1));
  EXPECT_NE(copy.GetBits(), same.GetBits());
}

TEST(Bitset, FileLayoutAndDamagedFiles) {
  lftest::TempDir dir;
  CBitset s(33, 0);
  s.Set(0);
  s.Set(32);
  const std::string path = (dir.path() / "marks.bits").string();
  ASSERT_EQ(s.SaveTo(path), 1);
  // The file is the bit count and then the words. Bits 0 and 32 are the lowest bit of their words,
  // so both words are 1.
  EXPECT_EQ(lftest::TempDir::read(path), le32(33) + le32(1) + le32(1));
  CBitset empty;
  ASSERT_EQ(empty.SaveTo(path), 1);
  EXPECT_EQ(lftest::TempDir::read(path), le32(0));

  CBitset loaded(5, 1);
  ASSERT_EQ(loaded.LoadFrom(dir.write("ok.bits", le32(40) + le32(0x80000001u) + le32(0xFF)).string()), 1);
  EXPECT_EQ(loaded.GetSize(), 40);
  EXPECT_TRUE(loaded.IsSet(0));
  EXPECT_TRUE(loaded.IsSet(31));
  EXPECT_TRUE(loaded.IsSet(39));
  // Two bits from 0x80000001 and eight from 0xFF.
  EXPECT_EQ(loaded.GetSetCount(), 10);
  ASSERT_EQ(loaded.LoadFrom(dir.write("zero.bits", le32(0)).string()), 1);
  EXPECT_EQ(loaded.GetSize(), 0);

  // The count decides how much is read and allocated: it must fit the file.
  const struct {
    // The word count follows size / 32 + 1, so the 64 bits of the second case need three words and
    // two are present. 0xFFFFFFF0 is -16 as a signed count.
    const char* name;
    std::string bytes;
  } damaged[] = {
      {"huge count", le32(0x7FFFFFFF)},
      {"one word short", le32(64) + le32(1) + le32(2)},
      {"negative count", le32(0xFFFFFFF0u) + le32(0)},
      {"cut count", std::string("\x05\x00", 2)},
      {"empty", ""},
  };
  // A size and a bit that a failed load has to leave alone.
  CBitset keep(10, 0);
  keep.Set(4);
  for (const auto& d : damaged) {
    EXPECT_EQ(keep.LoadFrom(dir.write(std::string(d.name) + ".bits", d.bytes).string()), 0) << d.name;
    EXPECT_EQ(keep.GetSize(), 10) << d.name;
    EXPECT_TRUE(keep.IsSet(4)) << d.name;
  }
  EXPECT_EQ(keep.LoadFrom((dir.path() / "missing.bits").string()), 0);
  EXPECT_EQ(keep.SaveTo((dir.path() / "no" / "such" / "folder.bits").string()), 0);
}

/*
 * Checks how colour adjustment parameters become a 256-entry lookup table, how colours are mapped
 * through it, and how the parameters are saved to and loaded from pak nodes. Each table entry
 * packs four results, one byte per channel, so a colour is adjusted by looking up each of its
 * bytes and taking the matching byte of that entry. The curve tests change one parameter on one
 * channel and expect the other channels to stay the identity. Later tests feed in extreme values,
 * then write nodes to a temporary pak, close it and reopen it for reading.
 */
#include "core/coloradj/coloradj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/pak/pakfile.h"
#include "testsupport/testsupport.h"

namespace {

// Byte k (0 = bits 24..31, 3 = bits 0..7) of entry i.
int at(const ColorMatchTab& t, int i, int k) { return int((t.entry[i] >> (24 - 8 * k)) & 255); }

ColorMatchTab table_of(const COLOR_ADJ_DATA& d) {
  ColorMatchTab t;
  CColorAdjFun::cal_match_tab(d, t);
  return t;
}

// The conditional picks the component itself, not a copy, so the assignment lands in `v`. Channels
// 0 to 3 are x, y, z, w, matching the byte order that `at` reads; any other k would fall through
// to w.
void set_component(float4& v, int k, float f) { (k == 0 ? v.x : k == 1 ? v.y : k == 2 ? v.z : v.w) = f; }

}  // namespace

TEST(ColorAdj, DefaultsHaveNoEffectAndGiveTheIdentity) {
  COLOR_ADJ_DATA d;
  EXPECT_EQ(d.have_effect(), 0);
  EXPECT_EQ(d.gamma_coe, 3.0f);
  const ColorMatchTab t = table_of(d);
  // Multiplying by 0x01010101 repeats the input in all four bytes: 0x80 gives 0x80808080.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(t.entry[i], std::uint32_t(i) * 0x01010101u) << i;
  ColorMatchTab fresh;
  EXPECT_EQ(std::memcmp(fresh.entry, t.entry, sizeof t.entry), 0);

  COLOR_ADJ_DATA other;
  // The exponent alone counts as an effect, even with every gamma component at its default.
  other.gamma_coe = 2.0f;
  EXPECT_EQ(other.have_effect(), 1);
  EXPECT_EQ(other.is_same(d), 0);
  other.reset_default();
  // One unit away from the default, in the last channel only, so a comparison that skipped w or
  // allowed some slack would miss it.
  set_component(other.contrast, 3, 129.0f);
  EXPECT_EQ(other.is_same(d), 0);
  EXPECT_EQ(other.have_effect(), 1);
}

// Each parameter alone on one channel, against the curve it should follow;
// the other channels stay the identity.
TEST(ColorAdj, SingleParameterCurves) {
  struct Case {
    const char* name;
    // A pointer to member lets one loop drive all four parameters; `expected` is a plain function
    // pointer, which the lambdas convert to because they capture nothing.
    float4 COLOR_ADJ_DATA::*field;
    float value;
    float exponent;
    int (*expected)(int i, float e);
  };
  // 128 is neutral for each parameter. For scale, every 8 units away from it is one more factor of
  // 1.1: 136 gives 1.1, 120 gives 1/1.1, and 160 is 32 units up, hence the fourth power, about
  // 1.46.
  const Case cases[] = {
      {"brightness 138 adds 10", &COLOR_ADJ_DATA::brightness, 138, 3,
       [](int i, float) { return std::min(255, i + 10); }},
      {"brightness 0 takes 128", &COLOR_ADJ_DATA::brightness, 0, 3, [](int i, float) { return std::max(0, i - 128); }},
      {"contrast 256 is 5i - 512", &COLOR_ADJ_DATA::contrast, 256, 3,
       [](int i, float) { return std::clamp(5 * i - 512, 0, 255); }},
      {"contrast 0 is 128", &COLOR_ADJ_DATA::contrast, 0, 3, [](int, float) { return 128; }},
      {"gamma 256 is the 1/e power", &COLOR_ADJ_DATA::gamma, 256, 3,
       [](int i, float e) { return int(255.0f * std::pow(float(i) / 255.0f, 1.0f / e)); }},
      {"gamma 0 is the e power", &COLOR_ADJ_DATA::gamma, 0, 3,
       [](int i, float e) { return int(255.0f * std::pow(float(i) / 255.0f, e)); }},
      {"gamma 256 with exponent 2", &COLOR_ADJ_DATA::gamma, 256, 2,
       [](int i, float e) { return int(255.0f * std::pow(float(i) / 255.0f, 1.0f / e)); }},
      {"scale 136 multiplies by 1.1", &COLOR_ADJ_DATA::scale, 136, 3,
       [](int i, float) { return std::min(255, int(1.1 * i)); }},
      {"scale 120 divides by 1.1", &COLOR_ADJ_DATA::scale, 120, 3,
       [](int i, float) { return int(std::pow(1.1, -1.0) * i); }},
      {"scale 160 multiplies by 1.1 to the 4th", &COLOR_ADJ_DATA::scale, 160, 3,
       [](int i, float) { return std::min(255, int(std::pow(1.1, 4.0) * i)); }},
  };
  for (const Case& c : cases) {
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(testing::Message() << c.name << ", channel " << k);
      COLOR_ADJ_DATA d;
      d.gamma_coe = c.exponent;
      set_component(d.*c.field, k, c.value);
      const ColorMatchTab t = table_of(d);
      // Results are compared exactly after truncation to int, so a change in rounding or precision
      // can show up as a difference of one.
      for (int i = 0; i < 256; ++i)
        for (int other = 0; other < 4; ++other)
          ASSERT_EQ(at(t, i, other), other == k ? c.expected(i, c.exponent) : i) << "input " << i;
    }
  }
}

TEST(ColorAdj, SpotValuesOfTheEdgeCases) {
  COLOR_ADJ_DATA d;
  set_component(d.scale, 1, 136);
  EXPECT_EQ(at(table_of(d), 200, 1), 220);
  set_component(d.scale, 1, 120);
  // 200 / 1.1 is 181.8, and the fraction is dropped rather than rounded.
  EXPECT_EQ(at(table_of(d), 200, 1), 181);
  d.reset_default();
  set_component(d.contrast, 2, 256);
  const ColorMatchTab t = table_of(d);
  // The edges of the clamp on 5i - 512: 102 gives -2, held at 0, while 103 gives 3; 153 gives 253,
  // while 154 gives 258, held at 255.
  EXPECT_EQ(at(t, 102, 2), 0);
  EXPECT_EQ(at(t, 103, 2), 3);
  EXPECT_EQ(at(t, 153, 2), 253);
  EXPECT_EQ(at(t, 154, 2), 255);
}

TEST(ColorAdj, StepsApplyInOrderOnTheInputValue) {
  // Contrast halfway down and brightness +20: x2 = trunc(128 x 0.5 + 0.5 x i), x3 = x2 + 20.
  COLOR_ADJ_DATA d;
  set_component(d.contrast, 3, 64);
  set_component(d.brightness, 3, 148);
  const ColorMatchTab t = table_of(d);
  // Input 0 shows the order: contrast first gives 64 + 20 = 84, whereas brightness first would
  // have its 20 halved and give 74. The sum peaks at 191 + 20 = 211 for input 255, so the upper
  // clamp is not reached here.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(at(t, i, 3), std::min(255, int(64.0f + 0.5f * float(i)) + 20)) << i;
}

TEST(ColorAdj, TableLookups) {
  ColorMatchTab id;
  // adjust_colorref clears the top byte even with an identity table; adjust_argb keeps it as a
  // fourth channel.
  EXPECT_EQ(CColorAdjFun::adjust_colorref(id, 0xFF102030u), 0x00102030u);
  EXPECT_EQ(CColorAdjFun::adjust_argb(id, 0xFF102030u), 0xFF102030u);
  ColorMatchTab t;
  // Each byte position gets a different function of i, so a lookup that mixed up channels would
  // show. For 0x10204080: 255 - 0x10 is 0xEF, 0x20 / 2 is 0x10, 0x40 ^ 1 is 0x41, and the lowest
  // byte is 7 for any input.
  for (std::uint32_t i = 0; i < 256; ++i) t.entry[i] = ((255 - i) << 24) | (i / 2) << 16 | (i ^ 1) << 8 | 7;
  EXPECT_EQ(CColorAdjFun::adjust_argb(t, 0x10204080u), (0xEFu << 24) | (0x10u << 16) | (0x41u << 8) | 7u);
  EXPECT_EQ(CColorAdjFun::adjust_colorref(t, 0x10204080u), (0x10u << 16) | (0x41u << 8) | 7u);
}

TEST(ColorAdj, ParametersOutsideTheirRangeStayDefined) {
  // Exponents of zero, below zero or not a number, and far-out parameters,
  // must give tables within 0..255 (the sanitizer build checks the conversions).
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float e : {0.0f, -2.0f, nan, inf, 1e-30f, 1e30f}) {
    COLOR_ADJ_DATA d;
    d.gamma_coe = e;
    // Gamma 0 raises to the power e and 256 to 1/e, so both directions meet each bad exponent.
    // Used as it is, an exponent of 0 would turn input 0 into pow(0, 0) = 1, that is 255, and 1/e
    // would divide by zero.
    float4_set_all(d.gamma, 0);
    const ColorMatchTab down = table_of(d);
    float4_set_all(d.gamma, 256);
    const ColorMatchTab up = table_of(d);
    // Ends of the curve: 0 stays 0 and 255 stays 255 for any usable exponent.
    EXPECT_EQ(at(down, 0, 1), 0) << e;
    EXPECT_EQ(at(up, 255, 1), 255) << e;
  }
  // A negative exponent is taken as the smallest allowed one, so 1/e is large but finite.
  COLOR_ADJ_DATA d;
  d.gamma_coe = -1;
  float4_set_all(d.gamma, 256);
  EXPECT_EQ(at(table_of(d), 128, 0), int(255.0f * std::pow(128.0f / 255.0f, 1.0f / COLOR_ADJ_DATA::kMinGammaCoe)));
  // Input 0 is listed apart from 1 because a factor that overflows to infinity gives NaN when
  // multiplied by 0; the table must still hold 0 there and 255 from input 1 on.
  struct Far {
    float4 COLOR_ADJ_DATA::*field;
    float value;
    int at0, at1, at255;  // results for the inputs 0, 1 and 255
  };
  // A parameter that is not a number gives 0 for all three inputs, not the neutral curve.
  const Far far[] = {
      {&COLOR_ADJ_DATA::scale, 1e12f, 0, 255, 255},    // an overflowing factor saturates
      {&COLOR_ADJ_DATA::scale, -1e12f, 0, 0, 0},        // a vanishing factor gives 0
      {&COLOR_ADJ_DATA::scale, nan, 0, 0, 0},
      {&COLOR_ADJ_DATA::brightness, 1e12f, 255, 255, 255},
      {&COLOR_ADJ_DATA::brightness, -inf, 0, 0, 0},
      {&COLOR_ADJ_DATA::contrast, nan, 0, 0, 0},
  };
  for (const Far& f : far) {
    SCOPED_TRACE(f.value);
    COLOR_ADJ_DATA x;
    set_component(x.*f.field, 2, f.value);
    const ColorMatchTab t = table_of(x);
    EXPECT_EQ(at(t, 0, 2), f.at0);
    EXPECT_EQ(at(t, 1, 2), f.at1);
    EXPECT_EQ(at(t, 255, 2), f.at255);
    EXPECT_EQ(at(t, 77, 1), 77);  // other channels untouched
  }
}

class ColorAdjNodes : public lftest::TempEnvTest {
 protected:
  lftest::MessageBoxRecorder boxes;
};

TEST_F(ColorAdjNodes, SavedKeysReadBackInOrder) {
  COLOR_ADJ_DATA d;
  // Sixteen different values, so a swapped component or two keys written under each other's names
  // cannot pass the comparison after loading.
  d.gamma = float4(1, 2, 3, 4);
  d.scale = float4(5, 6, 7, 8);
  d.brightness = float4(9, 10, 11, 12);
  d.contrast = float4(13, 14, 15, 16);
  d.gamma_coe = 2.5f;
  const std::string path = (dir.path() / "adj.tpk").string();
  {
    CPakFile pak;
    ASSERT_EQ(pak.create(path), 1);
    d.save_col_adj_data_to_node(pak.get_root(), "color_adj_data");
    // A second node of the same name is refused by the pak file.
    d.save_col_adj_data_to_node(pak.get_root(), "color_adj_data");
    EXPECT_EQ(boxes.count(), 1u);
    // The file has to be closed before it is opened again below.
    EXPECT_EQ(pak.close_file(), 1);
  }
  CPakFile in;
  ASSERT_EQ(in.open(path, 1), 1);
  // The refused second save must not leave an extra node behind.
  ASSERT_EQ(in.get_root()->get_children().size(), 1u);
  CPakNode* node = in.get_root()->find("color_adj_data");
  ASSERT_NE(node, nullptr);
  const std::vector<std::pair<std::string, int>> want = {
      {"LF_TYPE", NODE_STR32}, {"gamma", NODE_FLOAT4},    {"scale", NODE_FLOAT4},
      {"brightness", NODE_FLOAT4}, {"contrast", NODE_FLOAT4}, {"gamma_coe", NODE_FLOAT}};
  const std::vector<CPakNode*> children = node->get_children().to_vector();
  // An assert, not an expect: the loop below indexes `children` by the size of `want`.
  ASSERT_EQ(children.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(children[i]->get_name(), want[i].first);
    EXPECT_EQ(children[i]->get_node_type(), want[i].second);
  }
  std::string type;
  ASSERT_NE(node->find_text("LF_TYPE", NODE_STR32, type, 0), nullptr);
  EXPECT_EQ(type, "COLOR_ADJ_DATA");
  COLOR_ADJ_DATA back;
  ASSERT_EQ(back.load_col_adj_data_from_node(node), 1);
  EXPECT_EQ(back.is_same(d), 1);
  // Still the one message from the refused save, so loading added none.
  EXPECT_EQ(boxes.count(), 1u);
}

TEST_F(ColorAdjNodes, MissingKeysTakeDefaultsAndOtherTypesAreRefused) {
  const std::string path = (dir.path() / "partial.tpk").string();
  {
    CPakFile pak;
    ASSERT_EQ(pak.create(path), 1);
    CPakNode* partial = pak.get_root()->create_dir_node("partial");
    partial->create_data_node("LF_TYPE", NODE_STR32, "COLOR_ADJ_DATA");
    const float coe = 1.5f;
    partial->create_data_node("gamma_coe", NODE_FLOAT, &coe);
    CPakNode* other = pak.get_root()->create_dir_node("other");
    other->create_data_node("LF_TYPE", NODE_STR32, "TexFileCreateOpt");
    ASSERT_EQ(pak.close_file(), 1);
  }
  CPakFile in;
  ASSERT_EQ(in.open(path, 1), 1);
  COLOR_ADJ_DATA d;
  // Set away from the default beforehand: loading must put absent keys back to their defaults, not
  // leave what the object held.
  d.gamma = float4(1, 1, 1, 1);
  ASSERT_EQ(d.load_col_adj_data_from_node(in.get_root()->find("partial")), 1);
  COLOR_ADJ_DATA want;
  want.gamma_coe = 1.5f;
  EXPECT_EQ(d.is_same(want), 1);
  // A marker value, to show that a node of another type is turned down before any field is reset.
  // That refusal and the null node report only through the result, with no message box.
  d.scale = float4(3, 3, 3, 3);
  EXPECT_EQ(d.load_col_adj_data_from_node(in.get_root()->find("other")), 0);
  EXPECT_EQ(d.scale, float4(3, 3, 3, 3));  // untouched
  EXPECT_EQ(d.load_col_adj_data_from_node(nullptr), 0);
  EXPECT_EQ(boxes.count(), 0u);
}

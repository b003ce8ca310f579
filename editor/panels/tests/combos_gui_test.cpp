// The value combo boxes: what each fill offers, under which texts, and that
// a fill leaves nothing chosen and nothing of the list before.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "editor/panels/combos/valuecombos.h"
#include "outside/lf3d/world.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfui/iconfun.h"

namespace {

using Ints = std::vector<int>;
using Texts = std::vector<std::string>;

// The texts come from the widget while the values are a separate list in the combo, so comparing
// both shows whether the two have drifted apart.
Texts texts(const CIntCombo& c) {
  Texts t;
  for (int i = 0; i < c.count(); ++i) t.push_back(c.itemText(i).toStdString());
  return t;
}

// The list as it stands: values and texts agree in number, nothing chosen.
void expect_filled(const CIntCombo& c, const Ints& values, const Texts& names) {
  EXPECT_EQ(c.values, values);
  EXPECT_EQ(texts(c), names);
  // QComboBox selects the first entry by itself when one is added to an empty list, so a fill must
  // set the index back to -1. The value then reads -1 too, which is why no list may use -1 as a
  // real value.
  EXPECT_EQ(c.currentIndex(), -1);
  EXPECT_EQ(c.get_cur_value(), -1);
}

// The five differ only in their top byte, 0x31 to 0x35.
constexpr int kDxt1 = 0x31545844, kDxt2 = 0x32545844, kDxt3 = 0x33545844, kDxt4 = 0x34545844, kDxt5 = 0x35545844;

TEST(ValueCombos, FixedVocabularies) {
  CBlendOpCombo blend;
  blend.FillBlendOpCombo();
  // The order matters as well as the content: an entry's position is tied to its value, so index 1
  // is value 14 and not 4.
  expect_filled(blend, {3, 14, 4, 5, 6, 7, 8, 9, 10, 11, 24, 25, 26},
                {"No Blend", "Use Blend Factor", "Modulate", "Modulate2X", "Modulate4X", "Add", "AddSigned",
                 "AddSigned2X", "Subtract", "AddSmooth", "DOTPRODUCT3", "MULTIPLYADD", "LERP"});

  CTranspTypeCombo transp;
  transp.FillTranspTypeCombo();
  expect_filled(transp, {1, 2, 3}, {"整体透明", "使用贴图alpha", "其它"});

  CSrcDstBlendCombo factors;
  factors.FillSrcDstBlendCombo();
  expect_filled(factors, {1, 2, 3, 4, 9, 10, 11, 12, 13},
                {"Zero", "One", "SrcColor", "InvSrcColor", "DestColor", "InvDestColor", "SrcAlphaSat", "BothSrcAlpha",
                 "BothInvSrcAlpha"});

  CMtlCategoryCombo category;
  category.set_icon_size(16, 16);
  category.FillMtlCategoryCombo();
  expect_filled(category, {0, 3}, {"Normal", "Bump"});
  EXPECT_FALSE(category.itemIcon(0).isNull());
  EXPECT_FALSE(category.itemIcon(1).isNull());

  CMipmapCombo mips;
  mips.FillMipmapCombo(0);
  expect_filled(mips, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"});
  mips.FillMipmapCombo(1);
  // The same combo is filled a second time. The argument 1 puts "All" with value 0 in front of the
  // twelve, giving 13; a list that was not emptied first would hold 25.
  ASSERT_EQ(mips.count(), 13);
  EXPECT_EQ(mips.values.front(), 0);
  EXPECT_EQ(texts(mips).front(), "All");
  EXPECT_EQ(mips.currentIndex(), -1);
  // The owner then shows its stored value.
  EXPECT_TRUE(mips.set_cur_value(0));
  EXPECT_EQ(mips.currentText().toStdString(), "All");
}

TEST(ValueCombos, FormatsByTextureType) {
  CFmtCombo combo;
  combo.FillFmtCombo(0);
  expect_filled(combo, {21, 23, kDxt1, kDxt2, kDxt3, kDxt4, kDxt5, 25, 27, 26, 34, 41, 50},
                {"A8R8G8B8", "R5G6B5", "DXT1", "DXT2", "DXT3", "DXT4", "DXT5", "A1R5G5B5", "R3G3B2", "A4R4G4B4",
                 "G16R16", "P8", "L8"});
  combo.FillFmtCombo(1);
  // Eight of these 14 are also in the list of type 0; the six new ones are 28, 29, 31, 40, 51 and
  // 52.
  EXPECT_EQ(combo.values, (Ints{21, 26, kDxt1, kDxt2, kDxt3, kDxt4, kDxt5, 25, 28, 29, 31, 40, 51, 52}));
  combo.FillFmtCombo(2);
  expect_filled(combo, {60, 63, 64, 65, 61, 62, 67},
                {"V8U8", "Q8W8V8U8", "V16U16", "W11V11U10", "L6V5U5", "X8L8V8U8", "A2W10V10U10"});

  combo.FillFmtCombo(99);
  // Type 99 joins the three lists without repeats: the 13 of type 0, the 6 that only type 1 adds
  // and the 7 of type 2, 26 in all and in that order. The set below would be smaller if a shared
  // format came twice.
  ASSERT_EQ(combo.count(), 26);
  ASSERT_EQ(combo.values.size(), 26u);
  EXPECT_EQ(std::set<int>(combo.values.begin(), combo.values.end()).size(), 26u);
  EXPECT_EQ(Ints(combo.values.begin() + 13, combo.values.begin() + 19), (Ints{28, 29, 31, 40, 51, 52}));
  EXPECT_EQ(Ints(combo.values.begin() + 19, combo.values.end()), (Ints{60, 63, 64, 65, 61, 62, 67}));
  EXPECT_EQ(combo.itemText(13).toStdString(), "A8");

  // An unknown type leaves an empty list, not the one before.
  combo.FillFmtCombo(5);
  expect_filled(combo, {}, {});
}

TEST(ValueCombos, MapChannelsOfTheMeshAndReflections) {
  CBaseWorld world;
  CMyComPtr<IMesh> mesh = IMesh::create_empty(world.core);
  CMaxMeshData& data = mesh->get_max_mesh_data();
  // Nine channels exist, 0 to 8, but only 0, 1 and 8 receive coordinates; the empty ones between
  // them must not be offered.
  data.texture_maps.resize(9);
  for (int ch : {0, 1, 8}) data.texture_maps[static_cast<std::size_t>(ch)].coords = {VEC2(0.0f, 0.0f)};
  CMyComPtr<IMesh> invalid = IMesh::create_empty(world.core);
  invalid->get_max_mesh_data() = data;  // channels, but no positions or faces
  // The name data refers into the first mesh, so these lines complete that mesh alone. They have
  // to come after the copy, or the second mesh would be valid as well.
  data.positions = {VEC(0.0f, 0.0f, 0.0f), VEC(1.0f, 0.0f, 0.0f), VEC(0.0f, 1.0f, 0.0f)};
  data.faces = {CFace(0, 1, 2)};
  ASSERT_TRUE(data.is_valid());

  struct Case {
    IMesh* mesh;
    int slot;
    Ints values;
    Texts names;
  };
  // Slots 0 and 1 offer the mesh's channels, slot 2 the reflections, slot 3 both and slot 4
  // nothing. Without a valid mesh the channels drop out, but the reflections stay. Channel 8 is
  // offered although its name is "Invalid".
  const Case cases[] = {
      {mesh.get(), 0, {0, 1, 8}, {"0", "1", "Invalid"}},
      {mesh.get(), 1, {0, 1, 8}, {"0", "1", "Invalid"}},
      {mesh.get(), 2, {65536, 196608}, {"曲面反射", "平面反射"}},
      {mesh.get(), 3, {0, 1, 8, 65536, 196608}, {"0", "1", "Invalid", "曲面反射", "平面反射"}},
      {mesh.get(), 4, {}, {}},
      {invalid.get(), 0, {}, {}},
      {invalid.get(), 3, {65536, 196608}, {"曲面反射", "平面反射"}},
      {nullptr, 1, {}, {}},
      {nullptr, 3, {65536, 196608}, {"曲面反射", "平面反射"}},
  };
  // One combo serves all cases, so entries left over show up: slot 4 must be empty right after the
  // five entries of slot 3.
  CMapChannelCombo combo;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << (c.mesh == invalid.get() ? " invalid" : ""));
    // Refilled every time, as the texture page does on each refresh.
    combo.FillReflectionCombo(c.mesh, c.slot);
    expect_filled(combo, c.values, c.names);
  }
  // "CamPos" is named but never offered.
  combo.FillReflectionCombo(mesh.get(), 3);
  // 0x20000 is 131072, between the two reflection values on offer. Setting a value that is not in
  // the list reports false.
  EXPECT_FALSE(combo.set_cur_value(0x20000));
}

TEST(ValueCombos, NamesOfValuesOutsideTheLists) {
  struct Case {
    std::string (*name)(int);
    int value;
    const char* text;
  };
  // Some values have a name although no fill offers them, such as blend factors 5 and 8. Beyond
  // the named ones each function has its own fallback: "Unknown" for operations, "Invalid" for
  // channels, "Err" for transparency types and factors. The cases sit at the edges, for example 7
  // and 8 for channels.
  const Case cases[] = {
      {GetBlendOpName, 14, "Use Blend Factor"}, {GetBlendOpName, 1, "DISABLE"},
      {GetBlendOpName, 26, "LERP"},             {GetBlendOpName, 27, "Unknown"},
      {GetBlendOpName, 0, "Unknown"},           {GetMapChannelName, 7, "7"},
      {GetMapChannelName, 8, "Invalid"},        {GetMapChannelName, -1, "Invalid"},
      {GetMapChannelName, 65535, "Invalid"},    {GetMapChannelName, 0x20000, "CamPos"},
      {GetMapChannelName, 0x40000, "Invalid"},  {GetTranspTypeName, 0, "Err"},
      {GetTranspTypeName, 4, "Err"},            {GetBlendFactorName, 5, "SrcAlpha"},
      {GetBlendFactorName, 8, "InvDestAlpha"},  {GetBlendFactorName, 14, "Err"},
      {GetBlendFactorName, 0, "Err"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.name(c.value), c.text) << c.value;
}

}  // namespace

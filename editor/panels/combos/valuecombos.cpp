/*
 * Fills drop lists with numbers and their display names, keeping the number of entry i in
 * values[i]. All fills but the one for blend operations go through one helper that replaces the
 * whole list and ends with no selection. The name functions accept any number and answer an
 * unknown one with a fixed text such as "Err" instead of failing.
 */
#include "editor/panels/combos/valuecombos.h"

#include <algorithm>

#include "outside/lfmdl/mesh.h"
#include "platform/gfx/types.h"
#include "render/buffers/buffers.h"
#include "render/material/material.h"

namespace {

// Texture coordinates generated from the camera-space normal, position and
// reflection vector (only the first and the last are offered).
constexpr int kCamSpaceNormal = 0x10000;
// The reflection combo does not offer this one, but GetMapChannelName still gives it a name.
constexpr int kCamSpacePosition = 0x20000;
constexpr int kCamSpaceReflection = 0x30000;

// The values, then the entries, one per value at its index; nothing chosen.
template <class NameFn>
void fill(CIntCombo& combo, std::vector<int> values, NameFn name) {
  // The argument is emptied here, so the loop has to read combo.values. clear_content runs
  // afterwards and must leave that vector alone, or no entry would be added.
  combo.values = std::move(values);
  combo.clear_content();
  for (std::size_t i = 0; i < combo.values.size(); ++i)
    combo.insertItem(static_cast<int>(i), QString::fromStdString(name(combo.values[i])));
  // The combo box selects the first entry inserted on its own.
  combo.setCurrentIndex(-1);
}

int fmt(gfx::Format f) { return static_cast<int>(f); }

// The lists are static, so the returned reference stays valid; fill takes its vector by value and
// works on a copy.
const std::vector<int>& formats_of_type(int tex_type) {
  using namespace gfx;
  static const std::vector<int> plain = {
      fmt(FMT_A8R8G8B8), fmt(FMT_R5G6B5), fmt(FMT_DXT1),     fmt(FMT_DXT2), fmt(FMT_DXT3),
      fmt(FMT_DXT4),     fmt(FMT_DXT5),   fmt(FMT_A1R5G5B5), fmt(FMT_R3G3B2), fmt(FMT_A4R4G4B4),
      fmt(FMT_G16R16),   fmt(FMT_P8),     fmt(FMT_L8)};
  static const std::vector<int> alpha = {
      fmt(FMT_A8R8G8B8), fmt(FMT_A4R4G4B4), fmt(FMT_DXT1),   fmt(FMT_DXT2),        fmt(FMT_DXT3),
      fmt(FMT_DXT4),     fmt(FMT_DXT5),     fmt(FMT_A1R5G5B5), fmt(FMT_A8),        fmt(FMT_A8R3G3B2),
      fmt(FMT_A2B10G10R10), fmt(FMT_A8P8),  fmt(FMT_A8L8),   fmt(FMT_A4L4)};
  static const std::vector<int> bump = {fmt(FMT_V8U8),     fmt(FMT_Q8W8V8U8), fmt(FMT_V16U16),     fmt(FMT_W11V11U10),
                                        fmt(FMT_L6V5U5),   fmt(FMT_X8L8V8U8), fmt(FMT_A2W10V10U10)};
  // Built once from the lists above, so they must be declared first. The 13 plain formats come
  // first, then the 6 of alpha that plain lacks, then the 7 bump formats: 26 entries without
  // repeats.
  static const std::vector<int> custom = [] {
    std::vector<int> all = plain;
    for (const auto* list : {&alpha, &bump})
      for (int f : *list)
        if (std::find(all.begin(), all.end(), f) == all.end()) all.push_back(f);
    return all;
  }();
  static const std::vector<int> none;
  switch (tex_type) {
    case 0: return plain;
    case 1: return alpha;
    case 2: return bump;
    case 99: return custom;
    default: return none;
  }
}

}  // namespace

CBlendOpCombo::~CBlendOpCombo() = default;
CMapChannelCombo::~CMapChannelCombo() = default;
CTranspTypeCombo::~CTranspTypeCombo() = default;
CSrcDstBlendCombo::~CSrcDstBlendCombo() = default;
CMtlCategoryCombo::~CMtlCategoryCombo() = default;
CFmtCombo::~CFmtCombo() = default;
CMipmapCombo::~CMipmapCombo() = default;

void CBlendOpCombo::FillBlendOpCombo() {
  // This is the display order, not the numeric one: 14, "Use Blend Factor", stands right after 3,
  // "No Blend". The operations left out still have names in GetBlendOpName.
  for (int op : {3, 14, 4, 5, 6, 7, 8, 9, 10, 11, 24, 25, 26}) {
    values.push_back(op);
    // The value is pushed first, so size - 1 is its own index. A second call would append the
    // whole set again.
    insertItem(static_cast<int>(values.size()) - 1, QString::fromStdString(GetBlendOpName(op)));
  }
  setCurrentIndex(-1);
}

void CMapChannelCombo::FillReflectionCombo(IMesh* mesh, int slot) {
  std::vector<int> v;
  switch (slot) {
    case WTM_DIFFUSE:
    case WTM_LIGHTMAP:
      AddMeshMapChannels(mesh, v);
      break;
    case WTM_ENVMAP:
      v = {kCamSpaceNormal, kCamSpaceReflection};
      break;
    case WTM_BUMPMAP:
      // The mesh's own channels come before the generated sources. With coordinates in channels 0
      // and 2 the values are 0, 2, 0x10000 and 0x30000.
      AddMeshMapChannels(mesh, v);
      v.push_back(kCamSpaceNormal);
      v.push_back(kCamSpaceReflection);
      break;
    // Any other slot leaves v empty, and the fill below then clears the list.
    default:
      break;
  }
  fill(*this, std::move(v), GetMapChannelName);
}

void CTranspTypeCombo::FillTranspTypeCombo() {
  fill(*this, {TRANSP_TYPE_FACTOR, TRANSP_TYPE_ALPHA, TRANSP_TYPE_BLEND}, GetTranspTypeName);
}

// Factors 5 to 8, from SrcAlpha to InvDestAlpha, are not offered, so from 9 on the entry index no
// longer follows the number.
void CSrcDstBlendCombo::FillSrcDstBlendCombo() { fill(*this, {1, 2, 3, 4, 9, 10, 11, 12, 13}, GetBlendFactorName); }

void CMtlCategoryCombo::FillMtlCategoryCombo() {
  fill(*this, {MTL_CATEGORY_NORMAL, MTL_CATEGORY_BUMP},
       [](int c) { return std::string(IMaterial::get_category_name(static_cast<MATERIAL_CATEGORY>(c))); });
  // Icons go by entry index: 0 is the normal category and 1 the bump one, as listed above.
  set_icon(0, 223);
  set_icon(1, 227);
}

void CFmtCombo::FillFmtCombo(int tex_type) {
  fill(*this, formats_of_type(tex_type), [](int f) { return d3fmt::get_fmt_name(static_cast<std::uint32_t>(f)); });
}

void CMipmapCombo::FillMipmapCombo(int offer_all) {
  std::vector<int> v;
  // With "All" in front, count n sits at index n; without it, at n - 1. Callers should therefore
  // go by the value, not the index.
  if (offer_all) v.push_back(0);
  for (int n = 1; n <= 12; ++n) v.push_back(n);
  fill(*this, std::move(v), [](int n) { return n == 0 ? std::string("All") : std::to_string(n); });
}

std::string GetBlendOpName(int op) {
  static const char* const names[] = {
      "DISABLE",         "SELECTARG1",         "No Blend",
      "Modulate",        "Modulate2X",         "Modulate4X",
      "Add",             "AddSigned",          "AddSigned2X",
      "Subtract",        "AddSmooth",          "BLENDDIFFUSEALPHA",
      "BLENDTEXTUREALPHA", "Use Blend Factor", "BLENDTEXTUREALPHAPM",
      "BLENDCURRENTALPHA", "PREMODULATE",      "MODULATEALPHA_ADDCOLOR",
      "MODULATECOLOR_ADDALPHA", "MODULATEINVALPHA_ADDCOLOR", "MODULATEINVCOLOR_ADDALPHA",
      "BUMPENVMAP",      "BUMPENVMAPLUMINANCE", "DOTPRODUCT3",
      "MULTIPLYADD",     "LERP"};
  // Operations count from 1 and the table from 0: 3 reads names[2], "No Blend". The limit of 26
  // must match the table's length.
  if (op < 1 || op > 26) return "Unknown";
  return names[op - 1];
}

std::string GetMapChannelName(int value) {
  // Channels 0 to 7 are shown as their number; 8 already gives "Invalid".
  if (value >= 0 && value <= 7) return std::to_string(value);
  switch (value) {
    case kCamSpaceNormal: return "曲面反射";
    case kCamSpacePosition: return "CamPos";
    case kCamSpaceReflection: return "平面反射";
    default: return "Invalid";
  }
}

std::string GetTranspTypeName(int type) {
  switch (type) {
    case TRANSP_TYPE_FACTOR: return "整体透明";
    case TRANSP_TYPE_ALPHA: return "使用贴图alpha";
    case TRANSP_TYPE_BLEND: return "其它";
    default: return "Err";
  }
}

std::string GetBlendFactorName(int factor) {
  static const char* const names[] = {"Zero",         "One",          "SrcColor",    "InvSrcColor", "SrcAlpha",
                                      "InvSrcAlpha",  "DestAlpha",    "InvDestAlpha", "DestColor",  "InvDestColor",
                                      "SrcAlphaSat",  "BothSrcAlpha", "BothInvSrcAlpha"};
  // Same shift by one as for the operations: 5 reads names[4], "SrcAlpha".
  if (factor < 1 || factor > 13) return "Err";
  return names[factor - 1];
}

void AddMeshMapChannels(const IMesh* mesh, std::vector<int>& values) {
  if (!mesh) return;
  const CMaxMeshData& data = mesh->get_max_mesh_data();
  if (!data.is_valid()) return;
  // Pushes the channel number, not a running count, so gaps survive: with channel 1 empty, 0 and 2
  // are added. What values already holds stays in front.
  for (std::size_t ch = 0; ch < data.texture_maps.size(); ++ch)
    if (!data.texture_maps[ch].coords.empty()) values.push_back(static_cast<int>(ch));
}

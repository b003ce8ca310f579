// Materials: the surface description meshes draw with: lighting colours,
// transparency and blending, depth writing, two-sidedness, fill mode,
// lighting on or off, and four texture slots (diffuse, light map,
// environment map, bump map). Reference counted and shared by the meshes
// that use them; stored in "LfMaterial" pak nodes.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "platform/gfx/types.h"
#include "render/items/mycom.h"
#include "render/target/renderopt.h"
#include "render/texture/texopt.h"
#include "render/texture/texture.h"

class gCore;
class CPakNode;
class CSaveOpt;
class CTexPathInfo;

namespace gfx {
class Device;
}

enum WHICH_TEX_OF_MATERIAL : std::int32_t {
  WTM_DIFFUSE = 0,
  WTM_LIGHTMAP = 1,
  WTM_ENVMAP = 2,
  WTM_BUMPMAP = 3,
};

enum MATERIAL_CATEGORY : std::int32_t {
  MTL_CATEGORY_NORMAL = 0,
  MTL_CATEGORY_BUMP = 3,
};

// How a transparent material is drawn; with type 2 the diffuse texture is
// built with alpha.
enum TRANSP_TYPE : std::int32_t {
  TRANSP_TYPE_FACTOR = 1,
  TRANSP_TYPE_ALPHA = 2,
  TRANSP_TYPE_BLEND = 3,
};

// The material's own fill modes (not the device's numbers); FILL_MODE is
// the render option's type.
constexpr FILL_MODE FILL_MODE_POINT = 0;
constexpr FILL_MODE FILL_MODE_WIREFRAME = 1;
constexpr FILL_MODE FILL_MODE_SOLID_WIREFRAME = 2;
constexpr FILL_MODE FILL_MODE_SOLID = 3;

class IMaterial : public IMyCom {
 public:
  // The current material version number.
  static int cur_mtl_version;

  // A new material with its defaults; the handle holds the only reference.
  static CMyComPtr<IMaterial> create_empty(gCore* core);

  // Every field to its default; the four handles stay, each releasing its
  // file; the environment and bump handles take map channel 0x10000.
  void set_default();

  // 0 for a node whose "LF_TYPE" is not "LfMaterial"; otherwise the
  // defaults, then every key present (none reported when missing), the
  // category and transparency type put back in range, and each slot's
  // handle loaded from its child; 1. The device is not used.
  int load_mtl_from_node(gfx::Device* device, CPakNode* node, const CTexPathInfo* info);
  // A directory `name` under parent (a second node of the name is refused
  // by the pak file). Without write all, switched-off features are left out.
  // Always 1.
  int save_mtl_to_node(CPakNode* parent, const char* name, CSaveOpt* opt);

  // Copies colours, scalars, the max type name and the core; every slot
  // gets a new handle cloned from the other's, so the files are shared but
  // the handles are not.
  void copy_material_from(const IMaterial* other);

  // The slot's handle (no reference added); null for another value.
  ITexture* get_tex_from_index(WHICH_TEX_OF_MATERIAL which) const;
  // The kind a slot's texture is built as: diffuse 1 when transparency is
  // on with type 2 (else 0), bump map 2, others 0.
  TEX_TYPE get_tex_prop_type(WHICH_TEX_OF_MATERIAL which) const;
  // Empties the list and appends diffuse, light map, environment and bump.
  void get_all_textures(std::list<ITexture*>& out) const;
  // Gives the slot's file the kind the slot needs now, keeping its size,
  // clamps and colour adjustment (other materials may share the file), and
  // rebuilds it when that changes what is built.
  void adjust_tex_format(gfx::Device* device, WHICH_TEX_OF_MATERIAL which);

  // "Normal", "Bump" or "Unknow".
  static const char* get_category_name(MATERIAL_CATEGORY category);

  // ---- fields ----
  gfx::Material& get_color() { return color; }
  const gfx::Material& get_color() const { return color; }
  void set_color(const gfx::Material& m) { color = m; }
  int get_mtl_version() const { return mtl_version; }
  void set_mtl_version(int v) { mtl_version = v; }
  int is_enable_transp() const { return enable_transp_; }
  void enable_transp(int on) { enable_transp_ = on; }
  TRANSP_TYPE get_transp_type() const { return transp_type; }
  void set_transp_type(TRANSP_TYPE t) { transp_type = t; }
  int is_zwrite() const { return zwrite; }
  void set_zwrite(int on) { zwrite = on; }
  int get_transparent_factor() const { return transp_factor; }
  void set_transparent_factor(int f) { transp_factor = f; }
  int get_alpha_ref() const { return alpha_ref; }
  void set_alpha_ref(int v) { alpha_ref = v; }
  int get_src_blend() const { return src_blend; }
  void set_src_blend(int b) { src_blend = b; }
  int get_dst_blend() const { return dst_blend; }
  void set_dst_blend(int b) { dst_blend = b; }
  int get_transp_priority() const { return transp_priority; }
  void set_transp_priority(int p) { transp_priority = p; }
  int get_bump_factor() const { return bump_factor; }
  void set_bump_factor(int f) { bump_factor = f; }
  int is_use_light() const { return use_light; }
  void set_use_light(int on) { use_light = on; }
  int is_two_sided() const { return two_sided; }
  void set_two_sided(int on) { two_sided = on; }
  FILL_MODE get_mtl_fill_mode() const { return fill_mode; }
  void set_mtl_fill_mode(FILL_MODE m) { fill_mode = m; }
  MATERIAL_CATEGORY get_category() const { return category; }
  void set_category(MATERIAL_CATEGORY c) { category = c; }
  int is_sync_amb_dif() const { return sync_amb_dif; }
  void set_sync_amb_dif(int on) { sync_amb_dif = on; }
  std::uint32_t get_lightmap_op() const { return lightmap_op; }
  void set_lightmap_op(std::uint32_t op) { lightmap_op = op; }
  int get_lightmap_blend_factor() const { return lightmap_blend; }
  void set_lightmap_blend_factor(int f) { lightmap_blend = f; }
  std::uint32_t get_env_op() const { return env_op; }
  void set_env_op(std::uint32_t op) { env_op = op; }
  int get_env_blend_factor() const { return env_blend; }
  void set_env_blend_factor(int f) { env_blend = f; }
  const std::string& get_max_type_name() const { return max_type_name; }
  void set_max_type_name(const std::string& n) { max_type_name = n; }
  gCore* get_core() const { return core; }

  // Texture getters give a new reference; setters hold the new handle and
  // release the old one (a null handle is refused: slots always hold one).
  CMyComPtr<ITexture> get_dif_texture() const { return dif_tex; }
  void set_dif_texture(const CMyComPtr<ITexture>& t) { set_slot(dif_tex, t); }
  CMyComPtr<ITexture> get_env_texture() const { return env_tex; }
  void set_env_texture(const CMyComPtr<ITexture>& t) { set_slot(env_tex, t); }
  CMyComPtr<ITexture> get_lightmap_texture() const { return lightmap_tex; }
  void set_lightmap_texture(const CMyComPtr<ITexture>& t) { set_slot(lightmap_tex, t); }
  CMyComPtr<ITexture> get_bump_texture() const { return bump_tex; }
  void set_bump_texture(const CMyComPtr<ITexture>& t) { set_slot(bump_tex, t); }

 protected:
  explicit IMaterial(gCore* core);
  ~IMaterial() override;
  // Copies share the texture handles.
  IMaterial(const IMaterial& o) = default;
  IMaterial& operator=(const IMaterial& o) = default;

 private:
  static void set_slot(CMyComPtr<ITexture>& slot, const CMyComPtr<ITexture>& t) {
    if (t) slot = t;
  }
  void set_scalars_default();

  gfx::Material color;
  int mtl_version = 0;
  int enable_transp_ = 0;
  TRANSP_TYPE transp_type = TRANSP_TYPE_FACTOR;
  int zwrite = 1;
  int transp_factor = 128;
  int alpha_ref = 16;
  int src_blend = 3;
  int dst_blend = 4;
  int transp_priority = 0;
  int bump_factor = 128;
  int use_light = 1;
  int two_sided = 0;
  FILL_MODE fill_mode = FILL_MODE_SOLID;
  MATERIAL_CATEGORY category = MTL_CATEGORY_NORMAL;
  int sync_amb_dif = 1;
  std::uint32_t lightmap_op = 4;
  int lightmap_blend = 128;
  std::uint32_t env_op = 14;
  int env_blend = 128;
  CMyComPtr<ITexture> dif_tex;
  CMyComPtr<ITexture> env_tex;
  CMyComPtr<ITexture> lightmap_tex;
  CMyComPtr<ITexture> bump_tex;
  std::string max_type_name = "not max type";
  gCore* core = nullptr;
};

/*
 * Holds a material's colours, render settings and four texture slots, and moves them between
 * memory and a pak node. The constructor fills the slots with empty textures, and set_default and
 * the save use them without a null test. A load starts from the defaults, lets the keys it finds
 * replace them, and reads the slots last, because the kind of the diffuse texture depends on the
 * transparency settings. A save can leave out settings that are switched off and slots that cannot
 * be drawn; the next load then gives those their defaults.
 */
#include "render/material/material.h"

#include "core/pak/pakfile.h"
#include "core/pakscan/pakscan.h"
#include "render/saveopt/saveopt.h"
#include "render/texture/texfile.h"

// The load and save pass the addresses of these colours straight to the pak layer, so their memory
// layout is the stored layout.
static_assert(sizeof(gfx::ColorValue) == 16, "a colour travels as four floats r, g, b, a");

int IMaterial::cur_mtl_version = 40620;

namespace {

constexpr int kGeneratedChannel = 0x10000;  // camera-space normal as coordinates

struct SlotKeys {
  WHICH_TEX_OF_MATERIAL which;
  const char* node;
};
// The load pairs entry i with slots[i], so the order here must match the indices in its key list.
// The save spells the node names out again; a renamed node must be changed in both places.
constexpr SlotKeys kSlots[] = {
    {WTM_DIFFUSE, "TEX_DIFFUSE"},
    {WTM_LIGHTMAP, "TEX_LIGHTMAP"},
    {WTM_ENVMAP, "TEX_ENVMAP"},
    {WTM_BUMPMAP, "TEX_BUMPMAP"},
};

}  // namespace

// The textures are made from the parameter c, not from the member core, so the order in which the
// members are initialised does not matter. set_default comes last because it calls into all four.
IMaterial::IMaterial(gCore* c)
    : dif_tex(ITexture::create_empty(c, 0)),
      env_tex(ITexture::create_empty(c, 0)),
      lightmap_tex(ITexture::create_empty(c, 0)),
      bump_tex(ITexture::create_empty(c, 0)),
      core(c) {
  set_default();
}

IMaterial::~IMaterial() = default;

// The handle takes over the count of 1 the object is made with; a plain assignment would add a
// second reference that nobody releases.
CMyComPtr<IMaterial> IMaterial::create_empty(gCore* core) { return make_com_ptr(new IMaterial(core)); }

// Touches the plain values only, not the textures. A load relies on these values for keys a node
// lacks, so changing one also changes how such nodes look.
void IMaterial::set_scalars_default() {
  color.diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
  color.ambient = {0.5f, 0.5f, 0.5f, 1.0f};
  color.specular = {1.0f, 1.0f, 1.0f, 1.0f};
  color.emissive = {0.0f, 0.0f, 0.0f, 1.0f};
  color.power = 0.0f;
  mtl_version = 0;
  enable_transp_ = 0;
  transp_type = TRANSP_TYPE_FACTOR;
  zwrite = 1;
  transp_factor = 128;
  alpha_ref = 16;
  // With an adding blend this pair gives s * s + d * (1 - s): a source channel of 0.25 over 0.5
  // becomes 0.0625 + 0.375 = 0.4375.
  src_blend = 3;  // source colour
  dst_blend = 4;  // inverse source colour
  transp_priority = 0;
  bump_factor = 128;
  use_light = 1;
  two_sided = 0;
  fill_mode = FILL_MODE_SOLID;
  category = MTL_CATEGORY_NORMAL;
  sync_amb_dif = 1;
  lightmap_op = 4;  // modulate
  lightmap_blend = 128;
  env_op = 14;  // blend by the texture factor's alpha
  env_blend = 128;
  max_type_name = "not max type";
}

// Empties the slots but keeps the ITexture objects, so pointers taken from get_tex_from_index stay
// good. The environment and bump maps are then set to generated coordinates.
void IMaterial::set_default() {
  set_scalars_default();
  for (ITexture* t : {dif_tex.get(), lightmap_tex.get(), env_tex.get(), bump_tex.get()}) t->free_tex_file();
  env_tex->set_map_channel_in_origin_data(kGeneratedChannel);
  bump_tex->set_map_channel_in_origin_data(kGeneratedChannel);
}

// The pointer is lent, with no reference added; a value outside the four slots gives null.
ITexture* IMaterial::get_tex_from_index(WHICH_TEX_OF_MATERIAL which) const {
  switch (which) {
    case WTM_DIFFUSE: return dif_tex.get();
    case WTM_LIGHTMAP: return lightmap_tex.get();
    case WTM_ENVMAP: return env_tex.get();
    case WTM_BUMPMAP: return bump_tex.get();
  }
  return nullptr;
}

// The diffuse kind follows two settings: it has alpha only when transparency is on and its type is
// TRANSP_TYPE_ALPHA. After either changes, adjust_tex_format brings a file already in the slot
// into line.
TEX_TYPE IMaterial::get_tex_prop_type(WHICH_TEX_OF_MATERIAL which) const {
  switch (which) {
    case WTM_DIFFUSE:
      return enable_transp_ && transp_type == TRANSP_TYPE_ALPHA ? TEX_TYPE_COLOR_ALPHA : TEX_TYPE_COLOR;
    case WTM_BUMPMAP: return TEX_TYPE_BUMP;
    default: return TEX_TYPE_COLOR;
  }
}

// Replaces the list's contents with four lent pointers; slots without a picture are included.
void IMaterial::get_all_textures(std::list<ITexture*>& out) const {
  out.clear();
  out.push_back(dif_tex.get());
  out.push_back(lightmap_tex.get());
  out.push_back(env_tex.get());
  out.push_back(bump_tex.get());
}

void IMaterial::adjust_tex_format(gfx::Device*, WHICH_TEX_OF_MATERIAL which) {
  ITexture* t = get_tex_from_index(which);
  CTexFile* file = t ? t->get_tex_file() : nullptr;
  if (!file) return;
  // Only the kind changes: size, clamps and colour adjustment belong to the
  // file, which other materials may share.
  CTexFileCreateOpt opt = file->get_create_opt();
  opt.tex_type = get_tex_prop_type(which);
  // The materials' textures that use the file are told only when it reports that the new format
  // was applied.
  if (file->apply_new_format(opt)) file->update_loaded_status_by_ref_parents(1);
}

const char* IMaterial::get_category_name(MATERIAL_CATEGORY category) {
  switch (category) {
    case MTL_CATEGORY_NORMAL: return "Normal";
    case MTL_CATEGORY_BUMP: return "Bump";
  }
  return "Unknow";
}

// Copies the settings field by field, so a new member must be added here too.
void IMaterial::copy_material_from(const IMaterial* o) {
  if (!o || o == this) return;
  color = o->color;
  mtl_version = o->mtl_version;
  enable_transp_ = o->enable_transp_;
  transp_type = o->transp_type;
  zwrite = o->zwrite;
  transp_factor = o->transp_factor;
  alpha_ref = o->alpha_ref;
  src_blend = o->src_blend;
  dst_blend = o->dst_blend;
  transp_priority = o->transp_priority;
  bump_factor = o->bump_factor;
  use_light = o->use_light;
  two_sided = o->two_sided;
  fill_mode = o->fill_mode;
  category = o->category;
  sync_amb_dif = o->sync_amb_dif;
  lightmap_op = o->lightmap_op;
  lightmap_blend = o->lightmap_blend;
  env_op = o->env_op;
  env_blend = o->env_blend;
  max_type_name = o->max_type_name;
  // Must come before the cloning below, which makes the new textures with this core.
  core = o->core;
  auto clone = [this](const CMyComPtr<ITexture>& from) {
    CMyComPtr<ITexture> t = ITexture::create_empty(core, 0);
    t->clone_itexture_from(from.get());
    return t;
  };
  // Each slot gets a new ITexture instead of sharing the source's. The old one loses this
  // material's reference, so a pointer lent out earlier may no longer be valid.
  dif_tex = clone(o->dif_tex);
  lightmap_tex = clone(o->lightmap_tex);
  env_tex = clone(o->env_tex);
  bump_tex = clone(o->bump_tex);
}

int IMaterial::load_mtl_from_node(gfx::Device*, CPakNode* node, const CTexPathInfo* info) {
  if (!node) return 0;
  // These pointers start without a value: the code below counts on find_children to set each one,
  // to null where the key is missing.
  CPakNode *type, *max_type_node, *version, *cat, *two_sided_node, *fill, *use_light_node, *amb, *dif, *spe, *emi,
      *power, *sync, *transp, *transp_factor_node, *transp_type_node, *alpha_ref_node, *src, *dst, *zwrite_node,
      *priority, *lightmap_op_node, *lightmap_alpha, *env_op_node, *env_alpha, *bump, *slots[4];
  pakscan::find_children(node, {{"LF_TYPE", &type},
                                {"MAX_TYPE", &max_type_node},
                                {"VERSION", &version},
                                {"CATEGORY", &cat},
                                {"TWO_SIDED", &two_sided_node},
                                {"FILL_MODE", &fill},
                                {"USE_LIGHT", &use_light_node},
                                {"COLOR_AMB", &amb},
                                {"COLOR_DIF", &dif},
                                {"COLOR_SPE", &spe},
                                {"COLOR_EMI", &emi},
                                {"COLOR_SPE_POWER", &power},
                                {"SYNC_AMB_DIF", &sync},
                                {"ENABLE_TRANSP", &transp},
                                {"TRANS_FACTOR", &transp_factor_node},
                                {"TRANSP_TYPE", &transp_type_node},
                                {"ALPHA_REF", &alpha_ref_node},
                                {"SRC_BLD", &src},
                                {"DST_BLD", &dst},
                                {"ZWRITE", &zwrite_node},
                                {"TRANSP_PRIORITY", &priority},
                                {kSlots[0].node, &slots[0]},
                                {kSlots[1].node, &slots[1]},
                                {"LIGHTMAP_OP", &lightmap_op_node},
                                {"LIGHTMAP_ALPHA", &lightmap_alpha},
                                {kSlots[2].node, &slots[2]},
                                {"ENV_OP", &env_op_node},
                                {"ENV_ALPHA", &env_alpha},
                                {kSlots[3].node, &slots[3]},
                                {"BUMP_FACTOR", &bump}});
  // Checked before anything is reset, so a node of another type leaves the material unchanged.
  if (!pakscan::is_type(type, "LfMaterial")) return 0;
  // A key that is missing leaves the value alone; one of another type is
  // told about by the pak layer and leaves it alone too.
  using pakscan::read;
  // From here on a missing key means the default, not the value the material had before the load.
  set_default();
  std::string max_type;
  if (max_type_node) {
    max_type_node->get_text(NODE_STR32, max_type);
    max_type_name = max_type;
  }
  std::int32_t v = 0;
  read(version, NODE_INT, &mtl_version);
  // Enumerations are read through a plain integer and checked before the cast, so an unknown
  // stored number falls back to a valid value.
  v = category;
  read(cat, NODE_INT, &v);
  category = v == MTL_CATEGORY_NORMAL || v == MTL_CATEGORY_BUMP ? static_cast<MATERIAL_CATEGORY>(v)
                                                                 : MTL_CATEGORY_NORMAL;
  read(two_sided_node, NODE_INT, &two_sided);
  v = std::int32_t(fill_mode);
  read(fill, NODE_INT, &v);
  // The sign is tested before the cast, so -1 is refused whatever the enumeration's underlying
  // type, and gives FILL_MODE_SOLID.
  fill_mode = v >= 0 && FILL_MODE(v) <= FILL_MODE_SOLID ? FILL_MODE(v) : FILL_MODE_SOLID;
  read(use_light_node, NODE_INT, &use_light);
  read(amb, NODE_D3DXCOLOR, &color.ambient);
  read(dif, NODE_D3DXCOLOR, &color.diffuse);
  read(spe, NODE_D3DXCOLOR, &color.specular);
  read(emi, NODE_D3DXCOLOR, &color.emissive);
  read(power, NODE_FLOAT, &color.power);
  read(sync, NODE_INT, &sync_amb_dif);
  read(transp, NODE_INT, &enable_transp_);
  read(transp_factor_node, NODE_INT, &transp_factor);
  v = transp_type;
  read(transp_type_node, NODE_INT, &v);
  // Must be settled before the slot loop, where it helps to choose the diffuse texture's kind.
  transp_type = v >= TRANSP_TYPE_FACTOR && v <= TRANSP_TYPE_BLEND ? static_cast<TRANSP_TYPE>(v) : TRANSP_TYPE_FACTOR;
  read(alpha_ref_node, NODE_INT, &alpha_ref);
  read(src, NODE_INT, &src_blend);
  read(dst, NODE_INT, &dst_blend);
  read(zwrite_node, NODE_INT, &zwrite);
  read(priority, NODE_INT, &transp_priority);
  read(lightmap_op_node, NODE_INT, &lightmap_op);
  read(lightmap_alpha, NODE_INT, &lightmap_blend);
  read(env_op_node, NODE_INT, &env_op);
  read(env_alpha, NODE_INT, &env_blend);
  read(bump, NODE_INT, &bump_factor);

  for (int i = 0; i < 4; ++i) {
    const SlotKeys& s = kSlots[i];
    ITexture* t = get_tex_from_index(s.which);
    CTexFileCreateOpt opt;
    // Uses the transparency values just read: alpha transparency switched on asks for
    // TEX_TYPE_COLOR_ALPHA in the diffuse slot.
    opt.tex_type = get_tex_prop_type(s.which);
    if (slots[i]) {
      t->reload_texture_from_node(slots[i], info, &opt, 0);
    } else {
      t->set_default();
      // Set after set_default, so that the reset cannot undo the generated coordinates.
      if (s.which == WTM_ENVMAP || s.which == WTM_BUMPMAP) t->set_map_channel_in_origin_data(kGeneratedChannel);
    }
  }
  // Means that the node was a material; the results of the texture loads are not looked at.
  return 1;
}

int IMaterial::save_mtl_to_node(CPakNode* parent, const char* name, CSaveOpt* opt) {
  if (!parent) return 1;
  CPakNode* dir = parent->create_dir_node(name);
  if (!dir) return 1;
  // Without options everything is written; with write_all at 0 the groups below are written only
  // when in use.
  const int all = opt ? opt->write_all : 1;
  // The pak layer takes the address of an integer, so the enumerations are first copied into
  // variables of that exact size.
  const std::int32_t cat = category, fill = std::int32_t(fill_mode), ttype = transp_type;
  dir->create_data_node("LF_TYPE", NODE_STR32, "LfMaterial");
  dir->create_data_node("MAX_TYPE", NODE_STR32, max_type_name.c_str());
  dir->create_data_node("VERSION", NODE_INT, &mtl_version);
  dir->create_data_node("CATEGORY", NODE_INT, &cat);
  dir->create_data_node("TWO_SIDED", NODE_INT, &two_sided);
  dir->create_data_node("FILL_MODE", NODE_INT, &fill);
  dir->create_data_node("USE_LIGHT", NODE_INT, &use_light);
  // In a reduced save an unlit material loses its colours: a red diffuse colour comes back as the
  // default grey of 0.5.
  if (all || use_light) {
    dir->create_data_node("COLOR_AMB", NODE_D3DXCOLOR, &color.ambient);
    dir->create_data_node("COLOR_DIF", NODE_D3DXCOLOR, &color.diffuse);
    dir->create_data_node("COLOR_SPE", NODE_D3DXCOLOR, &color.specular);
    dir->create_data_node("COLOR_EMI", NODE_D3DXCOLOR, &color.emissive);
    dir->create_data_node("COLOR_SPE_POWER", NODE_FLOAT, &color.power);
    dir->create_data_node("SYNC_AMB_DIF", NODE_INT, &sync_amb_dif);
  }
  // Written in every case, so a load can tell that transparency is off when the group below is
  // absent.
  dir->create_data_node("ENABLE_TRANSP", NODE_INT, &enable_transp_);
  if (all || enable_transp_) {
    dir->create_data_node("TRANS_FACTOR", NODE_INT, &transp_factor);
    dir->create_data_node("TRANSP_TYPE", NODE_INT, &ttype);
    dir->create_data_node("ALPHA_REF", NODE_INT, &alpha_ref);
    dir->create_data_node("SRC_BLD", NODE_INT, &src_blend);
    dir->create_data_node("DST_BLD", NODE_INT, &dst_blend);
    dir->create_data_node("ZWRITE", NODE_INT, &zwrite);
    dir->create_data_node("TRANSP_PRIORITY", NODE_INT, &transp_priority);
  }
  // A slot left out because its picture could not be loaded is one the
  // saved scene lacks: the save notes it when it cannot be read.
  if (all || dif_tex->can_render(1))
    dif_tex->save_texture_to_node(dir, "TEX_DIFFUSE", opt);
  else
    dif_tex->note_unreadable_picture(opt, 1);
  // The operation and blend value go with the slot: when it is left out, a load gives them their
  // defaults, 4 and 128.
  if (all || lightmap_tex->can_render(1)) {
    lightmap_tex->save_texture_to_node(dir, "TEX_LIGHTMAP", opt);
    dir->create_data_node("LIGHTMAP_OP", NODE_INT, &lightmap_op);
    dir->create_data_node("LIGHTMAP_ALPHA", NODE_INT, &lightmap_blend);
  } else {
    lightmap_tex->note_unreadable_picture(opt, 1);
  }
  if (all || env_tex->can_render(1)) {
    env_tex->save_texture_to_node(dir, "TEX_ENVMAP", opt);
    dir->create_data_node("ENV_OP", NODE_INT, &env_op);
    dir->create_data_node("ENV_ALPHA", NODE_INT, &env_blend);
  } else {
    env_tex->note_unreadable_picture(opt, 1);
  }
  // The bump map and its factor travel like the other slots, so a save
  // keeps what a load read.
  if (all || bump_tex->can_render(1)) {
    bump_tex->save_texture_to_node(dir, "TEX_BUMPMAP", opt);
    dir->create_data_node("BUMP_FACTOR", NODE_INT, &bump_factor);
  } else {
    bump_tex->note_unreadable_picture(opt, 1);
  }
  return 1;
}

#include "outside/lfmdl/mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "core/log/log.h"
#include "core/pak/pakfile.h"
#include "core/pakscan/pakscan.h"
#include "platform/gfx/device.h"
#include "platform/gfx/fvf.h"
#include "platform/gfx/states.h"
#include "platform/gfx/d3dtexture.h"
#include "outside/lfmdl/pickmath.h"
#include "render/camera/matconv.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/mesh/xmeshfun.h"
#include "render/rsman/rsman.h"
#include "render/texture/texture.h"

namespace {

bool ray_hits_box(const CBox& box, const CRay& ray) {
  float t = 0.0f;
  return lf3dmath::ray_box(box, ray, t);
}

bool typed(CPakNode* dir, const char* key, int type) {
  // The key is the directory's first child as written: one step of a walk.
  CPakNode* n = nullptr;
  pakscan::find_children(dir, {{key, &n}});
  return n && n->get_node_type() == type;
}

}  // namespace

namespace {

constexpr int kNormalCoords = 0x10000;      // camera-space normal
constexpr int kPositionCoords = 0x20000;    // camera-space position
constexpr int kReflectionCoords = 0x30000;  // camera-space reflection vector

bool is_generated(int index) {
  return index == kNormalCoords || index == kPositionCoords || index == kReflectionCoords;
}

// The stage a slot's texture is drawn on when every layer is there (a
// handle's "stage in render").
int nominal_stage(WHICH_TEX_OF_MATERIAL slot) {
  switch (slot) {
    case WTM_DIFFUSE: return 0;
    case WTM_LIGHTMAP: return 1;
    case WTM_ENVMAP: return 2;
    default: return 3;
  }
}

}  // namespace

CMyComPtr<IMesh> IMesh::create_empty(gCore* core) { return make_com_ptr(new IMesh(core)); }

CMyComPtr<IMesh> IMesh::create_from_sys_mesh(gCore* core, const MeshPtr& mesh, IMaterial* mtl) {
  auto m = make_com_ptr(new IMesh(core));
  m->set_sys_mesh(mesh);
  if (mtl) m->set_mtl(mtl);
  return m;
}

IMesh::IMesh(gCore* core) : m_core(core), m_mtl(IMaterial::create_empty(core)) { class_type = LF_CLASS_MESH; }

IMesh::~IMesh() = default;

void IMesh::set_sys_mesh(const MeshPtr& mesh) {
  m_mesh = mesh;
  compute_box();
  bind_texture_channels();
}

void IMesh::set_mtl(IMaterial* mtl) {
  m_mtl_untouched = false;
  m_mtl = mtl;
  bind_texture_channels();
}

void IMesh::bind_texture_channels() {
  m_mtl_untouched = false;
  if (!m_mtl) return;
  // The mesh draws its diffuse texture with map channel 1 (its first
  // coordinate set) and its light map with channel 2 (its second): a handle
  // that does not know its channels yet learns them here. Every handle that
  // draws is given the coordinate index and stage its channel means on this
  // mesh, so that a save that leaves out what cannot be drawn keeps it.
  const int sets = get_coord_sets();
  const WHICH_TEX_OF_MATERIAL slots[] = {WTM_DIFFUSE, WTM_LIGHTMAP};
  for (int i = 0; i < 2 && i < sets; ++i) {
    ITexture* t = m_mtl->get_tex_from_index(slots[i]);
    if (!t) continue;
    if (t->get_map_channel_in_origin_data() == -1) t->set_map_channel_in_origin_data(i + 1);
    if (t->get_tex_coord_inex_in_render() == -1) t->set_tex_coord_inex_in_render(i);
    if (t->get_tex_stage_in_render() == -1) t->set_tex_stage_in_render(i);
  }
  if (sets == 0) return;
  for (int slot = 0; slot < 4; ++slot) {
    const auto which = static_cast<WHICH_TEX_OF_MATERIAL>(slot);
    ITexture* t = m_mtl->get_tex_from_index(which);
    if (!t || !t->is_enable()) continue;
    // A light map switched on for a mesh of one coordinate set lies on
    // that set.
    if (t->get_map_channel_in_origin_data() == -1 && which == WTM_LIGHTMAP)
      t->set_map_channel_in_origin_data(get_last_coord_channel());
    const int index = get_render_coord_index(t, which);
    if (index >= 0) t->set_tex_coord_inex_in_render(index);
    if (t->get_tex_stage_in_render() == -1) t->set_tex_stage_in_render(nominal_stage(which));
  }
}

int IMesh::get_last_coord_channel() const {
  const int sets = get_coord_sets();
  if (sets == 0) return -1;
  const auto& maps = m_max.texture_maps;
  if (m_max.is_valid()) {
    int set = -1;
    for (std::size_t c = 1; c < maps.size(); ++c)
      if (!maps[c].coords.empty() && ++set == sets - 1) return static_cast<int>(c);
  }
  return sets;
}

bool IMesh::is_default_mtl_untouched() const {
  if (!m_mtl_untouched || !m_mtl || m_mtl->get_ref_count() != 1) return false;
  for (int slot = 0; slot < 4; ++slot) {
    const ITexture* t = m_mtl->get_tex_from_index(static_cast<WHICH_TEX_OF_MATERIAL>(slot));
    if (!t || t->get_ref_count() != 1) return false;
  }
  return true;
}

void IMesh::get_all_textures(std::list<ITexture*>& out) const {
  m_mtl_untouched = false;
  out.clear();
  if (m_mtl) m_mtl->get_all_textures(out);
}

void IMesh::compute_box() {
  CBox box;
  if (m_mesh) {
    const std::uint8_t* v = m_mesh->vertex_bytes();
    const std::uint32_t stride = m_mesh->get_num_bytes_per_vertex();
    for (std::uint32_t i = 0; i < m_mesh->get_num_vertices(); ++i) {
      VEC p;
      std::memcpy(&p, v + std::size_t(i) * stride, sizeof p);
      box += p;
    }
  }
  set_box(box);
}

void IMesh::notify_sys_mesh_modified(int flags) {
  if (flags & (MODIFIED_POSITIONS | MODIFIED_TOPOLOGY)) compute_box();
}

int IMesh::rebuild_mesh(int) {
  if (!m_mesh) return 0;
  if (xmeshfun::have_normal(m_mesh)) recompute_normals();
  compute_box();
  // A layer switched on or given another channel draws on what it names now.
  bind_texture_channels();
  return 1;
}

void IMesh::recompute_normals() {
  if (m_mesh && xmeshfun::have_normal(m_mesh)) xmeshfun::rebuild_normals(m_core, m_mesh, nullptr);
}

int IMesh::check_and_repair_textures_map_channel() {
  m_mtl_untouched = false;
  if (!m_mtl) return 0;
  const int sets = m_mesh ? static_cast<int>((m_mesh->get_fvf() & gfx::FVF_TEXCOUNT_MASK) >> gfx::FVF_TEXCOUNT_SHIFT) : 0;
  int changed = 0;
  for (int slot = 0; slot < 4; ++slot) {
    ITexture* t = m_mtl->get_tex_from_index(static_cast<WHICH_TEX_OF_MATERIAL>(slot));
    if (!t) continue;
    const int idx = t->get_tex_coord_inex_in_render();
    // Coordinate generation (camera-space sets) needs no stored set.
    if (idx >= 0x10000) continue;
    if (idx < 0 || idx >= sets) {
      if (idx != 0) {
        t->set_tex_coord_inex_in_render(0);
        ++changed;
      }
    }
  }
  return changed;
}

// ---------------------------------------------------------------- drawing

namespace {

// One texture stage of a draw: its texture, where its coordinates come
// from, how it combines, and its own constant (blend factors).
struct Stage {
  gfx::D3DTexture* texture = nullptr;
  std::uint32_t coords = 0;
  TEX_FILTER_TYPE filter = TEX_FILTER_MIPMAP;
  std::uint32_t color_op = gfx::TOP_DISABLE, color1 = gfx::TA_TEXTURE, color2 = gfx::TA_CURRENT,
                color0 = gfx::TA_CURRENT;
  std::uint32_t alpha_op = gfx::TOP_SELECTARG2, alpha1 = gfx::TA_TEXTURE, alpha2 = gfx::TA_CURRENT;
  std::uint32_t constant = 0;
  // A texture matrix taking two outputs, or none.
  bool transform = false;
  gfx::Matrix matrix = gfx::Matrix::identity();
};

// The stages of a draw, in order, without allocating.
class StageList {
 public:
  void push_back(const Stage& s) {
    if (m_count < m_stages.size()) m_stages[m_count++] = s;
  }
  std::size_t size() const { return m_count; }
  const Stage& operator[](std::size_t i) const { return m_stages[i]; }

 private:
  std::array<Stage, gfx::max_texture_stages> m_stages;
  std::size_t m_count = 0;
};

// A layer's operation on the stage: the texture (first argument) with what
// the stages before made (second). "Use Blend Factor" blends by the stage's
// own factor, so that every layer keeps its own.
void set_layer_op(Stage& s, std::uint32_t op, int factor) {
  s.color1 = gfx::TA_TEXTURE;
  s.color2 = gfx::TA_CURRENT;
  if (op == gfx::TOP_BLENDFACTORALPHA) {
    s.color_op = gfx::TOP_LERP;
    s.color0 = gfx::TA_CONSTANT | gfx::TA_ALPHAREPLICATE;
    s.constant = static_cast<std::uint32_t>(std::clamp(factor, 0, 255)) << 24;
  } else if (op >= gfx::TOP_SELECTARG1 && op <= gfx::TOP_LERP && op != gfx::TOP_BUMPENVMAP &&
             op != gfx::TOP_BUMPENVMAPLUMINANCE) {
    s.color_op = op;
  } else {
    // Nothing to blend with (disabled or a bump operation that has no
    // meaning for a colour layer): the layer is left out.
    s.color_op = gfx::TOP_SELECTARG2;
  }
  s.alpha_op = gfx::TOP_SELECTARG2;
  s.alpha1 = gfx::TA_TEXTURE;
  s.alpha2 = gfx::TA_CURRENT;
}

}  // namespace

int IMesh::get_coord_sets() const {
  return m_mesh ? static_cast<int>((m_mesh->get_fvf() & gfx::FVF_TEXCOUNT_MASK) >> gfx::FVF_TEXCOUNT_SHIFT) : 0;
}

int IMesh::get_coord_index_of_channel(int channel) const {
  if (channel >= 0x10000) return is_generated(channel) ? channel : -1;
  const int sets = get_coord_sets();
  if (channel < 0 || sets == 0) return -1;
  int set = channel > 0 ? channel - 1 : 0;
  // A mesh from 3ds Max carries a coordinate set for each of its map
  // channels that holds coordinates, in channel order; channel 0 (vertex
  // colours there) comes before the first.
  const auto& maps = m_max.texture_maps;
  if (m_max.is_valid() && static_cast<std::size_t>(channel) < maps.size() &&
      !maps[static_cast<std::size_t>(channel)].coords.empty()) {
    set = 0;
    for (int c = 1; c < channel; ++c)
      if (!maps[static_cast<std::size_t>(c)].coords.empty()) ++set;
  }
  // A channel past the mesh's sets (a material made for a richer mesh, as
  // on the material preview's models) takes the last set there is.
  return std::min(set, sets - 1);
}

int IMesh::get_render_coord_index(const ITexture* t, WHICH_TEX_OF_MATERIAL slot) const {
  if (!t) return -1;
  const int sets = get_coord_sets();
  const int by_channel = get_coord_index_of_channel(t->get_map_channel_in_origin_data());
  if (by_channel >= 0) return by_channel;
  // A handle that names no channel (or one that means nothing here): the
  // coordinate index it was stored with, else the set the slot usually
  // takes.
  const int stored = t->get_tex_coord_inex_in_render();
  if (is_generated(stored) || (stored >= 0 && stored < sets)) return stored;
  if (sets == 0) return slot == WTM_ENVMAP ? kNormalCoords : -1;
  switch (slot) {
    case WTM_LIGHTMAP: return std::min(1, sets - 1);
    case WTM_ENVMAP: return kNormalCoords;
    default: return 0;
  }
}

void IMesh::render(const CRenderOption& opt) {
  if (!m_mesh || !is_visible() || !m_core || !m_core->device || !m_core->device->get_dev()) return;
  gfx::Device* dev = m_core->device->get_dev();
  CRsMan* rs = m_core->device->get_rs_man();
  const MAT world = opt.matrix ? *opt.matrix : get_wts();
  dev->set_transform(gfx::TS_WORLD, to_gfx(world));

  // A mesh without a material of its own draws with a default one.
  CMyComPtr<IMaterial> fallback;
  if (!m_mtl) fallback = IMaterial::create_empty(m_core);
  IMaterial* mtl = m_mtl ? m_mtl.get() : fallback.get();
  const std::uint32_t fvf = m_mesh->get_fvf();
  const int rs_level = rs ? rs->capture_rs() : 0;
  const int tss_level = rs ? rs->capture_tss() : 0;
  const bool transp = mtl->is_enable_transp() != 0;
  const TRANSP_TYPE transp_type = mtl->get_transp_type();
  const bool lit = mtl->is_use_light() && (fvf & gfx::FVF_NORMAL);
  if (rs) {
    rs->set_rs(gfx::RS_LIGHTING, lit ? 1 : 0);
    // A power of 0 is no highlight at all (GL would light the whole side
    // that faces the light with the specular colour).
    rs->set_rs(gfx::RS_SPECULARENABLE, lit && mtl->get_color().power > 0.0f ? 1 : 0);
    // A world matrix that mirrors turns the corners of every face the other
    // way round on screen, so its front faces are the ones that wind
    // counter-clockwise there. The normals need nothing: the inverse
    // transpose they are carried by mirrors them with the faces, and they
    // keep pointing out of the model.
    const std::uint32_t cull = mtl->is_two_sided() ? gfx::CULL_NONE : world.have_flip() ? gfx::CULL_CW : gfx::CULL_CCW;
    rs->set_rs(gfx::RS_CULLMODE, cull);
    rs->set_rs(gfx::RS_NORMALIZENORMALS, 1);
    rs->set_rs(gfx::RS_ALPHABLENDENABLE, transp ? 1 : 0);
    rs->set_rs(gfx::RS_ZWRITEENABLE, transp && !mtl->is_zwrite() ? 0 : 1);
    if (transp) {
      // The whole surface by its opacity and by the picture's alpha both
      // blend by alpha; only the other kind by the factors the page offers
      // for it.
      const bool own_factors = transp_type == TRANSP_TYPE_BLEND;
      rs->set_rs(gfx::RS_SRCBLEND, own_factors ? static_cast<std::uint32_t>(mtl->get_src_blend())
                                               : std::uint32_t{gfx::BLEND_SRCALPHA});
      rs->set_rs(gfx::RS_DESTBLEND, own_factors ? static_cast<std::uint32_t>(mtl->get_dst_blend())
                                                : std::uint32_t{gfx::BLEND_INVSRCALPHA});
      const std::uint32_t opacity = static_cast<std::uint32_t>(std::clamp(mtl->get_transparent_factor(), 0, 255));
      rs->set_rs(gfx::RS_TEXTUREFACTOR, (opacity << 24) | 0xFFFFFFu);
    }
    const bool alpha_test = transp && transp_type == TRANSP_TYPE_ALPHA;
    rs->set_rs(gfx::RS_ALPHATESTENABLE, alpha_test ? 1 : 0);
    if (alpha_test) {
      rs->set_rs(gfx::RS_ALPHAREF, static_cast<std::uint32_t>(std::clamp(mtl->get_alpha_ref(), 0, 255)));
      rs->set_rs(gfx::RS_ALPHAFUNC, gfx::CMP_GREATEREQUAL);
    }
  }
  dev->set_material(mtl->get_color());

  // The layers, each on the next stage: the diffuse texture by the lit
  // colour, for a bump material its relief, the light map and the
  // reflection, each blended in by its operation.
  auto layer = [&](WHICH_TEX_OF_MATERIAL slot, int& coords) -> gfx::D3DTexture* {
    ITexture* t = mtl->get_tex_from_index(slot);
    coords = get_render_coord_index(t, slot);
    if (!t || coords < 0 || !t->can_render(0)) return nullptr;
    return t->get_current_d3tex(opt.timer);
  };
  // At most six: the diffuse layer with its relief (four), the light map
  // and the reflection.
  StageList stages;
  int dif_coords = -1;
  gfx::D3DTexture* dif_tex = layer(WTM_DIFFUSE, dif_coords);
  Stage dif;
  dif.texture = dif_tex;
  dif.coords = static_cast<std::uint32_t>(std::max(dif_coords, 0));
  dif.filter = mtl->get_tex_from_index(WTM_DIFFUSE)->get_filter_type();
  dif.color_op = dif_tex ? gfx::TOP_MODULATE : gfx::TOP_SELECTARG2;
  dif.color1 = gfx::TA_TEXTURE;
  dif.color2 = gfx::TA_DIFFUSE;
  if (transp && transp_type == TRANSP_TYPE_FACTOR) {
    // One opacity for the whole surface, whatever the picture holds.
    dif.alpha_op = gfx::TOP_MODULATE;
    dif.alpha1 = gfx::TA_TFACTOR;
  } else {
    dif.alpha_op = dif_tex ? gfx::TOP_MODULATE : gfx::TOP_SELECTARG2;
    dif.alpha1 = gfx::TA_TEXTURE;
  }
  dif.alpha2 = gfx::TA_DIFFUSE;

  // A bump material shows the relief of its height picture (the bump
  // texture, else the diffuse one) by embossing: the picture at its place
  // less the picture a little further on gives a shade that lightens the
  // slopes on one side and darkens them on the other; the colour is taken
  // twice that shade, so a flat picture keeps its colour. The bump factor
  // is the depth: how far apart the two samples lie.
  gfx::D3DTexture* height = nullptr;
  int height_coords = -1;
  TEX_FILTER_TYPE height_filter = TEX_FILTER_MIPMAP;
  if (mtl->get_category() == MTL_CATEGORY_BUMP && mtl->get_bump_factor() > 0) {
    ITexture* bump = mtl->get_tex_from_index(WTM_BUMPMAP);
    if (bump && bump->can_render(0)) {
      const int channel = bump->get_map_channel_in_origin_data();
      height_coords = channel >= 0 && channel < 0x10000 ? get_coord_index_of_channel(channel) : dif_coords;
      if (height_coords >= 0) height = bump->get_current_d3tex(opt.timer);
      height_filter = bump->get_filter_type();
    }
    if (!height && dif_tex) {
      height = dif_tex;
      height_coords = dif_coords;
      height_filter = dif.filter;
    }
  }
  if (height) {
    const float depth = static_cast<float>(std::min(mtl->get_bump_factor(), 255)) / 128.0f;
    Stage here;
    here.texture = height;
    here.coords = static_cast<std::uint32_t>(height_coords);
    here.filter = height_filter;
    here.color_op = gfx::TOP_SELECTARG1;
    here.alpha_op = gfx::TOP_SELECTARG1;
    here.alpha1 = gfx::TA_DIFFUSE;
    stages.push_back(here);
    Stage further = here;
    further.color_op = gfx::TOP_ADDSIGNED;
    further.color1 = gfx::TA_TEXTURE | gfx::TA_COMPLEMENT;
    further.alpha_op = gfx::TOP_SELECTARG2;
    further.alpha2 = gfx::TA_CURRENT;
    // Two texels towards the upper left at the usual depth: the relief lit
    // from there, slopes facing it lighten.
    further.transform = true;
    further.matrix.m[2][0] = -2.0f * depth / static_cast<float>(std::max<std::uint32_t>(height->width(), 1));
    further.matrix.m[2][1] = -2.0f * depth / static_cast<float>(std::max<std::uint32_t>(height->height(), 1));
    stages.push_back(further);
    // Twice the shade times the picture, then times the lit colour.
    if (dif_tex) {
      dif.color_op = gfx::TOP_MODULATE2X;
      dif.color2 = gfx::TA_CURRENT;
      stages.push_back(dif);
      Stage lit;
      lit.color_op = gfx::TOP_MODULATE;
      lit.color1 = gfx::TA_CURRENT;
      lit.color2 = gfx::TA_DIFFUSE;
      lit.alpha_op = gfx::TOP_SELECTARG2;
      lit.alpha2 = gfx::TA_CURRENT;
      stages.push_back(lit);
    } else {
      dif.color_op = gfx::TOP_MODULATE2X;
      dif.color1 = gfx::TA_CURRENT;
      stages.push_back(dif);
    }
  } else {
    stages.push_back(dif);
  }
  // The light map and the reflection, each blended in by its operation.
  auto blended_layer = [&](WHICH_TEX_OF_MATERIAL slot, std::uint32_t op, int factor) {
    int coords = -1;
    gfx::D3DTexture* t = layer(slot, coords);
    if (!t) return;
    Stage s;
    s.texture = t;
    s.coords = static_cast<std::uint32_t>(coords);
    s.filter = mtl->get_tex_from_index(slot)->get_filter_type();
    set_layer_op(s, op, factor);
    if (is_generated(coords)) {
      // Generated directions run from -1 to 1: onto the picture as a
      // sphere map, up on the picture's top.
      s.transform = true;
      s.matrix.m[0][0] = 0.5f;
      s.matrix.m[1][1] = -0.5f;
      s.matrix.m[3][0] = 0.5f;
      s.matrix.m[3][1] = 0.5f;
    }
    stages.push_back(s);
  };
  blended_layer(WTM_LIGHTMAP, mtl->get_lightmap_op(), mtl->get_lightmap_blend_factor());
  blended_layer(WTM_ENVMAP, mtl->get_env_op(), mtl->get_env_blend_factor());

  // Stages past the render-state cache's are set on the device and put
  // back to their defaults after the draw.
  const auto stage_count = static_cast<std::uint32_t>(stages.size());
  auto set_tss = [&](std::uint32_t st, std::uint32_t type, std::uint32_t v) {
    if (st < TSSTATE::stages)
      rs->set_tss(st, type, v);
    else
      dev->set_texture_stage_state(st, type, v);
  };
  auto apply_stage = [&](std::uint32_t st, const Stage& s) {
    dev->set_texture(st, s.texture);
    set_tss(st, gfx::TSS_COLOROP, s.color_op);
    set_tss(st, gfx::TSS_COLORARG1, s.color1);
    set_tss(st, gfx::TSS_COLORARG2, s.color2);
    set_tss(st, gfx::TSS_COLORARG0, s.color0);
    set_tss(st, gfx::TSS_ALPHAOP, s.alpha_op);
    set_tss(st, gfx::TSS_ALPHAARG1, s.alpha1);
    set_tss(st, gfx::TSS_ALPHAARG2, s.alpha2);
    set_tss(st, gfx::TSS_CONSTANT, s.constant);
    if (!s.texture) return;
    set_tss(st, gfx::TSS_TEXCOORDINDEX, s.coords);
    if (s.transform) dev->set_transform(gfx::TS_TEXTURE0 + st, s.matrix);
    set_tss(st, gfx::TSS_TEXTURETRANSFORMFLAGS,
            s.transform ? std::uint32_t{gfx::TTFF_COUNT2} : std::uint32_t{gfx::TTFF_DISABLE});
    const TEX_FILTER_TYPE f =
        s.filter >= TEX_FILTER_POINT && s.filter <= TEX_FILTER_MIPMAP ? s.filter : TEX_FILTER_MIPMAP;
    if (st < TSSTATE::stages) {
      rs->mipmap(st, f);
    } else {
      const std::uint32_t filter = f == TEX_FILTER_POINT ? gfx::TEXF_POINT : gfx::TEXF_LINEAR;
      dev->set_texture_stage_state(st, gfx::TSS_MIPFILTER,
                                   f == TEX_FILTER_MIPMAP ? gfx::TEXF_LINEAR : gfx::TEXF_NONE);
      dev->set_texture_stage_state(st, gfx::TSS_MINFILTER, filter);
      dev->set_texture_stage_state(st, gfx::TSS_MAGFILTER, filter);
    }
  };
  if (rs) {
    for (std::uint32_t st = 0; st < stage_count; ++st) apply_stage(st, stages[st]);
    if (stage_count < gfx::max_texture_stages) {
      set_tss(stage_count, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
      set_tss(stage_count, gfx::TSS_ALPHAOP, gfx::TOP_DISABLE);
    }
  }

  int mode = static_cast<int>(opt.fill_mode);
  if (mode == FILL_MODE_SOLID) mode = mtl->get_mtl_fill_mode();
  auto draw = [&](std::uint32_t fill) {
    if (rs) rs->set_rs(gfx::RS_FILLMODE, fill);
    dev->set_fvf(fvf);
    dev->draw_mesh(*m_mesh, 0, m_mesh->get_num_faces());
  };
  switch (mode) {
    case FILL_MODE_POINT: draw(gfx::FILL_POINT); break;
    case FILL_MODE_WIREFRAME: draw(gfx::FILL_WIREFRAME); break;
    case FILL_MODE_SOLID_WIREFRAME:
      draw(gfx::FILL_SOLID);
      if (rs) {
        // The wires in white over the faces, without the layers.
        rs->set_rs(gfx::RS_LIGHTING, 0);
        rs->tss_color(0, gfx::TOP_SELECTARG1, gfx::TA_TFACTOR, gfx::TA_DIFFUSE);
        rs->set_rs(gfx::RS_TEXTUREFACTOR, 0xFFFFFFFFu);
        set_tss(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
        set_tss(1, gfx::TSS_ALPHAOP, gfx::TOP_DISABLE);
      }
      dev->set_texture(0, nullptr);
      draw(gfx::FILL_WIREFRAME);
      break;
    default: draw(gfx::FILL_SOLID); break;
  }
  for (std::uint32_t st = 0; st < std::max<std::uint32_t>(stage_count, 2); ++st) dev->set_texture(st, nullptr);
  if (rs) {
    // The stages the cache does not keep, back to a device's defaults.
    for (std::uint32_t st = TSSTATE::stages; st <= stage_count && st < gfx::max_texture_stages; ++st)
      for (std::uint32_t type : {gfx::TSS_COLOROP, gfx::TSS_COLORARG1, gfx::TSS_COLORARG2, gfx::TSS_COLORARG0,
                                 gfx::TSS_ALPHAOP, gfx::TSS_ALPHAARG1, gfx::TSS_ALPHAARG2, gfx::TSS_CONSTANT,
                                 gfx::TSS_TEXCOORDINDEX, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TSS_MIPFILTER,
                                 gfx::TSS_MINFILTER, gfx::TSS_MAGFILTER})
        dev->set_texture_stage_state(st, type, gfx::default_stage_state(st, type));
    rs->restore_tss(tss_level);
    rs->restore_rs(rs_level);
  }
}

// ---------------------------------------------------------------- picking

int IMesh::ray_int_local(const CRay& ray, float& dist) const {
  if (!m_mesh || !ray_hits_box(get_box(), ray)) return 0;
  const std::uint8_t* v = m_mesh->vertex_bytes();
  const std::uint32_t stride = m_mesh->get_num_bytes_per_vertex();
  auto pos = [&](std::uint32_t i) {
    VEC p;
    std::memcpy(&p, v + std::size_t(i) * stride, sizeof p);
    return p;
  };
  float best = INFINITY;
  const std::uint32_t faces = m_mesh->get_num_faces();
  for (std::uint32_t f = 0; f < faces; ++f) {
    float t = 0.0f;
    if (lf3dmath::ray_triangle(ray, pos(m_mesh->index(3 * f)), pos(m_mesh->index(3 * f + 1)), pos(m_mesh->index(3 * f + 2)), t) &&
        t < best)
      best = t;
  }
  if (!std::isfinite(best)) return 0;
  dist = best;
  return 1;
}

int IMesh::ray_int(CBaseVport*, const CRay& ray, float& dist, void*) {
  MAT inv = get_wts();
  if (!inv.inverse_self()) return 0;
  return ray_int_local(ray.get_transf(inv), dist);
}

// ---------------------------------------------------------------- nodes

CPakNode* IMesh::save_mesh_to_node(CPakNode* parent, const char* name, CSaveOpt* opt) {
  CPakNode* dir = save_visitem_to_node(parent, name);
  if (!dir) return nullptr;
  const MAT m = get_wts();
  dir->create_data_node("MESH_MATRIX", NODE_MATRIX, &m);
  if (m_mesh) MESH_UTL::save_xmesh_to_node(m_mesh, dir, "xmesh");
  m_mtl_untouched = false;  // a save may copy or convert its texture files
  // Layers keep what they are drawn with, also in a save that leaves out
  // what cannot be drawn.
  bind_texture_channels();
  if (m_mtl) m_mtl->save_mtl_to_node(dir, "material", opt);
  if (m_max.is_valid()) m_max.save_to_node(dir, "max_data");
  return dir;
}

int IMesh::load_mesh_from_node(CPakNode* node, const CTexPathInfo* info) {
  auto fail = [&](const char* why) {
    if (m_core && m_core->log) m_core->log->add_log(log_error, "网格节点损坏: ", why);
    return 0;
  };
  if (!node || node->get_node_type() != NODE_DIR) return 0;
  CItemNodes item;
  CPakNode *x, *mn, *md;
  pakscan::Key keys[CItemNodes::kKeys + 3];
  item.keys(keys);
  keys[CItemNodes::kKeys + 0] = {"xmesh", &x};
  keys[CItemNodes::kKeys + 1] = {"material", &mn};
  keys[CItemNodes::kKeys + 2] = {"max_data", &md};
  pakscan::find_children(node, keys, CItemNodes::kKeys + 3);
  if (!item.type || item.type->get_node_type() != NODE_STR32 || !pakscan::is_type(item.type, get_class_name()))
    return 0;
  const struct {
    const char* key;
    CPakNode* n;
    int type;
  } typed_keys[] = {{"id", item.id, NODE_GUID},
                    {"name", item.name, NODE_STR32},
                    {"visible", item.visible, NODE_INT},
                    {"box", item.box, NODE_BOX},
                    {"MESH_MATRIX", item.mesh_matrix, NODE_MATRIX}};
  for (const auto& k : typed_keys)
    if (k.n && k.n->get_node_type() != k.type) return fail(k.key);
  if (!load_visitem_from_node(node, item)) return 0;
  MAT m = get_wts();
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(m.m[i / 4][i % 4])) return fail("MESH_MATRIX");
  m_mesh = nullptr;
  if (x) {
    // The mesh reader asks the user about a missing count: make sure they
    // are all there first.
    if (x->get_node_type() != NODE_DIR) return fail("xmesh");
    MESH_UTL::XMeshNodes found;
    found.find(x);
    for (CPakNode* c : {found.vcount, found.fcount, found.fvf, found.ib32})
      if (!c || c->get_node_type() != NODE_INT) return fail("xmesh");
    gfx::Device* dev = m_core && m_core->device ? m_core->device->get_dev() : nullptr;
    MeshPtr mesh = MESH_UTL::load_xmesh_from_node(dev, x, found, m_core);
    if (!mesh) return fail("xmesh");
    m_mesh = mesh;
  }
  compute_box();
  if (mn && (mn->get_node_type() != NODE_DIR || !typed(mn, "LF_TYPE", NODE_STR32))) return fail("material");
  // The default material of a mesh made for this read, untouched and held
  // by nothing else, takes the stored one instead of a second new material
  // (four texture handles each) being built beside it.
  if (!mn || !is_default_mtl_untouched()) m_mtl = IMaterial::create_empty(m_core);
  m_mtl_untouched = false;
  if (mn) {
    gfx::Device* dev = m_core && m_core->device ? m_core->device->get_dev() : nullptr;
    if (!m_mtl->load_mtl_from_node(dev, mn, info)) return fail("material");
  }
  bind_texture_channels();
  m_max.reset_default();
  if (md && !m_max.load_from_node(md, m_core)) return fail("max_data");
  return 1;
}

// ---------------------------------------------------------------- IXFile

IXFile::~IXFile() = default;

IMesh* IXFile::get_mesh(int i) const {
  return i >= 0 && i < static_cast<int>(m_meshes.size()) ? m_meshes[static_cast<std::size_t>(i)].mesh.get()
                                                          : nullptr;
}

CBox IXFile::get_box() const {
  CBox box;
  for (const Entry& e : m_meshes) box += e.mesh->get_box().get_transf(e.mesh->get_wts() * e.matrix);
  return box;
}

void IXFile::render(const CRenderOption& opt) {
  for (const Entry& e : m_meshes) {
    MAT m = e.mesh->get_wts() * e.matrix;
    if (opt.matrix) m = m * *opt.matrix;
    CRenderOption o = opt;
    o.matrix = &m;
    e.mesh->render(o);
  }
}

CMyComPtr<IXFile> IXFile::create_xfile_from_file(gCore* core, const std::string& path, const CTexPathInfo* info,
                                                  int flags) {
  auto fail = [&](const char* why) {
    if (core && core->log) core->log->add_log(log_error, path.c_str(), ", ", why);
    return CMyComPtr<IXFile>();
  };
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return fail("文件不存在!");
  CPakFile pak;
  if (!pak.open(path, 1)) return fail("不是有效的 tpk 文件!");
  CPakNode* models = pak.get_root()->find("models");
  if (!models || models->get_node_type() != NODE_DIR) return fail("文件中没有模型!");
  CTexPathInfo own_info(path, 1);
  auto file = make_com_ptr(new IXFile());
  for (CPakNode* model : models->get_children()) {
    CPakNode* mn = model->find("mesh");
    if (!mn) continue;
    MAT matrix = MAT::get_identity();
    if (CPakNode* mm = model->find("MESH_MATRIX"); mm && mm->get_node_type() == NODE_MATRIX) mm->get_data(NODE_MATRIX, &matrix);
    auto mesh = IMesh::create_empty(core);
    if (!mesh->load_mesh_from_node(mn, info ? info : &own_info)) return fail("模型数据损坏!");
    if (!(flags & 2)) mesh->set_mtl(IMaterial::create_empty(core));
    file->m_meshes.push_back({mesh, matrix});
  }
  if (file->m_meshes.empty()) return fail("文件中没有模型!");
  return file;
}

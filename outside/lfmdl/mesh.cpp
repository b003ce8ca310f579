#include "outside/lfmdl/mesh.h"

#include <cmath>
#include <filesystem>

#include "core/log/log.h"
#include "core/pak/pakfile.h"
#include "core/pakscan/pakscan.h"
#include "platform/gfx/device.h"
#include "platform/gfx/fvf.h"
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
  // The mesh draws its diffuse texture with coordinate set 0 on stage 0 and
  // its light map with set 1 on stage 1: a handle that does not know its
  // channels yet learns them here, so that a save that leaves out what
  // cannot be drawn keeps them.
  const int sets = m_mesh ? static_cast<int>((m_mesh->get_fvf() & gfx::FVF_TEXCOUNT_MASK) >> gfx::FVF_TEXCOUNT_SHIFT) : 0;
  if (!m_mtl) return;
  const WHICH_TEX_OF_MATERIAL slots[] = {WTM_DIFFUSE, WTM_LIGHTMAP};
  for (int i = 0; i < 2 && i < sets; ++i) {
    ITexture* t = m_mtl->get_tex_from_index(slots[i]);
    if (!t) continue;
    if (t->get_map_channel_in_origin_data() == -1) t->set_map_channel_in_origin_data(i + 1);
    if (t->get_tex_coord_inex_in_render() == -1) t->set_tex_coord_inex_in_render(i);
    if (t->get_tex_stage_in_render() == -1) t->set_tex_stage_in_render(i);
  }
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
  const int sets = static_cast<int>((fvf & gfx::FVF_TEXCOUNT_MASK) >> gfx::FVF_TEXCOUNT_SHIFT);
  const int rs_level = rs ? rs->capture_rs() : 0;
  const int tss_level = rs ? rs->capture_tss() : 0;
  if (rs) {
    rs->set_rs(gfx::RS_LIGHTING, mtl->is_use_light() && (fvf & gfx::FVF_NORMAL) ? 1 : 0);
    // A world matrix that mirrors turns the corners of every face the other
    // way round on screen, so its front faces are the ones that wind
    // counter-clockwise there. The normals need nothing: the inverse
    // transpose they are carried by mirrors them with the faces, and they
    // keep pointing out of the model.
    const std::uint32_t cull = mtl->is_two_sided() ? gfx::CULL_NONE : world.have_flip() ? gfx::CULL_CW : gfx::CULL_CCW;
    rs->set_rs(gfx::RS_CULLMODE, cull);
    rs->set_rs(gfx::RS_NORMALIZENORMALS, 1);
    const bool transp = mtl->is_enable_transp() != 0;
    rs->set_rs(gfx::RS_ALPHABLENDENABLE, transp ? 1 : 0);
    rs->set_rs(gfx::RS_ZWRITEENABLE, transp && !mtl->is_zwrite() ? 0 : 1);
    if (transp) {
      rs->set_rs(gfx::RS_SRCBLEND, static_cast<std::uint32_t>(mtl->get_src_blend()));
      rs->set_rs(gfx::RS_DESTBLEND, static_cast<std::uint32_t>(mtl->get_dst_blend()));
      rs->set_rs(gfx::RS_TEXTUREFACTOR, static_cast<std::uint32_t>(mtl->get_transparent_factor() & 0xFF) << 24);
    }
    const bool alpha_test = transp && mtl->get_transp_type() == TRANSP_TYPE_ALPHA;
    rs->set_rs(gfx::RS_ALPHATESTENABLE, alpha_test ? 1 : 0);
    if (alpha_test) {
      rs->set_rs(gfx::RS_ALPHAREF, static_cast<std::uint32_t>(mtl->get_alpha_ref()));
      rs->set_rs(gfx::RS_ALPHAFUNC, gfx::CMP_GREATEREQUAL);
    }
  }
  dev->set_material(mtl->get_color());

  // Stage 0: the diffuse texture modulated by the lit colour; stage 1: the
  // light map. Each reads the coordinate set its handle names when the mesh
  // has that set (a preview model with one set shows a light map made for
  // set 1 on set 0); without one, the diffuse texture reads set 0 and the
  // light map set 1.
  auto coord_set = [sets](const ITexture* t, int usual) {
    const int i = t->get_tex_coord_inex_in_render();
    return i >= 0 && i < sets ? i : usual;
  };
  ITexture* dif = mtl->get_tex_from_index(WTM_DIFFUSE);
  const int dif_set = dif ? coord_set(dif, 0) : 0;
  gfx::BaseTexture* dif_tex =
      (dif && dif_set < sets && dif->can_render(0)) ? dif->get_current_d3tex(opt.timer) : nullptr;
  ITexture* lm = mtl->get_tex_from_index(WTM_LIGHTMAP);
  const int lm_set = lm ? coord_set(lm, 1) : 1;
  gfx::BaseTexture* lm_tex = (lm && lm_set < sets && lm->can_render(0)) ? lm->get_current_d3tex(opt.timer) : nullptr;
  if (rs) {
    const bool factor = mtl->is_enable_transp() && mtl->get_transp_type() == TRANSP_TYPE_FACTOR;
    if (dif_tex) {
      dev->set_texture(0, dif_tex);
      rs->tss_color(0, gfx::TOP_MODULATE, gfx::TA_TEXTURE, gfx::TA_DIFFUSE);
      rs->tss_alpha(0, gfx::TOP_MODULATE, gfx::TA_TEXTURE, factor ? gfx::TA_TFACTOR : gfx::TA_DIFFUSE);
      rs->set_tss(0, gfx::TSS_TEXCOORDINDEX, static_cast<std::uint32_t>(dif_set));
      rs->mipmap(0, dif->get_filter_type());
    } else {
      dev->set_texture(0, nullptr);
      rs->tss_color(0, gfx::TOP_SELECTARG2, gfx::TA_TEXTURE, gfx::TA_DIFFUSE);
      rs->tss_alpha(0, factor ? gfx::TOP_SELECTARG1 : gfx::TOP_SELECTARG2, gfx::TA_TFACTOR, gfx::TA_DIFFUSE);
    }
    if (lm_tex) {
      dev->set_texture(1, lm_tex);
      rs->tss_color(1, mtl->get_lightmap_op(), gfx::TA_TEXTURE, gfx::TA_CURRENT);
      rs->tss_alpha(1, gfx::TOP_SELECTARG2, gfx::TA_TEXTURE, gfx::TA_CURRENT);
      rs->set_tss(1, gfx::TSS_TEXCOORDINDEX, static_cast<std::uint32_t>(lm_set));
      rs->mipmap(1, lm->get_filter_type());
    } else {
      dev->set_texture(1, nullptr);
      rs->tss_color(1, gfx::TOP_DISABLE, gfx::TA_TEXTURE, gfx::TA_CURRENT);
      rs->tss_alpha(1, gfx::TOP_DISABLE, gfx::TA_TEXTURE, gfx::TA_CURRENT);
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
        rs->set_rs(gfx::RS_LIGHTING, 0);
        rs->tss_color(0, gfx::TOP_SELECTARG1, gfx::TA_TFACTOR, gfx::TA_DIFFUSE);
        rs->set_rs(gfx::RS_TEXTUREFACTOR, 0xFFFFFFFFu);
      }
      dev->set_texture(0, nullptr);
      draw(gfx::FILL_WIREFRAME);
      break;
    default: draw(gfx::FILL_SOLID); break;
  }
  dev->set_texture(0, nullptr);
  dev->set_texture(1, nullptr);
  if (rs) {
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

// IMesh: a mesh the way the world draws it: a system-memory mesh (vertex
// format, vertices, 16- or 32-bit indices) with its material and textures,
// a local matrix, a visible flag and, for meshes that came from 3ds Max, the
// original mesh data with its map channels.
//
// Pak node ("IMesh" item node): the item keys, "MESH_MATRIX" (the local
// matrix), "xmesh" (lfcore's mesh node), "material" (lfcore's "LfMaterial"
// node) and, when valid, "max_data" (lfcore's "MaxOriginMesh" node).
#pragma once

#include <list>
#include <string>

#include "core/math/box.h"
#include "render/buffers/buffers.h"
#include "render/items/lfitem.h"
#include "render/material/material.h"
#include "render/maxmesh/maxmesh.h"
#include "render/target/renderopt.h"

class gCore;
class CPakNode;
class CSaveOpt;
class CTexPathInfo;
class ITexture;

class IMesh : public IVisItem {
 public:
  // Bits of notify_sys_mesh_modified.
  enum { MODIFIED_POSITIONS = 0x40, MODIFIED_TOPOLOGY = 0x80 };

  // A mesh without geometry and a default material.
  static CMyComPtr<IMesh> create_empty(gCore* core);
  // A mesh of the system mesh (taken as it is) and the material (a default
  // one when null).
  static CMyComPtr<IMesh> create_from_sys_mesh(gCore* core, const MeshPtr& mesh, IMaterial* mtl);

  gCore* get_core() const { return m_core; }
  MeshPtr get_sys_mesh() const { return m_mesh; }
  // Takes the mesh and computes the box from its positions.
  void set_sys_mesh(const MeshPtr& mesh);
  int get_face_count() const { return m_mesh ? static_cast<int>(m_mesh->get_num_faces()) : 0; }
  int get_vertex_count() const { return m_mesh ? static_cast<int>(m_mesh->get_num_vertices()) : 0; }

  // Null for a mesh without a material (it draws with a default one).
  CMyComPtr<IMaterial> get_mtl() const {
    m_mtl_untouched = false;
    return m_mtl;
  }
  void set_mtl(IMaterial* mtl);
  // The material blends what lies behind (transparency on). Asking does not
  // count as reaching the material.
  bool is_transparent() const { return m_mtl && m_mtl->is_enable_transp() != 0; }
  // The material's four texture handles.
  void get_all_textures(std::list<ITexture*>& out) const;

  CMaxMeshData& get_max_mesh_data() { return m_max; }
  const CMaxMeshData& get_max_mesh_data() const { return m_max; }

  // After the mesh's data changed: positions (0x40) give a new box; the
  // topology bit (0x80) too.
  void notify_sys_mesh_modified(int flags);
  // Normals computed again (meshes with normals), box recomputed. 1 when
  // the mesh has geometry.
  int rebuild_mesh(int flags);
  void recompute_normals();
  // Each texture slot's coordinate index in range of the mesh's texture
  // coordinate sets (a slot pointing past them uses set 0); the number of
  // slots changed.
  int check_and_repair_textures_map_channel();

  // How many texture coordinate sets the mesh's vertices carry.
  int get_coord_sets() const;
  // The texture coordinate index (as the device takes it) that a map
  // channel stands for on this mesh: channel 1 is the first coordinate set,
  // 2 the second... (for a mesh from 3ds Max, its map channels that hold
  // coordinates, in order); a channel past the mesh's sets takes its last
  // set. The generated coordinates (0x10000, 0x20000, 0x30000) stand for
  // themselves. -1 when there is none (no sets, a negative channel, another
  // number above 0xFFFF).
  int get_coord_index_of_channel(int channel) const;
  // The coordinate index a slot's texture is drawn with: its map channel's,
  // else (a handle without a channel, or with one that means nothing here)
  // the index it was stored with when the mesh has it, else the slot's usual
  // one (diffuse the first set, light map
  // the second or the last, reflection the camera-space normal). -1 when
  // the texture cannot be drawn on this mesh.
  int get_render_coord_index(const ITexture* t, WHICH_TEX_OF_MATERIAL slot) const;

  // Draws the mesh with its material and textures on the core's device: in
  // opt.matrix when given, else in the mesh's own matrix. The fill mode of
  // the option (0 points, 1 wireframe, 2 solid and wireframe) wins over the
  // material's unless it is 3 (solid).
  void render(const CRenderOption& opt);

  // The ray (world space) against the triangles in the mesh's matrix; dist
  // the ray parameter of the nearest hit.
  int ray_int(CBaseVport* vport, const CRay& ray, float& dist, void* detail) override;
  // The same in the mesh's own space.
  int ray_int_local(const CRay& ray, float& dist) const;

  // The node described above; null when it cannot be made.
  CPakNode* save_mesh_to_node(CPakNode* parent, const char* name, CSaveOpt* opt);
  // 1 when read. 0 for a node of another type, a damaged mesh (the reason
  // in the core's log) or a material node of another type.
  int load_mesh_from_node(CPakNode* node, const CTexPathInfo* info);

 protected:
  explicit IMesh(gCore* core);
  ~IMesh() override;

 private:
  void compute_box();
  // Gives the material's diffuse and light-map handles the coordinate sets
  // and stages the mesh draws them with, where they have none yet; every
  // switched-on handle the coordinate index its channel means here.
  void bind_texture_channels();
  // The map channel of the mesh's last coordinate set; -1 without one.
  int get_last_coord_channel() const;
  // True while the mesh has the default material it was made with, as it
  // was made, and holds the only reference to it and its texture handles.
  bool is_default_mtl_untouched() const;

  gCore* m_core;
  MeshPtr m_mesh;
  CMyComPtr<IMaterial> m_mtl;
  // Nothing has reached the default material since the mesh was made.
  mutable bool m_mtl_untouched = true;
  CMaxMeshData m_max;
};

// A model file: the meshes of a scene file (".lfd"), each in its model's
// matrix. Used for preview models and gizmo shapes.
class IXFile : public IMyCom {
 public:
  // The meshes of the file (flags: 2 with their materials and textures,
  // otherwise default materials). Null, with the reason in the core's log,
  // for a file that cannot be read or holds no mesh.
  static CMyComPtr<IXFile> create_xfile_from_file(gCore* core, const std::string& path, const CTexPathInfo* info,
                                                  int flags);
  IMesh* get_first_mesh() const { return m_meshes.empty() ? nullptr : m_meshes.front().mesh.get(); }
  int get_mesh_count() const { return static_cast<int>(m_meshes.size()); }
  IMesh* get_mesh(int i) const;
  const MAT& get_mesh_matrix(int i) const { return m_meshes[static_cast<std::size_t>(i)].matrix; }
  // The bounding box of all meshes in their matrices.
  CBox get_box() const;
  // Every mesh in its matrix (times opt.matrix when given).
  void render(const CRenderOption& opt);

 protected:
  IXFile() = default;
  ~IXFile() override;

 private:
  struct Entry {
    CMyComPtr<IMesh> mesh;
    MAT matrix;
  };
  std::vector<Entry> m_meshes;
};

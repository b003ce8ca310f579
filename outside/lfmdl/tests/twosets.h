// A mesh whose vertices carry two texture coordinate sets, as a model with a
// light-map channel exported from 3ds Max has them: set 0 is map channel 1,
// set 1 map channel 2, and the mesh keeps its origin data listing both
// channels (so the material panel offers "1" and "2"). Each set's
// coordinates come from the box's own (each face the whole picture) through
// a function of the set.
#pragma once

#include <functional>
#include <utility>

#include "core/math/vec.h"
#include "outside/lfmdl/mesh.h"
#include "outside/lfmdl/meshgen.h"
#include "platform/gfx/d3dxmesh.h"
#include "platform/gfx/fvf.h"
#include "render/buffers/buffers.h"
#include "render/maxmesh/maxmesh.h"

namespace twosets {

using CoordMap = std::function<VEC2(const VEC2&)>;

inline CMyComPtr<IMesh> make_box(gCore* core, float half, const CoordMap& first, const CoordMap& second) {
  const MeshPtr one = meshgen::make_box(half, half, half);
  gfx::Mesh* raw = nullptr;
  if (one->clone_mesh_fvf(gfx::MESH_SYSTEMMEM, gfx::FVF_XYZ | gfx::FVF_NORMAL | gfx::FVF_TEX2, nullptr, &raw) < 0)
    return nullptr;
  MeshPtr two;
  two.attach(raw);
  auto mesh = IMesh::create_from_sys_mesh(core, two, nullptr);
  CMaxMeshData& data = mesh->get_max_mesh_data();
  CTextureMap maps[2];
  {
    CVbProxy vb(two.get());
    CIbProxy ib(two.get());
    for (int i = 0; i < vb.get_ver_count(); ++i) {
      const VEC2 own = vb.Tex1(i);
      vb.Tex1(i) = first(own);
      vb.Tex2(i) = second(own);
      data.positions.push_back(vb.Position(i));
      maps[0].coords.push_back(vb.Tex1(i));
      maps[1].coords.push_back(vb.Tex2(i));
    }
    for (int f = 0; f < ib.get_face_count(); ++f) {
      data.faces.emplace_back(ib.get(3 * f), ib.get(3 * f + 1), ib.get(3 * f + 2));
      data.smoothing_groups.push_back(1);
    }
  }
  data.texture_maps.resize(3);
  for (int c = 0; c < 2; ++c) {
    maps[c].faces = data.faces;
    data.texture_maps[static_cast<std::size_t>(c + 1)] = std::move(maps[c]);
  }
  // The handles learn the channels of a mesh of two sets, as a read does.
  mesh->rebuild_mesh(1);
  return mesh;
}

// Every vertex of the set at the one point `at` of the picture.
inline CoordMap everywhere(const VEC2& at) {
  return [at](const VEC2&) { return at; };
}

}  // namespace twosets

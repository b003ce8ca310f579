// The collision scene in the editor's views: its geometry as a translucent
// layer over the models, and its figures for the debug display.
#include <cstdio>
#include <string>
#include <vector>

#include "outside/lf3d/world.h"
#include "platform/gfx/device.h"
#include "platform/gfx/fvf.h"
#include "render/camera/matconv.h"
#include "render/device/device.h"
#include "render/rawmesh/rawmesh.h"
#include "render/rsman/rsman.h"
#include "render/simpdraw/simpdraw.h"

namespace {

// Orange at half strength: it tints the models it covers and shows the
// collision geometry that nothing visible covers (invisible walls).
constexpr std::uint32_t kCollideColor = 0x80FF7000u;

}  // namespace

void CBaseWorld::draw_collide_overlay(CVport* vp) {
  // An editing aid: drawn with the other helpers, never in a run.
  if (!model_scene.show_collide || !(editing_aids(vp) & 2) || world_state == WS_RUN) return;
  gfx::Device* dev = device ? device->get_dev() : nullptr;
  CRsMan* rs = device ? device->get_rs_man() : nullptr;
  if (!dev) return;
  const int rs_level = rs ? rs->capture_rs() : 0;
  const int tss_level = rs ? rs->capture_tss() : 0;
  if (rs) {
    rs->set_rs(gfx::RS_ZENABLE, 1);
    rs->set_rs(gfx::RS_ZWRITEENABLE, 0);
    rs->set_rs(gfx::RS_ZFUNC, gfx::CMP_LESSEQUAL);
    // Pulled towards the eye so that it lies over the model's own faces.
    rs->set_rs(gfx::RS_ZBIAS, 8);
    rs->set_rs(gfx::RS_LIGHTING, 0);
    rs->set_rs(gfx::RS_FOGENABLE, 0);
    rs->set_rs(gfx::RS_CULLMODE, gfx::CULL_NONE);
    rs->set_rs(gfx::RS_FILLMODE, gfx::FILL_SOLID);
    rs->set_rs(gfx::RS_ALPHATESTENABLE, 0);
    rs->set_rs(gfx::RS_ALPHABLENDENABLE, 1);
    rs->set_rs(gfx::RS_SRCBLEND, 5);   // source alpha
    rs->set_rs(gfx::RS_DESTBLEND, 6);  // inverse source alpha
    rs->tss_color(0, gfx::TOP_SELECTARG2, gfx::TA_TEXTURE, gfx::TA_DIFFUSE);
    rs->tss_alpha(0, gfx::TOP_SELECTARG2, gfx::TA_TEXTURE, gfx::TA_DIFFUSE);
    rs->tss_color(1, gfx::TOP_DISABLE, gfx::TA_TEXTURE, gfx::TA_CURRENT);
    rs->tss_alpha(1, gfx::TOP_DISABLE, gfx::TA_TEXTURE, gfx::TA_CURRENT);
  }
  dev->set_texture(0, nullptr);
  dev->set_texture(1, nullptr);
  std::vector<VER_XYZ_DIF> tris;
  for (const auto& m : model_scene.models) {
    IMesh* mesh = CCollideScene::static_collision_mesh(m);
    if (!mesh) continue;
    CRawMesh raw;
    raw.fill_with_mesh(mesh->get_sys_mesh(), 0);
    tris.clear();
    tris.reserve(raw.faces.size() * 3);
    const std::size_t n = raw.positions.size();
    for (const CFace& f : raw.faces) {
      if (f[0] >= n || f[1] >= n || f[2] >= n) continue;
      for (int k = 0; k < 3; ++k) {
        const VEC& p = raw.positions[f[k]];
        tris.push_back({p.x, p.y, p.z, kCollideColor});
      }
    }
    if (tris.empty()) continue;
    dev->set_transform(gfx::TS_WORLD, to_gfx(mesh->get_wts() * m->get_wts()));
    dev->set_fvf(gfx::FVF_XYZ | gfx::FVF_DIFFUSE);
    dev->draw_primitive_up(gfx::PT_TRIANGLELIST, static_cast<std::uint32_t>(tris.size() / 3), tris.data(),
                           sizeof(VER_XYZ_DIF));
  }
  dev->set_transform(gfx::TS_WORLD, gfx::Matrix::identity());
  if (rs) {
    rs->restore_tss(tss_level);
    rs->restore_rs(rs_level);
  }
}

std::string CBaseWorld::collide_info_line() const {
  int models = 0;
  for (const auto& m : model_scene.models)
    if (CCollideScene::static_collision_mesh(m)) ++models;
  char line[128];
  std::snprintf(line, sizeof line, "Collision: %d models, %d faces, %d vertices, octree %s\n", models,
                collide_scene.get_face_count(), collide_scene.get_vertex_count(),
                collide_scene.get_octree() ? "built" : "none");
  return line;
}

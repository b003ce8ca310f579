#include "render/boxdraw/boxdraw.h"

#include <QCursor>
#include <QWidget>

#include "render/rwnd/rwnd.h"
#include "render/vport/vport.h"

namespace {

struct Shapes {
  std::vector<VER_XYZ_DIF> box_v, corner_v;
  std::vector<std::uint16_t> box_i, corner_i;
  Shapes() {
    auto corner = [](int k) {
      return VER_XYZ_DIF{(k & 1) ? 1.0f : -1.0f, (k & 2) ? 1.0f : -1.0f, (k & 4) ? 1.0f : -1.0f, 0u};
    };
    for (int k = 0; k < 8; ++k) box_v.push_back(corner(k));
    // The face at min z, the four edges along z, the face at max z.
    box_i = {0, 1, 1, 3, 3, 2, 2, 0, 0, 4, 1, 5, 3, 7, 2, 6, 4, 5, 5, 7, 7, 6, 6, 4};
    for (int k = 0; k < 8; ++k) {
      const VER_XYZ_DIF c = corner(k);
      corner_v.push_back(c);
      corner_v.push_back({c.x * 0.5f, c.y, c.z, 0u});
      corner_v.push_back({c.x, c.y * 0.5f, c.z, 0u});
      corner_v.push_back({c.x, c.y, c.z * 0.5f, 0u});
      for (int arm = 1; arm <= 3; ++arm) {
        corner_i.push_back(static_cast<std::uint16_t>(4 * k));
        corner_i.push_back(static_cast<std::uint16_t>(4 * k + arm));
      }
    }
  }
};

Shapes& shapes() {
  static Shapes s;
  return s;
}

}  // namespace

const std::vector<VER_XYZ_DIF>& boxdraw::shape_vertices(int corners_only) {
  return corners_only ? shapes().corner_v : shapes().box_v;
}

const std::vector<std::uint16_t>& boxdraw::shape_indices(int corners_only) {
  return corners_only ? shapes().corner_i : shapes().box_i;
}

const std::vector<VER_XYZ_DIF>& boxdraw::coloured(int corners_only, std::uint32_t colour) {
  std::vector<VER_XYZ_DIF>& v = corners_only ? shapes().corner_v : shapes().box_v;
  for (VER_XYZ_DIF& p : v) p.diffuse = colour;
  return v;
}

MAT boxdraw::local_to_world(const CBox& box, const MAT* world) {
  const VEC half = (box.max - box.min) * 0.5f;
  MAT m = MAT::get_scaling_matrix(half.x, half.y, half.z) * MAT::get_pan_matrix(box.center());
  if (world) m = m * *world;
  return m;
}

void boxdraw::render(const CBox& box, gCore* core, int corners_only, const MAT* world, std::uint32_t colour,
                     bool z_enable, bool z_write, std::uint32_t z_func) {
  if (!box.is_valid()) return;
  const MAT m = local_to_world(box, world);
  simp_draw::draw_3d_multi_line(core, coloured(corners_only, colour), &shape_indices(corners_only), &m, z_enable,
                                z_write, z_func);
}

CRay boxdraw::pick_ray(float x, float y, float znear, float zfar, const std::function<VEC(const VEC&)>& unproject) {
  const VEC n = unproject(VEC(x, y, znear));
  const VEC f = unproject(VEC(x, y, zfar));
  return CRay(n, f - n);
}

IPoint boxdraw::cursor_in_window(const QWidget* window) {
  if (!window) return IPoint(0, 0);
  const QPoint p = window->mapFromGlobal(QCursor::pos());
  return IPoint(p.x(), p.y());
}

CRay boxdraw::ray_from_pt(CBaseVport* vport, const IPoint* pt) {
  if (!vport || !pt) return CRay(VEC(0, 0, 0), VEC(0, 0, 0));
  CCamera& cam = vport->get_camera();
  const MAT identity = MAT::get_identity();
  return pick_ray(static_cast<float>(pt->x), static_cast<float>(pt->y), cam.get_near_plane(), cam.get_far_plane(),
                  [&](const VEC& s) { return vport->proj_screen_pos_to_3d(s, identity); });
}

CRay boxdraw::ray_from_current_cursor(CBaseVport* vport) {
  if (!vport) return CRay(VEC(0, 0, 0), VEC(0, 0, 0));
  const IPoint pt = cursor_in_window(vport->get_wnd());
  return ray_from_pt(vport, &pt);
}

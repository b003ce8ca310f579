/*
 * Draws boxes as lines and turns window points into picking rays. The line shapes are built once
 * in a unit cube; a single box goes to the device as that cube plus a matrix, while the bracket
 * batch transforms the vertices itself so that many boxes share one draw. Single draws recolour
 * the shared shapes in place, and the batch reads only their positions and indices. A batch draws
 * by itself only when it is full, so its user must end with flush().
 */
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

// The colour is written into the shared shape itself, so the returned vertices must be drawn
// before the next call with the same shape recolours them.
const std::vector<VER_XYZ_DIF>& boxdraw::coloured(int corners_only, std::uint32_t colour) {
  std::vector<VER_XYZ_DIF>& v = corners_only ? shapes().corner_v : shapes().box_v;
  for (VER_XYZ_DIF& p : v) p.diffuse = colour;
  return v;
}

// The factors apply from left to right, so the scaling must come before the move or the centre
// would be scaled too. A box from 2 to 6 on x has half length 2 and centre 4: -1 goes to -2 and
// then 2, +1 goes to 2 and then 6.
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

// ------------------------------------------------------------ bracket batch

namespace {

// The brackets' line indices for kBoxesPerDraw boxes, box after box.
const std::vector<std::uint16_t>& batch_indices() {
  static const std::vector<std::uint16_t> indices = [] {
    const std::vector<std::uint16_t>& one = boxdraw::shape_indices(1);
    const std::size_t per_box = boxdraw::shape_vertices(1).size();
    static_assert(CBracketBatch::kBoxesPerDraw * 32 <= 65536, "vertices beyond 16-bit indices");
    std::vector<std::uint16_t> all;
    all.reserve(one.size() * CBracketBatch::kBoxesPerDraw);
    // Each box's indices are shifted past the vertices of the boxes before it: index 5 of box 1
    // becomes 37. The last box ends at 2047 x 32 + 31 = 65535, the highest 16-bit value.
    for (std::size_t b = 0; b < CBracketBatch::kBoxesPerDraw; ++b)
      for (std::uint16_t i : one) all.push_back(static_cast<std::uint16_t>(b * per_box + i));
    return all;
  }();
  return indices;
}

}  // namespace

CBracketBatch::CBracketBatch(gCore* core) : m_core(core) {}

void CBracketBatch::add(const CBox& box, const MAT& world, std::uint32_t colour) {
  if (!box.is_valid()) return;
  const MAT m = boxdraw::local_to_world(box, &world);
  for (const VER_XYZ_DIF& v : boxdraw::shape_vertices(1)) {
    // The vertices are stored in world space, which is why flush() passes no matrix; boxes with
    // different world matrices can then share a draw.
    const VEC p = VEC(v.x, v.y, v.z).get_vertex_transf(m);
    m_vertices.push_back(VER_XYZ_DIF{p.x, p.y, p.z, colour});
  }
  // The colour is kept apart from the vertices because flush() overwrites their diffuse value with
  // a masked one and needs the original again for its second pass.
  m_colours.push_back(colour);
  if (m_colours.size() == kBoxesPerDraw) flush();
}

void CBracketBatch::flush() {
  if (m_colours.empty()) return;
  const std::size_t per_box = boxdraw::shape_vertices(1).size();
  // A full batch draws with every index; the last one, with those of its
  // boxes.
  const std::vector<std::uint16_t>& all = batch_indices();
  std::vector<std::uint16_t> part;
  // The indices lie box after box, so a prefix serves a partial batch: 3 boxes use the first 144.
  // An empty part can only mean a full batch, since an empty one has already returned.
  if (m_colours.size() < kBoxesPerDraw)
    part.assign(all.begin(), all.begin() + std::ptrdiff_t(m_colours.size() * boxdraw::shape_indices(1).size()));
  const std::vector<std::uint16_t>* indices = part.empty() ? &all : &part;
  // The mask cuts the alpha and leaves the other bytes alone: 0xFF804020 becomes 0x20804020. The
  // faint pass writes no depth, so it cannot affect the depth test of the full pass.
  auto colour_all = [&](std::uint32_t mask) {
    for (std::size_t b = 0; b < m_colours.size(); ++b)
      for (std::size_t k = 0; k < per_box; ++k) m_vertices[b * per_box + k].diffuse = m_colours[b] & mask;
  };
  // Faintly where other geometry hides them, then fully where they are in
  // front.
  colour_all(0x20FFFFFFu);
  simp_draw::draw_3d_multi_line(m_core, m_vertices, indices, nullptr, true, false, gfx::CMP_GREATEREQUAL);
  colour_all(0xFFFFFFFFu);
  simp_draw::draw_3d_multi_line(m_core, m_vertices, indices, nullptr, true, true, gfx::CMP_LESSEQUAL);
  m_vertices.clear();
  m_colours.clear();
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

// A view without a window still gives a ray, the one through window point (0, 0), because
// cursor_in_window answers that for null.
CRay boxdraw::ray_from_current_cursor(CBaseVport* vport) {
  if (!vport) return CRay(VEC(0, 0, 0), VEC(0, 0, 0));
  const IPoint pt = cursor_in_window(vport->get_wnd());
  return ray_from_pt(vport, &pt);
}

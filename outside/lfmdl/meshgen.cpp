/*
 * Builds simple shapes as a vertex list and an index list, then copies both into a new
 * system-memory mesh. Each shape function fills its own two lists, sends them through build and
 * keeps nothing between calls. Faces name vertices by their place in the list, so the order in
 * which points are appended fixes the index arithmetic that follows. give_origin_data goes the
 * other way and reads a finished mesh back into its origin data. Indices are cast to 16 bits, so a
 * shape may hold at most 65536 vertices.
 */
#include "outside/lfmdl/meshgen.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "outside/lfmdl/mesh.h"
#include "platform/gfx/fvf.h"
#include "render/maxmesh/maxmesh.h"

namespace meshgen {
namespace {

// One corner as build writes it: position at byte 0, normal at 12, texture coordinates at 24.
struct Vertex {
  VEC p;
  VEC n;
  VEC2 t;
};
static_assert(sizeof(Vertex) == 32, "format 0x112 is 32 bytes a vertex");

constexpr std::uint32_t kFvf = gfx::FVF_XYZ | gfx::FVF_NORMAL | gfx::FVF_TEX1;

// Three indices make a face: a box's 36 indices and 24 vertices ask for 12 faces. The result is
// null when the mesh cannot be created.
MeshPtr build(const std::vector<Vertex>& v, const std::vector<std::uint16_t>& idx) {
  gfx::Mesh* raw = nullptr;
  if (gfx::create_mesh_fvf(static_cast<std::uint32_t>(idx.size() / 3), static_cast<std::uint32_t>(v.size()),
                           gfx::MESH_SYSTEMMEM, kFvf, nullptr, &raw) < 0)
    return MeshPtr();
  MeshPtr mesh;
  mesh.attach(raw);
  std::uint8_t* vb = nullptr;
  if (mesh->lock_vertex_buffer(0, &vb) >= 0) {
    for (std::size_t i = 0; i < v.size(); ++i) {
      float f[8] = {v[i].p.x, v[i].p.y, v[i].p.z, v[i].n.x, v[i].n.y, v[i].n.z, v[i].t.x, v[i].t.y};
      std::memcpy(vb + i * 32, f, 32);
    }
    mesh->unlock_vertex_buffer();
  }
  std::uint8_t* ib = nullptr;
  if (mesh->lock_index_buffer(0, &ib) >= 0) {
    std::memcpy(ib, idx.data(), idx.size() * 2);
    mesh->unlock_index_buffer();
  }
  return mesh;
}

// A quad a, b, c, d (clockwise seen from its front) as two faces.
void quad(std::vector<Vertex>& v, std::vector<std::uint16_t>& idx, const VEC& a, const VEC& b, const VEC& c,
          const VEC& d, const VEC& n, float tiles = 1.0f) {
  // Taken before the corners are appended, so the faces count from this quad's own first vertex:
  // the second quad of a box has base 4 and gets 4, 5, 6 and 4, 6, 7.
  const auto base = static_cast<std::uint16_t>(v.size());
  v.push_back({a, n, VEC2(0, 0)});
  v.push_back({b, n, VEC2(tiles, 0)});
  v.push_back({c, n, VEC2(tiles, tiles)});
  v.push_back({d, n, VEC2(0, tiles)});
  for (int k : {0, 1, 2, 0, 2, 3}) idx.push_back(static_cast<std::uint16_t>(base + k));
}

constexpr float kPi = 3.14159265f;

}  // namespace

// Box corners are not shared between faces, because a vertex holds one normal and the three faces
// at a corner need three.
MeshPtr make_box(float hx, float hy, float hz) {
  std::vector<Vertex> v;
  std::vector<std::uint16_t> idx;
  // Each face seen from outside: top-left, top-right, bottom-right, bottom-left.
  quad(v, idx, VEC(-hx, hy, -hz), VEC(hx, hy, -hz), VEC(hx, -hy, -hz), VEC(-hx, -hy, -hz), VEC(0, 0, -1));  // front
  quad(v, idx, VEC(hx, hy, hz), VEC(-hx, hy, hz), VEC(-hx, -hy, hz), VEC(hx, -hy, hz), VEC(0, 0, 1));      // back
  quad(v, idx, VEC(-hx, hy, hz), VEC(-hx, hy, -hz), VEC(-hx, -hy, -hz), VEC(-hx, -hy, hz), VEC(-1, 0, 0));  // left
  quad(v, idx, VEC(hx, hy, -hz), VEC(hx, hy, hz), VEC(hx, -hy, hz), VEC(hx, -hy, -hz), VEC(1, 0, 0));      // right
  quad(v, idx, VEC(-hx, hy, hz), VEC(hx, hy, hz), VEC(hx, hy, -hz), VEC(-hx, hy, -hz), VEC(0, 1, 0));      // top
  quad(v, idx, VEC(-hx, -hy, -hz), VEC(hx, -hy, -hz), VEC(hx, -hy, hz), VEC(-hx, -hy, hz), VEC(0, -1, 0));  // bottom
  return build(v, idx);
}

// Lays out stacks + 1 rows of slices + 1 points. The last column repeats the first one's place
// with u = 1, so the texture does not run backwards across the seam. 12 slices and 8 stacks give
// 117 vertices and 192 faces.
MeshPtr make_sphere(float r, int slices, int stacks) {
  if (slices < 3) slices = 3;
  if (stacks < 2) stacks = 2;
  std::vector<Vertex> v;
  std::vector<std::uint16_t> idx;
  for (int i = 0; i <= stacks; ++i) {
    const float phi = kPi * static_cast<float>(i) / static_cast<float>(stacks);  // from the top
    for (int j = 0; j <= slices; ++j) {
      const float th = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(slices);
      const VEC n(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th));
      v.push_back({n * r, n, VEC2(static_cast<float>(j) / slices, static_cast<float>(i) / stacks)});
    }
  }
  const int row = slices + 1;
  for (int i = 0; i < stacks; ++i)
    for (int j = 0; j < slices; ++j) {
      // a and b are neighbours in one row, c and d the points below them. In the top and bottom
      // rows two of the four meet at the pole, so one face of the cell is a sliver.
      const auto a = static_cast<std::uint16_t>(i * row + j), b = static_cast<std::uint16_t>(a + 1);
      const auto c = static_cast<std::uint16_t>(a + row), d = static_cast<std::uint16_t>(c + 1);
      for (std::uint16_t k : {a, b, d, a, d, c}) idx.push_back(k);
    }
  return build(v, idx);
}

MeshPtr make_fan_sphere(float r, int slices, int stacks) {
  // An odd count goes up by one (5 becomes 6): half a turn must be a whole number of slices, or
  // the grid would not land on itself when mirrored in x.
  slices = slices < 4 ? 4 : slices + slices % 2;
  if (stacks < 2) stacks = 2;
  std::vector<Vertex> v;
  std::vector<std::uint16_t> idx;
  // A point of the grid counted in half cells from the top and around.
  auto point = [&](int half_stack, int half_slice) {
    const float phi = kPi * static_cast<float>(half_stack) / static_cast<float>(2 * stacks);
    const float th = kPi * static_cast<float>(half_slice) / static_cast<float>(slices);
    // The sine of a rounded pi is not quite zero, so the pole's radius and height are set
    // outright; otherwise its points would spread slightly and the faces there would keep a tiny
    // area.
    const float s = half_stack == 0 || half_stack == 2 * stacks ? 0.0f : std::sin(phi);
    const VEC n(s * std::cos(th), half_stack == 2 * stacks ? -1.0f : std::cos(phi), s * std::sin(th));
    v.push_back({n * r, n, VEC2(th / (2.0f * kPi), phi / kPi)});
    return static_cast<std::uint16_t>(v.size() - 1);
  };
  for (int i = 0; i < stacks; ++i)
    for (int j = 0; j < slices; ++j) {
      // Corners a, b, d, c round the cell as a, b, d of make_sphere's faces.
      const auto a = point(2 * i, 2 * j), b = point(2 * i, 2 * j + 2), d = point(2 * i + 2, 2 * j + 2),
                 c = point(2 * i + 2, 2 * j), m = point(2 * i + 1, 2 * j + 1);
      // The four faces go round the cell's edge, each closing on m. Cells share no vertices: 10
      // slices and 6 stacks give 300 vertices and 240 faces.
      for (std::uint16_t k : {a, b, m, b, d, m, d, c, m, c, a, m}) idx.push_back(k);
    }
  return build(v, idx);
}

MeshPtr make_cone(float r, float length, int slices) {
  if (slices < 3) slices = 3;
  std::vector<Vertex> v;
  std::vector<std::uint16_t> idx;
  // The side: one tip vertex per slice, so each face gets its own normal.
  const float slope = length > 0.0f ? r / length : 0.0f;
  for (int j = 0; j < slices; ++j) {
    const float th0 = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(slices);
    const float th1 = 2.0f * kPi * static_cast<float>(j + 1) / static_cast<float>(slices);
    const float thm = 0.5f * (th0 + th1);
    auto rim = [r](float th) { return VEC(0.0f, std::cos(th) * r, std::sin(th) * r); };
    // Perpendicular to the side's line from rim to tip: with r = 5 and length = 20 the slope is
    // 0.25, and the dot product with (20, -5cos, -5sin) is 5 - 5 = 0.
    auto normal = [slope](float th) { return VEC(slope, std::cos(th), std::sin(th)).get_normalize(); };
    const auto base = static_cast<std::uint16_t>(v.size());
    v.push_back({VEC(length, 0, 0), normal(thm), VEC2(0.5f, 0)});
    v.push_back({rim(th0), normal(th0), VEC2(0, 1)});
    v.push_back({rim(th1), normal(th1), VEC2(1, 1)});
    // Clockwise seen from outside.
    for (int k : {0, 1, 2}) idx.push_back(static_cast<std::uint16_t>(base + k));
  }
  const auto centre = static_cast<std::uint16_t>(v.size());
  v.push_back({VEC(0, 0, 0), VEC(-1, 0, 0), VEC2(0.5f, 0.5f)});
  // The rim is appended again for the base, since these points need the normal -x instead of the
  // side's.
  for (int j = 0; j <= slices; ++j) {
    const float th = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(slices);
    v.push_back({VEC(0.0f, std::cos(th) * r, std::sin(th) * r), VEC(-1, 0, 0),
                 VEC2(0.5f + 0.5f * std::cos(th), 0.5f + 0.5f * std::sin(th))});
  }
  // Rim point j sits at centre + 1 + j. The later point comes first so that the base faces -x.
  for (int j = 0; j < slices; ++j)
    for (int k : {0, j + 2, j + 1}) idx.push_back(static_cast<std::uint16_t>(centre + k));
  return build(v, idx);
}

MeshPtr make_cylinder(float r, float height, int slices) {
  if (slices < 3) slices = 3;
  std::vector<Vertex> v;
  std::vector<std::uint16_t> idx;
  for (int j = 0; j <= slices; ++j) {
    const float th = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(slices);
    const VEC n(std::cos(th), 0, std::sin(th));
    const float u = static_cast<float>(j) / slices;
    v.push_back({VEC(n.x * r, height, n.z * r), n, VEC2(u, 0)});
    v.push_back({VEC(n.x * r, 0, n.z * r), n, VEC2(u, 1)});
  }
  for (int j = 0; j < slices; ++j) {
    // Points were appended in top and bottom pairs, so column j starts at 2j: for j = 1, t0 = 2,
    // b0 = 3, t1 = 4, b1 = 5.
    const auto t0 = static_cast<std::uint16_t>(2 * j), b0 = static_cast<std::uint16_t>(t0 + 1);
    const auto t1 = static_cast<std::uint16_t>(t0 + 2), b1 = static_cast<std::uint16_t>(t0 + 3);
    for (std::uint16_t k : {t0, t1, b1, t0, b1, b0}) idx.push_back(k);
  }
  for (int cap = 0; cap < 2; ++cap) {
    const float y = cap == 0 ? height : 0.0f;
    const VEC n(0, cap == 0 ? 1.0f : -1.0f, 0);
    const auto centre = static_cast<std::uint16_t>(v.size());
    v.push_back({VEC(0, y, 0), n, VEC2(0.5f, 0.5f)});
    for (int j = 0; j <= slices; ++j) {
      const float th = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(slices);
      v.push_back({VEC(std::cos(th) * r, y, std::sin(th) * r), n,
                   VEC2(0.5f + 0.5f * std::cos(th), 0.5f + 0.5f * std::sin(th))});
    }
    for (int j = 0; j < slices; ++j) {
      const auto a = static_cast<std::uint16_t>(centre + 1 + j), b = static_cast<std::uint16_t>(a + 1);
      // The same rim order seen from above and from below turns opposite ways, so the top cap
      // swaps a and b.
      if (cap == 0)
        for (std::uint16_t k : {centre, b, a}) idx.push_back(k);
      else
        for (std::uint16_t k : {centre, a, b}) idx.push_back(k);
    }
  }
  return build(v, idx);
}

MeshPtr make_plane(float half, float tiles) {
  std::vector<Vertex> v;
  std::vector<std::uint16_t> idx;
  quad(v, idx, VEC(-half, 0, half), VEC(half, 0, half), VEC(half, 0, -half), VEC(-half, 0, -half), VEC(0, 1, 0), tiles);
  return build(v, idx);
}

void give_origin_data(IMesh& mesh) {
  const MeshPtr sys = mesh.get_sys_mesh();
  CMaxMeshData& data = mesh.get_max_mesh_data();
  // Cleared before any early return, so a mesh that gives no data does not keep what it held
  // before.
  data.reset_default();
  if (!sys) return;
  CVbProxy vb(sys.get());
  CIbProxy ib(sys.get());
  if (!vb.is_locked() || !vb.has(CVbProxy::TEX1) || !ib.p()) return;
  CTextureMap uv;
  for (int i = 0; i < vb.get_ver_count(); ++i) {
    data.positions.push_back(vb.Position(i));
    uv.coords.push_back(vb.Tex1(i));
  }
  for (int f = 0; f < ib.get_face_count(); ++f) {
    data.faces.emplace_back(ib.get(3 * f), ib.get(3 * f + 1), ib.get(3 * f + 2));
    data.smoothing_groups.push_back(1);
  }
  // Coordinates were gathered one per vertex beside the positions, so the same face indices serve
  // both lists.
  uv.faces = data.faces;
  // Two slots, so that the coordinates land at index 1 while channel 0 stays empty.
  data.texture_maps.resize(2);
  data.texture_maps[1] = std::move(uv);
}

}  // namespace meshgen

// Fuzz target for the readers of mesh nodes and 3ds Max mesh nodes.
//
// An input that starts with the pak file header is a pak file as it stands
// (so a real mesh file is a seed as it is); any other input describes a mesh
// node and a 3ds Max mesh node whose numbers, key set and buffer bytes it
// chooses; that tree is written with the pak writer, opened again and read.
// A mesh that is accepted must be sound: every index names a vertex. It is
// then put through the operations that trust it (raw mesh, octree and its
// queries, adjacency, normals, optimisation, clone). Accepted 3ds Max data
// must have faces within its vertices and map faces within their
// coordinates.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/pak/pakfile.h"
#include "platform/gfx/fvf.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"
#include "render/maxmesh/maxmesh.h"
#include "render/mesh/xmeshfun.h"
#include "render/octree/octree.h"
#include "render/rawmesh/rawmesh.h"

namespace {

// Made once: the folder of the written trees (in memory when /dev/shm is
// there) and the core the readers report to (its log keeps a bounded number
// of lines).
struct Setup {
  std::string folder;
  gCore core;
  Setup() {
    platform::ui::set_message_box_handler(
        [](const platform::ui::MessageBoxRequest&) { return platform::ui::Answer::Ok; });
    char shm[] = "/dev/shm/fuzz_mesh_XXXXXX";
    char tmp[] = "/tmp/fuzz_mesh_XXXXXX";
    const char* made = ::mkdtemp(shm);
    if (!made) made = ::mkdtemp(tmp);
    if (!made) std::abort();
    folder = made;
  }
  ~Setup() {
    ::unlink((folder + "/in.tpk").c_str());
    ::rmdir(folder.c_str());
  }
};

const std::uint32_t kFormats[] = {0x002, 0x012, 0x042, 0x102, 0x104, 0x112, 0x142, 0x152,
                                  0x202, 0x252, 0x0C2, 0x001, 0x100, 0x006, 0x1002, 0xFFFFFFFFu};

int pick_count(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return in.ConsumeIntegral<int>();
    case 1:
      return 0;
    default:
      return in.ConsumeIntegralInRange<int>(1, 200);
  }
}

// The bytes of a buffer node: the size the counts ask for, or another.
std::vector<std::uint8_t> pick_bytes(FuzzedDataProvider& in, std::int64_t wanted) {
  std::size_t n = wanted > 0 && wanted < (1 << 16) ? static_cast<std::size_t>(wanted) : 0;
  if (in.ConsumeBool()) n = in.ConsumeIntegralInRange<std::size_t>(0, 4096);
  std::vector<std::uint8_t> b = in.ConsumeBytes<std::uint8_t>(n);
  b.resize(n, static_cast<std::uint8_t>(in.ConsumeIntegral<std::uint8_t>() & 3));
  return b;
}

void write_mesh_node(FuzzedDataProvider& in, CPakNode* root) {
  CPakNode* n = root->create_dir_node("mesh");
  const std::uint32_t code = in.ConsumeBool() ? in.PickValueInArray(kFormats) : in.ConsumeIntegral<std::uint32_t>();
  const int is32 = in.ConsumeIntegralInRange<int>(0, 2) == 2 ? in.ConsumeIntegral<int>() : in.ConsumeBool();
  const int vertices = pick_count(in), faces = pick_count(in);
  const unsigned keep = in.ConsumeIntegral<std::uint8_t>() | (in.ConsumeBool() ? 0xFFu : 0u);
  const int icode = static_cast<int>(code);
  if (keep & 1) n->create_data_node("MESH_VER_COUNT", NODE_INT, &vertices);
  if (keep & 2) n->create_data_node("MESH_FACE_COUNT", NODE_INT, &faces);
  if (keep & 4) n->create_data_node("MESH_FVF", in.ConsumeBool() ? NODE_INT : NODE_FLOAT, &icode);
  if (keep & 8) n->create_data_node("MESH_32BIT_IB", NODE_INT, &is32);
  const std::int64_t stride = gfx::fvf_vertex_size(code);
  if (keep & 16) {
    const std::vector<std::uint8_t> vb = pick_bytes(in, stride * vertices);
    n->create_buf_node("MESH_VB", vb.data(), static_cast<int>(vb.size()), 0);
  }
  if (keep & 32) {
    std::vector<std::uint8_t> ib = pick_bytes(in, std::int64_t(faces) * (is32 ? 12 : 6));
    // Mostly small indices, so that some meshes pass and get used.
    if (in.ConsumeBool() && vertices > 0)
      for (std::size_t i = 0; i < ib.size(); ++i) ib[i] = (i % (is32 ? 4 : 2)) ? 0 : ib[i] % vertices % 256;
    n->create_buf_node("MESH_IB", ib.data(), static_cast<int>(ib.size()), is32 ? 3 : 6);
  }
}

void write_max_node(FuzzedDataProvider& in, CPakNode* root) {
  CPakNode* n = root->create_dir_node("max");
  n->create_data_node("LF_TYPE", NODE_STR32, in.ConsumeBool() ? "MaxOriginMesh" : "maxoriginmesh");
  const int nv = pick_count(in), nf = pick_count(in), maps = in.ConsumeIntegralInRange<int>(-1, 4);
  n->create_data_node("ORIGIN_VER_COUNT", NODE_INT, &nv);
  n->create_data_node("ORIGIN_FACE_COUNT", NODE_INT, &nf);
  if (in.ConsumeBool()) {
    const std::vector<std::uint8_t> m = in.ConsumeBytes<std::uint8_t>(64);
    std::vector<std::uint8_t> mat(64, 0);
    std::copy(m.begin(), m.end(), mat.begin());
    n->create_data_node("ORIGIN_MATRIX", NODE_MATRIX, mat.data());
  }
  auto buf = [&](const char* key, std::int64_t wanted, unsigned short sub) {
    if (!in.ConsumeBool() && in.ConsumeBool()) return;
    std::vector<std::uint8_t> b = pick_bytes(in, wanted);
    if (sub == BUF_FACE && in.ConsumeBool())
      for (std::size_t i = 0; i < b.size(); ++i) b[i] = (i % 4) ? 0 : b[i] % 8;
    n->create_buf_node(key, b.data(), static_cast<int>(b.size()), sub);
  };
  buf("ORIGIN_POS_BUF", std::int64_t(nv) * 12, BUF_VEC);
  buf("ORIGIN_FACE_BUF", std::int64_t(nf) * 12, BUF_FACE);
  buf("ORIGIN_SMGRP", std::int64_t(nf) * 4, BUF_UINT32);
  n->create_data_node("ORIGIN_TMAP_COUNT", NODE_INT, &maps);
  for (int i = 0; i < 4; ++i) {
    buf(("ORIGIN_TMAP_UV_" + std::to_string(i)).c_str(), 8 * in.ConsumeIntegralInRange<int>(0, 8), BUF_VEC2);
    buf(("ORIGIN_TMAP_FACE_" + std::to_string(i)).c_str(), std::int64_t(nf) * 12, BUF_FACE);
  }
}

// What may be done with a mesh the reader accepted.
void use_mesh(const MeshPtr& mesh, gCore* core) {
  const std::uint32_t nv = mesh->get_num_vertices(), nf = mesh->get_num_faces();
  for (std::size_t k = 0; k < std::size_t(nf) * 3; ++k)
    if (mesh->index(k) >= nv) __builtin_trap();
  CRawMesh raw;
  raw.fill_with_mesh(mesh, 1);
  raw.build_planes();
  COctree tree;
  // A shallow tree already takes every path of the build and the queries;
  // a deep one over a crowded mesh only costs time.
  if (tree.build_from_vbib(raw, 8, 2, 0, 1.0f, nullptr) != 1) __builtin_trap();
  std::vector<OCTREE_INT_ITEM> hits;
  const CRayForBox ray(VEC(-3, -2, -1), VEC(1, 0.5f, 0.25f));
  tree.RayTest(ray, 0.0f, 1e30f, hits);
  for (const OCTREE_INT_ITEM& h : hits) tree.cal_int_detail(h);
  OCTREE_INT_ITEM nearest;
  tree.RayTestNearest(ray, 0.0f, 1e30f, nearest);
  std::vector<std::uint32_t> faces;
  tree.find_faces_int_with_box(CBox(VEC(-1, -1, -1), VEC(1, 1, 1)), faces);
  std::vector<std::uint32_t> adj;
  xmeshfun::build_face_adj_buf(core, mesh, 0.001f, adj);
  xmeshfun::rebuild_normals(core, mesh, &adj);
  xmeshfun::normalize_normals(mesh);
  xmeshfun::set_diffuse(mesh, 0x00FF8040u);
  MeshPtr copy = xmeshfun::clone_xmesh_to_sys(nullptr, mesh);
  if (copy) {
    xmeshfun::reverse_face_order(copy);
    xmeshfun::optimize_xmesh(core, copy);
    for (std::size_t k = 0; k < std::size_t(copy->get_num_faces()) * 3; ++k)
      if (copy->index(k) >= copy->get_num_vertices()) __builtin_trap();
  }
}

void check_max(const CMaxMeshData& d) {
  for (const CFace& f : d.faces)
    for (int k = 0; k < 3; ++k)
      if (f[k] >= d.positions.size()) __builtin_trap();
  for (const CTextureMap& m : d.texture_maps)
    for (const CFace& f : m.faces)
      for (int k = 0; k < 3; ++k)
        if (f[k] >= m.coords.size()) __builtin_trap();
}

void read_tree(CPakFile& pak, gCore* core) {
  std::vector<CPakNode*> pending{pak.get_root()};
  int visited = 0;
  while (!pending.empty() && visited < 64) {
    CPakNode* n = pending.back();
    pending.pop_back();
    ++visited;
    if (n->get_node_type() != NODE_DIR) continue;
    if (MeshPtr m = MESH_UTL::load_xmesh_from_node(nullptr, n, core)) use_mesh(m, core);
    CMaxMeshData d;
    if (d.load_from_node(n, core)) check_max(d);
    for (CPakNode* c : n->get_children()) pending.push_back(c);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup setup;
  static const char kPakHeader[8] = {'t', 'p', 'k', 0, '1', '.', '0', 0};
  gCore& core = setup.core;
  if (size >= sizeof kPakHeader && std::memcmp(data, kPakHeader, sizeof kPakHeader) == 0) {
    const int fd = ::memfd_create("mesh", 0);
    if (fd < 0) return 0;
    std::size_t at = 0;
    while (at < size) {
      const ssize_t w = ::write(fd, data + at, size - at);
      if (w <= 0) break;
      at += static_cast<std::size_t>(w);
    }
    {
      CPakFile pak;
      if (pak.open("/proc/self/fd/" + std::to_string(fd), 1) == 1) read_tree(pak, &core);
    }
    ::close(fd);
    return 0;
  }
  const std::string path = setup.folder + "/in.tpk";
  FuzzedDataProvider in(data, size);
  {
    CPakFile out;
    if (out.create(path) != 1) return 0;
    write_mesh_node(in, out.get_root());
    write_max_node(in, out.get_root());
    out.close_file();
  }
  CPakFile pak;
  if (pak.open(path, 1) == 1) read_tree(pak, &core);
  return 0;
}

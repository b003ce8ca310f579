/*
 * Edits device meshes in place, clones them, and moves them to and from pak nodes. The edit
 * helpers leave a mesh alone when the handle is null or its vertex format lacks the element they
 * need. Loading goes in stages: the child nodes are gathered, the counts and format are judged,
 * the buffer sizes are compared with them, and only then is a mesh created, filled and its indices
 * checked. A load that fails at any stage returns a null handle.
 */
#include "render/mesh/xmeshfun.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/pak/pakfile.h"
#include "core/pakscan/pakscan.h"
#include "platform/gfx/fvf.h"
#include "platform/gfx/result.h"
#include "render/core/core.h"

namespace {

// Without a core or a log the message is dropped, so callers need no test of their own.
void log_bad(gCore* core, const char* msg, const std::string& text) {
  if (core && core->log) core->log->add_log(log_error, msg, text.c_str());
}

void log_failure(gCore* core, const char* msg, long hr) { log_bad(core, msg, get_err_string(hr)); }

}  // namespace

// ---------------------------------------------------------------- xmeshfun

int xmeshfun::is_32bit_ib(const MeshPtr& mesh) { return mesh && (mesh->get_options() & gfx::MESH_32BIT) ? 1 : 0; }

// A null mesh gives 0, so this also serves as the null check for set_diffuse; have_normal does the
// same for the normal functions.
int xmeshfun::have_diffuse(const MeshPtr& mesh) { return mesh && (mesh->get_fvf() & gfx::FVF_DIFFUSE) ? 1 : 0; }

int xmeshfun::have_normal(const MeshPtr& mesh) { return mesh && (mesh->get_fvf() & gfx::FVF_NORMAL) ? 1 : 0; }

// Divides each normal by its length: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). A zero
// normal has no direction and stays as it is, since dividing by its length would give NaN.
void xmeshfun::normalize_normals(const MeshPtr& mesh) {
  if (!have_normal(mesh)) return;
  CVbProxy vb(mesh.get());
  if (!vb.has(CVbProxy::NORMAL) || !vb.is_locked()) return;
  for (int i = 0; i < vb.get_ver_count(); ++i) {
    VEC& n = vb.Normal(i);
    const float len = n.len();
    if (len > 0.0f) n /= len;
  }
}

// The adjacency is used only when it has three entries per face, 36 for 12 faces, because
// compute_normals gets a bare pointer and no size. With no adjacency, one of the wrong size, or a
// failed first attempt, the normals are computed without it.
void xmeshfun::rebuild_normals(gCore* core, const MeshPtr& mesh, const std::vector<std::uint32_t>* adjacency) {
  if (!have_normal(mesh)) return;
  if (adjacency && adjacency->size() == std::size_t(mesh->get_num_faces()) * 3) {
    const long hr = gfx::compute_normals(mesh.get(), adjacency->data());
    if (gfx::succeeded(hr)) return;
    log_failure(core, "rebuild normals Err! Err=", hr);
  }
  gfx::compute_normals(mesh.get(), nullptr);
}

void xmeshfun::reverse_face_order(const MeshPtr& mesh) {
  if (!mesh) return;
  CIbProxy ib(mesh.get());
  if (!ib.p()) return;
  for (int f = 0; f < ib.get_face_count(); ++f) {
    // Swapping the first and third index turns 0, 1, 2 into 2, 1, 0, which reverses the winding.
    // The vertices and their normals are not touched, and a second call restores the old order.
    const std::uint32_t a = ib.get(3 * f), c = ib.get(3 * f + 2);
    ib.set(3 * f, c);
    ib.set(3 * f + 2, a);
  }
  ib.unlock();
}

MeshPtr xmeshfun::clone_xmesh_to_sys(gfx::Device* dev, const MeshPtr& mesh) {
  if (!mesh) return MeshPtr();
  gfx::Mesh* out = nullptr;
  // Of the source's options only the index width is carried over; a mesh with more vertices than
  // 16 bits can number would not survive narrower indices.
  const std::uint32_t options = gfx::MESH_SYSTEMMEM | (mesh->get_options() & gfx::MESH_32BIT);
  const long hr = mesh->clone_mesh_fvf(options, mesh->get_fvf(), dev, &out);
  if (gfx::failed(hr)) {
    MsgErr(hr, "WCloneMeshToSysMem err");
    return MeshPtr();
  }
  return make_com_ptr(out);
}

// Unlike clone_xmesh_to_sys, the caller picks the options and the vertex format. A 32-bit source
// still gives a 32-bit clone, even when the caller leaves that flag out.
MeshPtr xmeshfun::clone_xmesh(const MeshPtr& mesh, gfx::Device* dev, std::uint32_t options, std::uint32_t fvf_code) {
  if (!mesh) return MeshPtr();
  gfx::Mesh* out = nullptr;
  const long hr = mesh->clone_mesh_fvf(options | (mesh->get_options() & gfx::MESH_32BIT), fvf_code, dev, &out);
  if (gfx::failed(hr)) {
    MsgErr(hr, "SetFvf()->CloneMesh err");
    return MeshPtr();
  }
  return make_com_ptr(out);
}

void xmeshfun::set_diffuse(const MeshPtr& mesh, std::uint32_t colour) {
  if (!have_diffuse(mesh)) return;
  CVbProxy vb(mesh.get());
  if (!vb.has(CVbProxy::DIFFUSE) || !vb.is_locked()) return;
  for (int i = 0; i < vb.get_ver_count(); ++i) {
    std::uint32_t& d = vb.Diffuse(i);
    // Only the low three bytes change and each vertex keeps its own alpha: 0x80112233 with colour
    // 0xFFAABBCC becomes 0x80AABBCC.
    d = (d & 0xFF000000u) | (colour & 0x00FFFFFFu);
  }
}

void xmeshfun::build_face_adj_buf(gCore* core, const MeshPtr& mesh, float epsilon,
                                  std::vector<std::uint32_t>& adjacency) {
  if (!mesh) return;
  // Sized before the call because generate_adjacency writes through a bare pointer, one entry for
  // each edge of each face.
  adjacency.resize(std::size_t(mesh->get_num_faces()) * 3, 0u);
  const long hr = mesh->generate_adjacency(epsilon, adjacency.data());
  if (gfx::failed(hr)) log_failure(core, "compute_adj_buf Err! Err=", hr);
}

int xmeshfun::optimize_xmesh(gCore* core, const MeshPtr& mesh) {
  if (!mesh) return 0;
  std::vector<std::uint32_t> adjacency;
  build_face_adj_buf(core, mesh, 0.0f, adjacency);
  // Works on the mesh itself and may renumber its vertices and faces, so data kept elsewhere by
  // vertex or face number must not be assumed to match afterwards.
  const long hr = mesh->optimize_inplace(gfx::MESHOPT_COMPACT | gfx::MESHOPT_VERTEXCACHE, adjacency.data(), nullptr,
                                         nullptr, nullptr);
  if (gfx::failed(hr)) {
    log_failure(core, "optimize_mesh Err! Err=", hr);
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------- MESH_UTL

int MESH_UTL::save_xmesh_to_node(const MeshPtr& mesh, CPakNode* parent, const char* name) {
  if (!mesh || !parent) return 0;
  CPakNode* dir = parent->create_dir_node(name, 0);
  if (!dir) return 0;
  const int vertices = static_cast<int>(mesh->get_num_vertices());
  const int faces = static_cast<int>(mesh->get_num_faces());
  const int code = static_cast<int>(mesh->get_fvf());
  const int is32 = mesh->is_32bit() ? 1 : 0;
  dir->create_data_node("MESH_VER_COUNT", NODE_INT, &vertices);
  dir->create_data_node("MESH_FACE_COUNT", NODE_INT, &faces);
  dir->create_data_node("MESH_FVF", NODE_INT, &code);
  const std::string fvf_name = fvf::get_fvf_name(mesh->get_fvf());
  // The loader does not look this name up; MESH_FVF alone decides the format.
  dir->create_data_node("MESH_FVF_NAME", NODE_STR32, fvf_name.c_str());
  // The bytes as they are, whatever the format: no typed view is needed.
  std::uint8_t* v = LockVertexBuffer(mesh);
  dir->create_buf_node("MESH_VB", v, vertices * static_cast<int>(mesh->get_num_bytes_per_vertex()), BUF_RAW);
  if (v) mesh->unlock_vertex_buffer();
  dir->create_data_node("MESH_32BIT_IB", NODE_INT, &is32);
  std::uint8_t* i = LockIndexBuffer(mesh);
  // A face is three indices of 4 or 2 bytes, so 10 faces take 120 or 60 bytes. The loader works
  // out the same size from the stored counts.
  dir->create_buf_node("MESH_IB", i, faces * (is32 ? 12 : 6), is32 ? BUF_FACE : BUF_FACE16);
  if (i) mesh->unlock_index_buffer();
  return 1;
}

namespace {

// The NODE_BUF child `key` with exactly `size` bytes into out; false when
// there is no such child or it cannot be read.
bool read_exact(CPakNode* n, std::uint8_t* out, std::uint64_t size) {
  // The length must match exactly because out is a locked buffer of just that size; a longer node
  // would write past its end.
  if (!n || n->get_node_type() != NODE_BUF || n->get_length() != size) return false;
  return size == 0 || n->get_buffer_to_mem_allocated(out, static_cast<int>(size)) != 0;
}

}  // namespace

void MESH_UTL::XMeshNodes::find(CPakNode* node) {
  // These keys must stay the same as those written by save_xmesh_to_node.
  pakscan::find_children(node, {{"MESH_VER_COUNT", &vcount},
                                {"MESH_FACE_COUNT", &fcount},
                                {"MESH_FVF", &fvf},
                                {"MESH_VB", &vb},
                                {"MESH_32BIT_IB", &ib32},
                                {"MESH_IB", &ib}});
}

// Gathers the child nodes itself; the other overload is for a caller that already has them.
MeshPtr MESH_UTL::load_xmesh_from_node(gfx::Device* dev, CPakNode* node, gCore* core) {
  if (!node) return MeshPtr();
  XMeshNodes found;
  found.find(node);
  return load_xmesh_from_node(dev, node, found, core);
}

MeshPtr MESH_UTL::load_xmesh_from_node(gfx::Device* dev, CPakNode* node, const XMeshNodes& found, gCore* core) {
  if (!node) return MeshPtr();
  const char* what = "load mesh node Err! ";
  int code = 0, is32 = 0, vertices = 0, faces = 0;
  CPakNode *fvf = found.fvf, *ib32 = found.ib32, *vcount = found.vcount, *fcount = found.fcount, *vb = found.vb,
           *ib = found.ib;
  // A missing count is told about as the pak layer tells it.
  auto count = [&](CPakNode* n, const char* key, int* out) {
    // Reached only when the child was not gathered: asking the node again with the last argument
    // set gets the absence reported. The chain of && below stops at the first one missing.
    if (!n) return node->find_data(key, NODE_INT, out, 1) != nullptr;
    n->get_data(NODE_INT, out);
    return true;
  };
  const bool have = count(fvf, "MESH_FVF", &code) && count(ib32, "MESH_32BIT_IB", &is32) &&
                    count(vcount, "MESH_VER_COUNT", &vertices) && count(fcount, "MESH_FACE_COUNT", &faces);
  if (!have) {
    log_bad(core, what, "a count or the vertex format is missing");
    return MeshPtr();
  }
  // The layout also supplies the stride, from which the vertex buffer size is worked out.
  const gfx::FvfLayout layout = gfx::decode_fvf(static_cast<std::uint32_t>(code));
  if (!layout.valid || !layout.has_position) {
    log_bad(core, what, "unknown vertex format " + std::to_string(code));
    return MeshPtr();
  }
  // Without 32-bit indices at most 65535 vertices are accepted; 65536 needs the 32-bit flag.
  if (vertices <= 0 || faces <= 0 || (is32 == 0 && vertices > 0xFFFF)) {
    log_bad(core, what, "bad counts: " + std::to_string(vertices) + " vertices, " + std::to_string(faces) + " faces");
    return MeshPtr();
  }
  // Computed in 64 bits so that large counts cannot wrap: 200,000,000 vertices of 32 bytes make
  // 6,400,000,000, more than 32 bits hold.
  const std::uint64_t vb_size = std::uint64_t(vertices) * layout.stride;
  const std::uint64_t ib_size = std::uint64_t(faces) * (is32 ? 12 : 6);
  // The sizes the counts ask for must be what the buffer nodes hold before
  // anything that large is made.
  // A node without its bytes is damaged: taking its counts alone could ask
  // for any amount of memory.
  const struct {
    const char* key;
    CPakNode* n;
    std::uint64_t size;
  } buffers[] = {{"MESH_VB", vb, vb_size}, {"MESH_IB", ib, ib_size}};
  for (const auto& b : buffers) {
    if (!b.n || b.n->get_node_type() != NODE_BUF || b.n->get_length() != b.size) {
      log_bad(core, what, std::string(b.key) + " does not hold the bytes the counts ask for");
      return MeshPtr();
    }
  }

  gfx::Mesh* raw = nullptr;
  const long hr = gfx::create_mesh_fvf(static_cast<std::uint32_t>(faces), static_cast<std::uint32_t>(vertices),
                                       gfx::MESH_SYSTEMMEM | (is32 ? gfx::MESH_32BIT : 0u),
                                       static_cast<std::uint32_t>(code), dev, &raw);
  if (gfx::failed(hr)) {
    MsgErr(hr, "Err Create XMESH!");
    return MeshPtr();
  }
  // The handle takes the mesh before the later checks, so that their early returns do not leak it.
  MeshPtr mesh = make_com_ptr(raw);
  std::uint8_t* v = LockVertexBuffer(mesh);
  // The result is kept in a flag instead of returning at once, so the buffer is unlocked first
  // whatever happened.
  const bool vb_ok = v && read_exact(vb, v, vb_size);
  if (v) mesh->unlock_vertex_buffer();
  std::uint8_t* i = LockIndexBuffer(mesh);
  const bool ib_ok = i && read_exact(ib, i, ib_size);
  // Every index is checked in the bytes just read, while they are at hand.
  bool index_ok = true;
  std::uint32_t bad_index = 0;
  // Skipped when the index read failed, as the bytes would mean nothing; index_ok then stays true
  // and the read failure is what gets reported.
  if (ib_ok) {
    const std::size_t count = std::size_t(faces) * 3;
    const auto limit = static_cast<std::uint32_t>(vertices);
    for (std::size_t k = 0; k < count && index_ok; ++k) {
      std::uint32_t v = 0;
      if (is32) {
        // Copied out byte by byte offset, since i points to plain bytes: index 5 starts at byte 20
        // with 32-bit indices and at byte 10 with 16-bit ones.
        std::memcpy(&v, i + 4 * k, 4);
      } else {
        std::uint16_t v16;
        std::memcpy(&v16, i + 2 * k, 2);
        v = v16;
      }
      // Valid indices run from 0 to vertices - 1. The first bad one ends the loop and is kept for
      // the message.
      if (v >= limit) {
        index_ok = false;
        bad_index = v;
      }
    }
  }
  // The unlock has to follow the index check, which still reads through i, and come before the
  // returns below.
  if (i) mesh->unlock_index_buffer();
  if (!vb_ok || !ib_ok) {
    log_bad(core, what, "the buffers cannot be read");
    return MeshPtr();
  }
  if (!index_ok) {
    log_bad(core, what, "index " + std::to_string(bad_index) + " names no vertex");
    return MeshPtr();
  }
  return mesh;
}

/*
 * Writes a mesh's source data into a pak directory and reads it back, accepting it only when its
 * lists agree with each other. Saving puts the two counts first and stops there when either is
 * zero; loading mirrors this and takes a zero count as a valid empty mesh. Loading fills the
 * members directly while it checks them, so a refusal clears them again and the caller gets either
 * a whole mesh or the defaults.
 */
#include "render/maxmesh/maxmesh.h"

#include <string>

#include "core/pak/pakfile.h"
#include "render/core/core.h"

namespace {

// Written by the save and required by the load, so changing it makes nodes already stored
// unreadable.
constexpr const char* kType = "MaxOriginMesh";

// Stem "ORIGIN_TMAP_UV_" with 2 gives "ORIGIN_TMAP_UV_2"; the number in the key is what keeps the
// channel order.
std::string map_key(const char* stem, int i) { return stem + std::to_string(i); }

// The elements of the NODE_BUF child `key` into out: true when it is absent
// (out stays empty) or holds whole elements; false otherwise.
template <class T>
bool read_buf(CPakNode* node, const char* key, std::vector<T>& out, std::string& why) {
  out.clear();
  CPakNode* n = node->find(key);
  if (!n) return true;
  // Ten bytes of 4-byte smoothing groups leave two over, so such a buffer is refused before
  // anything is copied.
  if (n->get_node_type() != NODE_BUF || n->get_length() % sizeof(T) != 0) {
    why = std::string(key) + " is not a list of whole elements";
    return false;
  }
  if (n->get_length() == 0) return true;
  if (!n->get_buffer(&out)) {
    why = std::string(key) + " cannot be read";
    return false;
  }
  return true;
}

// With 4 positions, index 3 passes and 4 fails. An empty face list passes even when count is 0,
// which lets a map channel without data through.
bool faces_within(const std::vector<CFace>& faces, std::size_t count) {
  for (const CFace& f : faces)
    if (f.idx[0] >= count || f.idx[1] >= count || f.idx[2] >= count) return false;
  return true;
}

}  // namespace

void CMaxMeshData::reset_default() {
  matrix.set_identity();
  positions.clear();
  faces.clear();
  smoothing_groups.clear();
  texture_maps.clear();
}

int CMaxMeshData::is_valid() const { return !positions.empty() && !faces.empty() ? 1 : 0; }

int CMaxMeshData::save_to_node(CPakNode* parent, const char* name) const {
  if (!parent) return 0;
  CPakNode* dir = parent->create_dir_node(name, 0);
  if (!dir) return 0;
  dir->create_data_node("LF_TYPE", NODE_STR32, kType);
  const int nv = static_cast<int>(positions.size()), nf = static_cast<int>(faces.size());
  dir->create_data_node("ORIGIN_VER_COUNT", NODE_INT, &nv);
  dir->create_data_node("ORIGIN_FACE_COUNT", NODE_INT, &nf);
  if (nv == 0 || nf == 0) return 1;
  dir->create_data_node("ORIGIN_MATRIX", NODE_MATRIX, &matrix);
  dir->create_buf_node("ORIGIN_POS_BUF", positions, BUF_VEC);
  dir->create_buf_node("ORIGIN_FACE_BUF", faces, BUF_FACE);
  dir->create_buf_node("ORIGIN_SMGRP", smoothing_groups, BUF_UINT32);
  const int maps = static_cast<int>(texture_maps.size());
  dir->create_data_node("ORIGIN_TMAP_COUNT", NODE_INT, &maps);
  for (int i = 0; i < maps; ++i) {
    dir->create_buf_node(map_key("ORIGIN_TMAP_UV_", i).c_str(), texture_maps[i].coords, BUF_VEC2);
    dir->create_buf_node(map_key("ORIGIN_TMAP_FACE_", i).c_str(), texture_maps[i].faces, BUF_FACE);
  }
  return 1;
}

int CMaxMeshData::load_from_node(CPakNode* node, gCore* core) {
  reset_default();
  if (!node || !node->is_type("LF_TYPE", kType)) return 0;
  int nv = 0, nf = 0;
  node->find_data("ORIGIN_VER_COUNT", NODE_INT, &nv, 0);
  node->find_data("ORIGIN_FACE_COUNT", NODE_INT, &nf, 0);
  if (nv == 0 || nf == 0) return 1;

  std::string why;
  // Captures why by reference, so the text must be set before the call.
  auto refuse = [&]() {
    reset_default();
    if (core && core->log) core->log->add_log(log_error, "load MaxOriginMesh Err! ", why.c_str());
    return 0;
  };
  // Must come before the casts to size_t below, where a negative count would turn into a huge one.
  if (nv < 0 || nf < 0) {
    why = "negative counts";
    return refuse();
  }
  node->find_data("ORIGIN_MATRIX", NODE_MATRIX, &matrix, 0);
  if (!read_buf(node, "ORIGIN_POS_BUF", positions, why) || !read_buf(node, "ORIGIN_FACE_BUF", faces, why) ||
      !read_buf(node, "ORIGIN_SMGRP", smoothing_groups, why))
    return refuse();
  // read_buf accepts an absent child, so this is where a missing buffer is caught: a count of 8
  // against an empty list is refused.
  if (positions.size() != static_cast<std::size_t>(nv) || faces.size() != static_cast<std::size_t>(nf)) {
    why = "the counts do not match the buffers";
    return refuse();
  }
  if (!faces_within(faces, positions.size())) {
    why = "a face names a vertex that does not exist";
    return refuse();
  }
  // An empty list is allowed and means that no smoothing groups were stored.
  if (!smoothing_groups.empty() && smoothing_groups.size() != faces.size()) {
    why = "smoothing groups are not one per face";
    return refuse();
  }
  int maps = 0;
  node->find_data("ORIGIN_TMAP_COUNT", NODE_INT, &maps, 0);
  // Each map has two nodes: no count can be above what the node holds.
  if (maps < 0 || static_cast<std::size_t>(maps) > node->get_children().size()) {
    why = "impossible map count " + std::to_string(maps);
    return refuse();
  }
  texture_maps.resize(static_cast<std::size_t>(maps));
  for (int i = 0; i < maps; ++i) {
    CTextureMap& m = texture_maps[static_cast<std::size_t>(i)];
    if (!read_buf(node, map_key("ORIGIN_TMAP_UV_", i).c_str(), m.coords, why) ||
        !read_buf(node, map_key("ORIGIN_TMAP_FACE_", i).c_str(), m.faces, why))
      return refuse();
    if (!m.faces.empty() && m.faces.size() != faces.size()) {
      why = "map " + std::to_string(i) + " does not have one face per face";
      return refuse();
    }
    // Map faces index the map's own coordinates, so index 5 is fine with 6 coordinates even if the
    // mesh has only 4 positions.
    if (!faces_within(m.faces, m.coords.size())) {
      why = "map " + std::to_string(i) + " names a coordinate that does not exist";
      return refuse();
    }
  }
  return 1;
}

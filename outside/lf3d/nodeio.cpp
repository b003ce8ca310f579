/*
 * Reads typed values from a node tree and checks that item and camera nodes have the expected
 * shape. For the value readers an absent child is a success that leaves the caller's variable
 * untouched, so defaults must be set beforehand; a child of the wrong type is a failure. Where a
 * reader has two forms, the one taking a key looks up the child and hands it to the one taking a
 * node.
 */
#include "outside/lf3d/nodeio.h"

#include <cmath>

#include "core/pakscan/pakscan.h"
#include "platform/codepage/codepage.h"

namespace lf3dio {

bool get_value(CPakNode* dir, const char* key, int type, void* out) {
  return get_value(dir ? dir->find(key) : nullptr, type, out);
}

bool get_value(CPakNode* n, int type, void* out) {
  if (!n) return true;
  if (n->get_node_type() != type) return false;
  // Data shorter than the type needs is refused before get_data fills out, which must have room
  // for a full value of that type.
  if (static_cast<int>(n->get_length()) < CPakNode::get_type_length(type)) return false;
  return n->get_data(type, out) != 0;
}

bool get_str(CPakNode* dir, const char* key, std::string& v) {
  CPakNode* n = dir ? dir->find(key) : nullptr;
  if (!n) return true;
  const int t = n->get_node_type();
  if (t != NODE_STR32 && t != NODE_STR64 && t != NODE_FILENAME) return false;
  return n->get_text(t, v) != 0;
}

bool get_text(CPakNode* dir, const char* key, std::string& v) {
  return get_text(dir, dir ? dir->find(key) : nullptr, key, v);
}

// The text is fetched again through dir by key, so n must be dir's child of that name, and dir may
// be null only when n is.
bool get_text(CPakNode* dir, CPakNode* n, const char* key, std::string& v) {
  if (!n) return true;
  if (n->get_node_type() != NODE_BUF) return false;
  // An empty text is read here: lfcore's reader would search an empty
  // buffer through a null pointer.
  if (n->get_length() == 0) {
    v.clear();
    return true;
  }
  return dir->get_str_node(key, v) != 0;
}

bool get_guids(CPakNode* dir, const char* key, std::vector<CGuid>& v) {
  return get_guids(dir ? dir->find(key) : nullptr, v);
}

bool get_guids(CPakNode* n, std::vector<CGuid>& v) {
  if (!n) return true;
  if (n->get_node_type() != NODE_BUF || n->get_length() % sizeof(CGuid) != 0) return false;
  // Cleared only after the checks, so a node of the wrong type or an uneven length leaves the old
  // list, while an empty buffer gives an empty one.
  v.clear();
  return n->get_length() == 0 || n->get_buffer(&v) != 0;
}

bool is_finite(const float* f, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(f[i])) return false;
  return true;
}

}  // namespace lf3dio

namespace lf3dio {

// The type key is required, but the keys in the table are checked only if present: a node without
// "wts" passes, one whose "wts" is an integer fails.
bool is_item_node(CPakNode* dir, const char* type_name, const char* key) {
  if (!dir || dir->get_node_type() != NODE_DIR) return false;
  CPakNode* t = dir->find(key);
  if (!t || t->get_node_type() != NODE_STR32 || !dir->is_type(key, type_name)) return false;
  static const struct {
    const char* key;
    int type;
  } keys[] = {{"id", NODE_GUID},    {"name", NODE_STR32},        {"visible", NODE_INT},
              {"wts", NODE_MATRIX}, {"MESH_MATRIX", NODE_MATRIX}, {"box", NODE_BOX}};
  for (const auto& k : keys) {
    CPakNode* n = dir->find(k.key);
    if (n && n->get_node_type() != k.type) return false;
  }
  return true;
}

// Makes the same checks on children already looked up; its table has to stay in step with the one
// above.
bool is_item_node(CPakNode* dir, const CItemNodes& found, const char* type_name) {
  if (!dir || dir->get_node_type() != NODE_DIR) return false;
  if (!found.type || found.type->get_node_type() != NODE_STR32 || !pakscan::is_type(found.type, type_name))
    return false;
  const struct {
    CPakNode* n;
    int type;
  } keys[] = {{found.id, NODE_GUID},    {found.name, NODE_STR32},        {found.visible, NODE_INT},
              {found.wts, NODE_MATRIX}, {found.mesh_matrix, NODE_MATRIX}, {found.box, NODE_BOX}};
  for (const auto& k : keys)
    if (k.n && k.n->get_node_type() != k.type) return false;
  return true;
}

bool is_camera_node(CPakNode* dir) {
  if (!dir || dir->get_node_type() != NODE_DIR) return false;
  CPakNode* t = dir->find("LF_TYPE");
  if (!t || t->get_node_type() != NODE_STR32 || !dir->is_type("LF_TYPE", "CCamera")) return false;
  static const struct {
    const char* key;
    int type;
    bool required;
  } keys[] = {{"EYE_POS", NODE_VEC, true},       {"TAR_POS", NODE_VEC, true},     {"UP_VEC", NODE_VEC, true},
              {"IS_ORTHO", NODE_INT, true},      {"ORTHO_WIDTH", NODE_FLOAT, true}, {"FOV", NODE_FLOAT, true},
              {"NEAR_PLANE", NODE_FLOAT, false}, {"FAR_PLANE", NODE_FLOAT, false}};
  for (const auto& k : keys) {
    CPakNode* n = dir->find(k.key);
    if (!n) {
      if (k.required) return false;
      continue;
    }
    if (n->get_node_type() != k.type || static_cast<int>(n->get_length()) < CPakNode::get_type_length(k.type))
      return false;
    if (k.type == NODE_VEC || k.type == NODE_FLOAT) {
      // Three floats hold the larger case, a vector; a single float fills only f[0], so only that
      // one is tested.
      float f[3] = {0, 0, 0};
      if (!n->get_data(k.type, f) || !is_finite(f, k.type == NODE_VEC ? 3 : 1)) return false;
    }
  }
  return true;
}

// Writes "long_name" only when the name exceeds 31 bytes in the file's code page. ASCII names of
// up to 31 bytes skip the conversion; a 40-letter one is converted, measured and written.
void put_item_long_name(CPakNode* dir, const std::string& name) {
  bool short_ascii = name.size() <= 31;
  for (unsigned char c : name)
    if (c >= 0x80) short_ascii = false;
  if (short_ascii) return;
  if (platform::codepage::to_file(name).size() > 31) put_text(dir, "long_name", name);
}

bool get_item_long_name(CPakNode* dir, ILfItem* item) {
  return get_item_long_name(dir, dir->find("long_name"), item);
}

// Renames the item only when the node exists, so call it after the short name has been set.
bool get_item_long_name(CPakNode* dir, CPakNode* long_name, ILfItem* item) {
  std::string name;
  if (!long_name) return true;
  if (!get_text(dir, long_name, "long_name", name)) return false;
  item->set_name(name.c_str());
  return true;
}

}  // namespace lf3dio

// Small readers and writers for the keys of the world's pak nodes.
//
// The readers are strict about what is there and lenient about what is not:
// a missing key leaves the value as it is and answers true, a key of the
// wrong node type answers false (the node is damaged). They never ask the
// pak layer for a value of another type, so a damaged file gives no message
// box of its own: the caller logs the reason and refuses the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/math/guid.h"
#include "core/math/mat.h"
#include "core/math/rect.h"
#include "core/math/vec.h"
#include "core/pak/pakfile.h"
#include "render/items/lfitem.h"

namespace lf3dio {

inline void put_int(CPakNode* dir, const char* key, int v) { dir->create_data_node(key, NODE_INT, &v); }
inline void put_float(CPakNode* dir, const char* key, float v) { dir->create_data_node(key, NODE_FLOAT, &v); }
inline void put_guid(CPakNode* dir, const char* key, const CGuid& v) { dir->create_data_node(key, NODE_GUID, &v); }
inline void put_vec(CPakNode* dir, const char* key, const VEC& v) { dir->create_data_node(key, NODE_VEC, &v); }
inline void put_mat(CPakNode* dir, const char* key, const MAT& v) { dir->create_data_node(key, NODE_MATRIX, &v); }
inline void put_frect(CPakNode* dir, const char* key, const FRect& v) { dir->create_data_node(key, NODE_FRECT, &v); }
inline void put_float4(CPakNode* dir, const char* key, const float4& v) {
  dir->create_data_node(key, NODE_FLOAT4, &v);
}
// A short text (NODE_STR32, at most 31 bytes in the file code page).
inline void put_str32(CPakNode* dir, const char* key, const std::string& v) {
  dir->create_data_node(key, NODE_STR32, v.c_str());
}
// A file name (NODE_FILENAME, at most 259 bytes in the file code page).
inline void put_filename(CPakNode* dir, const char* key, const std::string& v) {
  dir->create_data_node(key, NODE_FILENAME, v.c_str());
}
// A text of any length (NODE_BUF of sub type 1).
inline void put_text(CPakNode* dir, const char* key, const std::string& v) { dir->create_str_node(key, v); }
inline void put_guids(CPakNode* dir, const char* key, const std::vector<CGuid>& v) {
  dir->create_buf_node(key, v, BUF_RAW);
}

// The fixed-length value of `key`: true when it is missing (out untouched)
// or was read; false when the key is of another type.
bool get_value(CPakNode* dir, const char* key, int type, void* out);
inline bool get_int(CPakNode* dir, const char* key, int& v) { return get_value(dir, key, NODE_INT, &v); }
inline bool get_float(CPakNode* dir, const char* key, float& v) { return get_value(dir, key, NODE_FLOAT, &v); }
inline bool get_guid(CPakNode* dir, const char* key, CGuid& v) { return get_value(dir, key, NODE_GUID, &v); }
inline bool get_vec(CPakNode* dir, const char* key, VEC& v) { return get_value(dir, key, NODE_VEC, &v); }
inline bool get_mat(CPakNode* dir, const char* key, MAT& v) { return get_value(dir, key, NODE_MATRIX, &v); }
inline bool get_frect(CPakNode* dir, const char* key, FRect& v) { return get_value(dir, key, NODE_FRECT, &v); }
inline bool get_float4(CPakNode* dir, const char* key, float4& v) { return get_value(dir, key, NODE_FLOAT4, &v); }
// Texts of the node types NODE_STR32, NODE_STR64 and NODE_FILENAME.
bool get_str(CPakNode* dir, const char* key, std::string& v);
// A NODE_BUF text.
bool get_text(CPakNode* dir, const char* key, std::string& v);
// A NODE_BUF of whole identifiers (a length that is not a multiple of 16 is
// damage).
bool get_guids(CPakNode* dir, const char* key, std::vector<CGuid>& v);

// The same readers for a child already found (pakscan::find_children):
// null stands for a missing key. get_text also takes the directory and the
// key the child was found under.
bool get_value(CPakNode* n, int type, void* out);
inline bool get_int(CPakNode* n, int& v) { return get_value(n, NODE_INT, &v); }
inline bool get_float(CPakNode* n, float& v) { return get_value(n, NODE_FLOAT, &v); }
inline bool get_guid(CPakNode* n, CGuid& v) { return get_value(n, NODE_GUID, &v); }
bool get_text(CPakNode* dir, CPakNode* n, const char* key, std::string& v);
bool get_guids(CPakNode* n, std::vector<CGuid>& v);

// 1 when every float of the value is finite.
bool is_finite(const float* f, int n);
inline bool is_finite(const MAT& m) { return is_finite(&m._11, 16); }
inline bool is_finite(const VEC& v) { return is_finite(&v.x, 3); }

// 1 when the directory's "lf_type" (or the key given) is a NODE_STR32 equal
// to type_name (ASCII case ignored) and the item keys that are present have
// their types ("id", "name", "visible", "wts", "MESH_MATRIX", "box"): the
// checks to make before the item readers of lfcore, which would otherwise
// tell the user about a mismatched key in a message box.
bool is_item_node(CPakNode* dir, const char* type_name, const char* key = "lf_type");
// The same for "lf_type" with the item's children already found.
bool is_item_node(CPakNode* dir, const CItemNodes& found, const char* type_name);

// 1 when the node is a "CCamera" directory whose keys have their types and
// whose required keys (eye, target, up, projection, width, field of view)
// are there with finite values: lfcore's camera reader would otherwise ask
// the user about a missing key.
bool is_camera_node(CPakNode* dir);

// Item names live in a 32-byte field of the item node; a longer name is
// also written whole as the text "long_name", which a reader prefers.
void put_item_long_name(CPakNode* dir, const std::string& name);
// Takes "long_name" into the item when the node has it; false when it is
// damaged.
bool get_item_long_name(CPakNode* dir, ILfItem* item);
// The same with the "long_name" child already found (null when missing).
bool get_item_long_name(CPakNode* dir, CPakNode* long_name, ILfItem* item);

}  // namespace lf3dio

// Readers of saved objects look up dozens of keys in one directory. Each
// CPakNode::find walks the children from the front; pakscan finds all the
// keys of a reader in one walk and gives the same nodes: for each key the
// first child under that name, ASCII letter case ignored, null when there is
// none. The reader then reads the nodes it got as it read those of find.
#pragma once

#include <cstddef>
#include <initializer_list>

class CPakNode;

namespace pakscan {

// A key to look for and where its child goes.
struct Key {
  const char* name;  // ASCII, shorter than a stored name (47 bytes)
  CPakNode** out;
};

// Sets *out of every key to dir->find(name), walking the children once.
// At most 64 keys; a null or non-directory node has no children.
void find_children(const CPakNode* dir, std::initializer_list<Key> keys);
void find_children(const CPakNode* dir, const Key* keys, std::size_t count);

// dir->is_type(key, type_name) for the child `type_node` that find_children
// gave for key: 0 when it is null; a child of another type than NODE_STR32
// is told about as is_type tells it; else 1 when its text equals type_name,
// ASCII letter case ignored.
int is_type(CPakNode* type_node, const char* type_name);

// Reads a found child's data into out; a missing child leaves out as it is,
// so the reader's default stands.
void read(CPakNode* node, int node_type, void* out);

}  // namespace pakscan

#include "core/pakscan/pakscan.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "core/pak/pakfile.h"
#include "platform/codepage/codepage.h"

namespace pakscan {
namespace {

constexpr std::size_t kMaxKeys = 64;

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool equal_folded(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// The n bytes at a and b equal, a word at a time: the last word overlaps
// the one before it rather than going byte by byte.
bool same_bytes(const char* a, const char* b, std::size_t n) {
  if (n >= 8) {
    std::uint64_t x, y;
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) return false;
    }
    std::memcpy(&x, a + n - 8, 8);
    std::memcpy(&y, b + n - 8, 8);
    return x == y;
  }
  if (n >= 4) {
    std::uint32_t x, y, u, v;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    std::memcpy(&u, a + n - 4, 4);
    std::memcpy(&v, b + n - 4, 4);
    return x == y && u == v;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

void find_children(const CPakNode* dir, std::initializer_list<Key> keys) {
  find_children(dir, keys.begin(), keys.size());
}

void find_children(const CPakNode* dir, const Key* keys, std::size_t count) {
  if (count > kMaxKeys) count = kMaxKeys;
  std::size_t length[kMaxKeys];
  for (std::size_t k = 0; k < count; ++k) {
    *keys[k].out = nullptr;
    length[k] = std::strlen(keys[k].name);
  }
  if (!dir || count == 0) return;
  std::size_t left = count;
  // Writers put the keys in the order readers list them, so the key after
  // the last one found is tried first.
  std::size_t next = 0;
  const CPakNode::Children children = dir->get_children();
  for (auto it = children.begin(); it != children.end();) {
    CPakNode* child = *it;
    // The next sibling's name is fetched while this one is compared.
    if (++it != children.end()) __builtin_prefetch(*it);
    const char* bytes = nullptr;
    std::size_t n = child->get_name_bytes(&bytes);
    // The usual case: the child is the key tried first, spelled as the
    // reader spells it. Its bytes are then ASCII and need no conversion,
    // and no key comes before it in the order tried.
    if (!*keys[next].out && length[next] == n && same_bytes(keys[next].name, bytes, n)) {
      *keys[next].out = child;
      next = next + 1 == count ? 0 : next + 1;
      if (--left == 0) return;
      continue;
    }
    // An all-ASCII name reads the same in the file's code page, so the stored
    // bytes are compared without converting; any other name is converted.
    std::string converted;
    if (!platform::codepage::is_ascii(bytes, n)) {
      converted = child->get_name();
      bytes = converted.data();
      n = converted.size();
    }
    std::size_t k = next;
    for (std::size_t tried = 0; tried < count; ++tried, k = k + 1 == count ? 0 : k + 1) {
      if (*keys[k].out || length[k] != n) continue;
      // Names are mostly stored as the reader spells them: the plain compare
      // settles those; the letter case is looked at only when it fails.
      if (!same_bytes(keys[k].name, bytes, n) && !equal_folded(keys[k].name, bytes, n)) continue;
      *keys[k].out = child;
      next = k + 1 == count ? 0 : k + 1;
      --left;
      break;
    }
    // Every key has its first child: later ones change nothing.
    if (left == 0) return;
  }
}

int is_type(CPakNode* type_node, const char* type_name) {
  if (!type_node) return 0;
  std::string text;
  // Tells about a child of another type as is_type does.
  if (!type_node->get_text(NODE_STR32, text)) return 0;
  const std::size_t n = std::strlen(type_name ? type_name : "");
  return text.size() == n && equal_folded(text.data(), type_name ? type_name : "", n) ? 1 : 0;
}

void read(CPakNode* node, int node_type, void* out) {
  if (node) node->get_data(node_type, out);
}

}  // namespace pakscan

#include "core/pak/pakfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <type_traits>

#include "core/file/filefun.h"
#include "core/log/busywork.h"
#include "platform/codepage/codepage.h"
#include "platform/folders/besidename.h"
#include "platform/ui/ui.h"
#include "platform/userfile/userfile.h"

namespace cp = platform::codepage;

namespace {

constexpr std::size_t kHeader = 8;
constexpr std::size_t kRecord = 64;
constexpr unsigned char kMagic[kHeader] = {'t', 'p', 'k', 0, '1', '.', '0', 0};
constexpr std::size_t kWriteBuffer = 256 * 1024;
constexpr std::size_t kWriteBufferStart = 16 * 1024;
constexpr std::size_t kCopyChunk = 1 << 20;
constexpr std::size_t kHeaderWindow = 1024;
constexpr std::size_t kReadChunk = 512 * 1024;
// Directories with more children than this get a hash index on first lookup;
// smaller ones are searched faster by comparing the hashes in turn than by
// building an index (the directories of an object hold a few dozen keys).
constexpr std::size_t kIndexFrom = 32;

// Ids of new nodes: one counter for the whole process, never reset.
std::atomic<int> g_next_id{0};

void say(const std::string& text) {
  platform::ui::message_box(text, {}, platform::ui::Buttons::Ok, platform::ui::Icon::Warning);
}

std::uint32_t le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
void put32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}
void put16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

bool is_text_type(int type) { return type == NODE_FILENAME || type == NODE_STR32 || type == NODE_STR64; }

// The fixed data length of a type: -1 for NODE_BUF, -2 for numbers that name
// no type. Silent, unlike get_type_length.
int fixed_length(int type) {
  static const int lengths[19] = {-2, 0, -1, 4, 260, 32, 64, 64, 12, 4, 16, 16, 24, 16, 16, 8, 16, 4, 16};
  return (type >= 0 && type <= 18) ? lengths[type] : -2;
}

// Folds ASCII letters to lower case, stepping over multi-byte characters of
// the file code page (their trail bytes may look like letters).
std::size_t fold_key(const char* in, std::size_t n, char* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  std::size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      const unsigned char c = p[i];
      out[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      ++i;
      continue;
    }
    std::size_t len = cp::char_length(p + i, n - i);
    for (std::size_t k = 0; k < len; ++k) out[i + k] = in[i + k];
    i += len;
  }
  return n;
}

// cp::to_field for a text that may be plain ASCII: such a text is its own
// file code page bytes and is copied as it is (most names and type names).
void text_to_field(const char* text, char* field, std::size_t size) {
  std::size_t n = 0;
  while (n < size && text[n] != 0 && static_cast<unsigned char>(text[n]) < 0x80) ++n;
  if (n < size && text[n] != 0) {
    cp::to_field(text, field, size);
    return;
  }
  if (n == size) n = size - 1;  // cut to fit the field with its terminator
  std::memcpy(field, text, n);
  std::memset(field + n, 0, size - n);
}

// Keys are hashed eight bytes at a time, from a name field's worth of bytes
// with zeros after the key.
std::uint32_t padded_key_hash(const char* key, std::size_t n) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  for (std::size_t i = 0; i < n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, key + i, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  }
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 32;
  return static_cast<std::uint32_t>(h);
}

std::uint32_t key_hash(const char* key, std::size_t n) {
  char padded[CPakNode::kNameField] = {};
  std::memcpy(padded, key, n < sizeof padded ? n : sizeof padded);
  return padded_key_hash(padded, n);
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Sixteen bytes at a time; the compiler maps these onto the machine's vector
// instructions where it has them.
typedef signed char Bytes16 __attribute__((vector_size(16)));
static_assert(CPakNode::kNameField % 16 == 0, "a name field is whole vectors");

// The first bytes of a name, up to its terminator or a name field's worth,
// into a zero-filled field: false when one of them is not ASCII. *n is how
// many came (a full field's worth for a name too long for one).
bool ascii_name(const char* name, char* field, std::size_t* n) {
  *n = ::strnlen(name, CPakNode::kNameField);
  std::memset(field, 0, CPakNode::kNameField);
  std::memcpy(field, name, *n);
  Bytes16 any = {};
  for (std::size_t i = 0; i < CPakNode::kNameField; i += 16) {
    Bytes16 v;
    std::memcpy(&v, field + i, 16);
    any |= v;
  }
  std::uint64_t w[2];
  std::memcpy(w, &any, 16);
  return ((w[0] | w[1]) & kHighBits) == 0;
}

// An ASCII field with its letters in lower case: a byte gets 0x20 when it
// lies in 'A'..'Z'.
void fold_ascii_field(const char* field, char* key) {
  for (std::size_t i = 0; i < CPakNode::kNameField; i += 16) {
    Bytes16 v;
    std::memcpy(&v, field + i, 16);
    const Bytes16 upper = (v >= 'A') & (v <= 'Z');
    v |= upper & 0x20;
    std::memcpy(key + i, &v, 16);
  }
}

std::size_t field_length(const char* field) {
  const void* z = std::memchr(field, 0, CPakNode::kNameField);
  return z ? static_cast<std::size_t>(static_cast<const char*>(z) - field) : CPakNode::kNameField;
}

// Writes all n bytes; false with errno set when a write failed.
bool write_all(int fd, const unsigned char* p, std::size_t n) {
  if (const int err = filefun::write_all(fd, p, n)) {
    errno = err;
    return false;
  }
  return true;
}

// Reads up to n bytes at offset; answers how many arrived.
std::size_t read_full(int fd, std::uint64_t offset, unsigned char* p, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, p + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

// The class library's wording for a file that cannot be opened.
std::string file_error_text(int err, const std::string& path) {
  switch (err) {
    case ENOENT: return path + " was not found.";
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return "Access to " + path + " was denied.";
    case EMFILE:
    case ENFILE: return path + " could not be opened because there are too many open files.";
    case ENAMETOOLONG:
    case ENOTDIR:
    case EINVAL:
    case ELOOP: return path + " contains an invalid path.";
    case EBUSY:
    case ETXTBSY: return "A sharing violation occurred while accessing " + path + ".";
    default: return "An unknown error occurred while accessing " + path + ".";
  }
}

std::string absolute_path(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

// Buffered output to a file descriptor: records go out in large writes.
class Sink {
 public:
  explicit Sink(int fd) : fd_(fd) { buf_.reserve(kWriteBuffer); }
  bool put(const void* data, std::size_t n) {
    if (failed_) return false;
    const auto* p = static_cast<const unsigned char*>(data);
    if (buf_.size() + n <= kWriteBuffer) {
      buf_.insert(buf_.end(), p, p + n);
      return true;
    }
    if (!flush()) return false;
    if (n >= kWriteBuffer / 2) {
      failed_ = !write_all(fd_, p, n);
      return !failed_;
    }
    buf_.insert(buf_.end(), p, p + n);
    return true;
  }
  bool flush() {
    if (failed_) return false;
    if (!buf_.empty()) failed_ = !write_all(fd_, buf_.data(), buf_.size());
    buf_.clear();
    return !failed_;
  }

 private:
  int fd_;
  std::vector<unsigned char> buf_;
  bool failed_ = false;
};

// Element decoding and encoding for get_buffer / create_buf_node, little-endian
// field by field.
float f32(const unsigned char* p) {
  const std::uint32_t u = le32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
void putf(unsigned char* p, float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  put32(p, u);
}

template <class T>
struct Elem;
template <>
struct Elem<std::uint8_t> {
  static constexpr std::size_t size = 1;
  static void get(const unsigned char* p, std::uint8_t& v) { v = p[0]; }
  static void put(unsigned char* p, const std::uint8_t& v) { p[0] = v; }
};
template <>
struct Elem<std::uint16_t> {
  static constexpr std::size_t size = 2;
  static void get(const unsigned char* p, std::uint16_t& v) { v = le16(p); }
  static void put(unsigned char* p, const std::uint16_t& v) { put16(p, v); }
};
template <>
struct Elem<std::uint32_t> {
  static constexpr std::size_t size = 4;
  static void get(const unsigned char* p, std::uint32_t& v) { v = le32(p); }
  static void put(unsigned char* p, const std::uint32_t& v) { put32(p, v); }
};
template <>
struct Elem<float> {
  static constexpr std::size_t size = 4;
  static void get(const unsigned char* p, float& v) { v = f32(p); }
  static void put(unsigned char* p, const float& v) { putf(p, v); }
};
template <>
struct Elem<VEC> {
  static constexpr std::size_t size = 12;
  static void get(const unsigned char* p, VEC& v) { v = VEC(f32(p), f32(p + 4), f32(p + 8)); }
  static void put(unsigned char* p, const VEC& v) {
    putf(p, v.x);
    putf(p + 4, v.y);
    putf(p + 8, v.z);
  }
};
template <>
struct Elem<VEC2> {
  static constexpr std::size_t size = 8;
  static void get(const unsigned char* p, VEC2& v) { v = VEC2(f32(p), f32(p + 4)); }
  static void put(unsigned char* p, const VEC2& v) {
    putf(p, v.x);
    putf(p + 4, v.y);
  }
};
template <>
struct Elem<CFace> {
  static constexpr std::size_t size = 12;
  static void get(const unsigned char* p, CFace& v) { v = CFace(le32(p), le32(p + 4), le32(p + 8)); }
  static void put(unsigned char* p, const CFace& v) {
    put32(p, v.idx[0]);
    put32(p + 4, v.idx[1]);
    put32(p + 8, v.idx[2]);
  }
};
template <>
struct Elem<CGuid> {
  static constexpr std::size_t size = 16;
  static void get(const unsigned char* p, CGuid& v) {
    v.Data1 = le32(p);
    v.Data2 = le16(p + 4);
    v.Data3 = le16(p + 6);
    std::memcpy(v.Data4, p + 8, 8);
  }
  static void put(unsigned char* p, const CGuid& v) {
    put32(p, v.Data1);
    put16(p + 4, v.Data2);
    put16(p + 6, v.Data3);
    std::memcpy(p + 8, v.Data4, 8);
  }
};

}  // namespace

// ============================================================ CPakNode

namespace {

// Compares stored name bytes with a folded key, folding as it goes.
bool folded_equal(const char* raw, const char* folded, std::size_t n) {
  const auto* p = reinterpret_cast<const unsigned char*>(raw);
  std::size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      const unsigned char c = p[i];
      if (static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c) != folded[i]) return false;
      ++i;
      continue;
    }
    const std::size_t len = cp::char_length(p + i, n - i);
    if (std::memcmp(raw + i, folded + i, len) != 0) return false;
    i += len;
  }
  return true;
}

std::uint32_t folded_hash(const char* raw, std::size_t n) {
  char key[CPakNode::kNameField];
  fold_key(raw, n, key);
  return key_hash(key, n);
}

// A new child's stored name and the key it will be indexed under.
struct NewName {
  char field[CPakNode::kNameField];
  char key[CPakNode::kNameField];
  std::size_t key_len;
  std::uint32_t hash;
  explicit NewName(const char* name) {
    if (!name) name = "";
    // An ASCII name (nearly every one) is its own file code page bytes: it
    // is stored as it is, cut to 47 bytes as the conversion would cut it.
    std::size_t n = 0;
    if (!ascii_name(name, field, &n)) {
      convert(name);
      return;
    }
    if (n == CPakNode::kNameField) field[--n] = 0;
    fold_ascii_field(field, key);
    key_len = n;
    hash = padded_key_hash(key, n);
  }
  void convert(const char* name) {
    text_to_field(name, field, CPakNode::kNameField);
    key_len = fold_key(field, field_length(field), key);
    hash = key_hash(key, key_len);
  }
};

}  // namespace

namespace {
bool same_key(const char* a, const char* b, std::size_t n) {
  char key[CPakNode::kNameField];
  fold_key(b, n, key);
  return folded_equal(a, key, n);
}

// A header and the file offset of its data, as the header store keeps them.
constexpr std::size_t kStoredRecord = kRecord + 8;
}  // namespace

struct CPakNode::IndexSlot {
  std::uint32_t hash;
  CPakNode* node;
};

// What a node holds once it differs from its record, or needs more than
// most: a standard-layout block that starts with the header, so that rec_
// points at both.
struct CPakNode::Private {
  unsigned char rec[kRecord];
  std::uint64_t data_offset;  // where the data lies in the file, as in the header store
  const unsigned char* mem;   // the data in memory: own, or in the file image
  std::size_t mem_len;
  unsigned char* own;
  IndexSlot* index;
  std::uint32_t index_mask;
  std::uint32_t index_count;
  char key[kNameField];  // the name the parent indexes, with kKeyOwn
};
CPakNode::Private* CPakNode::priv() const {
  static_assert(std::is_standard_layout<Private>::value, "rec_ points at a Private's first member");
  static_assert(sizeof(void*) != 8 || sizeof(CPakNode) == 40, "a node is five words");
  return reinterpret_cast<Private*>(const_cast<unsigned char*>(rec_));
}

CPakNode::Private* CPakNode::make_private() {
  if (flags_ & kPrivate) return priv();
  auto* p = new Private();
  if (rec_) {
    std::memcpy(p->rec, rec_, kRecord);
    p->rec[kNameField - 1] = 0;  // an unterminated name keeps its first 47 bytes
    if (flags_ & kDataInMemory) {
      p->mem = rec_ + kRecord;
      p->mem_len = get_length();
      if (file_ && file_->image_) p->data_offset = static_cast<std::uint64_t>(rec_ - file_->image_.data()) + kRecord;
    } else {
      std::memcpy(&p->data_offset, rec_ + kRecord, 8);
    }
  }
  rec_ = p->rec;
  flags_ |= kPrivate;
  if ((flags_ & kPooled) && file_) file_->private_.push_back(this);
  return p;
}

std::size_t CPakNode::name_length() const {
  const void* z = std::memchr(rec_, 0, kNameField - 1);
  return z ? static_cast<std::size_t>(static_cast<const unsigned char*>(z) - rec_) : kNameField - 1;
}

const char* CPakNode::key_bytes() const {
  return (flags_ & kKeyOwn) ? priv()->key : reinterpret_cast<const char*>(rec_);
}

void CPakNode::work_out_key() const {
  const std::size_t n = name_length();
  key_hash_ = static_cast<std::uint16_t>(folded_hash(reinterpret_cast<const char*>(rec_), n));
  key_len_ = static_cast<std::uint8_t>(n);
}

std::uint32_t CPakNode::full_key_hash() const {
  ensure_key();
  return folded_hash(key_bytes(), key_len_);
}

void CPakNode::index_grow(std::size_t want) const {
  std::size_t size = 8;
  while (size < want) size *= 2;
  Private* p = const_cast<CPakNode*>(this)->make_private();
  IndexSlot* old = p->index;
  const std::size_t old_size = old ? p->index_mask + 1u : 0;
  p->index = new IndexSlot[size]();
  p->index_mask = static_cast<std::uint32_t>(size - 1);
  // The entries are distinct already: each only needs a free slot.
  for (std::size_t k = 0; k < old_size; ++k) {
    if (!old[k].node) continue;
    std::size_t i = old[k].hash & p->index_mask;
    while (p->index[i].node) i = (i + 1) & p->index_mask;
    p->index[i] = old[k];
  }
  delete[] old;
}

void CPakNode::index_insert(CPakNode* c, std::uint32_t h) const {
  Private* p = priv();
  if ((p->index_count + 1u) * 2u > p->index_mask + 1u) index_grow((p->index_mask + 1u) * 2u);
  for (std::size_t i = h & p->index_mask;; i = (i + 1) & p->index_mask) {
    IndexSlot& s = p->index[i];
    if (!s.node) {
      s = {h, c};
      ++p->index_count;
      return;
    }
    if (s.hash == h && s.node->key_len_ == c->key_len_ && same_key(s.node->key_bytes(), c->key_bytes(), c->key_len_))
      return;
  }
}

void CPakNode::index_build() const {
  Private* p = const_cast<CPakNode*>(this)->make_private();
  p->index_count = 0;
  index_grow(child_count_ * 2u + 2u);
  for (CPakNode* c = first_child(); c; c = next_child(c)) index_insert(c);
}

CPakNode::~CPakNode() {
  // Deletes the nodes of the subtree that live on their own, without
  // recursion (trees from files may be deep). Nodes in a file's node store
  // are left to the store; so are their own children.
  std::vector<CPakNode*> pending;
  for (CPakNode* c = first_child(); c; c = next_child(c))
    if (!(c->flags_ & kPooled)) pending.push_back(c);
  last_child_ = nullptr;
  child_count_ = 0;
  while (!pending.empty()) {
    CPakNode* n = pending.back();
    pending.pop_back();
    for (CPakNode* c = n->first_child(); c; c = n->next_child(c))
      if (!(c->flags_ & kPooled)) pending.push_back(c);
    n->last_child_ = nullptr;
    n->child_count_ = 0;
    delete n;
  }
  if (flags_ & kPrivate) {
    Private* p = priv();
    delete[] p->own;
    delete[] p->index;
    delete p;
    rec_ = nullptr;
    flags_ = static_cast<std::uint8_t>(flags_ & ~kPrivate);
  }
}

CPakNode* CPakNode::new_one(const char* name, int parent_id, int type, CPakFile* file) {
  auto* n = new CPakNode();
  n->file_ = file;
  Private* p = n->make_private();
  put32(p->rec + 48, static_cast<std::uint32_t>(g_next_id.fetch_add(1, std::memory_order_relaxed)));
  put32(p->rec + 52, static_cast<std::uint32_t>(parent_id));
  put16(p->rec + 56, static_cast<std::uint16_t>(type));
  cp::to_field(name ? name : "", reinterpret_cast<char*>(p->rec), kNameField);
  return n;
}

void CPakNode::set_key(const char* name_bytes, std::size_t n, std::uint32_t hash) {
  // The key is the stored name unless the node was added under another one.
  if (n != name_length() || std::memcmp(name_bytes, rec_, n) != 0) {
    Private* p = make_private();
    std::memset(p->key, 0, kNameField);
    std::memcpy(p->key, name_bytes, n);
    flags_ |= kKeyOwn;
  } else {
    flags_ = static_cast<std::uint8_t>(flags_ & ~kKeyOwn);
  }
  key_len_ = static_cast<std::uint8_t>(n);
  key_hash_ = static_cast<std::uint16_t>(hash);
}

void CPakNode::add_child(const char* name, CPakNode* child) {
  if (!child || !can_adopt(child)) return;
  const NewName nn(name);
  child->set_key(nn.field, field_length(nn.field), nn.hash);
  attach(child);
}

bool CPakNode::can_adopt(const CPakNode* child) const {
  // A node of a file's store has its place in that file's tree, and a node
  // in a ring of siblings has a parent: listed a second time, either would
  // be freed twice, or read here after its own file has gone.
  if ((child->flags_ & kPooled) || child->next_sibling_) return false;
  // Nor may a node go below itself. Stored nodes only ever hang below
  // stored nodes, so only a node of its own can be in the child's subtree.
  if (flags_ & kPooled) return true;
  std::vector<const CPakNode*> pending{child};
  while (!pending.empty()) {
    const CPakNode* n = pending.back();
    pending.pop_back();
    if (n == this) return false;
    for (const CPakNode* c = n->first_child(); c; c = n->next_child(c)) pending.push_back(c);
  }
  return true;
}

void CPakNode::attach(CPakNode* child) {
  // A node of its own under a stored node: the store's owner deletes it.
  if ((flags_ & kPooled) && !(child->flags_ & kPooled)) file_->foreign_.push_back(child);
  link_last(child);
  if ((flags_ & kPrivate) && priv()->index) index_insert(child);
  if (file_) {
    child->ensure_key();
    file_->note_key(this, child->key_hash_);
  }
}

CPakNode* CPakNode::find_key(const char* key, std::size_t n, std::uint32_t hash) const {
  if (child_count_ > kIndexFrom) {
    if (!(flags_ & kPrivate) || !priv()->index) index_build();
    const Private* p = priv();
    for (std::size_t i = hash & p->index_mask;; i = (i + 1) & p->index_mask) {
      const IndexSlot& s = p->index[i];
      if (!s.node) return nullptr;
      if (s.hash == hash && s.node->key_len_ == n && folded_equal(s.node->key_bytes(), key, n)) return s.node;
    }
  }
  const auto h16 = static_cast<std::uint16_t>(hash);
  for (CPakNode* c = first_child(); c; c = next_child(c)) {
    c->ensure_key();
    if (c->key_hash_ == h16 && c->key_len_ == n && folded_equal(c->key_bytes(), key, n)) return c;
  }
  return nullptr;
}

CPakNode* CPakNode::find(const char* name) const {
  if (!name) name = "";
  // An ASCII name is its own file code page bytes: it is folded and hashed
  // as it is read, without a conversion (the keys of every saved object).
  {
    char field[kNameField];
    std::size_t n = 0;
    if (ascii_name(name, field, &n)) {
      if (n == static_cast<std::size_t>(kNameField)) return nullptr;  // longer than a stored name holds
      char key[kNameField];
      fold_ascii_field(field, key);
      return find_key(key, n, padded_key_hash(key, n));
    }
  }
  const std::string bytes = cp::to_file(name);
  // A name longer than a stored name can hold matches nothing.
  if (bytes.size() >= static_cast<std::size_t>(kNameField) || bytes.find('\0') != std::string::npos) return nullptr;
  char key[kNameField];
  const std::size_t n = fold_key(bytes.data(), bytes.size(), key);
  return find_key(key, n, key_hash(key, n));
}

bool CPakNode::writable() const {
  // Only a node the file holds a record of takes new records: one made with
  // new_one has none there, so its children's records would name a parent
  // the file never gets, and they would live in the file's store, gone when
  // the file closes while their parent may live on.
  if (!file_ || file_->mode_ != CPakFile::Mode::Write || file_->write_failed_ || !(flags_ & kPooled)) {
    const bool told = file_ && file_->mode_ == CPakFile::Mode::Write && file_->write_failed_;
    if (file_ && file_->mode_ != CPakFile::Mode::None && !told) say("Can't wirte to file: " + file_->path_);
    return false;
  }
  return true;
}

bool CPakNode::refuse_duplicate(const char* name, const char* key, std::size_t n, std::uint32_t hash) const {
  if (!find_key(key, n, hash)) return false;
  char text[160];
  std::snprintf(text, sizeof text, "%s : such node name already exist, Create Failed!", name ? name : "");
  say(text);
  return true;
}

CPakNode* CPakNode::create_record(const char* name, int type, unsigned short sub_type, const void* data,
                                  std::uint32_t n, bool allow_duplicate) {
  const NewName nn(name);
  CPakFile& f = *file_;
  // Small directories rule out most names by their filter; a large one
  // finds a name in its index at once.
  CPakFile::KeyFilter* filter = nullptr;
  if (child_count_ <= kIndexFrom) {
    filter = &f.key_filter(this);
    if (!allow_duplicate && filter->has(nn.hash) && refuse_duplicate(name, nn.key, nn.key_len, nn.hash))
      return nullptr;
  } else if (!allow_duplicate && refuse_duplicate(name, nn.key, nn.key_len, nn.hash)) {
    return nullptr;
  }
  // The node and its header side by side: one piece of the store, and the
  // header in the cache lines the node brings in.
  void* at = f.nodes_.take(sizeof(CPakNode) + kStoredRecord);
  CPakNode* c = f.init_node(at);
  unsigned char* rec = static_cast<unsigned char*>(at) + sizeof(CPakNode);
  std::memcpy(rec, nn.field, kNameField);
  put32(rec + 48, static_cast<std::uint32_t>(g_next_id.fetch_add(1, std::memory_order_relaxed)));
  put32(rec + 52, static_cast<std::uint32_t>(get_id()));
  put16(rec + 56, static_cast<std::uint16_t>(type));
  put16(rec + 58, sub_type);
  put32(rec + 60, n);
  c->rec_ = rec;
  c->key_len_ = static_cast<std::uint8_t>(nn.key_len);
  c->key_hash_ = static_cast<std::uint16_t>(nn.hash);
  // A node whose record cannot be written stays unused in the node store
  // until the file closes.
  if (!f.append(rec, kRecord)) return nullptr;
  const std::uint64_t offset = f.write_end_;
  std::memcpy(rec + kRecord, &offset, 8);
  if (n > 0 && !f.append(data, n)) return nullptr;
  // attach, for a stored child whose key is known.
  link_last(c);
  if ((flags_ & kPrivate) && priv()->index) index_insert(c, nn.hash);
  if (filter)
    filter->add(nn.hash);
  else
    f.note_key(this, nn.hash);
  return c;
}

CPakNode* CPakNode::create_dir_node(const char* name, int allow_duplicate) {
  if (get_node_type() != NODE_DIR) {
    say("Only DIR NODE can create data node!");
    return nullptr;
  }
  if (!writable()) return nullptr;
  return create_record(name, NODE_DIR, 0, nullptr, 0, allow_duplicate != 0);
}

CPakNode* CPakNode::create_data_node(const char* name, unsigned short type, const void* data) {
  if (get_node_type() != NODE_DIR) return nullptr;
  const int len = fixed_length(type);
  if (len <= 0 || type < NODE_INT) {
    if (len == -2) get_type_length(type);  // tells the user the type is unknown
    return nullptr;
  }
  if (!writable()) return nullptr;
  // A value is written from where it lies; a text goes into its field.
  unsigned char value[260];
  const void* bytes = data;
  if (is_text_type(type)) {
    text_to_field(data ? static_cast<const char*>(data) : "", reinterpret_cast<char*>(value), static_cast<std::size_t>(len));
    bytes = value;
  } else if (!data) {
    std::memset(value, 0, static_cast<std::size_t>(len));
    bytes = value;
  }
  return create_record(name, type, 0, bytes, static_cast<std::uint32_t>(len), false);
}

CPakNode* CPakNode::create_buf_node(const char* name, const void* data, int size, unsigned short sub_type) {
  if (get_node_type() != NODE_DIR) {
    say("Only DIR NODE can create data node!");
    return nullptr;
  }
  if (size < 0 || (size > 0 && !data)) return nullptr;
  if (!writable()) return nullptr;
  return create_record(name, NODE_BUF, sub_type, data, static_cast<std::uint32_t>(size), false);
}

template <class T>
CPakNode* CPakNode::create_buf_node(const char* name, const std::vector<T>& values, unsigned short sub_type) {
  const std::size_t bytes = values.size() * Elem<T>::size;
  if (bytes > static_cast<std::size_t>(INT_MAX)) return nullptr;
  std::vector<unsigned char> raw(bytes);
  for (std::size_t i = 0; i < values.size(); ++i) Elem<T>::put(raw.data() + i * Elem<T>::size, values[i]);
  return create_buf_node(name, raw.data(), static_cast<int>(bytes), sub_type);
}

CPakNode* CPakNode::create_str_node(const char* name, const std::string& text) {
  const std::string bytes = cp::to_file(text);
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
  return create_buf_node(name, bytes.data(), static_cast<int>(bytes.size()), BUF_TEXT);
}

const unsigned char* CPakNode::memory(std::size_t* len) const {
  if (!(flags_ & kDataInMemory)) return nullptr;
  if (flags_ & kPrivate) {
    *len = priv()->mem_len;
    return priv()->mem;
  }
  *len = get_length();
  return rec_ + kRecord;
}

std::uint64_t CPakNode::data_offset() const {
  if (flags_ & kPrivate) return priv()->data_offset;
  if (!rec_ || (flags_ & kDataInMemory)) return 0;
  std::uint64_t offset;
  std::memcpy(&offset, rec_ + kRecord, 8);
  return offset;
}

bool CPakNode::read_data(unsigned char* out, std::size_t n) const {
  std::size_t len = 0;
  if (const unsigned char* mem = memory(&len)) {
    const std::size_t have = len < n ? len : n;
    if (have) std::memcpy(out, mem, have);
    if (have < n) std::memset(out + have, 0, n - have);
    return true;
  }
  if (n == 0) return true;
  if (!file_) {
    std::memset(out, 0, n);
    return false;
  }
  return file_->read_at(data_offset(), out, n);
}

CPakNode* CPakNode::find_data(const char* name, int type, void* out, int report_missing) {
  CPakNode* n = find(name);
  if (!n) {
    if (report_missing) say(std::string(name ? name : "") + " : such node not exist! find_data Err!");
    return nullptr;
  }
  n->get_data(type, out);
  return n;
}

CPakNode* CPakNode::find_text(const char* name, int type, std::string& out, int report_missing) {
  CPakNode* n = find(name);
  if (!n) {
    if (report_missing) say(std::string(name ? name : "") + " : such node not exist! find_data Err!");
    return nullptr;
  }
  n->get_text(type, out);
  return n;
}

namespace {
void say_mismatch(int asked, int held) {
  char text[96];
  std::snprintf(text, sizeof text, "%d != %d, err get_data(), mode type mismatch", asked, held);
  say(text);
}
}  // namespace

int CPakNode::get_data(int type, void* out) {
  if (type != get_node_type()) {
    say_mismatch(type, get_node_type());
    return 0;
  }
  const int len = fixed_length(type);
  if (len < 0) return 0;  // NODE_BUF has no fixed size to fill
  if (len == 0) return 1;
  unsigned char value[260];
  const bool ok = read_data(value, static_cast<std::size_t>(len));
  if (is_text_type(type)) {
    // UTF-8 may need more bytes than the file's text: cut it to fit the field.
    std::string text = cp::from_field(reinterpret_cast<const char*>(value), static_cast<std::size_t>(len));
    std::size_t cut = text.size() < static_cast<std::size_t>(len) ? text.size() : static_cast<std::size_t>(len) - 1;
    while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    auto* o = static_cast<char*>(out);
    std::memset(o, 0, static_cast<std::size_t>(len));
    std::memcpy(o, text.data(), cut);
  } else {
    std::memcpy(out, value, static_cast<std::size_t>(len));
  }
  return ok ? 1 : 0;
}

int CPakNode::get_text(int type, std::string& out) {
  if (type != get_node_type()) {
    say_mismatch(type, get_node_type());
    return 0;
  }
  if (!is_text_type(type)) return 0;
  const int len = fixed_length(type);
  char value[260];
  const bool ok = read_data(reinterpret_cast<unsigned char*>(value), static_cast<std::size_t>(len));
  out = cp::from_field(value, static_cast<std::size_t>(len));
  return ok ? 1 : 0;
}

template <class T>
int CPakNode::get_buffer(std::vector<T>* out) {
  if (get_node_type() != NODE_BUF) {
    say("type mismatch, get buffer err");
    return 0;
  }
  const std::size_t count = get_length() / Elem<T>::size;
  const std::size_t bytes = count * Elem<T>::size;
  std::size_t have = 0;
  const unsigned char* mem = memory(&have);
  if (mem && have >= bytes) {
    out->resize(count);
    for (std::size_t i = 0; i < count; ++i) Elem<T>::get(mem + i * Elem<T>::size, (*out)[i]);
    return 1;
  }
  std::vector<unsigned char> raw(bytes);
  if (!read_data(raw.data(), bytes)) {
    out->clear();
    return 0;
  }
  out->resize(count);
  for (std::size_t i = 0; i < count; ++i) Elem<T>::get(raw.data() + i * Elem<T>::size, (*out)[i]);
  return 1;
}

#define LF_PAK_ELEMENT(T)                                                                   \
  template int CPakNode::get_buffer<T>(std::vector<T>*);                                    \
  template CPakNode* CPakNode::create_buf_node<T>(const char*, const std::vector<T>&, unsigned short);
LF_PAK_ELEMENT(std::uint8_t)
LF_PAK_ELEMENT(std::uint16_t)
LF_PAK_ELEMENT(std::uint32_t)
LF_PAK_ELEMENT(float)
LF_PAK_ELEMENT(VEC)
LF_PAK_ELEMENT(VEC2)
LF_PAK_ELEMENT(CFace)
LF_PAK_ELEMENT(CGuid)
#undef LF_PAK_ELEMENT

int CPakNode::get_buffer_to_mem_allocated(unsigned char* out, int size) {
  if (get_node_type() != NODE_BUF || size < 0 || static_cast<std::uint32_t>(size) != get_length()) return 0;
  return read_data(out, get_length()) ? 1 : 0;
}

int CPakNode::get_str_node(const char* name, std::string& text) {
  CPakNode* n = find(name);
  if (!n || n->get_node_type() != NODE_BUF) return 0;
  if (n->get_length() == 0) {
    text.clear();
    return 1;
  }
  std::vector<unsigned char> raw(n->get_length());
  if (!n->read_data(raw.data(), raw.size())) return 0;
  const void* z = std::memchr(raw.data(), 0, raw.size());
  const std::size_t len = z ? static_cast<std::size_t>(static_cast<const unsigned char*>(z) - raw.data()) : raw.size();
  text = cp::from_file(reinterpret_cast<const char*>(raw.data()), len);
  return 1;
}

void CPakNode::set_data_buf(const void* data, int size) {
  const std::size_t n = size > 0 && data ? static_cast<std::size_t>(size) : 0;
  auto* copy = new unsigned char[n ? n : 1];
  if (n) std::memcpy(copy, data, n);
  Private* p = make_private();
  delete[] p->own;
  p->own = copy;
  p->mem = copy;
  p->mem_len = n;
  flags_ |= kDataInMemory;
}

void CPakNode::set_parent_id(int id) { put32(make_private()->rec + 52, static_cast<std::uint32_t>(id)); }

int CPakNode::is_type(const char* key, const char* type_name) {
  if (get_node_type() != NODE_DIR) return 0;
  CPakNode* n = find(key);
  if (!n || n->get_node_type() != NODE_STR32) {
    // Another type under the key: said like any other mismatched read.
    if (n) say_mismatch(NODE_STR32, n->get_node_type());
    return 0;
  }
  std::string text;
  if (!n->get_text(NODE_STR32, text)) return 0;
  const std::string want = type_name ? type_name : "";
  if (text.size() != want.size()) return 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (lower(static_cast<unsigned char>(text[i])) != lower(static_cast<unsigned char>(want[i]))) return 0;
  }
  return 1;
}

int CPakNode::get_dir_node_count() const {
  int count = 0;
  std::vector<const CPakNode*> pending{this};
  while (!pending.empty()) {
    const CPakNode* n = pending.back();
    pending.pop_back();
    if (n->get_node_type() != NODE_DIR) continue;
    ++count;
    for (const CPakNode* c = n->first_child(); c; c = n->next_child(c)) pending.push_back(c);
  }
  return count;
}

void CPakNode::set_name(const char* name) {
  const std::string bytes = cp::to_file(name ? name : "");
  if (bytes.size() >= static_cast<std::size_t>(kNameField)) return;
  // The parent keeps finding the node under the name it was added with.
  if (!(flags_ & kKeyOwn)) {
    ensure_key();
    char old[kNameField] = {};
    std::memcpy(old, rec_, name_length());
    std::memcpy(make_private()->key, old, kNameField);
    flags_ |= kKeyOwn;
  }
  cp::to_field(name ? name : "", reinterpret_cast<char*>(make_private()->rec), kNameField);
}

std::size_t CPakNode::get_name_bytes(const char** bytes) const {
  *bytes = reinterpret_cast<const char*>(rec_);
  return name_length();
}

std::string CPakNode::get_name() const { return cp::from_file(reinterpret_cast<const char*>(rec_), name_length()); }

int CPakNode::get_type_length(int type) {
  const int len = fixed_length(type);
  if (len == -2) {
    say("get data length err!");
    return 0;
  }
  return len;
}

std::string CPakNode::get_type_name(int type) {
  static const char* const names[19] = {nullptr,        "NODE_DIR",      "NODE_BUF",   "NODE_INT",
                                        "NODE_FILENAME", "NODE_STR32",   "NODE_STR64", "NODE_MATRIX",
                                        "NODE_VEC",      "NODE_FLOAT",   "NODE_D3DXCOLOR", "NODE_GUID",
                                        "NODE_BOX",      "NODE_CRECT",   "NODE_FRECT", "NODE_CSIZE",
                                        "NODE_FLOAT4",   "NODE_TIME",    "NODE_QUAT"};
  if (type < 1 || type > 18) return "such type not exist!";
  return names[type];
}

// ============================================================ CPakFile

CPakFile::CPakFile() = default;

namespace {

// Store blocks: the first of kFirstBlockBytes, each next one twice the one
// before up to big blocks of 4 MiB.
constexpr std::size_t kFirstBlockBytes = 16 * 1024;
constexpr std::size_t kBigBlockBytes = std::size_t(4) << 20;

// Memory from this size on is mapped on its own, in whole huge pages.
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kMapFrom = kHugePage / 2;

// Big store blocks and images of closed files, kept for the next file up to
// kSpareBytes: an open or save after another takes them instead of fresh
// memory that the kernel must fault in and clear first. (Advising them free
// lets the kernel drop huge pages at once, which undoes the gain.)
constexpr std::size_t kSpareBytes = std::size_t(256) << 20;
std::mutex g_spare_mutex;
std::vector<CPakFile::Memory>& spare_memory() {
  static auto* spare = new std::vector<CPakFile::Memory>();  // outlives every file closed at exit
  return *spare;
}

// The smallest kept mapping of at least `bytes`; an empty Memory when none.
CPakFile::Memory take_spare(std::size_t bytes) {
  std::lock_guard<std::mutex> lock(g_spare_mutex);
  std::vector<CPakFile::Memory>& spare = spare_memory();
  std::size_t best = spare.size();
  // One much larger than asked for is left for a file that needs it.
  const std::size_t most = std::max(2 * bytes, bytes + kHugePage);
  for (std::size_t i = 0; i < spare.size(); ++i)
    if (spare[i].mapped() >= bytes && spare[i].mapped() <= most &&
        (best == spare.size() || spare[i].mapped() < spare[best].mapped()))
      best = i;
  if (best == spare.size()) return CPakFile::Memory();
  CPakFile::Memory m = std::move(spare[best]);
  spare.erase(spare.begin() + static_cast<std::ptrdiff_t>(best));
  return m;
}

// Keeps a mapping for the next file; the oldest kept ones go first when
// they would hold more than kSpareBytes.
void give_spare(CPakFile::Memory&& m) {
  if (!m.mapped() || m.mapped() > kSpareBytes) return;
  std::vector<CPakFile::Memory> dropped;  // unmapped once the lock is released
  std::lock_guard<std::mutex> lock(g_spare_mutex);
  std::vector<CPakFile::Memory>& spare = spare_memory();
  std::size_t held = 0;
  for (const CPakFile::Memory& s : spare) held += s.mapped();
  std::size_t drop = 0;
  while (held + m.mapped() > kSpareBytes) held -= spare[drop++].mapped();
  for (std::size_t i = 0; i < drop; ++i) dropped.push_back(std::move(spare[i]));
  spare.erase(spare.begin(), spare.begin() + static_cast<std::ptrdiff_t>(drop));
  spare.push_back(std::move(m));
}

CPakFile::Memory memory_for(std::size_t bytes) {
  if (bytes >= kMapFrom) {
    CPakFile::Memory m = take_spare(bytes);
    if (m) return m;
  }
  return CPakFile::Memory(bytes);
}

}  // namespace

namespace {

// Directories by id while a file is read: open addressing on the id, each
// slot just the node (whose header holds the id), the first directory of an
// id kept. Sized from the file at the start, in memory kept from the last
// file, so that a large file rarely grows it and an open after the first
// takes no fresh pages for it.
//
// The file's data streams through the cache while it is read, so a lookup
// that reaches the table or a node met long before costs a trip to memory.
// Two things keep those trips rare: the place of an id in the table follows
// the id, so that directories, whose ids mostly rise through a file, are
// entered in neighbouring slots; and the directories made or looked up last
// are kept with their ids in a small table of their own that stays in the
// cache.
class DirTable {
 public:
  explicit DirTable(std::uint64_t file_size) {
    // A directory for every 16 records of headers alone, up to 1 MiB of table.
    const std::uint64_t want = file_size / kRecord / 16 * 2;
    std::size_t slots = 64;
    while (slots < want && slots * sizeof(CPakNode*) < kMapFrom) slots *= 2;
    resize(slots);
  }
  ~DirTable() { give_spare(std::move(mem_)); }
  DirTable(const DirTable&) = delete;
  DirTable& operator=(const DirTable&) = delete;
  CPakNode* find(int id) {
    Recent& r = recent_[static_cast<std::uint32_t>(id) & (kRecent - 1)];
    if (r.node && r.id == id) return r.node;
    for (std::size_t i = slot(id);; i = (i + 1) & mask_) {
      if (!slots_[i]) return nullptr;
      if (slots_[i]->get_id() == id) {
        r = Recent{slots_[i], id};
        return r.node;
      }
    }
  }
  void insert(CPakNode* node) {
    if ((count_ + 1) * 3 > (mask_ + 1) * 2) grow();
    const int id = node->get_id();
    if (put(node)) recent_[static_cast<std::uint32_t>(id) & (kRecent - 1)] = Recent{node, id};
  }

 private:
  struct Recent {
    CPakNode* node;
    int id;
  };
  static constexpr std::size_t kRecent = 256;
  std::size_t slot(int id) const {
    // Rising ids take rising slots; each 64 Ki of ids starts elsewhere.
    const auto u = static_cast<std::uint32_t>(id);
    return (u + (u >> 16) * 0x9E3779B1u) & mask_;
  }
  // False when a directory of the id is there already.
  bool put(CPakNode* node) {
    const int id = node->get_id();
    for (std::size_t i = slot(id);; i = (i + 1) & mask_) {
      if (!slots_[i]) {
        slots_[i] = node;
        ++count_;
        return true;
      }
      if (slots_[i]->get_id() == id) return false;
    }
  }
  void resize(std::size_t slots) {
    CPakFile::Memory m = memory_for(slots * sizeof(CPakNode*));
    if (!m) throw std::bad_alloc();
    std::memset(m.data(), 0, slots * sizeof(CPakNode*));
    mem_ = std::move(m);
    slots_ = reinterpret_cast<CPakNode**>(mem_.data());
    mask_ = slots - 1;
  }
  void grow() {
    // The smaller table is let go at once rather than kept: it would only
    // add to what an open of a large file holds at its peak.
    CPakFile::Memory old = std::move(mem_);
    CPakNode* const* from = slots_;
    const std::size_t n = mask_ + 1;
    resize(n * 2);
    count_ = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (from[i]) put(from[i]);
  }
  CPakFile::Memory mem_;
  CPakNode** slots_ = nullptr;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
  Recent recent_[kRecent] = {};
};

}  // namespace

void CPakFile::release_spare_memory() {
  std::vector<Memory> dropped;
  std::lock_guard<std::mutex> lock(g_spare_mutex);
  dropped.swap(spare_memory());
}

CPakFile::Memory::Memory(std::size_t bytes) {
  if (bytes < kMapFrom) {
    p_ = new (std::nothrow) unsigned char[bytes ? bytes : 1];
    return;
  }
  // Aligned to a huge page, so that the kernel can back all of it with them.
  const std::size_t len = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* m = ::mmap(nullptr, len + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return;
  auto* start = static_cast<unsigned char*>(m);
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(start);
  auto* aligned = reinterpret_cast<unsigned char*>((at + kHugePage - 1) / kHugePage * kHugePage);
  if (aligned > start) ::munmap(start, static_cast<std::size_t>(aligned - start));
  const std::size_t tail = static_cast<std::size_t>(start + len + kHugePage - (aligned + len));
  if (tail) ::munmap(aligned + len, tail);
#ifdef MADV_HUGEPAGE
  ::madvise(aligned, len, MADV_HUGEPAGE);  // advice only: without it the memory is as good
#endif
  p_ = aligned;
  mapped_ = len;
}

CPakFile::Memory::~Memory() { release(); }

CPakFile::Memory::Memory(Memory&& o) noexcept : p_(o.p_), mapped_(o.mapped_) {
  o.p_ = nullptr;
  o.mapped_ = 0;
}

CPakFile::Memory& CPakFile::Memory::operator=(Memory&& o) noexcept {
  if (this != &o) {
    release();
    p_ = o.p_;
    mapped_ = o.mapped_;
    o.p_ = nullptr;
    o.mapped_ = 0;
  }
  return *this;
}

void CPakFile::Memory::release() {
  if (mapped_)
    ::munmap(p_, mapped_);
  else
    delete[] p_;
  p_ = nullptr;
  mapped_ = 0;
}

void CPakFile::Store::expect(std::size_t bytes) {
  if (!blocks_.empty()) return;
  std::size_t first = kFirstBlockBytes;
  while (first < bytes && first < kBigBlockBytes) first *= 2;
  next_block_ = first / 2;
}

void* CPakFile::Store::take_block(std::size_t bytes) {
  next_block_ = next_block_ ? std::min(next_block_ * 2, kBigBlockBytes) : kFirstBlockBytes;
  const std::size_t size = std::max(next_block_, bytes);
  Memory block = memory_for(size);
  if (!block) throw std::bad_alloc();
  next_ = block.data();
  left_ = size;
  blocks_.push_back(std::move(block));
  void* p = next_;
  next_ += bytes;
  left_ -= bytes;
  return p;
}

void CPakFile::Store::clear() {
  for (Memory& b : blocks_) give_spare(std::move(b));
  blocks_.clear();
  next_ = nullptr;
  left_ = 0;
  next_block_ = 0;
}

unsigned char* CPakFile::stored_record() { return static_cast<unsigned char*>(records_.take(kStoredRecord)); }

// A filter holds a bit for the key hash of every child its directory was
// given since the filter was made (from the children it had then). Every
// child is linked through attach, which notes it: a stale filter of a
// directory whose memory another took can only have bits too many.
void CPakFile::make_key_filter(KeyFilter& f, const CPakNode* dir) {
  f.dir = dir;
  std::memset(f.bits, 0, sizeof f.bits);
  for (const CPakNode* c = dir->first_child(); c; c = dir->next_child(c)) {
    c->ensure_key();
    f.add(c->key_hash_);
  }
}

void CPakFile::reset_key_filters() {
  for (KeyFilter& f : key_filters_) f = KeyFilter();
}

void CPakFile::release_nodes() {
  // Nodes of their own hung into the tree first; then the stored nodes that
  // hold a Private, their links cut so that each looks after nothing else.
  // The others own nothing and need no destructor run before their memory
  // goes.
  for (CPakNode* f : foreign_) delete f;
  foreign_.clear();
  for (CPakNode* n : private_) {
    n->last_child_ = nullptr;
    n->~CPakNode();
  }
  private_.clear();
  reset_key_filters();
  nodes_.clear();
  records_.clear();
  root_ = nullptr;
}

CPakFile::~CPakFile() { close_file(); }

int CPakFile::close_file() {
  int ok = 1;
  if (mode_ == Mode::Write && !flush()) ok = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  release_nodes();
  give_spare(std::move(image_));
  image_ = Memory();
  wbuf_.reset();
  wlen_ = 0;
  wcap_ = 0;
  mode_ = Mode::None;
  path_.clear();
  write_end_ = 0;
  write_failed_ = false;
  return ok;
}

std::string CPakFile::get_full_filename() const { return path_; }

bool CPakFile::append_slow(const void* data, std::size_t n) {
  if (write_failed_ || fd_ < 0) return false;
  const auto* p = static_cast<const unsigned char*>(data);
  if (wlen_ + n > kWriteBuffer) {
    if (!flush()) return false;
    if (n >= kWriteBuffer / 2) {
      if (!write_all(fd_, p, n)) {
        write_error_ = errno;
        write_failed_ = true;
        say("Can't wirte to file: " + path_);
        return false;
      }
      write_end_ += n;
      return true;
    }
  }
  if (wlen_ + n > wcap_) {
    // The buffer grows to kWriteBuffer as the file needs it: a small file
    // does not take the whole of it.
    std::size_t cap = wcap_ ? wcap_ : kWriteBufferStart;
    while (cap < wlen_ + n) cap *= 2;
    if (cap > kWriteBuffer) cap = kWriteBuffer;
    std::unique_ptr<unsigned char[]> bigger(new unsigned char[cap]);
    if (wlen_) std::memcpy(bigger.get(), wbuf_.get(), wlen_);
    wbuf_ = std::move(bigger);
    wcap_ = cap;
  }
  std::memcpy(wbuf_.get() + wlen_, p, n);
  wlen_ += n;
  write_end_ += n;
  return true;
}

bool CPakFile::flush() {
  if (write_failed_) return false;
  if (wlen_ == 0) return true;
  if (!write_all(fd_, wbuf_.get(), wlen_)) {
    write_error_ = errno;
    write_failed_ = true;
    say("Can't wirte to file: " + path_);
    return false;
  }
  wlen_ = 0;
  return true;
}

bool CPakFile::read_at(std::uint64_t offset, unsigned char* out, std::size_t n) {
  if (mode_ == Mode::Write) flush();
  const std::size_t got = fd_ >= 0 ? read_full(fd_, offset, out, n) : 0;
  if (got < n) std::memset(out + got, 0, n - got);
  return got == n;
}

int CPakFile::create(const std::string& path) {
  close_file();
  write_error_ = 0;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    write_error_ = errno;
    say("Can't wirte to file: " + path);
    return 0;
  }
  fd_ = fd;
  mode_ = Mode::Write;
  path_ = absolute_path(path);
  append(kMagic, kHeader);
  root_ = stored_node();
  unsigned char* rec = stored_record();
  std::memset(rec, 0, kStoredRecord);
  cp::to_field("root", reinterpret_cast<char*>(rec), CPakNode::kNameField);
  put32(rec + 48, static_cast<std::uint32_t>(g_next_id.fetch_add(1, std::memory_order_relaxed)));
  put16(rec + 56, NODE_DIR);
  root_->rec_ = rec;
  if (!append(rec, kRecord)) {
    close_file();
    return 0;
  }
  const std::uint64_t offset = write_end_;
  std::memcpy(rec + kRecord, &offset, 8);
  return 1;
}

void CPakFile::refuse_file(const std::string& path) { say(path + " , 不是一个有效的tpk格式文件!"); }

int CPakFile::open(const std::string& path, int load_data) {
  platform::ui::WaitCursor wait;
  close_file();

  // Through the one reader: a folder, a named pipe or a device is refused
  // at once, never waited on, and said in the reader's words.
  platform::userfile::File file(path);
  if (!file.is_open()) {
    const int err = file.error();
    say(platform::userfile::is_not_a_file(err) ? path + " , " + platform::userfile::reason(err) + "!"
                                                : file_error_text(err, path));
    return 0;
  }
  const std::uint64_t size = file.size();
  const int fd = file.release();

  unsigned char head[kHeader];
  if (size < kHeader || read_full(fd, 0, head, kHeader) != kHeader || std::memcmp(head, kMagic, kHeader) != 0) {
    ::close(fd);
    refuse_file(path);
    return 0;
  }

  // Eager: the whole file is read into one image that holds the nodes' data;
  // it is read a chunk at a time just ahead of the records being parsed, so
  // their headers are still in the cache.
  Memory image;
  std::uint64_t filled = 0;
  if (load_data) {
    image = memory_for(static_cast<std::size_t>(size));
    if (!image) {
      ::close(fd);
      say(file_error_text(ENOMEM, path));
      return 0;
    }
  }
  auto fill_to = [&](std::uint64_t end) {
    while (filled < end) {
      const std::size_t part = static_cast<std::size_t>(size - filled < kReadChunk ? size - filled : kReadChunk);
      const std::size_t got = read_full(fd, filled, image.data() + filled, part);
      filled += got;
      if (got < part) return false;
      // A large scene's file takes a while: the work that reads it may
      // have run long enough to say so.
      CBusyWork::poll();
    }
    return true;
  };

  // Lazy: the record headers come through a small window that follows them.
  std::vector<unsigned char> window(load_data ? 0 : kHeaderWindow);
  std::uint64_t win_start = 0, win_len = 0;
  auto header_at = [&](std::uint64_t pos) -> const unsigned char* {
    if (image) return fill_to(pos + kRecord) ? image.data() + pos : nullptr;
    if (pos < win_start || pos + kRecord > win_start + win_len) {
      win_start = pos;
      win_len = read_full(fd, pos, window.data(), window.size());
      if (win_len < kRecord) return nullptr;
    }
    return window.data() + (pos - win_start);
  };

  CPakNode* root = nullptr;
  std::size_t records = 0;
  DirTable dirs(size);
  // The node store's first block sized for the file: a large file's nodes
  // then come in big blocks kept from the last file.
  nodes_.expect(static_cast<std::size_t>(size / kRecord * sizeof(CPakNode)));
  if (!load_data) records_.expect(static_cast<std::size_t>(size / kRecord * kStoredRecord));
  int last_parent_id = 0;
  CPakNode* last_parent = nullptr;
  bool sound = true;
  std::uint64_t pos = kHeader;
  while (pos < size) {
    // Every record is checked before it is used.
    if (size - pos < kRecord) {
      sound = false;
      break;
    }
    const unsigned char* h = header_at(pos);
    if (!h) {
      sound = false;
      break;
    }
    const std::uint32_t length = le32(h + 60);
    const int type = le16(h + 56);
    const int fixed = fixed_length(type);
    if (length > size - pos - kRecord || fixed == -2 || (fixed >= 0 && length != static_cast<std::uint32_t>(fixed))) {
      sound = false;
      break;
    }
    const int parent_id = static_cast<int>(le32(h + 52));
    CPakNode* parent = nullptr;
    if (root) {
      if (last_parent && parent_id == last_parent_id) {
        parent = last_parent;
      } else {
        parent = dirs.find(parent_id);
        if (!parent) {
          sound = false;
          break;
        }
        last_parent = parent;
        last_parent_id = parent_id;
      }
    } else if (type != NODE_DIR) {
      sound = false;  // the first record must be the root directory
      break;
    }

    // An eager open's nodes read their header and data in place from the
    // image; a lazy one's keep a copy of the header and the data's offset.
    CPakNode* n = stored_node();
    if (image) {
      n->rec_ = h;
      n->flags_ |= CPakNode::kDataInMemory;
    } else {
      unsigned char* rec = stored_record();
      std::memcpy(rec, h, kRecord);
      const std::uint64_t offset = pos + kRecord;
      std::memcpy(rec + kRecord, &offset, 8);
      n->rec_ = rec;
    }
    // Children are linked in file order as they come.
    if (parent)
      parent->link_last(n);
    else
      root = n;
    // The first directory of an id stays.
    if (type == NODE_DIR) dirs.insert(n);
    ++records;
    pos += kRecord + length;
  }

  // Every record read takes a number of the id counter, as a new node would.
  g_next_id.fetch_add(static_cast<int>(records), std::memory_order_relaxed);
  if (sound && image && !fill_to(size)) sound = false;
  // A file that ends after its header has no root: what a full disk or a
  // writer killed at the start leaves behind. Refusing it keeps the promise
  // every reader relies on, that an opened tree has a root directory.
  if (!root) sound = false;
  if (!sound) {
    release_nodes();
    ::close(fd);
    refuse_file(path);
    return 0;
  }
  root_ = root;
  fd_ = fd;
  mode_ = Mode::Read;
  path_ = absolute_path(path);
  image_ = std::move(image);
  return 1;
}

int CPakFile::save_as(const std::string& path) {
  platform::ui::WaitCursor wait;
  namespace fs = std::filesystem;

  // Through a symbolic link the file it names is replaced, as a rewrite in
  // place would have done.
  std::string target = path;
  struct stat lst {};
  if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  const fs::path tp(target);
  const fs::path folder = tp.has_parent_path() ? tp.parent_path() : fs::path(".");

  // A fresh file beside the target: the target (maybe the file this tree is
  // read from) stays whole until the new one is complete.
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = (folder / platform::folders::name_beside("." + tp.filename().string(),
                                                    "." + std::to_string(::getpid()) + "-" +
                                                        std::to_string(counter.fetch_add(1)) + ".tmp"))
               .string();
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    say("Can't wirte to file: " + path);
    return 0;
  }
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);

  if (mode_ == Mode::Write) flush();
  Sink sink(fd);
  bool ok = sink.put(kMagic, kHeader);
  std::vector<unsigned char> chunk;
  std::vector<CPakNode*> pending;
  if (root_) pending.push_back(root_);
  while (ok && !pending.empty()) {
    CPakNode* n = pending.back();
    pending.pop_back();
    unsigned char h[kRecord];
    std::memcpy(h, n->rec_, kRecord);
    h[CPakNode::kNameField - 1] = 0;  // an unterminated name keeps its first 47 bytes
    ok = sink.put(h, kRecord);
    std::uint64_t left = n->get_length();
    std::size_t mem_len = 0;
    const unsigned char* mem = n->memory(&mem_len);
    if (ok && left > 0 && mem) {
      const std::size_t have = mem_len < left ? mem_len : static_cast<std::size_t>(left);
      ok = sink.put(mem, have);
      left -= have;
      if (left > 0) {
        chunk.assign(static_cast<std::size_t>(left < kCopyChunk ? left : kCopyChunk), 0);
        while (ok && left > 0) {
          const std::size_t part = left < chunk.size() ? static_cast<std::size_t>(left) : chunk.size();
          ok = sink.put(chunk.data(), part);
          left -= part;
        }
      }
    }
    std::uint64_t offset = n->data_offset();
    while (ok && left > 0) {
      // Data still in this tree's file is copied through a zeroed buffer.
      const std::size_t part = left < kCopyChunk ? static_cast<std::size_t>(left) : kCopyChunk;
      chunk.assign(part, 0);
      read_at(offset, chunk.data(), part);
      ok = sink.put(chunk.data(), part);
      offset += part;
      left -= part;
    }
    const std::size_t first = pending.size();
    for (CPakNode* c = n->first_child(); c; c = n->next_child(c)) pending.push_back(c);
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
  }
  ok = sink.flush() && ok;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    say("Can't wirte to file: " + path);
    return 0;
  }
  return 1;
}

CPakNode* CPakFile::find_node_from_id(int id) {
  std::vector<CPakNode*> pending;
  if (root_) pending.push_back(root_);
  while (!pending.empty()) {
    CPakNode* n = pending.back();
    pending.pop_back();
    if (n->get_id() == id) return n;
    const std::size_t first = pending.size();
    for (CPakNode* c = n->first_child(); c; c = n->next_child(c)) pending.push_back(c);
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
  }
  return nullptr;
}

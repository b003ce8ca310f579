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

#include "platform/codepage/codepage.h"
#include "platform/ui/ui.h"

namespace cp = platform::codepage;

namespace {

constexpr std::size_t kHeader = 8;
constexpr std::size_t kRecord = 64;
constexpr unsigned char kMagic[kHeader] = {'t', 'p', 'k', 0, '1', '.', '0', 0};
constexpr std::size_t kWriteBuffer = 256 * 1024;
constexpr std::size_t kWriteBufferStart = 16 * 1024;
constexpr std::size_t kCopyChunk = 1 << 20;
constexpr std::size_t kHeaderWindow = 1024;
constexpr std::size_t kReadChunk = 256 * 1024;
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

std::uint32_t key_hash(const char* key, std::size_t n) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(key[i])) * 16777619u;
  return h;
}

std::size_t field_length(const char* field) {
  const void* z = std::memchr(field, 0, CPakNode::kNameField);
  return z ? static_cast<std::size_t>(static_cast<const char*>(z) - field) : CPakNode::kNameField;
}

bool write_all(int fd, const unsigned char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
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

// Directories by id while a file is read, as their places in the node
// store: open addressing, the first entry of an id kept.
class DirTable {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  std::uint32_t find(int id) const {
    if (slots_.empty()) return kNone;
    for (std::size_t i = slot(id);; i = (i + 1) & mask_) {
      if (slots_[i].place == kNone) return kNone;
      if (slots_[i].id == id) return slots_[i].place;
    }
  }
  void insert(int id, std::uint32_t place) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    for (std::size_t i = slot(id);; i = (i + 1) & mask_) {
      if (slots_[i].place == kNone) {
        slots_[i] = {id, place};
        ++count_;
        return;
      }
      if (slots_[i].id == id) return;
    }
  }

 private:
  struct Slot {
    int id = 0;
    std::uint32_t place = kNone;
  };
  std::size_t slot(int id) const {
    std::uint32_t h = static_cast<std::uint32_t>(id);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h & mask_;
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot());
    mask_ = slots_.size() - 1;
    count_ = 0;
    for (const Slot& s : old)
      if (s.place != kNone) insert(s.id, s.place);
  }
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
};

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
    text_to_field(name ? name : "", field, CPakNode::kNameField);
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
}  // namespace

void CPakNode::index_grow(std::size_t want) const {
  std::size_t size = 8;
  while (size < want) size *= 2;
  std::unique_ptr<IndexSlot[]> old = std::move(index_);
  const std::size_t old_size = old ? index_mask_ + 1u : 0;
  index_.reset(new IndexSlot[size]());
  index_mask_ = static_cast<std::uint32_t>(size - 1);
  // The entries are distinct already: each only needs a free slot.
  for (std::size_t k = 0; k < old_size; ++k) {
    if (!old[k].node) continue;
    std::size_t i = old[k].hash & index_mask_;
    while (index_[i].node) i = (i + 1) & index_mask_;
    index_[i] = old[k];
  }
}

void CPakNode::index_insert(CPakNode* c) const {
  if ((index_count_ + 1u) * 2u > index_mask_ + 1u) index_grow((index_mask_ + 1u) * 2u);
  for (std::size_t i = c->key_hash_ & index_mask_;; i = (i + 1) & index_mask_) {
    IndexSlot& s = index_[i];
    if (!s.node) {
      s = {c->key_hash_, c};
      ++index_count_;
      return;
    }
    if (s.hash == c->key_hash_ && s.node->key_len_ == c->key_len_ &&
        same_key(s.node->key_bytes(), c->key_bytes(), c->key_len_))
      return;
  }
}

void CPakNode::index_build() const {
  index_count_ = 0;
  index_grow(child_count_ * 2u + 2u);
  for (CPakNode* c = first_child_; c; c = c->next_sibling_) index_insert(c);
}

CPakNode::~CPakNode() {
  // Deletes the nodes of the subtree that live on their own, without
  // recursion (trees from files may be deep). Nodes in a file's node store
  // are left to the store; so are their own children.
  std::vector<CPakNode*> pending;
  for (CPakNode* c = first_child_; c; c = c->next_sibling_)
    if (!c->pooled_) pending.push_back(c);
  first_child_ = last_child_ = nullptr;
  child_count_ = 0;
  while (!pending.empty()) {
    CPakNode* n = pending.back();
    pending.pop_back();
    for (CPakNode* c = n->first_child_; c; c = c->next_sibling_)
      if (!c->pooled_) pending.push_back(c);
    n->first_child_ = n->last_child_ = nullptr;
    n->child_count_ = 0;
    delete n;
  }
}

CPakNode* CPakNode::alloc(int parent_id, int type, CPakFile* file, bool pooled) {
  CPakNode* n = pooled && file ? new (file->node_memory()) CPakNode() : new CPakNode();
  n->pooled_ = pooled && file;
  n->id_ = g_next_id.fetch_add(1, std::memory_order_relaxed);
  n->parent_id_ = parent_id;
  n->type_ = static_cast<unsigned short>(type);
  n->file_ = file;
  return n;
}

CPakNode* CPakNode::new_one(const char* name, int parent_id, int type, CPakFile* file) {
  CPakNode* n = alloc(parent_id, type, file, false);
  cp::to_field(name ? name : "", n->name_, kNameField);
  return n;
}

void CPakNode::set_name_field(const char* field_bytes) {
  std::memcpy(name_, field_bytes, kNameField);
  name_[kNameField - 1] = 0;  // an unterminated name keeps its first 47 bytes
}

void CPakNode::set_key(const char* name_bytes, std::size_t n, std::uint32_t hash) {
  // The key is the stored name unless the node was added under another one.
  if (n != field_length(name_) || std::memcmp(name_bytes, name_, n) != 0) {
    added_name_.reset(new char[kNameField]());
    std::memcpy(added_name_.get(), name_bytes, n);
  } else {
    added_name_.reset();
  }
  key_len_ = static_cast<std::uint8_t>(n);
  key_hash_ = hash;
}

void CPakNode::add_child(const char* name, CPakNode* child) {
  if (!child) return;
  const NewName nn(name);
  child->set_key(nn.field, field_length(nn.field), nn.hash);
  attach(child);
}

void CPakNode::attach(CPakNode* child) {
  // A node of its own under a stored node: the store's owner deletes it.
  if (pooled_ && !child->pooled_) file_->foreign_.push_back(child);
  child->next_sibling_ = nullptr;
  if (last_child_)
    last_child_->next_sibling_ = child;
  else
    first_child_ = child;
  last_child_ = child;
  ++child_count_;
  if (index_) index_insert(child);
}

CPakNode* CPakNode::find_key(const char* key, std::size_t n, std::uint32_t hash) const {
  if (child_count_ > kIndexFrom) {
    if (!index_) index_build();
    for (std::size_t i = hash & index_mask_;; i = (i + 1) & index_mask_) {
      const IndexSlot& s = index_[i];
      if (!s.node) return nullptr;
      if (s.hash == hash && s.node->key_len_ == n && folded_equal(s.node->key_bytes(), key, n)) return s.node;
    }
  }
  for (CPakNode* c = first_child_; c; c = c->next_sibling_)
    if (c->key_hash_ == hash && c->key_len_ == n && folded_equal(c->key_bytes(), key, n)) return c;
  return nullptr;
}

CPakNode* CPakNode::find(const char* name) const {
  if (!name) name = "";
  // An ASCII name is its own file code page bytes: it is folded and hashed
  // as it is read, without a conversion (the keys of every saved object).
  {
    char key[kNameField];
    std::uint32_t h = 2166136261u;  // key_hash, FNV-1a
    std::size_t n = 0;
    for (;; ++n) {
      const auto c = static_cast<unsigned char>(name[n]);
      if (c == 0) return find_key(key, n, h);
      if (c >= 0x80) break;
      if (n + 1 >= static_cast<std::size_t>(kNameField)) return nullptr;  // longer than a stored name holds
      key[n] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      h = (h ^ static_cast<unsigned char>(key[n])) * 16777619u;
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
  if (!file_ || file_->mode_ != CPakFile::Mode::Write || file_->write_failed_) {
    if (file_ && file_->mode_ == CPakFile::Mode::Read) say("Can't wirte to file: " + file_->path_);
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

void CPakNode::encode_header(unsigned char* out) const {
  std::memcpy(out, name_, kNameField);
  put32(out + 48, static_cast<std::uint32_t>(id_));
  put32(out + 52, static_cast<std::uint32_t>(parent_id_));
  put16(out + 56, type_);
  put16(out + 58, sub_type_);
  put32(out + 60, length_);
}

bool CPakNode::write_record(const void* data, std::uint32_t n) {
  unsigned char h[kRecord];
  encode_header(h);
  if (!file_->append(h, kRecord)) return false;
  data_offset_ = file_->write_end_;
  return n == 0 || file_->append(data, n);
}

CPakNode* CPakNode::create_dir_node(const char* name, int allow_duplicate) {
  if (type_ != NODE_DIR) {
    say("Only DIR NODE can create data node!");
    return nullptr;
  }
  if (!writable()) return nullptr;
  const NewName nn(name);
  if (!allow_duplicate && refuse_duplicate(name, nn.key, nn.key_len, nn.hash)) return nullptr;
  CPakNode* n = alloc(id_, NODE_DIR, file_, true);
  std::memcpy(n->name_, nn.field, kNameField);
  n->key_len_ = static_cast<std::uint8_t>(nn.key_len);
  n->key_hash_ = nn.hash;
  if (!n->write_record(nullptr, 0)) {
    return nullptr;  // stays unused in the node store until the file closes
  }
  attach(n);
  return n;
}

CPakNode* CPakNode::create_data_node(const char* name, unsigned short type, const void* data) {
  if (type_ != NODE_DIR) return nullptr;
  const int len = fixed_length(type);
  if (len <= 0 || type < NODE_INT) {
    if (len == -2) get_type_length(type);  // tells the user the type is unknown
    return nullptr;
  }
  if (!writable()) return nullptr;
  const NewName nn(name);
  if (refuse_duplicate(name, nn.key, nn.key_len, nn.hash)) return nullptr;
  unsigned char value[260] = {};
  if (is_text_type(type))
    text_to_field(data ? static_cast<const char*>(data) : "", reinterpret_cast<char*>(value), static_cast<std::size_t>(len));
  else if (data)
    std::memcpy(value, data, len);
  CPakNode* n = alloc(id_, type, file_, true);
  std::memcpy(n->name_, nn.field, kNameField);
  n->key_len_ = static_cast<std::uint8_t>(nn.key_len);
  n->key_hash_ = nn.hash;
  n->length_ = static_cast<std::uint32_t>(len);
  if (!n->write_record(value, n->length_)) {
    return nullptr;  // stays unused in the node store until the file closes
  }
  attach(n);
  return n;
}

CPakNode* CPakNode::create_buf_node(const char* name, const void* data, int size, unsigned short sub_type) {
  if (type_ != NODE_DIR) {
    say("Only DIR NODE can create data node!");
    return nullptr;
  }
  if (size < 0 || (size > 0 && !data)) return nullptr;
  if (!writable()) return nullptr;
  const NewName nn(name);
  if (refuse_duplicate(name, nn.key, nn.key_len, nn.hash)) return nullptr;
  CPakNode* n = alloc(id_, NODE_BUF, file_, true);
  std::memcpy(n->name_, nn.field, kNameField);
  n->key_len_ = static_cast<std::uint8_t>(nn.key_len);
  n->key_hash_ = nn.hash;
  n->sub_type_ = sub_type;
  n->length_ = static_cast<std::uint32_t>(size);
  if (!n->write_record(data, n->length_)) {
    return nullptr;  // stays unused in the node store until the file closes
  }
  attach(n);
  return n;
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

bool CPakNode::read_data(unsigned char* out, std::size_t n) const {
  if (!data_in_file_) {
    const std::size_t have = mem_len_ < n ? mem_len_ : n;
    if (have) std::memcpy(out, mem_, have);
    if (have < n) std::memset(out + have, 0, n - have);
    return true;
  }
  if (n == 0) return true;
  if (!file_) {
    std::memset(out, 0, n);
    return false;
  }
  return file_->read_at(data_offset_, out, n);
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
  if (type != type_) {
    say_mismatch(type, type_);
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
  if (type != type_) {
    say_mismatch(type, type_);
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
  if (type_ != NODE_BUF) {
    say("type mismatch, get buffer err");
    return 0;
  }
  const std::size_t count = length_ / Elem<T>::size;
  const std::size_t bytes = count * Elem<T>::size;
  if (!data_in_file_ && mem_len_ >= bytes) {
    out->resize(count);
    for (std::size_t i = 0; i < count; ++i) Elem<T>::get(mem_ + i * Elem<T>::size, (*out)[i]);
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
  if (type_ != NODE_BUF || size < 0 || static_cast<std::uint32_t>(size) != length_) return 0;
  return read_data(out, length_) ? 1 : 0;
}

int CPakNode::get_str_node(const char* name, std::string& text) {
  CPakNode* n = find(name);
  if (!n || n->type_ != NODE_BUF) return 0;
  if (n->length_ == 0) {
    text.clear();
    return 1;
  }
  std::vector<unsigned char> raw(n->length_);
  if (!n->read_data(raw.data(), raw.size())) return 0;
  const void* z = std::memchr(raw.data(), 0, raw.size());
  const std::size_t len = z ? static_cast<std::size_t>(static_cast<const unsigned char*>(z) - raw.data()) : raw.size();
  text = cp::from_file(reinterpret_cast<const char*>(raw.data()), len);
  return 1;
}

void CPakNode::set_data_buf(const void* data, int size) {
  const std::size_t n = size > 0 && data ? static_cast<std::size_t>(size) : 0;
  std::unique_ptr<unsigned char[]> copy(new unsigned char[n ? n : 1]);
  if (n) std::memcpy(copy.get(), data, n);
  own_ = std::move(copy);
  mem_ = own_.get();
  mem_len_ = n;
  data_in_file_ = 0;
}

int CPakNode::is_type(const char* key, const char* type_name) {
  if (type_ != NODE_DIR) return 0;
  CPakNode* n = find(key);
  if (!n || n->type_ != NODE_STR32) {
    // Another type under the key: said like any other mismatched read.
    if (n) say_mismatch(NODE_STR32, n->type_);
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
    if (n->type_ != NODE_DIR) continue;
    ++count;
    for (const CPakNode* c = n->first_child_; c; c = c->next_sibling_) pending.push_back(c);
  }
  return count;
}

void CPakNode::set_name(const char* name) {
  const std::string bytes = cp::to_file(name ? name : "");
  if (bytes.size() >= static_cast<std::size_t>(kNameField)) return;
  // The parent keeps finding the node under the name it was added with.
  if (!added_name_) {
    added_name_.reset(new char[kNameField]);
    std::memcpy(added_name_.get(), name_, kNameField);
  }
  cp::to_field(name ? name : "", name_, kNameField);
}

std::string CPakNode::get_name() const { return cp::from_field(name_, kNameField); }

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

// Node store blocks: the first holds kFirstBlock nodes, each next one twice
// as many for kLastShift blocks; all later ones are big blocks of 4 MiB.
constexpr std::size_t kFirstBlock = 256;
constexpr unsigned kLastShift = 6;
// Nodes in the blocks before the first big block.
constexpr std::size_t kGrowingNodes = kFirstBlock * ((std::size_t(1) << kLastShift) - 1);
constexpr std::size_t kBigBlockBytes = std::size_t(4) << 20;

// Memory from this size on is mapped on its own, in whole huge pages.
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kMapFrom = kHugePage / 2;

constexpr std::size_t kBigNodes = kBigBlockBytes / sizeof(CPakNode);
std::size_t block_nodes(std::size_t b) { return b < kLastShift ? kFirstBlock << b : kBigNodes; }

// Big blocks of closed files, kept for the next file up to kSpareBytes: a
// save after an open, or the next save, takes them instead of fresh memory
// that the kernel must fault in and clear first. (Advising them free lets
// the kernel drop huge pages at once, which undoes the gain.)
constexpr std::size_t kSpareBytes = std::size_t(256) << 20;
std::mutex g_spare_mutex;
std::vector<CPakFile::Memory>& spare_blocks() {
  static auto* spare = new std::vector<CPakFile::Memory>();  // outlives every file closed at exit
  return *spare;
}

}  // namespace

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

void* CPakFile::node_memory() {
  if (node_blocks_.empty() || block_used_ == block_nodes(node_blocks_.size() - 1)) {
    const std::size_t nodes = block_nodes(node_blocks_.size());
    Memory block;
    if (nodes == kBigNodes) {
      std::lock_guard<std::mutex> lock(g_spare_mutex);
      if (!spare_blocks().empty()) {
        block = std::move(spare_blocks().back());
        spare_blocks().pop_back();
      }
    }
    if (!block) block = Memory(nodes * sizeof(CPakNode));
    if (!block) throw std::bad_alloc();
    node_blocks_.push_back(std::move(block));
    block_used_ = 0;
  }
  ++node_count_;
  return node_blocks_.back().data() + sizeof(CPakNode) * block_used_++;
}

CPakNode* CPakFile::stored_node(std::size_t i) const {
  std::size_t b, at;
  if (i < kGrowingNodes) {
    // Block b starts at node kFirstBlock * (2^b - 1).
    const std::size_t q = i / kFirstBlock + 1;
    b = static_cast<std::size_t>(63 - __builtin_clzll(q));
    at = i - kFirstBlock * ((std::size_t(1) << b) - 1);
  } else {
    b = kLastShift + (i - kGrowingNodes) / kBigNodes;
    at = (i - kGrowingNodes) % kBigNodes;
  }
  return reinterpret_cast<CPakNode*>(node_blocks_[b].data() + sizeof(CPakNode) * at);
}

void CPakFile::release_nodes() {
  // Nodes of their own hung into the tree first; then every stored node in
  // memory order, its links cut so that it looks after nothing else.
  for (CPakNode* f : foreign_) delete f;
  foreign_.clear();
  std::size_t left = node_count_;
  for (std::size_t b = 0; b < node_blocks_.size() && left > 0; ++b) {
    const std::size_t used = std::min(left, block_nodes(b));
    auto* nodes = reinterpret_cast<CPakNode*>(node_blocks_[b].data());
    for (std::size_t k = 0; k < used; ++k) {
      CPakNode* n = nodes + k;
      // With its links cut a node owns only these; most own none of them and
      // need no destructor run before their memory goes.
      if (n->index_ || n->own_ || n->added_name_) {
        n->first_child_ = n->last_child_ = nullptr;
        n->~CPakNode();
      }
    }
    left -= used;
  }
  {
    std::lock_guard<std::mutex> lock(g_spare_mutex);
    std::vector<Memory>& spare = spare_blocks();
    for (std::size_t b = kLastShift; b < node_blocks_.size() && (spare.size() + 1) * kBigBlockBytes <= kSpareBytes; ++b) {
      spare.push_back(std::move(node_blocks_[b]));
    }
  }
  node_blocks_.clear();
  block_used_ = 0;
  node_count_ = 0;
  root_ = nullptr;
}

CPakFile::~CPakFile() { close_file(); }

int CPakFile::close_file() {
  int ok = 1;
  if (mode_ == Mode::Write && !flush()) ok = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  release_nodes();
  image_ = Memory();
  wbuf_.clear();
  wbuf_.shrink_to_fit();
  mode_ = Mode::None;
  path_.clear();
  write_end_ = 0;
  write_failed_ = false;
  return ok;
}

std::string CPakFile::get_full_filename() const { return path_; }

bool CPakFile::append(const void* data, std::size_t n) {
  if (write_failed_ || fd_ < 0) return false;
  const auto* p = static_cast<const unsigned char*>(data);
  if (wbuf_.size() + n > kWriteBuffer) {
    if (!flush()) return false;
    if (n >= kWriteBuffer / 2) {
      if (!write_all(fd_, p, n)) {
        write_failed_ = true;
        say("Can't wirte to file: " + path_);
        return false;
      }
      write_end_ += n;
      return true;
    }
  }
  wbuf_.insert(wbuf_.end(), p, p + n);
  write_end_ += n;
  return true;
}

bool CPakFile::flush() {
  if (write_failed_) return false;
  if (wbuf_.empty()) return true;
  if (!write_all(fd_, wbuf_.data(), wbuf_.size())) {
    write_failed_ = true;
    say("Can't wirte to file: " + path_);
    return false;
  }
  wbuf_.clear();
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
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    say("Can't wirte to file: " + path);
    return 0;
  }
  fd_ = fd;
  mode_ = Mode::Write;
  path_ = absolute_path(path);
  // The buffer grows to kWriteBuffer as the file needs it: a small file
  // does not take (and clear) the whole of it.
  wbuf_.reserve(kWriteBufferStart);
  append(kMagic, kHeader);
  root_ = CPakNode::alloc(0, NODE_DIR, this, true);
  cp::to_field("root", root_->name_, CPakNode::kNameField);
  if (!root_->write_record(nullptr, 0)) {
    close_file();
    return 0;
  }
  return 1;
}

void CPakFile::refuse_file(const std::string& path) { say(path + " , 不是一个有效的tpk格式文件!"); }

int CPakFile::open(const std::string& path, int load_data) {
  platform::ui::WaitCursor wait;
  close_file();

  // Non-blocking only while opening, so that a FIFO in the path cannot hang us.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    say(file_error_text(errno, path));
    return 0;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    say(file_error_text(err, path));
    return 0;
  }
  const std::uint64_t size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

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
    image = Memory(static_cast<std::size_t>(size));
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
  // The parent of each record, in file order (= the order of the node store).
  std::vector<CPakNode*> parents;
  DirTable dirs;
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
    const int id = static_cast<int>(le32(h + 48));
    const int parent_id = static_cast<int>(le32(h + 52));
    CPakNode* parent = nullptr;
    if (root) {
      if (last_parent && parent_id == last_parent_id) {
        parent = last_parent;
      } else {
        const std::uint32_t place = dirs.find(parent_id);
        if (place == DirTable::kNone) {
          sound = false;
          break;
        }
        parent = stored_node(place);
        last_parent = parent;
        last_parent_id = parent_id;
      }
    } else if (type != NODE_DIR) {
      sound = false;  // the first record must be the root directory
      break;
    }

    auto* n = new (node_memory()) CPakNode();
    n->pooled_ = true;
    n->file_ = this;
    n->type_ = static_cast<unsigned short>(type);
    n->parent_id_ = parent_id;
    n->set_name_field(reinterpret_cast<const char*>(h));
    n->id_ = id;
    n->sub_type_ = le16(h + 58);
    n->length_ = length;
    n->data_offset_ = pos + kRecord;
    if (image) {
      n->mem_ = image.data() + pos + kRecord;
      n->mem_len_ = length;
      n->data_in_file_ = 0;
    }
    if (parent) {
      n->key_len_ = static_cast<std::uint8_t>(field_length(n->name_));
      n->key_hash_ = folded_hash(n->name_, n->key_len_);
    } else {
      root = n;
    }
    // The first directory of an id stays.
    if (type == NODE_DIR) dirs.insert(id, static_cast<std::uint32_t>(parents.size()));
    parents.push_back(parent);
    pos += kRecord + length;
  }

  // Every record read takes a number of the id counter, as a new node would.
  g_next_id.fetch_add(static_cast<int>(parents.size()), std::memory_order_relaxed);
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
  // Children are linked last, from the end backwards, each put in front of
  // its siblings: one visit to the parent per node, and the file's order.
  for (std::size_t i = parents.size(); i-- > 1;) {
    CPakNode* p = parents[i];
    CPakNode* n = stored_node(i);
    n->next_sibling_ = p->first_child_;
    p->first_child_ = n;
    if (!p->last_child_) p->last_child_ = n;
    ++p->child_count_;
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
    temp = (folder / ("." + tp.filename().string() + "." + std::to_string(::getpid()) + "-" +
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
    n->encode_header(h);
    ok = sink.put(h, kRecord);
    std::uint64_t left = n->length_;
    if (ok && left > 0 && !n->data_in_file_) {
      const std::size_t have = n->mem_len_ < left ? n->mem_len_ : static_cast<std::size_t>(left);
      ok = sink.put(n->mem_, have);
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
    std::uint64_t offset = n->data_offset_;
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
    for (CPakNode* c = n->first_child_; c; c = c->next_sibling_) pending.push_back(c);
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
    if (n->id_ == id) return n;
    const std::size_t first = pending.size();
    for (CPakNode* c = n->first_child_; c; c = c->next_sibling_) pending.push_back(c);
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
  }
  return nullptr;
}

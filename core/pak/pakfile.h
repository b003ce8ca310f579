// The "tpk" pak file: a tree of named, typed nodes in one binary file, the
// persistence format of every saveable object.
//
// File: "tpk\0" "1.0\0", then records back to back. A record is a 64-byte
// header (name[48] NUL-terminated in the file code page, int32 id, int32
// parent id, uint16 type, uint16 sub type, uint32 length, little-endian)
// followed by `length` data bytes. The first record is the root directory; a
// record always follows the record of its parent directory.
//
// Writing: `create` streams (every node created afterwards is appended to the
// file at once); `save_as` writes a whole tree held in memory to a new file.
// Reading: `open` rebuilds the tree, with the data loaded at once (eager) or
// left in the file and read on request (lazy).
//
// Names and texts are UTF-8 here and in the file code page on disk. Names
// hold at most 47 bytes in the file, texts of NODE_STR32 / NODE_STR64 /
// NODE_FILENAME at most 31 / 63 / 259, each cut at a character boundary.
// Failures are told to the user in a message box with the layer's texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/math/box.h"
#include "core/math/face.h"
#include "core/math/guid.h"
#include "core/math/mat.h"
#include "core/math/quat.h"
#include "core/math/rect.h"
#include "core/math/vec.h"

// The value types travel to and from node data as their bytes; they are laid
// out exactly as the file's little-endian fields on the hosts we build for.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pak node data is little-endian");

enum PAK_NODE_TYPE : int {
  NODE_DIR = 1,         // no data; the only type with children
  NODE_BUF = 2,         // raw bytes of any length; the sub type tags the element
  NODE_INT = 3,         // int32
  NODE_FILENAME = 4,    // text field of 260 bytes
  NODE_STR32 = 5,       // text field of 32 bytes
  NODE_STR64 = 6,       // text field of 64 bytes
  NODE_MATRIX = 7,      // MAT
  NODE_VEC = 8,         // VEC
  NODE_FLOAT = 9,       // float
  NODE_D3DXCOLOR = 10,  // four floats r, g, b, a
  NODE_GUID = 11,       // CGuid
  NODE_BOX = 12,        // CBox
  NODE_CRECT = 13,      // IRect (four int32 left, top, right, bottom)
  NODE_FRECT = 14,      // FRect
  NODE_CSIZE = 15,      // ISize (two int32 cx, cy)
  NODE_FLOAT4 = 16,     // float4
  NODE_TIME = 17,       // 32-bit time value
  NODE_QUAT = 18,       // QUAT
};

// Sub types of NODE_BUF written by the system (stored, never interpreted here).
enum PAK_BUF_SUB_TYPE : unsigned short {
  BUF_RAW = 0,      // bytes (vertex data)
  BUF_TEXT = 1,     // text without terminator (create_str_node)
  BUF_VEC = 2,      // VEC
  BUF_FACE = 3,     // CFace
  BUF_UINT32 = 4,   // unsigned 32-bit values
  BUF_VEC2 = 5,     // VEC2
  BUF_FACE16 = 6,   // three 16-bit indices
  BUF_FLOAT = 7,    // floats
};

class CPakFile;

// A node of the tree. Nodes belong to their parent and the root to its
// CPakFile: the nodes that create, open and the create_* calls make live in
// their file's node store and go when the file closes; never delete them.
// A node made with new_one is the caller's until it is given to add_child,
// and takes no create_* children: the file holds no record of it.
class CPakNode {
 public:
  static constexpr int kNameField = 48;

  // The children of a node in the order they were added: iterate with a
  // range for; size() counts them.
  class Children {
   public:
    class iterator {
     public:
      using iterator_category = std::forward_iterator_tag;
      using value_type = CPakNode*;
      using difference_type = std::ptrdiff_t;
      using pointer = CPakNode* const*;
      using reference = CPakNode* const&;
      explicit iterator(CPakNode* n = nullptr, const CPakNode* owner = nullptr) : n_(n), owner_(owner) {}
      CPakNode* operator*() const { return n_; }
      iterator& operator++() {
        // Siblings form a ring: the last child leads back to the first.
        n_ = n_ == owner_->last_child_ ? nullptr : n_->next_sibling_;
        return *this;
      }
      iterator operator++(int) {
        iterator old = *this;
        ++*this;
        return old;
      }
      bool operator==(const iterator& o) const { return n_ == o.n_; }
      bool operator!=(const iterator& o) const { return n_ != o.n_; }

     private:
      CPakNode* n_;
      const CPakNode* owner_;
    };
    explicit Children(const CPakNode* owner) : owner_(owner) {}
    iterator begin() const { return iterator(owner_->first_child(), owner_); }
    iterator end() const { return iterator(); }
    std::size_t size() const { return owner_->child_count_; }
    bool empty() const { return owner_->child_count_ == 0; }
    std::vector<CPakNode*> to_vector() const { return std::vector<CPakNode*>(begin(), end()); }

   private:
    const CPakNode* owner_;
  };

  ~CPakNode();
  CPakNode(const CPakNode&) = delete;
  CPakNode& operator=(const CPakNode&) = delete;

  // A new node, not yet anyone's child, with the next id of the process-wide
  // counter, sub type 0, length 0 and its data in the file. The name is cut
  // to 47 bytes in the file code page.
  static CPakNode* new_one(const char* name, int parent_id, int type, CPakFile* file);
  // Appends child (taking it over) and indexes it under `name` as stored.
  // No duplicate test. Only a node made with new_one that has no parent yet
  // is taken, and never one that holds this node in its subtree; any other
  // is left where it is.
  void add_child(const char* name, CPakNode* child);

  // ---- writing (trees made by CPakFile::create) ----
  // Null (with a message) on a non-directory, on a node made with new_one,
  // or, unless allowed, when a child of the name exists.
  CPakNode* create_dir_node(const char* name, int allow_duplicate = 0);
  // For the fixed-length types NODE_INT ... NODE_QUAT. `data` points at the
  // value; for NODE_FILENAME, NODE_STR32 and NODE_STR64 at a NUL-terminated
  // UTF-8 text. Null (no message) on a non-directory.
  CPakNode* create_data_node(const char* name, unsigned short type, const void* data);
  CPakNode* create_buf_node(const char* name, const void* data, int size, unsigned short sub_type);
  // The elements little-endian, field by field. For uint8_t, uint16_t,
  // uint32_t, float, VEC, VEC2, CFace and CGuid.
  template <class T>
  CPakNode* create_buf_node(const char* name, const std::vector<T>& values, unsigned short sub_type);
  // A NODE_BUF of sub type 1 holding the text in the file code page, no terminator.
  CPakNode* create_str_node(const char* name, const std::string& text);

  // ---- lookup and reading ----
  // The first child added under this name, compared without regard to ASCII
  // case; null when there is none.
  CPakNode* find(const char* name) const;
  // find(name), then get_data; the node whatever get_data answered. A missing
  // name gives null, with a message when report_missing is non-zero.
  CPakNode* find_data(const char* name, int type, void* out, int report_missing);
  // Copies the value of a fixed-length node into out (the type's length in
  // bytes). Text types give UTF-8, cut at a character boundary to fit the
  // field with its terminator; get_text gives them whole. 0 with a message
  // when type is not the node's type; 0 for NODE_BUF (use get_buffer).
  int get_data(int type, void* out);
  // The text of a NODE_FILENAME / NODE_STR32 / NODE_STR64 node as UTF-8.
  int get_text(int type, std::string& out);
  CPakNode* find_text(const char* name, int type, std::string& out, int report_missing);
  // The whole elements of a NODE_BUF (a trailing part element is left out).
  // For uint8_t, uint16_t, uint32_t, float, VEC, VEC2, CFace and CGuid.
  template <class T>
  int get_buffer(std::vector<T>* out);
  // The data of a NODE_BUF into out when size equals its length.
  int get_buffer_to_mem_allocated(unsigned char* out, int size);
  // The text of the NODE_BUF child `name` (up to a NUL if there is one).
  int get_str_node(const char* name, std::string& text);
  // Holds a copy of the bytes as the node's data in memory (length unchanged:
  // save_as writes length bytes, zero-filled or cut).
  void set_data_buf(const void* data, int size);
  // 1 when this directory's NODE_STR32 child `key` holds type_name (ASCII
  // case ignored); 0 otherwise, without a message.
  int is_type(const char* key, const char* type_name);
  // Directories in this subtree, this node included.
  int get_dir_node_count() const;

  // A name of at most 47 bytes in the file code page replaces the name
  // (a longer one changes nothing). The parent's index keeps the old name.
  void set_name(const char* name);
  void set_parent_id(int id);
  // The name as UTF-8. An ASCII name is its own file code page bytes and
  // is taken as it is; any other is converted on each call.
  std::string get_name() const;
  // The name as stored, in the file code page (at most 47 bytes); valid
  // while the node lives and its name is not changed.
  std::size_t get_name_bytes(const char** bytes) const;
  int get_parent_id() const { return static_cast<int>(field32(52)); }
  int get_id() const { return static_cast<int>(field32(48)); }
  int get_node_type() const { return field16(56); }
  int get_sub_type() const { return field16(58); }
  std::uint32_t get_length() const { return field32(60); }
  CPakFile* get_pak_file() const { return file_; }
  Children get_children() const { return Children(this); }
  // 1 while the data lies in the file, 0 once held in memory.
  int is_data_in_file() const { return (flags_ & kDataInMemory) ? 0 : 1; }

  // 0 for NODE_DIR, -1 for NODE_BUF, the data length for the fixed types;
  // 0 with a message for any other number.
  static int get_type_length(int type);
  static std::string get_type_name(int type);

 private:
  friend class CPakFile;
  CPakNode() = default;

  // Copies of what differs from the record as read or written, and what few
  // nodes need: made on the first change (copy on write).
  struct Private;
  struct IndexSlot;
  enum : std::uint8_t {
    kPooled = 1,        // lives in its file's node store, not on its own
    kPrivate = 2,       // rec_ is the header in this node's Private
    kDataInMemory = 4,  // the data follows the header in the file image, or is the Private's
    kKeyOwn = 8,        // indexed under a name kept in the Private, not its current one
  };
  static constexpr std::uint8_t kKeyUnknown = 0xFF;

  // Header fields, little-endian in place.
  std::uint32_t field32(int at) const {
    std::uint32_t v;
    std::memcpy(&v, rec_ + at, 4);
    return v;
  }
  std::uint16_t field16(int at) const {
    std::uint16_t v;
    std::memcpy(&v, rec_ + at, 2);
    return v;
  }
  CPakNode* first_child() const { return last_child_ ? last_child_->next_sibling_ : nullptr; }
  CPakNode* next_child(const CPakNode* c) const { return c == last_child_ ? nullptr : c->next_sibling_; }
  Private* priv() const;
  Private* make_private();
  std::size_t name_length() const;
  // The bytes the parent indexes this node under: the name as it was added.
  const char* key_bytes() const;
  void ensure_key() const {
    if (key_len_ == kKeyUnknown) work_out_key();
  }
  void work_out_key() const;
  std::uint32_t full_key_hash() const;
  void set_key(const char* name_bytes, std::size_t n, std::uint32_t hash);
  void attach(CPakNode* child);  // append and index by its key
  void link_last(CPakNode* child) {
    if (last_child_) {
      child->next_sibling_ = last_child_->next_sibling_;
      last_child_->next_sibling_ = child;
    } else {
      child->next_sibling_ = child;
    }
    last_child_ = child;
    ++child_count_;
  }
  CPakNode* find_key(const char* key, std::size_t n, std::uint32_t hash) const;
  // The name index of a large directory: open addressing on the key hash;
  // the first child of a key keeps its slot.
  void index_build() const;
  void index_insert(CPakNode* child) const { index_insert(child, child->full_key_hash()); }
  void index_insert(CPakNode* child, std::uint32_t hash) const;  // hash: full_key_hash() of the child
  void index_grow(std::size_t want) const;
  // The data in memory (with its length), or null while it is in the file.
  const unsigned char* memory(std::size_t* len) const;
  std::uint64_t data_offset() const;
  // The first n bytes of the data (n <= length); false on a read failure.
  bool read_data(unsigned char* out, std::size_t n) const;
  CPakNode* create_record(const char* name, int type, unsigned short sub_type, const void* data, std::uint32_t n,
                          bool allow_duplicate);
  bool refuse_duplicate(const char* name, const char* key, std::size_t n, std::uint32_t hash) const;
  bool writable() const;
  bool can_adopt(const CPakNode* child) const;

  // The 64-byte record header: in the file image after an eager open, in
  // the file's header store after a lazy open or in a created tree, or in
  // the Private once changed.
  const unsigned char* rec_ = nullptr;
  CPakFile* file_ = nullptr;
  CPakNode* next_sibling_ = nullptr;  // a ring: the last child's leads to the first
  CPakNode* last_child_ = nullptr;
  std::uint32_t child_count_ = 0;
  // Key length and the low bits of its hash, worked out on the first lookup.
  mutable std::uint16_t key_hash_ = 0;
  mutable std::uint8_t key_len_ = kKeyUnknown;
  std::uint8_t flags_ = 0;
};

class CPakFile {
 public:
  CPakFile();
  virtual ~CPakFile();
  CPakFile(const CPakFile&) = delete;
  CPakFile& operator=(const CPakFile&) = delete;

  // Starts a new file (an existing one is truncated) with its root "root";
  // nodes created in the tree afterwards are appended. 0 with a message when
  // the file cannot be created.
  int create(const std::string& path);
  // Reads the tree. load_data non-zero loads every node's data (eager);
  // 0 leaves it in the file, which stays open (lazy). A file that is not a
  // sound tpk file is refused with a message and leaves no tree.
  int open(const std::string& path, int load_data);
  // Writes the tree to path through a temporary file in the same folder that
  // then takes the name, so the file the tree came from may be the target.
  // A tree that holds nothing gives a file of just the file header.
  int save_as(const std::string& path);
  // Closes the file and deletes the tree. 0 when data appended since create
  // could not all be written (the user was told), else 1.
  int close_file();
  // The system's error (errno) of the last create or write of this file
  // that failed, kept after close_file until the next create; 0 when none
  // failed. Callers that report the failure in their own words say why.
  int get_write_error() const { return write_error_; }

  // Memory for the node store and an eager open's image. Large blocks are
  // mapped on their own and advised for huge pages: a tree of a million
  // nodes otherwise pays one page fault per 4 KiB on every open and save,
  // which costs more than everything else the pak layer does.
  class Memory {
   public:
    Memory() = default;
    // Null data() when the memory cannot be had.
    explicit Memory(std::size_t bytes);
    ~Memory();
    Memory(Memory&& o) noexcept;
    Memory& operator=(Memory&& o) noexcept;
    unsigned char* data() const { return p_; }
    std::size_t mapped() const { return mapped_; }
    explicit operator bool() const { return p_ != nullptr; }

   private:
    void release();
    unsigned char* p_ = nullptr;
    std::size_t mapped_ = 0;  // length of the mapping; 0 for memory from new
  };

  CPakNode* get_root() { return root_; }
  const CPakNode* get_root() const { return root_; }
  // The full path of the file in use; empty when none.
  std::string get_full_filename() const;
  // The first node with the id, depth first from the root (root included).
  CPakNode* find_node_from_id(int id);
  bool is_open() const { return fd_ >= 0; }

  // Memory of closed files is kept (up to a limit) for the next file to
  // open or write, which then needs no fresh pages. Gives it back to the
  // system.
  static void release_spare_memory();

 private:
  friend class CPakNode;
  enum class Mode { None, Read, Write };

  // Create mode: appends to the write buffer, which goes to the file once
  // full. Inline for the records and small data of every created node.
  bool append(const void* data, std::size_t n) {
    if (wlen_ + n <= wcap_ && !write_failed_) {
      std::memcpy(wbuf_.get() + wlen_, data, n);
      wlen_ += n;
      write_end_ += n;
      return true;
    }
    return append_slow(data, n);
  }
  bool append_slow(const void* data, std::size_t n);
  bool flush();
  bool read_at(std::uint64_t offset, unsigned char* out, std::size_t n);
  void refuse_file(const std::string& path);
  // Blocks handed out a piece at a time, each block twice the size of the
  // one before up to a limit: a small file takes little memory, a large one
  // few blocks.
  class Store {
   public:
    void* take(std::size_t bytes) {
      if (left_ < bytes) return take_block(bytes);
      void* p = next_;
      next_ += bytes;
      left_ -= bytes;
      return p;
    }
    void* take_block(std::size_t bytes);  // take from a new block
    // Makes the first block fit about `bytes`, up to a big block.
    void expect(std::size_t bytes);
    void clear();

   private:
    std::vector<Memory> blocks_;
    unsigned char* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t next_block_ = 0;
  };
  // A new node in the node store.
  CPakNode* stored_node() { return init_node(nodes_.take(sizeof(CPakNode))); }
  CPakNode* init_node(void* at) {
    auto* n = new (at) CPakNode();
    n->file_ = this;
    n->flags_ = CPakNode::kPooled;
    return n;
  }
  unsigned char* stored_record();  // room for a header and its data offset
  // Create mode: which of the small directories written into last may hold
  // a child of a key hash, so that most new names need no search of their
  // siblings for a duplicate. A clear bit means surely not.
  struct KeyFilter {
    const CPakNode* dir = nullptr;
    std::uint64_t bits[4] = {};
    bool has(std::uint32_t hash) const { return (bits[(hash >> 6) & 3] >> (hash & 63)) & 1u; }
    void add(std::uint32_t hash) { bits[(hash >> 6) & 3] |= std::uint64_t(1) << (hash & 63); }
  };
  // A few filters, each directory's place given by its address.
  static constexpr std::size_t kKeyFilters = 16;
  KeyFilter& filter_slot(const CPakNode* dir) {
    return key_filters_[(reinterpret_cast<std::uintptr_t>(dir) >> 4) & (kKeyFilters - 1)];
  }
  // The directory's filter, made from its children when it has none.
  KeyFilter& key_filter(const CPakNode* dir) {
    KeyFilter& f = filter_slot(dir);
    if (f.dir != dir) make_key_filter(f, dir);
    return f;
  }
  void make_key_filter(KeyFilter& f, const CPakNode* dir);
  void note_key(const CPakNode* dir, std::uint32_t hash) {
    KeyFilter& f = filter_slot(dir);
    if (f.dir == dir) f.add(hash);
  }
  void reset_key_filters();
  void release_nodes();  // deletes the whole tree

  CPakNode* root_ = nullptr;
  int fd_ = -1;
  Mode mode_ = Mode::None;
  std::string path_;
  Memory image_;  // the whole file after an eager open
  std::unique_ptr<unsigned char[]> wbuf_;  // create mode: appended bytes not yet written
  std::size_t wlen_ = 0;                   // bytes in wbuf_
  std::size_t wcap_ = 0;                   // size of wbuf_
  std::uint64_t write_end_ = 0;             // create mode: file length including wbuf_
  bool write_failed_ = false;
  int write_error_ = 0;  // see get_write_error
  // Every node of the tree is made in nodes_ except those added with
  // add_child from new_one, which are listed in foreign_ when hung under a
  // stored node. Nodes that read in place from the image have no header
  // of their own; the others' headers are in records_.
  Store nodes_;
  Store records_;
  std::vector<CPakNode*> private_;  // stored nodes that took a Private
  std::vector<CPakNode*> foreign_;
  KeyFilter key_filters_[kKeyFilters];
};

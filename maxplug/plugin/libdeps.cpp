/*
 * Reads the DT_NEEDED names straight out of an ELF file and dlopens those libraries that lie in
 * the given folders. preload walks the names depth first, reading each library it finds in turn,
 * so the handles list holds dependencies ahead of their users and close_libraries can simply go
 * backwards. Offsets and sizes taken from a file are checked against its size or a fixed limit
 * before they are used.
 */
#include "maxplug/plugin/libdeps.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <set>

namespace {

// Reads exactly n bytes at `at`; false past the end or on an error.
bool read_at(int fd, std::uint64_t file_size, std::uint64_t at, void* out, std::size_t n) {
  // Subtracting after the first test avoids the overflow that at + n could have: in a 100-byte
  // file, 8 bytes at 96 fail because only 4 remain.
  if (at > file_size || file_size - at < n) return false;
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd, static_cast<char*>(out) + done, n - done, static_cast<off_t>(at + done));
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}

// Little-endian bytes to a number, starting from the highest: 34 12 gives 0x1234.
std::uint64_t le(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

struct Segment {
  std::uint64_t offset, vaddr, filesz;
};

// The dynamic string table holds at most this much that we read.
constexpr std::uint64_t kMaxStrtab = 1u << 20;
constexpr std::uint64_t kMaxDynamic = 1u << 20;
constexpr unsigned kMaxSegments = 4096;

bool read_needed_fd(int fd, std::vector<std::string>& names) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  unsigned char ident[EI_NIDENT];
  if (!read_at(fd, size, 0, ident, sizeof ident)) return false;
  if (ident[EI_MAG0] != ELFMAG0 || ident[EI_MAG1] != ELFMAG1 || ident[EI_MAG2] != ELFMAG2 ||
      ident[EI_MAG3] != ELFMAG3 || ident[EI_DATA] != ELFDATA2LSB)
    return false;
  const bool wide = ident[EI_CLASS] == ELFCLASS64;
  if (!wide && ident[EI_CLASS] != ELFCLASS32) return false;
  // Where the program headers are and how many.
  unsigned char eh[64];
  if (!read_at(fd, size, 0, eh, wide ? 64 : 52)) return false;
  const std::uint64_t phoff = wide ? le(eh + 32, 8) : le(eh + 28, 4);
  const std::uint64_t phentsize = wide ? le(eh + 54, 2) : le(eh + 42, 2);
  const std::uint64_t phnum = wide ? le(eh + 56, 2) : le(eh + 44, 2);
  const std::uint64_t want = wide ? 56 : 32;
  // Larger entries are accepted and stepped over by phentsize, while smaller ones, zero included,
  // are refused, so the division in the loop has a nonzero divisor.
  if (phentsize < want || phnum > kMaxSegments) return false;
  std::vector<Segment> loads;
  Segment dynamic{0, 0, 0};
  bool has_dynamic = false;
  for (std::uint64_t i = 0; i < phnum; ++i) {
    unsigned char ph[56];
    // Bounds i so that phoff + i * phentsize stays within the file size and cannot wrap around.
    if (phoff > size || i > (size - phoff) / phentsize) return false;
    if (!read_at(fd, size, phoff + i * phentsize, ph, want)) return false;
    const std::uint64_t type = le(ph, 4);
    Segment s = wide ? Segment{le(ph + 8, 8), le(ph + 16, 8), le(ph + 32, 8)}
                     : Segment{le(ph + 4, 4), le(ph + 8, 4), le(ph + 16, 4)};
    if (type == PT_LOAD) loads.push_back(s);
    if (type == PT_DYNAMIC) {
      dynamic = s;
      has_dynamic = true;
    }
  }
  names.clear();
  if (!has_dynamic) return true;  // links nothing
  if (dynamic.filesz > kMaxDynamic) return false;
  std::vector<unsigned char> dyn(static_cast<std::size_t>(dynamic.filesz));
  if (!read_at(fd, size, dynamic.offset, dyn.data(), dyn.size())) return false;
  const std::size_t entry = wide ? 16 : 8;
  std::uint64_t strtab = 0, strsz = 0;
  bool has_strtab = false;
  std::vector<std::uint64_t> needed;
  // Each entry is a tag and a value of equal width. DT_NEEDED values are offsets into a string
  // table whose own entry may come later, so they are collected first and resolved after the loop.
  for (std::size_t at = 0; at + entry <= dyn.size(); at += entry) {
    const std::uint64_t tag = le(dyn.data() + at, wide ? 8 : 4);
    const std::uint64_t val = le(dyn.data() + at + entry / 2, wide ? 8 : 4);
    if (tag == DT_NULL) break;
    if (tag == DT_NEEDED) needed.push_back(val);
    if (tag == DT_STRTAB) {
      strtab = val;
      has_strtab = true;
    }
    if (tag == DT_STRSZ) strsz = val;
  }
  if (needed.empty()) return true;
  if (!has_strtab || strsz == 0 || strsz > kMaxStrtab) return false;
  // The string table is named by its address once loaded: find it in the file.
  std::uint64_t str_offset = 0;
  bool mapped = false;
  // With a segment at offset 0x200 and vaddr 0x1000, a table at address 0x1040 is at file offset
  // 0x240. The test uses filesz because memory beyond it has no bytes in the file.
  for (const Segment& s : loads)
    if (strtab >= s.vaddr && strtab - s.vaddr < s.filesz) {
      str_offset = s.offset + (strtab - s.vaddr);
      mapped = true;
      break;
    }
  if (!mapped) return false;
  std::vector<char> strings(static_cast<std::size_t>(strsz));
  if (!read_at(fd, size, str_offset, strings.data(), strings.size())) return false;
  for (std::uint64_t at : needed) {
    if (at >= strsz) return false;
    std::size_t end = static_cast<std::size_t>(at);
    while (end < strings.size() && strings[end] != '\0') ++end;
    if (end == strings.size()) return false;  // runs off the table
    names.emplace_back(strings.data() + at, end - static_cast<std::size_t>(at));
  }
  return true;
}

bool is_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// RTLD_NOLOAD only asks whether the name is present; it never brings the library in.
bool already_loaded(const std::string& name) {
  void* h = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!h) return false;
  ::dlclose(h);  // that look took a reference
  return true;
}

// A chain of needs this deep is a loop the names did not show, or no library.
constexpr int kMaxDepth = 32;

void preload(const std::string& file, const std::vector<std::string>& folders, std::set<std::string>& seen,
             std::vector<void*>& handles, int depth) {
  std::vector<std::string> names;
  if (depth > kMaxDepth || !read_needed_libraries(file, names)) return;
  for (const std::string& name : names) {
    // The seen set is shared by the whole recursion, so two libraries needing the same third, or
    // each other, do not process a name twice.
    if (name.empty() || name.find('/') != std::string::npos || !seen.insert(name).second) continue;
    if (already_loaded(name)) continue;
    for (const std::string& folder : folders) {
      const std::string path = folder + name;
      if (folder.empty() || !is_file(path)) continue;
      // Its own needs must be in memory before the dlopen below, or the loader would search for
      // them itself. If a needs b, the handles end up as b, a.
      preload(path, folders, seen, handles, depth + 1);
      // A library that fails to load adds no handle, and later folders are not tried for it.
      if (void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) handles.push_back(h);
      break;
    }
  }
}

}  // namespace

bool read_needed_libraries(const std::string& file, std::vector<std::string>& names) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<std::string> found;
  const bool ok = read_needed_fd(fd, found);
  ::close(fd);
  // The caller's list is replaced only on success; after a failure it keeps its old contents.
  if (ok) names = std::move(found);
  return ok;
}

std::vector<void*> preload_needed_libraries(const std::string& file, const std::vector<std::string>& folders) {
  std::vector<void*> handles;
  std::set<std::string> seen;
  preload(file, folders, seen, handles, 0);
  return handles;
}

void close_libraries(std::vector<void*>& handles) {
  for (auto it = handles.rbegin(); it != handles.rend(); ++it) ::dlclose(*it);
  handles.clear();
}

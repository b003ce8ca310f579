// Pak file times against plain file I/O of the same bytes:
//   streaming write (create + nodes)   vs  one raw write of the finished file's bytes
//   eager open (all data loaded)       vs  pread of the whole file into one reused buffer
//   lazy open (record headers only)    vs  preads of just the record headers
// Each ratio is the pak layer's time over the plain one's: the median of
// rounds that time the two alternately in this one process (bench/compare.h).
// The file: 100,000 nodes of mixed types with 100 MB of buffer data, shaped
// the way the system's writers make them: each saved object is a directory
// filled at once with its keys (a type name, fixed-size values and a few
// buffers); objects lie in 100 group directories or inside the object before.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "core/pak/pakfile.h"

namespace {

constexpr int kNodes = 100000;
constexpr std::size_t kBufferBytes = 100u << 20;

struct Op {
  int parent;  // index into the plan (a directory), -1 for the root
  int type;
  std::string name;
  std::uint32_t size;  // NODE_BUF only
};

struct Plan {
  std::vector<Op> ops;
  std::vector<unsigned char> pool;  // buffer data is taken from here
};

const Plan& plan() {
  static const Plan p = [] {
    Plan pl;
    std::mt19937 g(42);
    // Buffers of random sizes scaled to exactly 100 MB in all: four in each
    // of the objects that fit beside 100 groups.
    const int buffers = 4 * ((kNodes - 1 - 100) / 10);
    std::vector<std::uint32_t> sizes(buffers);
    double sum = 0;
    for (auto& s : sizes) sum += s = std::uniform_int_distribution<std::uint32_t>(16, 5200)(g);
    std::uint64_t total = 0;
    for (auto& s : sizes) total += s = static_cast<std::uint32_t>(s * (kBufferBytes / sum));
    sizes.back() += static_cast<std::uint32_t>(kBufferBytes - total);

    auto add = [&](int parent, int type, std::string name, std::uint32_t size) {
      pl.ops.push_back(Op{parent, type, std::move(name), size});
      return static_cast<int>(pl.ops.size()) - 1;
    };
    std::vector<int> groups;
    for (int i = 0; i < 100; ++i) groups.push_back(add(-1, NODE_DIR, "group" + std::to_string(i), 0));
    // Each object: its directory and nine keys, four of them buffers.
    const int fixed_types[] = {NODE_INT, NODE_FLOAT, NODE_VEC, NODE_MATRIX, NODE_GUID,
                               NODE_BOX, NODE_FRECT, NODE_QUAT, NODE_FILENAME, NODE_D3DXCOLOR};
    int made_buffers = 0, last_object = -1, k = 0;
    while (static_cast<int>(pl.ops.size()) + 10 <= kNodes - 1) {
      const bool nested = last_object >= 0 && std::uniform_int_distribution<int>(0, 3)(g) == 0;
      const int parent = nested ? last_object : groups[std::uniform_int_distribution<std::size_t>(0, 99)(g)];
      const int obj = add(parent, NODE_DIR, "object" + std::to_string(k++), 0);
      add(obj, NODE_STR32, "LF_TYPE", 0);
      for (int f = 0; f < 4; ++f) add(obj, fixed_types[(k + f) % 10], "key" + std::to_string(f), 0);
      for (int b = 0; b < 4; ++b) add(obj, NODE_BUF, "buf" + std::to_string(b), sizes[made_buffers++]);
      last_object = obj;
    }
    while (static_cast<int>(pl.ops.size()) < kNodes - 1) add(-1, NODE_INT, "tail" + std::to_string(k++), 0);
    pl.pool.resize(1 << 20);
    for (auto& b : pl.pool) b = static_cast<unsigned char>(g());
    return pl;
  }();
  return p;
}

std::string temp_path(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/lf_bench_pak_" + std::to_string(::getpid()) + "_" + name;
}

void write_with_pak(const std::string& path) {
  const Plan& pl = plan();
  CPakFile pak;
  if (!pak.create(path)) std::abort();
  std::vector<CPakNode*> made(pl.ops.size(), nullptr);
  unsigned char value[260] = {};
  std::memcpy(value, "some text", 10);
  std::size_t pool_at = 0;
  for (std::size_t i = 0; i < pl.ops.size(); ++i) {
    const Op& op = pl.ops[i];
    CPakNode* parent = op.parent < 0 ? pak.get_root() : made[op.parent];
    if (op.type == NODE_DIR) {
      made[i] = parent->create_dir_node(op.name.c_str());
    } else if (op.type == NODE_BUF) {
      if (pool_at + op.size > pl.pool.size()) pool_at = 0;
      // Buffers bigger than the pool are rare; take them from its start.
      const unsigned char* data = op.size <= pl.pool.size() ? pl.pool.data() + pool_at : nullptr;
      std::vector<unsigned char> big;
      if (!data) {
        big.assign(op.size, 1);
        data = big.data();
      }
      made[i] = parent->create_buf_node(op.name.c_str(), data, static_cast<int>(op.size), BUF_RAW);
      pool_at += op.size;
    } else {
      made[i] = parent->create_data_node(op.name.c_str(), static_cast<unsigned short>(op.type), value);
    }
    if (!made[i]) std::abort();
  }
  if (!pak.close_file()) std::abort();
}

std::vector<unsigned char> read_file(const std::string& path) {
  std::vector<unsigned char> bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) std::abort();
  unsigned char buf[1 << 16];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return bytes;
}

struct Files {
  std::string pak_path;
  std::vector<unsigned char> bytes;  // the finished file
  Files() : pak_path(temp_path("read.tpk")) {
    write_with_pak(pak_path);
    bytes = read_file(pak_path);
  }
  ~Files() { std::remove(pak_path.c_str()); }
};

Files& files() {
  static Files f;
  return f;
}

void raw_write(const std::string& path, const std::vector<unsigned char>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) std::abort();
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t part = std::min<std::size_t>(bytes.size() - at, 1 << 20);
    if (::write(fd, bytes.data() + at, part) != static_cast<ssize_t>(part)) std::abort();
    at += part;
  }
  ::close(fd);
}

// The record headers alone, each read with pread as a lazy open needs them.
int raw_header_read(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  struct stat st {};
  ::fstat(fd, &st);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  unsigned char h[64];
  std::uint64_t pos = 8;
  int records = 0;
  while (pos + 64 <= size) {
    if (::pread(fd, h, 64, static_cast<off_t>(pos)) != 64) std::abort();
    const std::uint32_t len = h[60] | (h[61] << 8) | (h[62] << 16) | (static_cast<std::uint32_t>(h[63]) << 24);
    pos += 64 + len;
    ++records;
  }
  ::close(fd);
  return records;
}

}  // namespace

int main() {
  Files& f = files();  // the shared file is written and read before any timing starts
  std::printf("file: %d nodes, %.1f MB\n", kNodes, f.bytes.size() / 1048576.0);

  {
    const std::string pak_out = temp_path("write.tpk");
    const std::string raw_out = temp_path("raw.bin");
    const auto c = lfbench::compare([&] { write_with_pak(pak_out); }, [&] { raw_write(raw_out, f.bytes); });
    lfbench::print("streaming write / raw write of the finished bytes (aim <= 1.25)", c);
    std::remove(pak_out.c_str());
    std::remove(raw_out.c_str());
  }
  {
    std::vector<char> buffer;
    const auto c = lfbench::compare(
        [&] {
          CPakFile pak;
          if (!pak.open(f.pak_path, 1)) std::abort();
        },
        [&] {
          if (lfbench::pread_whole(f.pak_path, buffer) < 0) std::abort();
        });
    lfbench::print("eager open / pread of the whole file (aim <= 1.25)", c);
  }
  {
    volatile int records = 0;
    const auto c = lfbench::compare(
        [&] {
          CPakFile pak;
          if (!pak.open(f.pak_path, 0)) std::abort();
        },
        [&] { records = raw_header_read(f.pak_path); });
    lfbench::print("lazy open / pread of the record headers alone (aim <= 1.50)", c);
  }
  return 0;
}

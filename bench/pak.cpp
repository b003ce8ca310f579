// Pak file throughput against plain file I/O of the same bytes:
//   streaming write (create + nodes)   vs  one raw write of the finished file's bytes
//   eager open (all data loaded)       vs  a raw read of the whole file into memory
//   lazy open (record headers only)    vs  raw reads of just the record headers
// The file: 100,000 nodes of mixed types with 100 MB of buffer data, shaped
// the way the system's writers make them: each saved object is a directory
// filled at once with its keys (a type name, fixed-size values and a few
// buffers); objects lie in 100 group directories or inside the object before.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/recorder.h"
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

void BM_PakStreamingWrite(benchmark::State& state) {
  const std::string path = temp_path("write.tpk");
  for (auto _ : state) write_with_pak(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files().bytes.size()));
  std::remove(path.c_str());
}

void BM_RawWrite(benchmark::State& state) {
  const std::string path = temp_path("raw.bin");
  const auto& bytes = files().bytes;
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    std::size_t at = 0;
    while (at < bytes.size()) {
      const std::size_t part = std::min<std::size_t>(bytes.size() - at, 1 << 20);
      if (::write(fd, bytes.data() + at, part) != static_cast<ssize_t>(part)) std::abort();
      at += part;
    }
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  std::remove(path.c_str());
}

void BM_PakEagerOpen(benchmark::State& state) {
  const std::string& path = files().pak_path;
  for (auto _ : state) {
    CPakFile pak;
    if (!pak.open(path, 1)) std::abort();
    benchmark::DoNotOptimize(pak.get_root());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files().bytes.size()));
}

void BM_RawRead(benchmark::State& state) {
  const std::string& path = files().pak_path;
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    const auto size = static_cast<std::size_t>(st.st_size);
    std::unique_ptr<unsigned char[]> buf(new unsigned char[size]);
    std::size_t at = 0;
    while (at < size) {
      const ssize_t r = ::read(fd, buf.get() + at, size - at);
      if (r <= 0) std::abort();
      at += static_cast<std::size_t>(r);
    }
    benchmark::DoNotOptimize(buf.get());
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files().bytes.size()));
}

void BM_PakLazyOpen(benchmark::State& state) {
  const std::string& path = files().pak_path;
  for (auto _ : state) {
    CPakFile pak;
    if (!pak.open(path, 0)) std::abort();
    benchmark::DoNotOptimize(pak.get_root());
  }
}

void BM_RawHeaderRead(benchmark::State& state) {
  const std::string& path = files().pak_path;
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
    benchmark::DoNotOptimize(records);
    ::close(fd);
  }
}

BENCHMARK(BM_PakStreamingWrite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawWrite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PakEagerOpen)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PakLazyOpen)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawHeaderRead)->Unit(benchmark::kMillisecond)->MinTime(1.0);

using Recorder = lfbench::TimeRecorder;

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  files();  // the shared file is written before any timing starts
  Recorder rec;
  benchmark::RunSpecifiedBenchmarks(&rec);
  auto t = [&](const char* name) { return rec.time(name); };
  auto print = [](const char* what, double raw, double ours, const char* aim) {
    if (raw <= 0 || ours <= 0) return;
    std::printf("ratio: %.2f  (%s; %s)\n", raw / ours, what, aim);
  };
  std::printf("file: %d nodes, %.1f MB\n", kNodes, files().bytes.size() / 1048576.0);
  print("streaming write throughput / raw write throughput", t("BM_RawWrite"), t("BM_PakStreamingWrite"),
        "aim >= 0.80");
  print("eager open throughput / raw read throughput", t("BM_RawRead"), t("BM_PakEagerOpen"), "aim >= 0.80");
  if (t("BM_RawHeaderRead") > 0 && t("BM_PakLazyOpen") > 0)
    std::printf("ratio: %.2f  (lazy open time / header-only raw read time; aim <= 1.50)\n",
                t("BM_PakLazyOpen") / t("BM_RawHeaderRead"));
  benchmark::Shutdown();
  return 0;
}

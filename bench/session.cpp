// The session host under a busy session, against a bare asio TCP server and
// clients doing the same exchange in the same run.
//
// One host, 64 clients over loopback. Every client keeps two texts going:
// - a broadcast: it sends "B", the host relays the text to every player (the
//   sender too), and when its own copy comes back it sends the next;
// - a one-to-one text: it sends "D" meant for the next client in join order,
//   the host relays it to that one alone, which answers "R" to the sender
//   through the host; with the answer the sender sends the next "D".
// Every text is a 260-byte text record carrying the time it was sent. A
// message is a text the host hands to a client; its latency runs from the
// send at its origin to its arrival. Runs of the two sides alternate (the
// benchmarks are registered interleaved) so both see the same machine
// state; each prints messages per second and the p50/p99 latency, and the
// program ends with the ratios system / bare (aim: within 1.5).
//
// The bare side is what the exchange needs and no more: length-prefixed
// frames on plain asio sockets, one io thread for the server and one per
// client as the session layer has, no hello, no player list, no limits.
//
// Then 10,000 players join and leave one after the other, and the process's
// open descriptors and heap in use are compared with where they stood before.
#include <benchmark/benchmark.h>

#include <asio.hpp>

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/session.h"
#include "platform/net/wire.h"

namespace net = platform::net;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kClients = 64;
constexpr int kRuns = 3;                      // of each side
constexpr auto kWarmUp = std::chrono::milliseconds(200);
constexpr auto kMeasure = std::chrono::milliseconds(1000);
constexpr int kJoinLeaveCycles = 10000;

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// ---- the texts, the same bytes on both sides ----

// kind: 'B' broadcast, 'D' one-to-one, 'R' answer. `who`: the sender for B
// and D, the one to answer for R.
struct Text {
  char kind = 0;
  int who = 0;
  std::int64_t sent_ns = 0;
};

std::vector<std::uint8_t> make_text(const Text& t) {
  std::vector<std::uint8_t> rec(net::kTextRecordSize, 0);
  const std::uint32_t id = net::kRecordText;
  std::memcpy(rec.data(), &id, 4);
  std::snprintf(reinterpret_cast<char*>(rec.data() + 4), net::kTextField, "%c %d %lld", t.kind, t.who,
                static_cast<long long>(t.sent_ns));
  return rec;
}

bool read_text(const std::uint8_t* data, std::size_t size, Text& out) {
  if (size != net::kTextRecordSize || net::get_u32(data) != net::kRecordText) return false;
  const char* p = reinterpret_cast<const char*>(data + 4);
  long long sent = 0;
  char kind = 0;
  if (std::sscanf(p, "%c %d %lld", &kind, &out.who, &sent) != 3) return false;
  out.kind = kind;
  out.sent_ns = sent;
  return true;
}

// Where the host relays a text: every client (-1) or one.
int relay_target(const Text& t) {
  if (t.kind == 'B') return -1;
  if (t.kind == 'D') return (t.who + 1) % kClients;
  return t.who;  // 'R'
}

// ---- what the clients of both sides share ----

struct Tally {
  std::atomic<bool> sending{false};    // clients start new texts
  std::atomic<bool> measuring{false};  // arrivals count
  std::atomic<int> outstanding{0};     // chains of texts still going
};

// One client's arrivals. Its io thread writes them; the lock (never
// contended while the exchange runs) is for the reader after a run, when
// late copies of a broadcast may still be arriving.
struct ClientLog {
  std::mutex mutex;
  std::vector<float> broadcast_us, direct_us;
  void clear() {
    std::lock_guard<std::mutex> lock(mutex);
    broadcast_us.clear();
    direct_us.clear();
  }
};

// The client's logic, given a way to send.
template <class Send>
void on_text(const Text& t, int me, Tally& tally, ClientLog& log, Send&& send) {
  const float us = static_cast<float>(now_ns() - t.sent_ns) / 1000.0f;
  if (tally.measuring) {
    std::lock_guard<std::mutex> lock(log.mutex);
    (t.kind == 'B' ? log.broadcast_us : log.direct_us).push_back(us);
  }
  if (t.kind == 'D') {  // answered even after sending stopped: the sender waits for it
    send(make_text({'R', t.who, now_ns()}));
    return;
  }
  const bool mine = (t.kind == 'B' && t.who == me) || t.kind == 'R';
  if (!mine) return;
  if (tally.sending) {
    send(make_text({t.kind == 'B' ? 'B' : 'D', me, now_ns()}));
  } else {
    tally.outstanding--;
  }
}

// ---- the session layer's side ----

class SessionSide {
 public:
  SessionSide() : host_([this](std::uint32_t id, void* msg) { return on_host(id, msg); }) {
    if (host_.open_device() != net::OK || host_.host(net::kAppGuidBytes, net::Guid{1}, "bench", 0) != net::OK)
      std::abort();
    for (int i = 0; i < kClients; ++i) {
      auto c = std::make_unique<Client>();
      c->index = i;
      c->side = this;
      c->net = std::make_unique<net::Client>([c = c.get()](std::uint32_t id, void* msg) { return c->on_msg(id, msg); });
      if (c->net->connect("127.0.0.1", host_.tcp_port(), net::kAppGuidBytes) != net::OK) std::abort();
      clients_.push_back(std::move(c));
    }
    for (int i = 0; i < 1000 && host_.players().size() < kClients; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (host_.players().size() != kClients) std::abort();
  }
  ~SessionSide() {
    for (auto& c : clients_) c->net->close();
    host_.close();
  }

  Tally tally;
  void start() {
    for (auto& c : clients_) {
      tally.outstanding += 2;
      c->net->send(make_text({'B', c->index, now_ns()}).data(), net::kTextRecordSize);
      c->net->send(make_text({'D', c->index, now_ns()}).data(), net::kTextRecordSize);
    }
  }
  std::vector<ClientLog*> logs() {
    std::vector<ClientLog*> out;
    for (auto& c : clients_) out.push_back(&c->log);
    return out;
  }
  net::HostStats stats() const { return host_.stats(); }

 private:
  struct Client {
    int index = 0;
    SessionSide* side = nullptr;
    std::unique_ptr<net::Client> net;
    ClientLog log;
    long on_msg(std::uint32_t id, void* msg) {
      if (id != net::kMsgReceive) return 0;
      const auto* r = static_cast<net::ReceiveMsg*>(msg);
      Text t;
      if (!read_text(r->data, r->size, t)) return 0;
      on_text(t, index, side->tally, log,
              [this](const std::vector<std::uint8_t>& rec) { net->send(rec.data(), rec.size()); });
      return 0;
    }
  };

  // On the host's io thread: players in join order, the host's own left out.
  long on_host(std::uint32_t id, void* msg) {
    if (id == net::kMsgCreatePlayer) {
      const std::uint32_t p = static_cast<net::PlayerMsg*>(msg)->player;
      if (seen_local_) order_.push_back(p);
      seen_local_ = true;
    } else if (id == net::kMsgReceive) {
      const auto* r = static_cast<net::ReceiveMsg*>(msg);
      Text t;
      if (!read_text(r->data, r->size, t)) return 0;
      const int target = relay_target(t);
      if (target < 0) {
        for (std::uint32_t p : order_) host_.send_to(p, r->data, r->size);
      } else if (target < static_cast<int>(order_.size())) {
        host_.send_to(order_[static_cast<std::size_t>(target)], r->data, r->size);
      }
    }
    return 0;
  }

  std::vector<std::uint32_t> order_;  // host io thread only
  bool seen_local_ = false;
  net::Host host_;
  std::vector<std::unique_ptr<Client>> clients_;
};

// ---- the bare side ----

using Buffer = std::shared_ptr<std::vector<std::uint8_t>>;

Buffer frame_of(const std::uint8_t* data, std::size_t size) {
  auto b = std::make_shared<std::vector<std::uint8_t>>(4 + size);
  const std::uint32_t n = static_cast<std::uint32_t>(size);
  std::memcpy(b->data(), &n, 4);
  std::memcpy(b->data() + 4, data, size);
  return b;
}

// One socket's frames in and out, on its io_context's thread.
class Conn : public std::enable_shared_from_this<Conn> {
 public:
  using OnFrame = std::function<void(const std::uint8_t*, std::size_t)>;
  explicit Conn(tcp::socket s) : socket_(std::move(s)) {}
  void start(OnFrame on_frame) {
    on_frame_ = std::move(on_frame);
    read_header();
  }
  void send(Buffer b) {
    queue_.push_back(std::move(b));
    if (queue_.size() == 1) write_next();
  }

 private:
  void read_header() {
    asio::async_read(socket_, asio::buffer(header_), [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
      if (ec) return;
      std::uint32_t n;
      std::memcpy(&n, self->header_.data(), 4);
      self->body_.resize(n);
      asio::async_read(self->socket_, asio::buffer(self->body_), [self](const asio::error_code& ec2, std::size_t) {
        if (ec2) return;
        self->on_frame_(self->body_.data(), self->body_.size());
        self->read_header();
      });
    });
  }
  void write_next() {
    asio::async_write(socket_, asio::buffer(*queue_.front()), [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
      if (ec) return;
      self->queue_.pop_front();
      if (!self->queue_.empty()) self->write_next();
    });
  }
  tcp::socket socket_;
  OnFrame on_frame_;
  std::array<std::uint8_t, 4> header_{};
  std::vector<std::uint8_t> body_;
  std::deque<Buffer> queue_;
};

struct IoThread {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::thread thread{[this] { io.run(); }};
  void stop() {
    if (!thread.joinable()) return;
    work.reset();
    io.stop();
    thread.join();
  }
  ~IoThread() { stop(); }
};

class BareSide {
 public:
  BareSide() {
    acceptor_ = std::make_unique<tcp::acceptor>(server_.io, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    accept();
    const tcp::endpoint ep = acceptor_->local_endpoint();
    for (int i = 0; i < kClients; ++i) {
      auto c = std::make_unique<Client>();
      c->index = i;
      tcp::socket s(c->thread.io);
      s.connect(ep);
      c->conn = std::make_shared<Conn>(std::move(s));
      Client* raw = c.get();
      asio::post(c->thread.io, [this, raw] {
        raw->conn->start([this, raw](const std::uint8_t* d, std::size_t n) {
          Text t;
          if (!read_text(d, n, t)) return;
          on_text(t, raw->index, tally, raw->log, [raw](const std::vector<std::uint8_t>& rec) {
            raw->conn->send(frame_of(rec.data(), rec.size()));
          });
        });
      });
      clients_.push_back(std::move(c));
    }
    for (int i = 0; i < 1000 && accepted_ < kClients; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (accepted_ != kClients) std::abort();
  }
  // The threads stop before what their handlers use goes.
  ~BareSide() {
    server_.stop();
    for (auto& c : clients_) c->thread.stop();
  }

  Tally tally;
  void start() {
    for (auto& c : clients_) {
      tally.outstanding += 2;
      Client* raw = c.get();
      asio::post(c->thread.io, [raw] {
        raw->conn->send(frame_of(make_text({'B', raw->index, now_ns()}).data(), net::kTextRecordSize));
        raw->conn->send(frame_of(make_text({'D', raw->index, now_ns()}).data(), net::kTextRecordSize));
      });
    }
  }
  std::vector<ClientLog*> logs() {
    std::vector<ClientLog*> out;
    for (auto& c : clients_) out.push_back(&c->log);
    return out;
  }

 private:
  struct Client {
    IoThread thread;
    int index = 0;
    std::shared_ptr<Conn> conn;
    ClientLog log;
    ~Client() { thread.stop(); }
  };
  void accept() {
    acceptor_->async_accept([this](const asio::error_code& ec, tcp::socket s) {
      if (ec) return;
      auto conn = std::make_shared<Conn>(std::move(s));
      conns_.push_back(conn);
      conn->start([this](const std::uint8_t* d, std::size_t n) {
        Text t;
        if (!read_text(d, n, t)) return;
        const int target = relay_target(t);
        if (target < 0) {
          for (auto& c : conns_) c->send(frame_of(d, n));
        } else if (target < static_cast<int>(conns_.size())) {
          conns_[static_cast<std::size_t>(target)]->send(frame_of(d, n));
        }
      });
      ++accepted_;
      accept();
    });
  }
  IoThread server_;
  std::unique_ptr<tcp::acceptor> acceptor_;
  std::vector<std::shared_ptr<Conn>> conns_;  // server thread only
  std::atomic<int> accepted_{0};
  std::vector<std::unique_ptr<Client>> clients_;
};

// ---- one run ----

struct RunResult {
  double messages_per_s = 0;
  double p50_us = 0, p99_us = 0;
  double broadcast_p50_us = 0, broadcast_p99_us = 0;
  double direct_p50_us = 0, direct_p99_us = 0;
};

double percentile(std::vector<float>& v, double q) {
  if (v.empty()) return 0;
  const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

template <class Side>
RunResult run_once(Side& side) {
  for (ClientLog* l : side.logs()) l->clear();
  side.tally.sending = true;
  side.start();
  std::this_thread::sleep_for(kWarmUp);
  side.tally.measuring = true;
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(kMeasure);
  side.tally.measuring = false;
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  side.tally.sending = false;
  // Every text on its way arrives before the logs are read or the next run starts.
  for (int i = 0; i < 2000 && side.tally.outstanding > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (side.tally.outstanding != 0) std::abort();
  std::vector<float> all, b, d;
  for (ClientLog* l : side.logs()) {
    std::lock_guard<std::mutex> lock(l->mutex);
    b.insert(b.end(), l->broadcast_us.begin(), l->broadcast_us.end());
    d.insert(d.end(), l->direct_us.begin(), l->direct_us.end());
  }
  all = b;
  all.insert(all.end(), d.begin(), d.end());
  RunResult r;
  r.messages_per_s = static_cast<double>(all.size()) / seconds;
  r.p50_us = percentile(all, 0.50);
  r.p99_us = percentile(all, 0.99);
  r.broadcast_p50_us = percentile(b, 0.50);
  r.broadcast_p99_us = percentile(b, 0.99);
  r.direct_p50_us = percentile(d, 0.50);
  r.direct_p99_us = percentile(d, 0.99);
  return r;
}

std::unique_ptr<SessionSide> g_session;
std::unique_ptr<BareSide> g_bare;
std::map<std::string, std::vector<RunResult>> g_results;

template <class Side>
void exchange(benchmark::State& state, Side& side, const std::string& name) {
  RunResult r;
  for (auto _ : state) {
    r = run_once(side);
    state.SetIterationTime(r.messages_per_s > 0 ? 1.0 / r.messages_per_s : 0);  // time per message
  }
  g_results[name].push_back(r);
  state.counters["msgs_per_s"] = r.messages_per_s;
  state.counters["p50_us"] = r.p50_us;
  state.counters["p99_us"] = r.p99_us;
  state.counters["bcast_p99_us"] = r.broadcast_p99_us;
  state.counters["direct_p99_us"] = r.direct_p99_us;
}

void BM_SessionHost(benchmark::State& state) { exchange(state, *g_session, "session"); }
void BM_BareAsio(benchmark::State& state) { exchange(state, *g_bare, "bare"); }

double median_of(const std::vector<RunResult>& runs, double RunResult::*field) {
  std::vector<double> v;
  for (const RunResult& r : runs) v.push_back(r.*field);
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// ---- joining and leaving ----

int open_descriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ++n;
    ::closedir(d);
    --n;  // the listing's own
  }
  return n;
}

std::size_t heap_in_use() {
  ::malloc_trim(0);
  return mallinfo2().uordblks;
}

long resident_kb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

void join_and_leave() {
  std::atomic<int> joined{0}, left{0};
  net::Host host([&](std::uint32_t id, void*) -> long {
    if (id == net::kMsgCreatePlayer) ++joined;
    if (id == net::kMsgDestroyPlayer) ++left;
    return 0;
  });
  if (host.open_device() != net::OK || host.host(net::kAppGuidBytes, net::Guid{2}, "cycles", 0) != net::OK)
    std::abort();
  const std::vector<std::uint8_t> hello = net::make_connect(net::kAppGuidBytes);
  const std::vector<std::uint8_t> hello_frame = net::make_frame(hello.data(), hello.size());
  asio::io_context io;
  const tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), host.tcp_port());
  int cycles_done = 0;
  auto cycles = [&](int n) {
    for (int i = 0; i < n; ++i) {
      tcp::socket s(io);
      s.connect(ep);
      asio::write(s, asio::buffer(hello_frame));
      std::array<std::uint8_t, 4 + net::kAcceptSize> ok;
      asio::read(s, asio::buffer(ok));
      s.close();
    }
    cycles_done += n;
    // Every leave has reached the host.
    for (int i = 0; i < 2000 && left < cycles_done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (left != cycles_done || !host.players().empty()) std::abort();
  };
  cycles(100);  // the host has served players once: pools and caches hold their first things
  const int fds0 = open_descriptors();
  const std::size_t heap0 = heap_in_use();
  const long rss0 = resident_kb();
  const auto t0 = Clock::now();
  cycles(kJoinLeaveCycles);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const int fds1 = open_descriptors();
  const std::size_t heap1 = heap_in_use();
  const long rss1 = resident_kb();
  std::printf("join/leave: %d cycles in %.2f s (%.0f per second); players left at the host: %zu\n",
              kJoinLeaveCycles, seconds, kJoinLeaveCycles / seconds, host.players().size());
  std::printf("join/leave: open descriptors %d before, %d after (%+d)\n", fds0, fds1, fds1 - fds0);
  std::printf("join/leave: heap in use %zu bytes before, %zu after (%+lld); resident %ld kB before, %ld kB after\n",
              heap0, heap1, static_cast<long long>(heap1) - static_cast<long long>(heap0), rss0, rss1);
  const net::HostStats st = host.stats();
  std::printf("join/leave: host counted %llu failed accepts, %llu closed before hello, %llu dropped slow\n",
              static_cast<unsigned long long>(st.accept_failures), static_cast<unsigned long long>(st.unjoined_closed),
              static_cast<unsigned long long>(st.slow_dropped));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  g_session = std::make_unique<SessionSide>();
  g_bare = std::make_unique<BareSide>();
  // Interleaved, so a disturbance of the machine shifts one pair, not one side.
  for (int i = 0; i < kRuns; ++i) {
    benchmark::RegisterBenchmark("BM_SessionHost", BM_SessionHost)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_BareAsio", BM_BareAsio)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  const auto& s = g_results["session"];
  const auto& b = g_results["bare"];
  if (!s.empty() && !b.empty()) {
    const double s_rate = median_of(s, &RunResult::messages_per_s), b_rate = median_of(b, &RunResult::messages_per_s);
    const double s50 = median_of(s, &RunResult::p50_us), b50 = median_of(b, &RunResult::p50_us);
    const double s99 = median_of(s, &RunResult::p99_us), b99 = median_of(b, &RunResult::p99_us);
    std::printf("\n%d clients, broadcast and one-to-one texts of 260 bytes, medians of %d runs of %.1f s each side\n",
                kClients, kRuns, std::chrono::duration<double>(kMeasure).count());
    std::printf("session host: %.0f messages/s, latency p50 %.0f us, p99 %.0f us (broadcast p99 %.0f us, one-to-one p99 %.0f us)\n",
                s_rate, s50, s99, median_of(s, &RunResult::broadcast_p99_us), median_of(s, &RunResult::direct_p99_us));
    std::printf("bare asio:    %.0f messages/s, latency p50 %.0f us, p99 %.0f us (broadcast p99 %.0f us, one-to-one p99 %.0f us)\n",
                b_rate, b50, b99, median_of(b, &RunResult::broadcast_p99_us), median_of(b, &RunResult::direct_p99_us));
    std::printf("throughput ratio: %.2f  (bare messages/s / session messages/s, aim <= 1.5)\n", s_rate > 0 ? b_rate / s_rate : 0);
    std::printf("p50 latency ratio: %.2f  (session / bare, aim <= 1.5)\n", b50 > 0 ? s50 / b50 : 0);
    std::printf("p99 latency ratio: %.2f  (session / bare, aim <= 1.5)\n", b99 > 0 ? s99 / b99 : 0);
    const net::HostStats st = g_session->stats();
    std::printf("session host dropped %llu players for full queues\n\n", static_cast<unsigned long long>(st.slow_dropped));
    std::fflush(stdout);
  }
  g_session.reset();
  g_bare.reset();
  join_and_leave();
  benchmark::Shutdown();
  return 0;
}

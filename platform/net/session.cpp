/*
 * Runs both ends of a session: UDP queries and answers to find hosts, and length-limited frames
 * over TCP between a host and its players. A Client or Host owns one io thread; public calls post
 * their work to it and block on a Waiter until that work finishes or their time runs out, while
 * events reach the owner's handler on the io thread itself. A client opens its device, enumerates
 * and then connects; a host opens its device before it hosts. The State behind either object is
 * shared with its thread, so it outlives a close made from inside the handler. A connection counts
 * as joined once the hello of the client has been answered by the accept of the host.
 */
#include "platform/net/session.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <asio.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "platform/userfile/userfile.h"

namespace platform::net {

using asio::ip::tcp;
using asio::ip::udp;

namespace {

// The category is compared by address and its text taken from the number:
// no call on the category object itself. These run while every descriptor
// is taken, and a sanitizer's check of such a call needs a descriptor of
// its own, so it would misreport the call as one on a broken object.
bool is_system_error(const asio::error_code& ec) { return &ec.category() == &asio::system_category(); }

// Cancelling a timer or closing a socket completes its pending operation with this error; the read
// and accept loops end on it instead of starting again.
bool is_aborted(const asio::error_code& ec) {
  return is_system_error(ec) && ec.value() == asio::error::operation_aborted;
}

std::atomic<std::uint16_t> g_default_enum_port{kDefaultEnumPort};
std::mutex g_hook_mutex;
QueryHook g_query_hook;

// Hands out a copy so the hook runs without the lock held. A query already under way may therefore
// still call the old hook after set_query_hook() has returned.
QueryHook current_hook() {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  return g_query_hook;
}

std::mutex g_log_mutex;
LogSink g_log_sink;

// The sink is copied under the lock and called after it is released, so a sink that itself calls
// set_log_sink() does not deadlock.
void log_line(const std::string& line) {
  LogSink sink;
  {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    sink = g_log_sink;
  }
  if (sink)
    sink(line);
  else
    std::fprintf(stderr, "%s\n", line.c_str());
}

// One result that a caller waits for while the io thread produces it.
struct Waiter {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  long result = ERR_FAIL;

  // The first result wins and later ones are ignored: a connect that ended in OK stays OK when
  // shutdown() afterwards finishes the same waiter with ERR_NOCONNECTION.
  void finish(long r) {
    std::lock_guard<std::mutex> lock(mutex);
    if (done) return;
    done = true;
    result = r;
    cv.notify_all();
  }
  // The result, or ERR_TIMEDOUT when nothing came within ms.
  long wait(int ms) {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers a result that came before the wait began as well as spurious wakeups. A
    // negative ms counts as 0, which only looks whether a result is there. Running out of time
    // cancels nothing: the io thread still holds the waiter and may finish it later.
    if (!cv.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms), [this] { return done; }))
      return ERR_TIMEDOUT;
    return result;
  }
};

struct Write {
  std::vector<std::uint8_t> bytes;
  std::shared_ptr<Waiter> waiter;  // null: nobody waits
};

// Writes queued frames one after the other on one socket (io thread only).
struct WriteQueue {
  std::deque<Write> writes;
  // Kept as a running sum so the host can check its byte limit without walking the queue; push,
  // pop and fail_all have to keep it in step with writes.
  std::size_t bytes = 0;  // of all frames in writes, the one being written too
  bool writing = false;

  void push(Write w) {
    // The size is added before the move, which leaves w.bytes empty.
    bytes += w.bytes.size();
    writes.push_back(std::move(w));
  }
  // The queue must not be empty. The completion of a write checks that first, since fail_all() may
  // have emptied the queue in the meantime.
  Write pop() {
    Write w = std::move(writes.front());
    writes.pop_front();
    bytes -= w.bytes.size();
    return w;
  }
  // Callers close the socket before this, because a write in progress reads from the front element
  // that is freed here. Its completion then finds the queue empty and returns.
  void fail_all(long r) {
    for (Write& w : writes)
      if (w.waiter) w.waiter->finish(r);
    writes.clear();
    bytes = 0;
    writing = false;
  }
};

// The io thread's context, kept alive by the thread itself so an owner that
// goes while the thread is still inside a handler leaves nothing dangling.
struct IoBase {
  asio::io_context io;
  // Keeps io.run() from returning while nothing is pending; shutdown() resets it so the thread can
  // end. It is built from io and so has to be declared after it.
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  Handler handler;
  bool closed = false;  // io thread only
  std::atomic<bool> running{false};

  // Without a handler, or once closed, the answer is 0. Queries and connects are refused only by a
  // negative result, so a host without a handler lets both through.
  long call(std::uint32_t id, void* msg) {
    if (closed || !handler) return 0;
    return handler(id, msg);
  }
};

template <class State>
void start_thread(const std::shared_ptr<State>& state, std::thread& thread) {
  // Set before the thread exists, so started() is already true when the constructor returns. The
  // lambda holds its own reference to the state until run() has ended.
  state->running = true;
  thread = std::thread([state] {
    state->io.run();
    state->running = false;
  });
}

// Stops the io thread of state: on the thread itself it only closes (the
// thread ends when its last handler returns); elsewhere it waits for it.
template <class State>
void stop_thread(std::shared_ptr<State>& state, std::thread& thread) {
  // A second close() ends here, because the first one left the pointer null.
  if (!state) return;
  std::shared_ptr<State> s = state;
  // A thread cannot join itself, so a close from inside the handler shuts down directly and
  // detaches. The state lives on through the reference the thread holds.
  if (thread.joinable() && thread.get_id() == std::this_thread::get_id()) {
    s->shutdown();
    thread.detach();
  } else {
    // Posted, because sockets, timers and queues belong to the io thread. shutdown() drops the
    // work guard, run() runs out of work and the join returns; after that the handler is not
    // called again.
    asio::post(s->io, [s] { s->shutdown(); });
    if (thread.joinable()) thread.join();
  }
  state.reset();
}

std::string first_interface_ipv4() {
  std::string result = "127.0.0.1";
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return result;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // An interface without an address is listed with a null ifa_addr, so that is tested before the
    // family.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    if ((a->ifa_flags & IFF_UP) == 0 || (a->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    // sin_addr is in network byte order while address_v4 takes a number in host order: 0xC0A80105
    // after ntohl gives 192.168.1.5.
    result = asio::ip::address_v4(ntohl(in->sin_addr.s_addr)).to_string();
    break;
  }
  ::freeifaddrs(list);
  return result;
}

}  // namespace

void set_default_enum_port(std::uint16_t port) { g_default_enum_port = port; }
std::uint16_t default_enum_port() { return g_default_enum_port; }

// Returns the sink that was set before, so a caller can put it back. A line being logged at this
// moment may still reach the old one.
LogSink set_log_sink(LogSink sink) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  LogSink old = std::move(g_log_sink);
  g_log_sink = std::move(sink);
  return old;
}

QueryHook set_query_hook(QueryHook hook) {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  QueryHook old = std::move(g_query_hook);
  g_query_hook = std::move(hook);
  return old;
}

// Only opens a socket and lets it close again; nothing is sent. Any failure to open one counts as
// unavailable, a lack of descriptors included.
bool ipv4_available() {
  asio::io_context io;
  udp::socket s(io);
  asio::error_code ec;
  s.open(udp::v4(), ec);
  return !ec;
}

// ======================= client =======================

struct Client::State : IoBase {
  // enumeration
  udp::socket udp_socket{io};
  // True from the first query to the end of the tail. Answers are passed on only in that time, and
  // a second enumeration is refused.
  bool enumerating = false;
  Guid enum_app{};
  // One buffer is enough because the next receive starts only after the last answer has been
  // handled. A longer datagram is cut to this size.
  std::array<std::uint8_t, 2048> udp_buf{};
  udp::endpoint from;
  asio::steady_timer enum_timer{io};
  // connection
  tcp::socket socket{io};
  asio::steady_timer connect_timer{io};
  FrameReader reader;
  std::array<std::uint8_t, 8192> tcp_buf{};
  WriteQueue queue;
  // Set from the start of a connect until the accept frame arrives or the attempt is dropped; it
  // is never true together with connected.
  bool handshaking = false;
  bool connected = false;  // io thread
  std::shared_ptr<Waiter> connect_waiter;
  // Copy of connected that other threads may read; connected itself belongs to the io thread.
  std::atomic<bool> link_up{false};
  std::atomic<std::uint16_t> local_port{0};

  void shutdown() {
    // Set first, so that completions of what is cancelled below return without touching the
    // sockets or calling the handler. The caller of a running enumeration is released by the
    // cancelled enum_timer, whose completion finishes its waiter with ERR_FAIL.
    closed = true;
    asio::error_code ec;
    enum_timer.cancel();
    connect_timer.cancel();
    udp_socket.close(ec);
    socket.close(ec);
    queue.fail_all(ERR_NOCONNECTION);
    if (connect_waiter) connect_waiter->finish(ERR_NOCONNECTION);
    link_up = false;
    connected = false;
    // With the guard gone, run() returns as soon as the cancelled operations have completed.
    work.reset();
  }

  void receive_answers() {
    udp_socket.async_receive_from(asio::buffer(udp_buf), from, [this](const asio::error_code& ec, std::size_t n) {
      // Only closing ends the loop. Other receive errors fall through to the next receive, so one
      // bad datagram does not cut the enumeration short.
      if (closed || is_aborted(ec) || !udp_socket.is_open()) return;
      if (!ec && enumerating) {
        Answer a;
        // Answers for another application are skipped, and so are those with port 0, which
        // connect() would refuse.
        if (parse_answer(udp_buf.data(), n, a) && a.application == enum_app && a.port != 0 &&
            from.address().is_v4()) {
          // The address is that of the sender, but the port comes from the answer itself: the
          // datagram leaves the host's query port, while a connection has to go to its TCP port.
          HostFoundMsg msg{a.application, a.instance, a.session_name, from.address().to_string(), a.port};
          call(kMsgEnumHostsResponse, &msg);
          if (closed) return;
        }
      }
      receive_answers();
    });
  }

  void send_query(const udp::endpoint& to, const std::vector<std::uint8_t>& q) {
    // A hook takes the query in place of the socket; nothing goes out on the network then.
    if (QueryHook hook = current_hook()) {
      hook(to.address().to_string(), to.port(), q);
      return;
    }
    asio::error_code ec;
    udp_socket.send_to(asio::buffer(q), to, 0, ec);  // a lost query is what the repeats are for
  }

  // Sends one query per call and calls itself from the timer until none is left, then waits the
  // tail for late answers. With 3 queries, an interval of 500 ms and a tail of 1500 ms, queries go
  // out at 0, 500 and 1000 ms and the waiter gets OK at 2500 ms.
  void enum_step(udp::endpoint to, std::vector<std::uint8_t> q, int left, EnumTiming t,
                 std::shared_ptr<Waiter> waiter) {
    if (closed) return;
    if (left > 0) {
      send_query(to, q);
      --left;
    }
    enum_timer.expires_after(std::chrono::milliseconds(left > 0 ? t.interval_ms : t.tail_ms));
    enum_timer.async_wait([this, to, q, left, t, waiter](const asio::error_code& ec) {
      // Reached with an error when shutdown() or a caller that ran out of time cancels the timer.
      if (closed || ec) {
        enumerating = false;
        waiter->finish(ERR_FAIL);
        return;
      }
      if (left > 0) {
        enum_step(to, q, left, t, waiter);
        return;
      }
      // Answers after this are no longer wanted: the socket closes.
      enumerating = false;
      asio::error_code ignore;
      // A further enumerate() fails until open_device() has opened the socket again.
      udp_socket.close(ignore);
      waiter->finish(OK);
    });
  }

  // Ends the connection in whatever state it is. During the handshake the caller of connect() gets
  // the failure and the handler hears nothing; once connected the handler gets
  // kMsgTerminateSession. The flags are cleared first, so when a read and a write both fail the
  // end is reported once.
  void drop_connection() {
    asio::error_code ec;
    socket.close(ec);
    queue.fail_all(ERR_NOCONNECTION);
    connect_timer.cancel();
    if (handshaking) {
      handshaking = false;
      if (connect_waiter) connect_waiter->finish(ERR_NOCONNECTION);
      return;
    }
    if (connected) {
      connected = false;
      link_up = false;
      call(kMsgTerminateSession, nullptr);
    }
  }

  void write_next() {
    if (queue.writes.empty() || !socket.is_open()) {
      queue.writing = false;
      return;
    }
    queue.writing = true;
    // The buffer points into the front element, which stays in place until the completion pops it;
    // adding to the back of a deque does not move existing elements.
    asio::async_write(socket, asio::buffer(queue.writes.front().bytes),
                      [this](const asio::error_code& ec, std::size_t) {
                        // Empty when drop_connection() failed the queued frames while this write
                        // was pending.
                        if (closed || queue.writes.empty()) return;
                        Write w = queue.pop();
                        if (w.waiter) w.waiter->finish(ec ? ERR_NOCONNECTION : OK);
                        if (ec) {
                          drop_connection();
                          return;
                        }
                        write_next();
                      });
  }

  void queue_write(Write w) {
    queue.push(std::move(w));
    // With a write in flight the frame just stays queued, and the completion goes on to it. Two
    // overlapping async_write calls on one socket could mix their bytes.
    if (!queue.writing) write_next();
  }

  // One read may bring part of a frame or several at once. The reader keeps the rest between
  // reads, and the loop takes out every frame that is complete.
  void read_frames() {
    socket.async_read_some(asio::buffer(tcp_buf), [this](const asio::error_code& ec, std::size_t n) {
      if (closed || is_aborted(ec)) return;
      if (ec) {
        drop_connection();
        return;
      }
      reader.append(tcp_buf.data(), n);
      std::vector<std::uint8_t> frame;
      while (reader.next(frame)) {
        if (handshaking) {
          std::uint32_t player = 0;
          // The first frame has to be the accept of the host; anything else ends the attempt.
          if (!parse_accept(frame.data(), frame.size(), player)) {
            drop_connection();
            return;
          }
          handshaking = false;
          connected = true;
          link_up = true;
          connect_timer.cancel();
          // link_up is set before the caller is released, so connected() already holds when
          // connect() returns OK. Frames that came in the same read as the accept are handled by
          // the following rounds of the loop.
          connect_waiter->finish(OK);
          continue;
        }
        // The message points into frame, which the next round reuses, so the handler must copy
        // what it wants to keep.
        ReceiveMsg msg{0, frame.data(), frame.size()};
        call(kMsgReceive, &msg);
        // The handler may have closed the client during the call; the remaining frames are then
        // dropped.
        if (closed || !connected) return;
      }
      if (reader.bad()) {
        drop_connection();
        return;
      }
      read_frames();
    });
  }

  // One attempt at a time, and not while a socket is still open. The waiter is finished later, by
  // the accept frame, by drop_connection() or by shutdown().
  void start_connect(tcp::endpoint ep, Guid app, int wait_ms, std::shared_ptr<Waiter> waiter) {
    if (closed || handshaking || connected || socket.is_open()) {
      waiter->finish(ERR_FAIL);
      return;
    }
    connect_waiter = waiter;
    handshaking = true;
    // One timer covers both the TCP connect and the wait for the accept, so a host that takes the
    // connection but never answers is given up too.
    connect_timer.expires_after(std::chrono::milliseconds(wait_ms));
    connect_timer.async_wait([this](const asio::error_code& ec) {
      if (closed || ec || !handshaking) return;
      drop_connection();
    });
    socket.async_connect(ep, [this, app](const asio::error_code& ec) {
      if (closed || !handshaking) return;
      if (ec) {
        drop_connection();
        return;
      }
      asio::error_code lec;
      const tcp::endpoint local = socket.local_endpoint(lec);
      if (!lec) local_port = local.port();
      const std::vector<std::uint8_t> hello = make_connect(app);
      // The hello goes through the queue with no waiter of its own, since connect() waits for the
      // accept and not for this write.
      queue_write({make_frame(hello.data(), hello.size()), nullptr});
      read_frames();
    });
  }
};

Client::Client(Handler handler) : state_(std::make_shared<State>()) {
  // The handler must be in place before the thread starts, because the io thread reads it without
  // a lock.
  state_->handler = std::move(handler);
  start_thread(state_, thread_);
}

Client::~Client() { close(); }

bool Client::started() const { return state_ && state_->running; }

// Calls that block refuse to run on this thread: they would wait for work that only this same
// thread can do.
bool Client::on_io_thread() const { return thread_.joinable() && thread_.get_id() == std::this_thread::get_id(); }

void Client::close() { stop_thread(state_, thread_); }

long Client::open_device() {
  if (!started()) return ERR_FAIL;
  std::shared_ptr<State> s = state_;
  auto waiter = std::make_shared<Waiter>();
  asio::post(s->io, [s, waiter] {
    asio::error_code ec;
    // A socket that is already open counts as success. Otherwise it is bound to port 0, which lets
    // the system choose a port.
    if (!s->udp_socket.is_open()) {
      s->udp_socket.open(udp::v4(), ec);
      if (!ec) s->udp_socket.bind(udp::endpoint(udp::v4(), 0), ec);
    }
    waiter->finish(ec ? ERR_SOCKET : OK);
  });
  return on_io_thread() ? ERR_FAIL : waiter->wait(kConnectWaitMs);
}

long Client::enumerate(const std::string& host, std::uint16_t port, const Guid& application,
                       const EnumTiming& timing) {
  if (!started() || on_io_thread()) return ERR_FAIL;
  // No host name means the query goes to the broadcast address and any host on the local network
  // may answer.
  const bool broadcast = host.empty();
  asio::ip::address_v4 target;
  if (broadcast) {
    target = asio::ip::address_v4::broadcast();
  } else {
    // The name is looked up on the calling thread with a context of its own, so a slow lookup does
    // not hold up the io thread. The first IPv4 result is used.
    asio::io_context lookup;
    udp::resolver resolver(lookup);
    asio::error_code ec;
    const auto results = resolver.resolve(udp::v4(), host, std::to_string(port), ec);
    if (ec || results.empty()) return ERR_HOSTNAME;
    target = results.begin()->endpoint().address().to_v4();
  }
  EnumTiming t = timing;
  // At least one query is sent, and negative times count as 0.
  t.queries = std::max(1, t.queries);
  t.interval_ms = std::max(0, t.interval_ms);
  t.tail_ms = std::max(0, t.tail_ms);
  std::shared_ptr<State> s = state_;
  auto waiter = std::make_shared<Waiter>();
  const udp::endpoint to(target, port);
  asio::post(s->io, [s, waiter, to, application, broadcast, t] {
    if (s->closed || !s->udp_socket.is_open() || s->enumerating) {
      waiter->finish(ERR_FAIL);
      return;
    }
    if (broadcast) {
      asio::error_code ec;
      // The system refuses to send to the broadcast address on a socket without this option.
      s->udp_socket.set_option(asio::socket_base::broadcast(true), ec);
    }
    s->enumerating = true;
    s->enum_app = application;
    s->receive_answers();
    s->enum_step(to, make_query(application), t.queries, t, waiter);
  });
  // Longer than the steps themselves need: 3 queries at 500 ms with a tail of 1500 ms take 2500
  // ms, and the bound is 1500 + 1500 + 2000 = 5000 ms. ERR_TIMEDOUT therefore means the io thread
  // was held up, for instance by a slow handler.
  const int bound = t.queries * t.interval_ms + t.tail_ms + 2000;
  const long r = waiter->wait(bound);
  if (r == ERR_TIMEDOUT) {
    // Stop it here so no answer comes in after the caller has moved on.
    asio::post(s->io, [s] {
      s->enumerating = false;
      s->enum_timer.cancel();
      asio::error_code ec;
      s->udp_socket.close(ec);
    });
  }
  return r;
}

long Client::connect(const std::string& ip, std::uint16_t port, const Guid& application, int wait_ms) {
  if (!started() || on_io_thread() || port == 0) return ERR_FAIL;
  asio::error_code ec;
  // Takes a dotted IPv4 address only; a host name gives ERR_INVALIDPARAM, as nothing is looked up
  // here.
  const asio::ip::address_v4 addr = asio::ip::make_address_v4(ip, ec);
  if (ec) return ERR_INVALIDPARAM;
  std::shared_ptr<State> s = state_;
  auto waiter = std::make_shared<Waiter>();
  const tcp::endpoint ep(addr, port);
  asio::post(s->io, [s, ep, application, wait_ms, waiter] { s->start_connect(ep, application, wait_ms, waiter); });
  // A second longer than the timer on the io thread, so that a silent host is normally reported by
  // that timer as ERR_NOCONNECTION and not as ERR_TIMEDOUT.
  const long r = waiter->wait(wait_ms + 1000);
  if (r != OK) {
    asio::post(s->io, [s] {
      if (s->handshaking) s->drop_connection();
    });
  }
  return r;
}

bool Client::connected() const { return state_ && state_->link_up; }

std::uint16_t Client::local_port() const { return state_ && state_->link_up ? state_->local_port.load() : 0; }

// Sends one frame of 1 to kMaxFrame bytes. Off the io thread, OK means the whole frame was handed
// to the socket, not that the host has read it; after ERR_TIMEDOUT the frame stays queued and may
// still go out.
long Client::send(const void* data, std::size_t size, int wait_ms) {
  if (!data || size == 0 || size > kMaxFrame) return ERR_INVALIDPARAM;
  if (!connected()) return ERR_NOCONNECTION;
  std::shared_ptr<State> s = state_;
  std::vector<std::uint8_t> frame = make_frame(data, size);
  // Called from the handler, so waiting is impossible: OK here means only that the frame is
  // queued.
  if (on_io_thread()) {
    if (!s->connected) return ERR_NOCONNECTION;
    s->queue_write({std::move(frame), nullptr});
    return OK;
  }
  auto waiter = std::make_shared<Waiter>();
  asio::post(s->io, [s, waiter, frame = std::move(frame)]() mutable {
    // Checked again, because the connection may have ended between the test above and this step.
    if (s->closed || !s->connected) {
      waiter->finish(ERR_NOCONNECTION);
      return;
    }
    s->queue_write({std::move(frame), waiter});
  });
  return waiter->wait(wait_ms);
}

// ======================= host =======================

namespace {

// Declared ahead because a Peer holds an iterator into a list of Peers.
struct Peer;
using PeerList = std::list<std::shared_ptr<Peer>>;

// One connection at the host. It stands in the list of unjoined connections until its hello is
// accepted, then in the player map. Pending operations hold a reference as well, so it outlives
// its removal from both until they have completed.
struct Peer {
  explicit Peer(asio::io_context& io) : socket(io), timer(io) {}
  tcp::socket socket;
  asio::steady_timer timer;
  FrameReader reader;
  std::array<std::uint8_t, 8192> buf{};
  WriteQueue queue;
  std::uint32_t player = 0;  // 0 until it joined
  std::string ip;
  std::uint16_t port = 0;
  bool unjoined = false;        // in the host's list of connections without hello
  // While the host's handler takes in the player (CREATE_PLAYER), what is
  // queued for it waits: the client hears that it joined only once the
  // handler knows the player, so a reply to a send the client makes at once
  // finds it in the handler's lists.
  bool joining = false;
  // Valid only while unjoined is true. List iterators survive the insertion and removal of other
  // entries, so a peer can be taken out without a search.
  PeerList::iterator unjoined_at;
};

std::string accept_error_text(const asio::error_code& ec) {
  if (!is_system_error(ec)) return "error " + std::to_string(ec.value());
  return userfile::error_text(ec.value());
}

// Accept failures that more descriptors or memory would cure; anything else
// is retried after a pause as well, but never sheds a connection.
bool out_of_resources(const asio::error_code& ec) {
  if (!is_system_error(ec)) return false;
  // EMFILE is the limit of the process and ENFILE that of the whole system; the other two report a
  // lack of memory.
  const int v = ec.value();
  return v == EMFILE || v == ENFILE || v == ENOBUFS || v == ENOMEM;
}

}  // namespace

// Accepts connections, takes in players and answers queries, all on the io thread. Other threads
// read players, local_player and local_ip under the mutex and the atomics without it; the
// remaining members belong to the io thread.
struct Host::State : IoBase {
  tcp::acceptor acceptor{io};
  udp::socket udp_socket{io};
  std::array<std::uint8_t, 2048> udp_buf{};
  udp::endpoint from;
  // Built once in host() and sent unchanged for each query that is let through.
  std::vector<std::uint8_t> answer;
  Guid app{};
  HostLimits limits;  // io thread only
  // Connections that have not said hello, oldest first (io thread only).
  PeerList unjoined;
  // A descriptor held back for the moment none is left: given up, it lets
  // one more connection in when the process has run out.
  int spare_fd = -1;
  // A failed accept waits on this before it is tried again.
  asio::steady_timer accept_timer{io};
  bool accept_paused = false;
  bool awaiting_connection = false;  // the listening socket is watched instead
  int backoff_ms = 0;  // the pause after the next failure; 0 while accepts succeed
  std::atomic<std::uint64_t> accept_failures{0};
  std::atomic<std::uint64_t> unjoined_closed{0};
  std::atomic<std::uint64_t> slow_dropped{0};
  mutable std::mutex mutex;  // guards what callers read below
  std::map<std::uint32_t, std::shared_ptr<Peer>> players;
  std::uint32_t local_player = 0;
  std::string local_ip;
  // Only counts upward, so the id of a player who left is not given out again before the counter
  // has gone round all 32 bits.
  std::uint32_t next_id = 1;
  std::atomic<std::uint16_t> tcp_port{0};
  std::atomic<std::uint16_t> enum_port{0};
  std::atomic<bool> hosting{false};

  ~State() { release_spare(); }

  void shutdown() {
    closed = true;
    asio::error_code ec;
    acceptor.close(ec);
    udp_socket.close(ec);
    accept_timer.cancel();
    release_spare();
    for (const auto& p : unjoined) {
      p->socket.close(ec);
      p->timer.cancel();
      p->queue.fail_all(ERR_NOCONNECTION);
      // Cleared before the list is, so forget_unjoined() cannot use an iterator into an emptied
      // list.
      p->unjoined = false;
    }
    unjoined.clear();
    // Callers on other threads may be looking up a player right now. The handler gets no
    // kMsgDestroyPlayer for the players removed here.
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& [id, p] : players) {
      p->socket.close(ec);
      p->timer.cancel();
      p->queue.fail_all(ERR_NOCONNECTION);
    }
    players.clear();
    hosting = false;
    work.reset();
  }

  void hold_spare() {
    // Does nothing while one is held. If none can be opened it stays at -1 and is tried again
    // after the next accepted connection.
    if (spare_fd < 0) spare_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  void release_spare() {
    if (spare_fd >= 0) ::close(spare_fd);
    spare_fd = -1;
  }

  // Non-zero, never kNoPlayer, unused in this session (mutex held).
  std::uint32_t allocate_id() {
    for (;;) {
      const std::uint32_t id = next_id++;
      // After the highest 32-bit value the counter wraps to 0, which is skipped because it marks a
      // peer that has not joined.
      if (id == 0 || id == kNoPlayer || id == local_player || players.count(id)) continue;
      return id;
    }
  }

  void answer_queries() {
    udp_socket.async_receive_from(asio::buffer(udp_buf), from, [this](const asio::error_code& ec, std::size_t n) {
      if (closed || is_aborted(ec) || !udp_socket.is_open()) return;
      Query q;
      if (!ec && parse_query(udp_buf.data(), n, q) && q.application == app && from.address().is_v4()) {
        PeerMsg msg{from.address().to_string(), from.port()};
        // The handler can keep the host hidden from this sender: on a negative result no answer
        // goes out.
        const long r = call(kMsgEnumHostsQuery, &msg);
        if (closed) return;
        asio::error_code send_ec;
        if (r >= 0) udp_socket.send_to(asio::buffer(answer), from, 0, send_ec);
      }
      answer_queries();
    });
  }

  void accept_next() {
    // Keeps a single accept outstanding. While paused or only watching the socket, the timer or
    // the wait starts the next one.
    if (closed || accept_paused || awaiting_connection || !acceptor.is_open()) return;
    auto peer = std::make_shared<Peer>(io);
    acceptor.async_accept(peer->socket, [this, peer](const asio::error_code& ec) {
      if (closed || is_aborted(ec) || !acceptor.is_open()) return;
      if (ec) {
        accept_failed(ec);
        return;
      }
      // Logged once after a run of failures; only a connection that really got in resets the
      // pause.
      if (backoff_ms) {
        log_line("session host: accepting connections again");
        backoff_ms = 0;
      }
      // Takes the spare descriptor back if accept_failed() had to give it up for this connection.
      hold_spare();
      start_peer(peer);
      accept_next();
    });
  }

  // A failed accept is never tried again at once: with no descriptor left
  // the listening socket stays readable and an immediate retry would spin.
  // The kernel refuses an accept for want of a descriptor before it looks
  // for a connection, so while none is waiting the host only watches for
  // one. For a connection that waits, a connection that has not said hello
  // is given up first, then the spare descriptor; only when neither is left
  // does the host pause, each time longer, so the connection gets in soon
  // after a descriptor comes free.
  void accept_failed(const asio::error_code& ec) {
    ++accept_failures;
    if (out_of_resources(ec)) {
      if (!connection_waiting()) {
        await_connection();
        return;
      }
      if (!unjoined.empty()) {
        // The front has waited longest. Closing it frees one descriptor, which the accept that
        // follows can use.
        close_unjoined(unjoined.front());
        accept_next();
        return;
      }
      if (spare_fd >= 0) {
        release_spare();
        accept_next();
        return;
      }
    }
    if (!backoff_ms) {
      // Only the first failure of a run is logged; the ones after it just lengthen the pause.
      log_line("session host: cannot accept connections (" + accept_error_text(ec) + "); trying again after a pause");
      backoff_ms = kAcceptBackoffMinMs;
    } else {
      // Starting from the minimum m the pauses are m, 2m, 4m and so on, held at the maximum.
      backoff_ms = std::min(backoff_ms * 2, kAcceptBackoffMaxMs);
    }
    accept_paused = true;
    accept_timer.expires_after(std::chrono::milliseconds(backoff_ms));
    accept_timer.async_wait([this](const asio::error_code&) { resume_accept(); });
  }

  bool connection_waiting() {
    pollfd p{acceptor.native_handle(), POLLIN, 0};
    // A timeout of 0 makes this a look and not a wait, and poll() needs no descriptor of its own.
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
  }

  void await_connection() {
    // Stops accept_next() from starting an accept beside the wait; it is cleared as soon as the
    // wait completes, before accept_next() is called again.
    awaiting_connection = true;
    acceptor.async_wait(tcp::acceptor::wait_read, [this](const asio::error_code& ec) {
      awaiting_connection = false;
      if (closed || is_aborted(ec) || !acceptor.is_open()) return;
      accept_next();
    });
  }

  // Ends a pause early (a player leaving frees a descriptor) or after it.
  void resume_accept() {
    if (closed || !accept_paused) return;
    // Cleared before accept_next(), which starts nothing while it is set.
    accept_paused = false;
    accept_timer.cancel();
    accept_next();
  }

  void forget_unjoined(Peer& peer) {
    // May be called for a peer that is no longer in the list; the flag tells whether the iterator
    // can be used.
    if (!peer.unjoined) return;
    unjoined.erase(peer.unjoined_at);
    peer.unjoined = false;
  }

  // Takes the pointer by value: callers pass unjoined.front(), and a reference to that element
  // would dangle once drop_peer() erases it.
  void close_unjoined(std::shared_ptr<Peer> peer) {
    ++unjoined_closed;
    drop_peer(peer);
  }

  void start_peer(const std::shared_ptr<Peer>& peer) {
    asio::error_code ec;
    const tcp::endpoint remote = peer->socket.remote_endpoint(ec);
    // The remote address cannot be read when the other side is already gone. Such a connection is
    // closed before it enters any list, so it is neither counted nor reported.
    if (ec || !remote.address().is_v4()) {
      peer->socket.close(ec);
      return;
    }
    peer->ip = remote.address().to_string();
    peer->port = remote.port();
    // Whoever connects without saying hello holds a descriptor: only so many
    // may wait, and the one that has waited longest goes first.
    while (!unjoined.empty() && unjoined.size() >= std::max<std::size_t>(1, limits.max_unjoined))
      close_unjoined(unjoined.front());
    // Added at the end, which keeps the oldest at the front. With a limit of 8 and 8 waiting, the
    // loop above closes one and this becomes the eighth again; a limit of 0 still leaves room for
    // one.
    peer->unjoined_at = unjoined.insert(unjoined.end(), peer);
    peer->unjoined = true;
    peer->timer.expires_after(std::chrono::milliseconds(limits.hello_ms));
    peer->timer.async_wait([this, peer](const asio::error_code& tec) {
      // Cancelled when the peer joins or is dropped; the test of player covers an expiry that was
      // already on its way when the hello came in.
      if (closed || tec || peer->player) return;
      close_unjoined(peer);
    });
    read_frames(peer);
  }

  // Closes a peer in any state. One without a hello just leaves the list; a player leaves the map
  // and is reported to the handler. A repeated call finds the peer in neither place and reports
  // nothing, so a failed read and a failed write may both end here.
  void drop_peer(const std::shared_ptr<Peer>& peer) {
    asio::error_code ec;
    peer->socket.close(ec);
    peer->timer.cancel();
    peer->queue.fail_all(ERR_NOCONNECTION);
    // Its descriptor is free again: a paused accept need not wait longer.
    resume_accept();
    if (peer->unjoined) {
      forget_unjoined(*peer);
      return;
    }
    std::uint32_t gone = 0;
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = players.find(peer->player);
      if (it != players.end() && it->second == peer) {
        players.erase(it);
        gone = peer->player;
      }
    }
    // Called after the lock is released, because the handler may ask for players() or
    // player_address(), which take the same mutex and would deadlock.
    if (gone) {
      PlayerMsg msg{gone};
      call(kMsgDestroyPlayer, &msg);
    }
  }

  void write_next(const std::shared_ptr<Peer>& peer) {
    // While the peer is joining, frames only collect; join() starts the writing afterwards.
    if (peer->joining || peer->queue.writes.empty() || !peer->socket.is_open()) {
      peer->queue.writing = false;
      return;
    }
    peer->queue.writing = true;
    asio::async_write(peer->socket, asio::buffer(peer->queue.writes.front().bytes),
                      [this, peer](const asio::error_code& ec, std::size_t) {
                        if (closed || peer->queue.writes.empty()) return;
                        Write w = peer->queue.pop();
                        if (w.waiter) w.waiter->finish(ec ? ERR_NOCONNECTION : OK);
                        if (ec) {
                          drop_peer(peer);
                          return;
                        }
                        write_next(peer);
                      });
  }

  // False when the frame would take the peer past its limits: the peer is
  // then closed at once and leaves the session as if it had gone (the leave
  // is reported from the io loop, never from inside the caller's handler).
  bool queue_write(const std::shared_ptr<Peer>& peer, Write w) {
    const WriteQueue& q = peer->queue;
    // Both sums include the frame being written and the new one: with a limit of 4 frames and 4 in
    // the queue, a fifth drops the peer.
    if (q.writes.size() + 1 > limits.max_queued_frames || q.bytes + w.bytes.size() > limits.max_queued_bytes) {
      ++slow_dropped;
      char line[256];
      std::snprintf(line, sizeof line,
                    "session host: player %u at %s:%u dropped: it does not read what is sent to it "
                    "(%zu bytes in %zu frames waiting, limits %zu bytes and %zu frames)",
                    static_cast<unsigned>(peer->player), peer->ip.c_str(), static_cast<unsigned>(peer->port),
                    q.bytes + w.bytes.size(), q.writes.size() + 1, limits.max_queued_bytes,
                    limits.max_queued_frames);
      log_line(line);
      if (w.waiter) w.waiter->finish(ERR_NOCONNECTION);
      asio::error_code ec;
      // Closed before the posted drop runs, so that sends and reads in between already see the
      // peer as gone.
      peer->socket.close(ec);
      peer->queue.fail_all(ERR_NOCONNECTION);
      asio::post(io, [this, peer] {
        if (!closed) drop_peer(peer);
      });
      return false;
    }
    peer->queue.push(std::move(w));
    if (!peer->queue.writing) write_next(peer);
    return true;
  }

  // The first frame of a connection: its hello. True when it joined.
  bool join(const std::shared_ptr<Peer>& peer, const std::vector<std::uint8_t>& frame) {
    Query q;
    // On false the caller drops the peer, which is still in the unjoined list at that point, so
    // the handler gets no kMsgDestroyPlayer for it.
    if (!parse_connect(frame.data(), frame.size(), q) || q.application != app) return false;
    PeerMsg ask{peer->ip, peer->port};
    // A negative result turns the connection away. The handler may also have closed the host in
    // this call, and then nothing below may run.
    if (call(kMsgIndicateConnect, &ask) < 0 || closed) return false;
    // Has to come before the peer enters the map: drop_peer() looks at this flag first and would
    // otherwise take a player for an unjoined connection and not report that it left.
    forget_unjoined(*peer);
    peer->timer.cancel();
    {
      std::lock_guard<std::mutex> lock(mutex);
      peer->player = allocate_id();
      players[peer->player] = peer;
    }
    // The accept goes first in the queue, before whatever the handler sends
    // the new player, and leaves once the handler has returned.
    const std::vector<std::uint8_t> ok = make_accept(peer->player);
    // Set before the accept is queued, since queue_write() would start sending it at once.
    peer->joining = true;
    queue_write(peer, {make_frame(ok.data(), ok.size()), nullptr});
    PlayerMsg msg{peer->player};
    call(kMsgCreatePlayer, &msg);
    peer->joining = false;
    // Sends the accept and, behind it, whatever the handler queued for the player during the call.
    if (!closed && !peer->queue.writing) write_next(peer);
    return true;
  }

  void read_frames(const std::shared_ptr<Peer>& peer) {
    peer->socket.async_read_some(asio::buffer(peer->buf), [this, peer](const asio::error_code& ec, std::size_t n) {
      if (closed || is_aborted(ec) || !peer->socket.is_open()) return;
      if (ec) {
        drop_peer(peer);
        return;
      }
      peer->reader.append(peer->buf.data(), n);
      std::vector<std::uint8_t> frame;
      while (peer->reader.next(frame)) {
        // Without an id the peer has not joined, so this frame is taken as its hello. Frames
        // behind it in the same read are already delivered as data from the new player.
        if (!peer->player) {
          if (!join(peer, frame)) {
            if (!closed) drop_peer(peer);
            return;
          }
        } else {
          ReceiveMsg msg{peer->player, frame.data(), frame.size()};
          call(kMsgReceive, &msg);
        }
        // A send from the handler may have taken this peer past its limits and closed its socket;
        // the frames still in the reader are then not delivered.
        if (closed || !peer->socket.is_open()) return;
      }
      if (peer->reader.bad()) {
        drop_peer(peer);
        return;
      }
      read_frames(peer);
    });
  }
};

Host::Host(Handler handler) : state_(std::make_shared<State>()) {
  state_->handler = std::move(handler);
  start_thread(state_, thread_);
}

Host::~Host() { close(); }

bool Host::started() const { return state_ && state_->running; }

bool Host::on_io_thread() const { return thread_.joinable() && thread_.get_id() == std::this_thread::get_id(); }

void Host::close() { stop_thread(state_, thread_); }

long Host::open_device() {
  if (!started() || on_io_thread()) return ERR_FAIL;
  std::shared_ptr<State> s = state_;
  auto waiter = std::make_shared<Waiter>();
  asio::post(s->io, [s, waiter] {
    asio::error_code ec;
    if (!s->acceptor.is_open()) {
      s->acceptor.open(tcp::v4(), ec);
      if (!ec) s->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
      // Port 0 lets the system choose. The chosen port is read back below and reaches clients
      // inside the answers to their queries.
      if (!ec) s->acceptor.bind(tcp::endpoint(tcp::v4(), 0), ec);
      if (!ec) s->acceptor.listen(asio::socket_base::max_listen_connections, ec);
      if (!ec) s->tcp_port = s->acceptor.local_endpoint(ec).port();
      // Closed again after a failure, so a later open_device() starts afresh instead of finding a
      // half-prepared socket open. Connections made before host() wait in the backlog, as
      // accepting starts there.
      if (ec) s->acceptor.close();
      if (!ec) s->hold_spare();
    }
    waiter->finish(ec ? ERR_SOCKET : OK);
  });
  return waiter->wait(kConnectWaitMs);
}

long Host::host(const Guid& application, const Guid& instance, const std::string& session_name,
                std::uint16_t enum_port) {
  if (!started() || on_io_thread()) return ERR_FAIL;
  std::shared_ptr<State> s = state_;
  auto waiter = std::make_shared<Waiter>();
  const std::string local_ip = first_interface_ipv4();
  asio::post(s->io, [s, waiter, application, instance, session_name, enum_port, local_ip] {
    // Needs open_device() first, and a Host hosts one session: hosting goes back to false only in
    // shutdown().
    if (s->closed || !s->acceptor.is_open() || s->hosting) {
      waiter->finish(ERR_FAIL);
      return;
    }
    asio::error_code ec;
    s->udp_socket.open(udp::v4(), ec);
    if (!ec) s->udp_socket.bind(udp::endpoint(udp::v4(), enum_port), ec);
    // Read back from the socket, so enum_port() gives the real port when 0 was asked for.
    if (!ec) s->enum_port = s->udp_socket.local_endpoint(ec).port();
    if (ec) {
      asio::error_code ignore;
      s->udp_socket.close(ignore);
      waiter->finish(ERR_SOCKET);
      return;
    }
    s->app = application;
    Answer a;
    a.port = s->tcp_port;
    a.application = application;
    a.instance = instance;
    a.session_name = session_name;
    s->answer = make_answer(a);
    {
      std::lock_guard<std::mutex> lock(s->mutex);
      s->local_ip = local_ip;
      // Taken from the same counter as the ids of joining players, so the two cannot clash.
      s->local_player = s->allocate_id();
    }
    s->hosting = true;
    s->answer_queries();
    s->accept_next();
    waiter->finish(OK);
    // The host's own player is the session's first.
    asio::post(s->io, [s] {
      PlayerMsg msg{s->local_player};
      s->call(kMsgCreatePlayer, &msg);
    });
  });
  return waiter->wait(kConnectWaitMs);
}

void Host::set_limits(const HostLimits& limits) {
  if (!state_) return;
  std::shared_ptr<State> s = state_;
  // Returns without waiting. New limits apply to later connections and later sends; what is
  // already waiting is not cut down at once.
  asio::post(s->io, [s, limits] { s->limits = limits; });
}

// The counters are read one after the other, so they need not belong to the same moment. After
// close() they are all 0.
HostStats Host::stats() const {
  HostStats out;
  if (!state_) return out;
  out.accept_failures = state_->accept_failures;
  out.unjoined_closed = state_->unjoined_closed;
  out.slow_dropped = state_->slow_dropped;
  return out;
}

std::uint16_t Host::tcp_port() const { return state_ ? state_->tcp_port.load() : 0; }
std::uint16_t Host::enum_port() const { return state_ ? state_->enum_port.load() : 0; }

std::uint32_t Host::local_player() const {
  if (!state_) return 0;
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->local_player;
}

// Leaves ip and port untouched when it returns false. The host's own player is not in the map;
// local_address() serves for that one.
bool Host::player_address(std::uint32_t player, std::string& ip, std::uint16_t& port) const {
  if (!state_) return false;
  std::lock_guard<std::mutex> lock(state_->mutex);
  auto it = state_->players.find(player);
  if (it == state_->players.end()) return false;
  ip = it->second->ip;
  port = it->second->port;
  return true;
}

bool Host::local_address(std::string& ip, std::uint16_t& port) const {
  if (!state_ || !state_->hosting) return false;
  std::lock_guard<std::mutex> lock(state_->mutex);
  ip = state_->local_ip;
  port = state_->tcp_port;
  return true;
}

// Ids of joined players in ascending order, as the map keeps them; the host's own player is not
// among them.
std::vector<std::uint32_t> Host::players() const {
  std::vector<std::uint32_t> out;
  if (!state_) return out;
  std::lock_guard<std::mutex> lock(state_->mutex);
  for (const auto& entry : state_->players) out.push_back(entry.first);
  return out;
}

long Host::send_to(std::uint32_t player, const void* data, std::size_t size, int wait_ms) {
  if (!data || size == 0 || size > kMaxFrame) return ERR_INVALIDPARAM;
  if (!started()) return ERR_NOCONNECTION;
  std::shared_ptr<State> s = state_;
  // A reference is kept past the lock, so the peer stays alive even if it leaves before the posted
  // step runs.
  std::shared_ptr<Peer> peer;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    auto it = s->players.find(player);
    if (it != s->players.end()) peer = it->second;
  }
  if (!peer) return ERR_INVALIDPLAYER;
  std::vector<std::uint8_t> frame = make_frame(data, size);
  if (on_io_thread()) {
    if (!peer->socket.is_open()) return ERR_NOCONNECTION;
    // From the handler, OK means queued. ERR_NOCONNECTION is also the answer when this very frame
    // takes the peer past its limits.
    return s->queue_write(peer, {std::move(frame), nullptr}) ? OK : ERR_NOCONNECTION;
  }
  auto waiter = std::make_shared<Waiter>();
  asio::post(s->io, [s, peer, waiter, frame = std::move(frame)]() mutable {
    if (s->closed || !peer->socket.is_open()) {
      waiter->finish(ERR_NOCONNECTION);
      return;
    }
    // The result can be ignored, because a refused frame has its waiter finished with
    // ERR_NOCONNECTION inside queue_write().
    s->queue_write(peer, {std::move(frame), waiter});
  });
  // After ERR_TIMEDOUT the frame stays in the queue; it counts towards the limits of the peer and
  // may still be delivered.
  return waiter->wait(wait_ms);
}

}  // namespace platform::net

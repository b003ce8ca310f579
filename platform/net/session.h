// Session transport: a client that finds hosts over UDP and joins one over
// TCP, and a host that answers those queries and keeps its players. Each
// object runs one io thread of its own; every event reaches the object's
// handler on that thread. The bytes are those of wire.h (see README.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/wire.h"

namespace platform::net {

// Results: 0 success, negative failure (plain longs, as the callers' own).
constexpr long make_result(std::uint32_t code) { return static_cast<long>(static_cast<std::int32_t>(code)); }
constexpr long OK = 0;
constexpr long ERR_FAIL = make_result(0x80004005u);
constexpr long ERR_INVALIDPARAM = make_result(0x80070057u);
constexpr long ERR_NOCONNECTION = make_result(0x80158100u);
constexpr long ERR_TIMEDOUT = make_result(0x80158110u);
constexpr long ERR_HOSTNAME = make_result(0x80158120u);
constexpr long ERR_INVALIDPLAYER = make_result(0x80158130u);
constexpr long ERR_SOCKET = make_result(0x80158140u);
constexpr bool failed_result(long r) { return r < 0; }

// What the handler gets with each event id of wire.h.
struct HostFoundMsg {  // kMsgEnumHostsResponse
  Guid application{};
  Guid instance{};
  std::string session_name;  // file code page bytes
  std::string address;       // dotted IPv4 the answer came from
  std::uint16_t port = 0;    // the session's TCP port
};
struct ReceiveMsg {  // kMsgReceive; data lives only during the call
  std::uint32_t sender = 0;  // the player who sent it (0 at a client: the host)
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};
struct PlayerMsg {  // kMsgCreatePlayer, kMsgDestroyPlayer
  std::uint32_t player = 0;
};
struct PeerMsg {  // kMsgEnumHostsQuery, kMsgIndicateConnect: a negative answer refuses
  std::string address;
  std::uint16_t port = 0;
};
// kMsgTerminateSession comes with a null message.

// Returns the result of the event; only the two PeerMsg events read it.
using Handler = std::function<long(std::uint32_t id, void* msg)>;

// The enumeration port that clients and hosts use unless told otherwise.
void set_default_enum_port(std::uint16_t port);
std::uint16_t default_enum_port();

// Test seam: while set, every enumeration query goes to the hook (on the
// client's io thread) instead of the network. Returns the previous hook.
using QueryHook = std::function<void(const std::string& address, std::uint16_t port,
                                     const std::vector<std::uint8_t>& datagram)>;
QueryHook set_query_hook(QueryHook hook);

// Where the session layer writes what an owner should know about but no
// caller is told of (a player dropped for not reading, connections refused
// for want of descriptors). Lines come on the io threads; the default sink
// writes them to stderr. Returns the previous sink.
using LogSink = std::function<void(const std::string& line)>;
LogSink set_log_sink(LogSink sink);

// True when IPv4 sockets can be made on this machine.
bool ipv4_available();

struct EnumTiming {
  int queries = kEnumQueries;
  int interval_ms = kEnumIntervalMs;
  int tail_ms = kEnumTailMs;
};

class Client {
 public:
  explicit Client(Handler handler);
  // Closes (see close()).
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // The io thread runs.
  bool started() const;
  // Opens the local UDP socket that enumeration uses.
  long open_device();
  // Sends timing.queries queries to host:port timing.interval_ms apart and
  // listens timing.tail_ms more; answers of the application with a port
  // reach the handler. An empty host broadcasts; a name must resolve to
  // IPv4 (ERR_HOSTNAME). Returns when the enumeration is over.
  long enumerate(const std::string& host, std::uint16_t port, const Guid& application, const EnumTiming& timing);
  // Joins the session at ip:port; waits at most wait_ms for the host's accept.
  long connect(const std::string& ip, std::uint16_t port, const Guid& application, int wait_ms = kConnectWaitMs);
  bool connected() const;
  // Local TCP port of the connection, 0 without one.
  std::uint16_t local_port() const;
  // Queues one frame; waits up to wait_ms until it is written, except on
  // the io thread, which only queues.
  long send(const void* data, std::size_t size, int wait_ms = kClientSendWaitMs);
  // Closes everything; no event reaches the handler afterwards. Joins the io
  // thread, except when called on it (then the thread ends by itself).
  void close();
  bool on_io_thread() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

// What a host holds for others before it sheds them.
struct HostLimits {
  // Connections that have not said hello; a new one closes the oldest.
  std::size_t max_unjoined = kMaxUnjoined;
  // How long a connection may take to say hello.
  int hello_ms = kConnectWaitMs;
  // Bytes and frames waiting to be written to one player; a player past
  // either is dropped as if it had left.
  std::size_t max_queued_bytes = kMaxQueuedBytes;
  std::size_t max_queued_frames = kMaxQueuedFrames;
};

// Counts since the host was made.
struct HostStats {
  std::uint64_t accept_failures = 0;  // accepts that failed (no descriptor, no memory, ...)
  std::uint64_t unjoined_closed = 0;  // connections closed before their hello
  std::uint64_t slow_dropped = 0;     // players dropped for a full send queue
};

class Host {
 public:
  explicit Host(Handler handler);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  bool started() const;
  // Takes effect for what happens after it (set it before open_device).
  void set_limits(const HostLimits& limits);
  HostStats stats() const;
  // Listens for players on a free TCP port of every IPv4 address.
  long open_device();
  // Answers queries for the application on enum_port (0: a free port) with
  // the session name (file code page bytes) and instance, and accepts
  // players. The host's own player is created (kMsgCreatePlayer) at once.
  long host(const Guid& application, const Guid& instance, const std::string& session_name,
            std::uint16_t enum_port);
  std::uint16_t tcp_port() const;
  std::uint16_t enum_port() const;
  std::uint32_t local_player() const;
  // The address of a remote player as the host sees it; false for anyone else.
  bool player_address(std::uint32_t player, std::string& ip, std::uint16_t& port) const;
  // The host's own address: its first IPv4 interface address that is not
  // the loopback one (else 127.0.0.1) and its TCP port; false before hosting.
  bool local_address(std::string& ip, std::uint16_t& port) const;
  // Remote players, in id order.
  std::vector<std::uint32_t> players() const;
  // As Client::send, to one remote player.
  long send_to(std::uint32_t player, const void* data, std::size_t size, int wait_ms = kHostSendWaitMs);
  void close();
  bool on_io_thread() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace platform::net

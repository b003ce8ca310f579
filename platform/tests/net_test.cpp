// The session wire format byte by byte, its readers on damaged input, and
// the transport over loopback (127.0.0.1 only; the broadcast path goes to
// the recording hook and never onto the network).
#include <gtest/gtest.h>

#include <asio.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/session.h"
#include "platform/net/wire.h"
#include "testsupport/deadlines.h"

namespace net = platform::net;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes bytes_of(std::initializer_list<int> list) {
  Bytes b;
  for (int v : list) b.push_back(static_cast<std::uint8_t>(v));
  return b;
}

Bytes ascii(const char* s) { return Bytes(s, s + std::strlen(s)); }

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kAppBytes = bytes_of({0x3B, 0xCB, 0xD4, 0x1A, 0x68, 0xAA, 0x9B, 0x49, 0x95, 0x12, 0xBE, 0x58, 0xCD,
                                  0x68, 0x52, 0x36});
const net::Guid kOther = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

}  // namespace

// ---- datagrams and handshake frames ----

TEST(NetWire, QueryAndConnectBytes) {
  EXPECT_EQ(Bytes(net::kAppGuidBytes.begin(), net::kAppGuidBytes.end()), kAppBytes);
  EXPECT_EQ(net::make_query(net::kAppGuidBytes), cat({ascii("LFEQ"), bytes_of({1, 0, 0, 0}), kAppBytes}));
  EXPECT_EQ(net::make_connect(net::kAppGuidBytes), cat({ascii("LFCN"), bytes_of({1, 0, 0, 0}), kAppBytes}));
  EXPECT_EQ(net::make_accept(0x01020304), cat({ascii("LFOK"), bytes_of({4, 3, 2, 1})}));
}

TEST(NetWire, AnswerBytes) {
  net::Answer a;
  a.port = 0x1234;
  a.application = net::kAppGuidBytes;
  a.instance = kOther;
  a.session_name = "s1";
  const Bytes expected = cat({ascii("LFEA"), bytes_of({1, 0, 0x34, 0x12}), kAppBytes,
                              Bytes(kOther.begin(), kOther.end()), bytes_of({2, 0}), ascii("s1")});
  EXPECT_EQ(net::make_answer(a), expected);
  net::Answer back;
  ASSERT_TRUE(net::parse_answer(expected.data(), expected.size(), back));
  EXPECT_EQ(back.port, 0x1234);
  EXPECT_EQ(back.instance, kOther);
  EXPECT_EQ(back.session_name, "s1");

  // A name over 255 bytes is cut, so the answer stays readable.
  a.session_name = std::string(300, 'n');
  const Bytes long_answer = net::make_answer(a);
  ASSERT_TRUE(net::parse_answer(long_answer.data(), long_answer.size(), back));
  EXPECT_EQ(back.session_name.size(), 255u);
}

TEST(NetWire, DamagedDatagramsAreRefused) {
  net::Answer a;
  a.port = 5;
  a.application = net::kAppGuidBytes;
  a.session_name = "abc";
  const Bytes good = net::make_answer(a);
  Bytes long_name = good;  // claims 256 bytes of name
  long_name[40] = 0;
  long_name[41] = 1;
  long_name.resize(net::kAnswerFixedSize + 256, 'x');
  Bytes other_version = good;
  other_version[4] = 2;
  Bytes other_magic = good;
  other_magic[3] = 'X';
  const struct {
    const char* what;
    Bytes bytes;
  } answers[] = {
      {"one byte short", Bytes(good.begin(), good.end() - 1)},
      {"one byte over", cat({good, bytes_of({0})})},
      {"name over 255", long_name},
      {"other version", other_version},
      {"other magic", other_magic},
      {"fixed part only", Bytes(good.begin(), good.begin() + 20)},
  };
  for (const auto& c : answers) {
    net::Answer out;
    EXPECT_FALSE(net::parse_answer(c.bytes.data(), c.bytes.size(), out)) << c.what;
  }

  const Bytes query = net::make_query(net::kAppGuidBytes);
  net::Query q;
  EXPECT_TRUE(net::parse_query(query.data(), query.size(), q));
  EXPECT_FALSE(net::parse_query(query.data(), query.size() - 1, q));
  const Bytes longer = cat({query, bytes_of({0})});
  EXPECT_FALSE(net::parse_query(longer.data(), longer.size(), q));
  std::uint32_t player = 0;
  const Bytes zero_player = net::make_accept(0);
  EXPECT_FALSE(net::parse_accept(zero_player.data(), zero_player.size(), player));
  const Bytes no_player = net::make_accept(net::kNoPlayer);
  EXPECT_FALSE(net::parse_accept(no_player.data(), no_player.size(), player));
}

// ---- frames ----

TEST(NetWire, FrameReaderCutsAStream) {
  const Bytes one = net::make_frame("abc", 3);
  EXPECT_EQ(one, cat({bytes_of({3, 0, 0, 0}), ascii("abc")}));
  const Bytes big(net::kMaxFrame, 'z');
  const Bytes stream = cat({one, net::make_frame(big.data(), big.size()), net::make_frame("x", 1)});

  // Fed in pieces of every awkward size, the same three frames come out.
  for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(5), std::size_t(4096), stream.size()}) {
    net::FrameReader reader;
    std::vector<Bytes> frames;
    Bytes f;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      reader.append(stream.data() + at, std::min(piece, stream.size() - at));
      while (reader.next(f)) frames.push_back(f);
    }
    EXPECT_FALSE(reader.bad());
    ASSERT_EQ(frames.size(), 3u) << piece;
    EXPECT_EQ(frames[0], ascii("abc"));
    EXPECT_EQ(frames[1], big);
    EXPECT_EQ(frames[2], ascii("x"));
  }
}

TEST(NetWire, FrameLengthOutsideTheRangeSpoilsTheStream) {
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"length 0", bytes_of({0, 0, 0, 0, 'a'})},
      {"length over the cap", bytes_of({0x01, 0x00, 0x01, 0x00, 'a'})},  // 65537
      {"huge length", bytes_of({0xFF, 0xFF, 0xFF, 0xFF})},
  };
  for (const auto& c : cases) {
    net::FrameReader reader;
    const Bytes good = net::make_frame("ok", 2);
    const Bytes stream = cat({good, c.bytes, good});
    reader.append(stream.data(), stream.size());
    Bytes f;
    EXPECT_TRUE(reader.next(f)) << c.what;  // the frame before it still counts
    EXPECT_FALSE(reader.next(f)) << c.what;
    EXPECT_TRUE(reader.bad()) << c.what;
    reader.append(good.data(), good.size());
    EXPECT_FALSE(reader.next(f)) << c.what;  // nothing more after a bad length
  }
}

// ---- records ----

TEST(NetRecords, TextRecordBytes) {
  const Bytes empty = net::make_text_record("");
  ASSERT_EQ(empty.size(), 260u);
  EXPECT_EQ(Bytes(empty.begin(), empty.begin() + 5), bytes_of({0x02, 0x14, 0, 0, 0}));

  const Bytes hello = net::make_text_record("你好");
  ASSERT_EQ(hello.size(), 260u);
  EXPECT_EQ(Bytes(hello.begin() + 4, hello.begin() + 9), bytes_of({0xC4, 0xE3, 0xBA, 0xC3, 0x00}));

  // 255 bytes of text at most, and never half a character.
  const Bytes long_text = net::make_text_record(std::string(300, 'a'));
  EXPECT_EQ(std::string(long_text.begin() + 4, long_text.begin() + 259), std::string(255, 'a'));
  EXPECT_EQ(long_text[259], 0);
  std::string wide;
  for (int i = 0; i < 128; ++i) wide += "你";  // 256 bytes in the file code page
  const Bytes cut = net::make_text_record(wide);
  std::string back;
  ASSERT_TRUE(net::read_text_record(cut.data(), cut.size(), back));
  EXPECT_EQ(back.size(), 127u * 3);  // 127 whole characters (254 bytes), UTF-8 again
  EXPECT_EQ(cut[4 + 254], 0);
}

TEST(NetRecords, CommandAndAddressRecordBytes) {
  Bytes cmd = bytes_of({0x01, 0x14, 0, 0, 0x78, 0x56, 0x34, 0x12});
  cmd.resize(32, 0);
  EXPECT_EQ(net::make_command_record(0x12345678), cmd);

  Bytes addr = bytes_of({0x03, 0x14, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
  Bytes ip = ascii("127.0.0.1");
  ip.resize(64, 0);
  Bytes port = ascii("40001");
  port.resize(16, 0);
  EXPECT_EQ(net::make_address_record("127.0.0.1", "40001"), cat({addr, ip, port}));
}

TEST(NetRecords, ReadersOnDamagedRecords) {
  std::uint32_t id = 0;
  const Bytes three = bytes_of({0x02, 0x14, 0});
  EXPECT_FALSE(net::record_id(three.data(), three.size(), id));

  // A text without its NUL is read to the end of the field, or of the data.
  Bytes full = bytes_of({0x02, 0x14, 0, 0});
  full.resize(260, 'b');
  std::string text;
  ASSERT_TRUE(net::read_text_record(full.data(), full.size(), text));
  EXPECT_EQ(text, std::string(256, 'b'));
  const Bytes shorter = cat({bytes_of({0x02, 0x14, 0, 0}), ascii("abc")});
  ASSERT_TRUE(net::read_text_record(shorter.data(), shorter.size(), text));
  EXPECT_EQ(text, "abc");
  const Bytes bare_id = bytes_of({0x02, 0x14, 0, 0});
  ASSERT_TRUE(net::read_text_record(bare_id.data(), bare_id.size(), text));
  EXPECT_EQ(text, "");

  const Bytes addr = net::make_address_record("10.0.0.3", "77");
  std::string ip, port;
  EXPECT_FALSE(net::read_address_record(addr.data(), addr.size() - 1, ip, port));
  EXPECT_TRUE(ip.empty() && port.empty());
  Bytes unterminated = addr;
  std::memset(unterminated.data() + 8, '9', 64);
  std::memset(unterminated.data() + 72, '8', 16);
  ASSERT_TRUE(net::read_address_record(unterminated.data(), unterminated.size(), ip, port));
  EXPECT_EQ(ip, std::string(64, '9'));
  EXPECT_EQ(port, std::string(16, '8'));
}

// ---- transport over loopback ----

namespace {

// Records the events a handler gets and lets the test wait for them.
class Events {
 public:
  struct Event {
    std::uint32_t id;
    std::uint32_t player;
    Bytes data;
    net::HostFoundMsg found;
  };

  net::Handler handler(long answer = 0) {
    return [this, answer](std::uint32_t id, void* msg) -> long {
      Event e{id, 0, {}, {}};
      if (id == net::kMsgCreatePlayer || id == net::kMsgDestroyPlayer)
        e.player = static_cast<net::PlayerMsg*>(msg)->player;
      if (id == net::kMsgReceive) {
        auto* r = static_cast<net::ReceiveMsg*>(msg);
        e.player = r->sender;
        e.data.assign(r->data, r->data + r->size);
      }
      if (id == net::kMsgEnumHostsResponse) e.found = *static_cast<net::HostFoundMsg*>(msg);
      std::lock_guard<std::mutex> lock(mutex_);
      events_.push_back(e);
      cv_.notify_all();
      return answer;
    };
  }

  // Waits (bounded) until n events of that id came; returns them.
  std::vector<Event> wait_for(std::uint32_t id, std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, lftest::state_wait(), [&] { return count(id) >= n; });
    return of(id);
  }
  std::vector<Event> of(std::uint32_t id) const {
    std::vector<Event> out;
    for (const Event& e : events_)
      if (e.id == id) out.push_back(e);
    return out;
  }
  std::vector<Event> snapshot(std::uint32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return of(id);
  }

 private:
  std::size_t count(std::uint32_t id) const { return of(id).size(); }
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Event> events_;
};

struct LoopbackHost {
  Events events;
  net::Host host{events.handler()};
  explicit LoopbackHost(const net::HostLimits& limits = {}) {
    host.set_limits(limits);
    EXPECT_EQ(host.open_device(), net::OK);
    EXPECT_EQ(host.host(net::kAppGuidBytes, kOther, "s1", 0), net::OK);
  }
};

}  // namespace

TEST(NetSession, FindJoinTalkAndEnd) {
  LoopbackHost h;
  ASSERT_NE(h.host.enum_port(), 0);
  ASSERT_NE(h.host.tcp_port(), 0);
  // The host's own player comes first.
  auto created = h.events.wait_for(net::kMsgCreatePlayer, 1);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].player, h.host.local_player());
  EXPECT_NE(h.host.local_player(), 0u);

  Events ce;
  net::Client client(ce.handler());
  ASSERT_EQ(client.open_device(), net::OK);
  ASSERT_EQ(client.enumerate("127.0.0.1", h.host.enum_port(), net::kAppGuidBytes, {}), net::OK);
  const auto found = ce.snapshot(net::kMsgEnumHostsResponse);
  ASSERT_GE(found.size(), 1u);
  EXPECT_LE(found.size(), 4u);  // at most one answer to each query
  EXPECT_EQ(found[0].found.address, "127.0.0.1");
  EXPECT_EQ(found[0].found.port, h.host.tcp_port());
  EXPECT_EQ(found[0].found.instance, kOther);
  EXPECT_EQ(found[0].found.session_name, "s1");

  ASSERT_EQ(client.connect("127.0.0.1", h.host.tcp_port(), net::kAppGuidBytes), net::OK);
  created = h.events.wait_for(net::kMsgCreatePlayer, 2);
  ASSERT_EQ(created.size(), 2u);
  const std::uint32_t remote = created[1].player;
  EXPECT_NE(remote, h.host.local_player());
  EXPECT_EQ(h.host.players(), std::vector<std::uint32_t>{remote});
  std::string ip;
  std::uint16_t port = 0;
  ASSERT_TRUE(h.host.player_address(remote, ip, port));
  EXPECT_EQ(ip, "127.0.0.1");
  EXPECT_EQ(port, client.local_port());
  EXPECT_FALSE(h.host.player_address(h.host.local_player(), ip, port));

  EXPECT_EQ(client.send("up", 2), net::OK);
  auto got = h.events.wait_for(net::kMsgReceive, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, ascii("up"));
  EXPECT_EQ(got[0].player, remote);
  EXPECT_EQ(h.host.send_to(remote, "down", 4), net::OK);
  got = ce.wait_for(net::kMsgReceive, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, ascii("down"));
  EXPECT_EQ(client.send("", 0), net::ERR_INVALIDPARAM);
  EXPECT_EQ(h.host.send_to(12345, "x", 1), net::ERR_INVALIDPLAYER);

  h.host.close();
  EXPECT_EQ(ce.wait_for(net::kMsgTerminateSession, 1).size(), 1u);
  EXPECT_FALSE(client.connected());
  EXPECT_EQ(client.send("x", 1), net::ERR_NOCONNECTION);
}

TEST(NetSession, ClientLeavingIsADestroyedPlayer) {
  LoopbackHost h;
  {
    Events ce;
    net::Client client(ce.handler());
    ASSERT_EQ(client.connect("127.0.0.1", h.host.tcp_port(), net::kAppGuidBytes), net::OK);
    h.events.wait_for(net::kMsgCreatePlayer, 2);
  }
  const auto gone = h.events.wait_for(net::kMsgDestroyPlayer, 1);
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0].player, h.events.snapshot(net::kMsgCreatePlayer)[1].player);
  EXPECT_TRUE(h.host.players().empty());
}

TEST(NetSession, AnotherApplicationIsNeitherAnsweredNorAccepted) {
  LoopbackHost h;
  Events ce;
  net::Client client(ce.handler());
  ASSERT_EQ(client.open_device(), net::OK);
  ASSERT_EQ(client.enumerate("127.0.0.1", h.host.enum_port(), kOther, {1, 0, 300}), net::OK);
  EXPECT_TRUE(ce.snapshot(net::kMsgEnumHostsResponse).empty());
  EXPECT_NE(client.connect("127.0.0.1", h.host.tcp_port(), kOther), net::OK);
  EXPECT_TRUE(h.host.players().empty());
}

TEST(NetSession, RefusedConnectionGetsNoPlayer) {
  Events he;
  net::Host host(he.handler(-1));  // refuses every query and connection
  ASSERT_EQ(host.open_device(), net::OK);
  ASSERT_EQ(host.host(net::kAppGuidBytes, kOther, "s1", 0), net::OK);
  Events ce;
  net::Client client(ce.handler());
  EXPECT_NE(client.connect("127.0.0.1", host.tcp_port(), net::kAppGuidBytes), net::OK);
  EXPECT_EQ(he.snapshot(net::kMsgIndicateConnect).size(), 1u);
  EXPECT_TRUE(host.players().empty());
}

namespace {

// Reads a socket until the other side closes it, or a state wait passes
// without a byte.
void drain(asio::ip::tcp::socket& socket) {
  timeval limit{lftest::kStateWaitMs / 1000, 0};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::array<std::uint8_t, 1024> buf;
  asio::error_code ec;
  while (!ec) socket.read_some(asio::buffer(buf), ec);
}

// A raw peer for feeding damaged bytes to the other side.
struct RawSocket {
  asio::io_context io;
  asio::ip::tcp::socket socket{io};
  void write(const Bytes& b) { asio::write(socket, asio::buffer(b)); }
  // Reads until the other side closes, or a state wait passes without a byte.
  void read_to_end() { drain(socket); }
};

}  // namespace

TEST(NetSession, HostDropsAPlayerThatSendsABadLength) {
  for (const Bytes& bad : {bytes_of({0, 0, 0, 0}), bytes_of({1, 0, 1, 0})}) {
    LoopbackHost h;
    RawSocket raw;
    raw.socket.connect({asio::ip::make_address_v4("127.0.0.1"), h.host.tcp_port()});
    const Bytes hello = net::make_connect(net::kAppGuidBytes);
    raw.write(net::make_frame(hello.data(), hello.size()));
    ASSERT_EQ(h.events.wait_for(net::kMsgCreatePlayer, 2).size(), 2u);
    raw.write(bad);
    raw.read_to_end();  // the host closes the connection
    EXPECT_EQ(h.events.wait_for(net::kMsgDestroyPlayer, 1).size(), 1u);
    EXPECT_TRUE(h.events.snapshot(net::kMsgReceive).empty());
  }
}

TEST(NetSession, ClientEndsTheSessionOnABadLength) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  Events ce;
  net::Client client(ce.handler());
  std::thread fake([&] {
    asio::ip::tcp::socket s(io);
    asio::error_code ec;
    acceptor.accept(s, ec);
    std::array<std::uint8_t, 28> hello;
    if (!ec) asio::read(s, asio::buffer(hello), ec);
    const Bytes ok = net::make_accept(7);
    if (!ec) asio::write(s, asio::buffer(net::make_frame(ok.data(), ok.size())), ec);
    if (!ec) asio::write(s, asio::buffer(cat({net::make_frame("hi", 2), bytes_of({0, 0, 0, 0})})), ec);
    if (!ec) drain(s);
  });
  const bool joined = client.connect("127.0.0.1", acceptor.local_endpoint().port(), net::kAppGuidBytes) == net::OK;
  if (!joined) {
    // Wakes the fake host should the client never have reached it.
    asio::ip::tcp::socket poke(io);
    asio::error_code ec;
    poke.connect(acceptor.local_endpoint(), ec);
    poke.close(ec);
  }
  if (joined) {
    EXPECT_EQ(ce.wait_for(net::kMsgTerminateSession, 1).size(), 1u);
  }
  client.close();  // the fake host reads to the end of the stream
  fake.join();
  ASSERT_TRUE(joined);
  EXPECT_EQ(ce.snapshot(net::kMsgReceive).size(), 1u);  // the good frame before it
}

TEST(NetSession, ClientTakesOnlyWellFormedAnswersOfItsApplication) {
  asio::io_context io;
  asio::ip::udp::socket fake(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  net::Answer good;
  good.port = 4000;
  good.application = net::kAppGuidBytes;
  good.instance = kOther;
  good.session_name = "s1";
  net::Answer other_app = good;
  other_app.application = kOther;
  net::Answer no_port = good;
  no_port.port = 0;
  const Bytes good_bytes = net::make_answer(good);
  const std::vector<Bytes> replies = {cat({good_bytes, bytes_of({0})}), net::make_answer(other_app),
                                      net::make_answer(no_port), good_bytes};
  std::thread answerer([&] {
    std::array<std::uint8_t, 64> buf;
    asio::ip::udp::endpoint from;
    const std::size_t n = fake.receive_from(asio::buffer(buf), from);
    net::Query q;
    if (!net::parse_query(buf.data(), n, q)) return;
    for (const Bytes& r : replies) fake.send_to(asio::buffer(r), from);
  });
  Events ce;
  net::Client client(ce.handler());
  EXPECT_EQ(client.open_device(), net::OK);
  EXPECT_EQ(client.enumerate("127.0.0.1", fake.local_endpoint().port(), net::kAppGuidBytes, {1, 0, 500}), net::OK);
  {
    // Wakes the answerer should no query have come.
    asio::ip::udp::socket poke(io, asio::ip::udp::endpoint(asio::ip::udp::v4(), 0));
    poke.send_to(asio::buffer("x", 1), fake.local_endpoint());
  }
  answerer.join();
  const auto found = ce.snapshot(net::kMsgEnumHostsResponse);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].found.port, 4000);
}

TEST(NetSession, BroadcastGoesThroughTheHook) {
  std::mutex m;
  std::vector<std::pair<std::string, std::uint16_t>> sent;
  std::vector<Bytes> datagrams;
  net::QueryHook old = net::set_query_hook([&](const std::string& a, std::uint16_t p, const Bytes& d) {
    std::lock_guard<std::mutex> lock(m);
    sent.emplace_back(a, p);
    datagrams.push_back(d);
  });
  Events ce;
  net::Client client(ce.handler());
  ASSERT_EQ(client.open_device(), net::OK);
  EXPECT_EQ(client.enumerate("", 6073, net::kAppGuidBytes, {3, 0, 0}), net::OK);
  net::set_query_hook(old);
  std::lock_guard<std::mutex> lock(m);
  ASSERT_EQ(sent.size(), 3u);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].first, "255.255.255.255");
    EXPECT_EQ(sent[i].second, 6073);
    EXPECT_EQ(datagrams[i], net::make_query(net::kAppGuidBytes));
  }
}

TEST(NetSession, CloseFromTheIoThreadDoesNotWaitForItself) {
  LoopbackHost h;
  std::promise<void> closed;
  // The handler closes its own client when the host's first record comes.
  auto owner = std::make_shared<std::unique_ptr<net::Client>>();
  *owner = std::make_unique<net::Client>([&, owner](std::uint32_t id, void*) -> long {
    if (id == net::kMsgReceive && *owner) {
      (*owner)->close();
      closed.set_value();
    }
    return 0;
  });
  ASSERT_EQ((*owner)->connect("127.0.0.1", h.host.tcp_port(), net::kAppGuidBytes), net::OK);
  const auto created = h.events.wait_for(net::kMsgCreatePlayer, 2);
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(h.host.send_to(created[1].player, "bye", 3), net::OK);
  EXPECT_EQ(h.events.wait_for(net::kMsgDestroyPlayer, 1).size(), 1u);
  EXPECT_EQ(closed.get_future().wait_for(lftest::state_wait()), std::future_status::ready);
  EXPECT_FALSE((*owner)->connected());
  owner->reset();
}

// ---- the host under hostile load ----

namespace {

asio::ip::tcp::endpoint loopback(std::uint16_t port) { return {asio::ip::make_address_v4("127.0.0.1"), port}; }

Bytes hello_frame() {
  const Bytes hello = net::make_connect(net::kAppGuidBytes);
  return net::make_frame(hello.data(), hello.size());
}

// A peer the test drives by hand: it may never say hello or never read.
// Its reads go straight to the socket, each waiting at most a state wait.
struct Peer {
  asio::io_context io;
  asio::ip::tcp::socket socket{io};
  Peer() { socket.open(asio::ip::tcp::v4()); }
  void connect(std::uint16_t port) { socket.connect(loopback(port)); }
  void write(const Bytes& b) { asio::write(socket, asio::buffer(b)); }
  // Up to n bytes once some are there: their count, 0 at the end of the
  // stream, -1 after a state wait without a byte or on an error.
  ssize_t read_some(std::uint8_t* buf, std::size_t n) {
    pollfd p{socket.native_handle(), POLLIN, 0};
    if (::poll(&p, 1, lftest::kStateWaitMs) != 1) return -1;
    return ::recv(socket.native_handle(), buf, n, 0);
  }
  // Reads the host's accept frame; its player id, 0 without one.
  std::uint32_t read_accept() {
    std::array<std::uint8_t, 4 + net::kAcceptSize> frame;
    std::size_t got = 0;
    while (got < frame.size()) {
      const ssize_t n = read_some(frame.data() + got, frame.size() - got);
      if (n <= 0) return 0;
      got += static_cast<std::size_t>(n);
    }
    std::uint32_t player = 0;
    if (net::get_u32(frame.data()) != net::kAcceptSize ||
        !net::parse_accept(frame.data() + 4, net::kAcceptSize, player))
      return 0;
    return player;
  }
  // True when the host closed the connection: reads everything to its end.
  bool closed_by_host() {
    std::array<std::uint8_t, 65536> buf;
    for (;;) {
      const ssize_t n = read_some(buf.data(), buf.size());
      if (n == 0) return true;
      if (n < 0) return errno == ECONNRESET;
    }
  }
  // True while nothing has come and the connection is not closed.
  bool quiet_and_open() {
    std::uint8_t b;
    const ssize_t n = ::recv(socket.native_handle(), &b, 1, MSG_DONTWAIT | MSG_PEEK);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
};

// The lines the session layer logs while it lives.
class LogLines {
 public:
  LogLines() {
    old_ = net::set_log_sink([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(line);
      cv_.notify_all();
    });
  }
  ~LogLines() { net::set_log_sink(old_); }
  // Waits (bounded) for a line holding `part`; that line, or "".
  std::string wait_for(const std::string& part) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::string found;
    cv_.wait_for(lock, lftest::state_wait(), [&] {
      for (const std::string& l : lines_)
        if (l.find(part) != std::string::npos) found = l;
      return !found.empty();
    });
    return found;
  }

 private:
  net::LogSink old_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

// Leaves this process no free descriptor: lowers the soft limit close to
// the descriptors in use and takes every one left. Gives them back, and
// the old limit, when it goes.
class NoFreeDescriptors {
 public:
  NoFreeDescriptors() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit low = saved_;
    low.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, static_cast<rlim_t>(highest_open() + 1 + 32));
    lowered_ = ::setrlimit(RLIMIT_NOFILE, &low) == 0;
    for (;;) {
      const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        exhausted_ = errno == EMFILE;
        break;
      }
      taken_.push_back(fd);
    }
  }
  ~NoFreeDescriptors() {
    for (int fd : taken_) ::close(fd);
    if (lowered_) ::setrlimit(RLIMIT_NOFILE, &saved_);
  }
  bool exhausted() const { return exhausted_; }
  // Frees one of them.
  void free_one() {
    if (taken_.empty()) return;
    ::close(taken_.back());
    taken_.pop_back();
  }

 private:
  static int highest_open() {
    int highest = 2;
    if (DIR* d = ::opendir("/proc/self/fd")) {
      while (dirent* e = ::readdir(d)) highest = std::max(highest, std::atoi(e->d_name));
      ::closedir(d);
    }
    return highest;
  }
  rlimit saved_{};
  bool lowered_ = false;
  bool exhausted_ = false;
  std::vector<int> taken_;
};

}  // namespace

// The host answers a hello only once its handler has taken the new player
// in (CREATE_PLAYER has returned): while the handler is at it nothing has
// reached the client, and the accept then comes ahead of what the handler
// sent the player. So a client that hears it joined is known to its host,
// and what it asks at once finds it among the host's players.
TEST(NetSession, AClientHearsItJoinedOnlyOnceTheHostsHandlerHasThePlayer) {
  Peer peer;
  std::promise<bool> quiet_while_joining;
  std::atomic<bool> told{false};
  std::atomic<int> taken_in{0};
  std::atomic<net::Host*> self{nullptr};
  net::Host host([&](std::uint32_t id, void* msg) -> long {
    net::Host* h = self.load();
    if (id != net::kMsgCreatePlayer || !h) return 0;
    const std::uint32_t player = static_cast<net::PlayerMsg*>(msg)->player;
    if (player == h->local_player()) return 0;
    if (!told.exchange(true)) {
      // The first to join is the hand-driven peer: nothing of the host's
      // has reached it yet.
      quiet_while_joining.set_value(peer.quiet_and_open());
      EXPECT_EQ(h->send_to(player, "hi", 2), net::OK);  // on the io thread: queued
    }
    ++taken_in;
    return 0;
  });
  self = &host;
  ASSERT_EQ(host.open_device(), net::OK);
  ASSERT_EQ(host.host(net::kAppGuidBytes, kOther, "s1", 0), net::OK);

  peer.connect(host.tcp_port());
  peer.write(hello_frame());
  std::future<bool> joining = quiet_while_joining.get_future();
  ASSERT_EQ(joining.wait_for(lftest::state_wait()), std::future_status::ready) << "the host took in no player";
  EXPECT_TRUE(joining.get()) << "the client heard from the host before its handler had the player";
  EXPECT_NE(peer.read_accept(), 0u) << "the accept is not the first frame";
  const Bytes hi = net::make_frame("hi", 2);
  Bytes got(hi.size());
  for (std::size_t n = 0; n < got.size();) {
    const ssize_t r = peer.read_some(got.data() + n, got.size() - n);
    ASSERT_GT(r, 0) << "the handler's frame did not follow the accept";
    n += static_cast<std::size_t>(r);
  }
  EXPECT_EQ(got, hi);

  // A client's connect returns once the host's handler is done with it.
  Events ce;
  net::Client client(ce.handler());
  ASSERT_EQ(client.connect("127.0.0.1", host.tcp_port(), net::kAppGuidBytes), net::OK);
  EXPECT_EQ(taken_in.load(), 2);
  host.close();
}

TEST(NetHostLoad, ConnectionsWithoutHelloAreCappedOldestFirst) {
  net::HostLimits limits;
  limits.max_unjoined = 4;
  limits.hello_ms = 600000;  // only the cap closes anything here
  LoopbackHost h(limits);
  std::vector<std::unique_ptr<Peer>> silent;
  for (int i = 0; i < 6; ++i) {
    silent.push_back(std::make_unique<Peer>());
    silent.back()->connect(h.host.tcp_port());
  }
  // The fifth and sixth push out the first and second.
  EXPECT_TRUE(silent[0]->closed_by_host());
  EXPECT_TRUE(silent[1]->closed_by_host());
  for (int i = 2; i < 6; ++i) EXPECT_TRUE(silent[i]->quiet_and_open()) << i;

  // A real player still gets in; the oldest waiting one makes room.
  Events ce;
  net::Client client(ce.handler());
  ASSERT_EQ(client.connect("127.0.0.1", h.host.tcp_port(), net::kAppGuidBytes), net::OK);
  EXPECT_EQ(h.events.wait_for(net::kMsgCreatePlayer, 2).size(), 2u);
  EXPECT_TRUE(silent[2]->closed_by_host());
  for (int i = 3; i < 6; ++i) EXPECT_TRUE(silent[i]->quiet_and_open()) << i;
  EXPECT_EQ(h.host.stats().unjoined_closed, 3u);
  EXPECT_EQ(h.host.players().size(), 1u);
}

TEST(NetHostLoad, PlayerThatDoesNotReadIsDroppedAndTheOthersGoOn) {
  LogLines log;
  net::HostLimits limits;
  limits.max_queued_bytes = 256 * 1024;
  LoopbackHost h(limits);
  Peer slow;
  const int small = 4096;  // its receive buffer fills at once
  ::setsockopt(slow.socket.native_handle(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  slow.connect(h.host.tcp_port());
  slow.write(hello_frame());
  Events ce;
  net::Client reader(ce.handler());
  ASSERT_EQ(reader.connect("127.0.0.1", h.host.tcp_port(), net::kAppGuidBytes), net::OK);
  const auto created = h.events.wait_for(net::kMsgCreatePlayer, 3);
  ASSERT_EQ(created.size(), 3u);
  const std::uint32_t slow_id = created[1].player;  // it said hello first
  const std::uint32_t reader_id = created[2].player;
  std::string ip;
  std::uint16_t port = 0;
  ASSERT_TRUE(h.host.player_address(reader_id, ip, port));
  ASSERT_EQ(port, reader.local_port());

  // Frames sent without waiting pile up at the host until the limit drops it.
  const Bytes big(60000, 's');
  for (int i = 0; i < 2000 && h.events.snapshot(net::kMsgDestroyPlayer).empty(); ++i)
    h.host.send_to(slow_id, big.data(), big.size(), 0);
  const auto gone = h.events.wait_for(net::kMsgDestroyPlayer, 1);
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0].player, slow_id);
  const std::string line = log.wait_for("dropped");
  EXPECT_NE(line.find("player " + std::to_string(slow_id) + " "), std::string::npos) << line;
  EXPECT_EQ(h.host.stats().slow_dropped, 1u);
  EXPECT_EQ(h.host.players(), std::vector<std::uint32_t>{reader_id});
  EXPECT_EQ(h.host.send_to(slow_id, "x", 1), net::ERR_INVALIDPLAYER);
  EXPECT_TRUE(slow.closed_by_host());

  // Everyone else goes on.
  EXPECT_EQ(h.host.send_to(reader_id, "still", 5), net::OK);
  const auto got = ce.wait_for(net::kMsgReceive, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, ascii("still"));
  EXPECT_EQ(reader.send("up", 2), net::OK);
  EXPECT_EQ(h.events.wait_for(net::kMsgReceive, 1).size(), 1u);

  // Frames in many small pieces count too: a queue of frames, not of bytes, fills.
  net::HostLimits few;
  few.max_queued_frames = 8;
  LoopbackHost h2(few);
  Peer slow2;
  ::setsockopt(slow2.socket.native_handle(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  slow2.connect(h2.host.tcp_port());
  slow2.write(hello_frame());
  const auto created2 = h2.events.wait_for(net::kMsgCreatePlayer, 2);
  ASSERT_EQ(created2.size(), 2u);
  const Bytes piece(100, 'p');
  for (int i = 0; i < 200000 && h2.events.snapshot(net::kMsgDestroyPlayer).empty(); ++i)
    h2.host.send_to(created2[1].player, piece.data(), piece.size(), 0);
  EXPECT_EQ(h2.events.wait_for(net::kMsgDestroyPlayer, 1).size(), 1u);
  EXPECT_EQ(h2.host.stats().slow_dropped, 1u);
}

TEST(NetHostLoad, OutOfDescriptorsTheHostPausesAndLetsAPlayerInWhenOneIsFree) {
  LogLines log;
  net::HostLimits limits;
  limits.hello_ms = 600000;
  LoopbackHost h(limits);
  h.events.wait_for(net::kMsgCreatePlayer, 1);  // the host's own
  // Every socket of the test is made while descriptors are left.
  Peer first, second, silent, third;
  std::uint32_t first_id = 0, second_id = 0, third_id = 0;
  std::uint64_t failures_while_paused = 0;
  bool silent_closed = false;
  {
    NoFreeDescriptors none;
    ASSERT_TRUE(none.exhausted());
    // The host's spare descriptor lets one in.
    first.connect(h.host.tcp_port());
    first.write(hello_frame());
    first_id = first.read_accept();
    // Nothing is left for the next: the host pauses instead of spinning.
    second.connect(h.host.tcp_port());
    second.write(hello_frame());
    EXPECT_NE(log.wait_for("cannot accept"), "");
    const std::uint64_t failed = h.host.stats().accept_failures;
    // A spinning accept would fail again at every turn of the io loop.
    for (int i = 0; i < 100 && first_id; ++i) EXPECT_EQ(h.host.send_to(first_id, "x", 1), net::OK);
    failures_while_paused = h.host.stats().accept_failures - failed;
    // One descriptor comes free: the waiting player gets it.
    none.free_one();
    second_id = second.read_accept();
    // The next one taken by a connection that never says hello: a player
    // arriving behind it still gets in, in its place.
    none.free_one();
    silent.connect(h.host.tcp_port());
    third.connect(h.host.tcp_port());
    third.write(hello_frame());
    third_id = third.read_accept();
    silent_closed = silent.closed_by_host();
  }
  EXPECT_NE(first_id, 0u);
  EXPECT_LE(failures_while_paused, 10u);
  EXPECT_NE(second_id, 0u);
  EXPECT_NE(third_id, 0u);
  EXPECT_TRUE(silent_closed);
  EXPECT_NE(log.wait_for("accepting connections again"), "");
  EXPECT_EQ(h.events.wait_for(net::kMsgCreatePlayer, 4).size(), 4u);
  EXPECT_EQ(h.host.players().size(), 3u);
}

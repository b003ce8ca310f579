// The session wire format byte by byte, its readers on damaged input, and
// the transport over loopback (127.0.0.1 only; the broadcast path goes to
// the recording hook and never onto the network).
#include <gtest/gtest.h>

#include <asio.hpp>

#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/session.h"
#include "platform/net/wire.h"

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
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return count(id) >= n; });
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
  LoopbackHost() {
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

// Reads a socket until the other side closes it, or 10 s pass without a byte.
void drain(asio::ip::tcp::socket& socket) {
  timeval limit{10, 0};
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
  // Reads until the other side closes, or 10 s pass without a byte.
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
  EXPECT_EQ(closed.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE((*owner)->connected());
  owner->reset();
}

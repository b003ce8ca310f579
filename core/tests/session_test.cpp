// Session client and server: found hosts, records, joins and leaves, and the
// end of a session, over loopback (127.0.0.1 only; the broadcast path goes to
// the recording hook).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "core/session/client.h"
#include "core/session/server.h"
#include "core/session/session.h"
#include "platform/net/session.h"
#include "testsupport/testsupport.h"

namespace net = platform::net;

namespace {

// The session objects hand work to the thread that made them: these tests
// run an event loop of their own.
class SessionTest : public ::testing::Test {
 protected:
  // Makes one application object for the process, unless one exists already. QCoreApplication
  // keeps a reference to argc and uses argv for as long as it lives, so these are static like the
  // object itself.
  static void SetUpTestSuite() {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "session_test";
      static char* argv[] = {name, nullptr};
      static QCoreApplication app(argc, argv);
    }
  }
  // Collects the texts of message boxes. Tests compare them in order and clear them between steps.
  lftest::MessageBoxRecorder boxes;
};

// Counts the notices a session object sends it.
class Notices : public QObject {
 public:
  // Takes the session events and reports them as handled; other events go on to QObject.
  bool event(QEvent* e) override {
    if (auto* n = dynamic_cast<CSessionEvent*>(e)) {
      msgs.push_back(n->msg());
      // Joined with |, so a stored 0 proves that both parameters were 0.
      params.push_back(n->wparam() | n->lparam());
      return true;
    }
    return QObject::event(e);
  }
  int count(int msg) const { return static_cast<int>(std::count(msgs.begin(), msgs.end(), msg)); }
  std::vector<int> msgs;
  std::vector<std::intptr_t> params;
};

// A host that counts its changes.
class CountingServer : public CBaseServer {
 public:
  // Stops the host while changes and the override below still exist. When the base destructor
  // runs, both are gone, and a late callback would no longer reach them.
  ~CountingServer() override { destroy_server(); }
  void on_client_changed() override { ++changes; }
  // Atomic, as the test thread reads it while the session may be counting from another thread.
  std::atomic<int> changes{0};
};

// A client that keeps the records it receives and exposes the filter.
class RecordingClient : public CBaseClient {
 public:
  // Ends the session before the mutex and the records are destroyed, for the same reason as in
  // CountingServer.
  ~RecordingClient() override { destroy_client(); }
  // Stores a copy of the bytes and then lets the base class handle the message. A record seen in
  // taken() has therefore arrived, but the base class may not have acted on it yet. The lock is
  // released before the base class is called.
  long on_msg_from_server(std::uint32_t id, void* msg) override {
    if (id == net::kMsgReceive) {
      auto* r = static_cast<net::ReceiveMsg*>(msg);
      std::lock_guard<std::mutex> lock(mutex);
      records.emplace_back(r->data, r->data + r->size);
    }
    return CBaseClient::on_msg_from_server(id, msg);
  }
  // Returns a copy made under the lock, so the caller can look through it while more records
  // arrive.
  std::vector<std::vector<std::uint8_t>> taken() {
    std::lock_guard<std::mutex> lock(mutex);
    return records;
  }
  void set_filter(const std::string& f) { m_filter = f; }
  std::mutex mutex;
  std::vector<std::vector<std::uint8_t>> records;
};

// A host's answer as the client would receive it. The instance is one byte repeated, so equal
// numbers mean the same host and different ones different hosts.
net::HostFoundMsg answer(std::uint8_t instance, const std::string& name, std::uint16_t port = 5000) {
  net::HostFoundMsg m;
  m.application = net::kAppGuidBytes;
  m.instance.fill(instance);
  m.session_name = name;
  m.address = "127.0.0.1";
  m.port = port;
  return m;
}

std::vector<std::string> texts_of(const std::vector<CBaseClient::HostEntry>& hosts) {
  std::vector<std::string> out;
  for (const auto& h : hosts) out.push_back(h.session_name + ":" + std::to_string(h.port));
  return out;
}

// Starts a host and leaves its real port in get_enum_port(), where clients have to ask. A failed
// ASSERT returns from this helper but not from the test that called it.
void host_on_free_port(CBaseServer& server, const char* session = "s1") {
  server.set_enum_port(0);
  server.create_server(session);
  ASSERT_EQ(server.is_server_started(), 1);
  ASSERT_NE(server.get_enum_port(), 0);
  ASSERT_NE(server.get_enum_port(), net::kDefaultEnumPort);  // 0 asks for a free port, not the usual one
}

// Counts the players that are not the host's own.
int remote_count(const CBaseServer& server) {
  int n = 0;
  for (const ADDRESS_INFO& p : server.get_players()) n += p.local == 0;
  return n;
}

}  // namespace

TEST(SessionGuid, ApplicationGuidTravelsInItsWireOrder) {
  const net::Guid wire = guid_to_wire(g_guidApp);
  // Written out and not computed, so a change made to both conversions alike is still noticed; the
  // round trip below would not show it.
  const std::vector<std::uint8_t> expected = {0x3B, 0xCB, 0xD4, 0x1A, 0x68, 0xAA, 0x9B, 0x49,
                                              0x95, 0x12, 0xBE, 0x58, 0xCD, 0x68, 0x52, 0x36};
  EXPECT_EQ(std::vector<std::uint8_t>(wire.begin(), wire.end()), expected);
  EXPECT_TRUE(guid_from_wire(wire) == g_guidApp);
}

// ---- found hosts ----

TEST_F(SessionTest, FoundHostsNewestFirstOncePerInstanceAndFiltered) {
  RecordingClient c;
  auto a = answer(1, "s1", 1001), b = answer(2, "s1", 1002);
  c.on_msg_from_server(net::kMsgEnumHostsResponse, &a);
  c.on_msg_from_server(net::kMsgEnumHostsResponse, &b);
  // b answered last and is listed first.
  EXPECT_EQ(texts_of(c.get_found_hosts()), (std::vector<std::string>{"s1:1002", "s1:1001"}));

  // The same instance answering again adds no entry.
  for (int i = 0; i < 4; ++i) c.on_msg_from_server(net::kMsgEnumHostsResponse, &a);
  EXPECT_EQ(c.get_found_hosts().size(), 2u);

  RecordingClient filtered;
  filtered.set_filter("s1");
  auto upper = answer(3, "S1"), lower = answer(4, "s1"), nameless = answer(5, "");
  filtered.on_msg_from_server(net::kMsgEnumHostsResponse, &upper);
  filtered.on_msg_from_server(net::kMsgEnumHostsResponse, &lower);
  filtered.on_msg_from_server(net::kMsgEnumHostsResponse, &nameless);
  // The filter tells upper from lower case, so "S1" is dropped. A host without a name passes it.
  EXPECT_EQ(texts_of(filtered.get_found_hosts()), (std::vector<std::string>{":5000", "s1:5000"}));

  RecordingClient any;
  // With no filter set, both spellings are kept.
  any.on_msg_from_server(net::kMsgEnumHostsResponse, &upper);
  any.on_msg_from_server(net::kMsgEnumHostsResponse, &lower);
  EXPECT_EQ(any.get_found_hosts().size(), 2u);

  // The list stops growing at 64 hosts.
  for (int i = 0; i < 70; ++i) {
    // Instances 100 to 169 are all new, so together with the two already listed 72 hosts have
    // answered.
    auto m = answer(static_cast<std::uint8_t>(100 + i), "x");
    any.on_msg_from_server(net::kMsgEnumHostsResponse, &m);
  }
  EXPECT_EQ(any.get_found_hosts().size(), net::kMaxHosts);
}

TEST_F(SessionTest, ClientHandlesTextAndAddressRecordsOnly) {
  RecordingClient c;
  // The client has an address of its own choosing before any record comes, so the ignored records
  // are checked against that and not against an empty string.
  const std::string ip_before = c.get_str_ip();
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } ignored[] = {
      {"command record", net::make_command_record(7)},
      {"shorter than an identifier", {0x03, 0x14, 0}},
      {"short address record", [] {
         // A correct address record without its last byte, so nothing but the length is wrong.
         auto r = net::make_address_record("1.2.3.4", "9");
         r.pop_back();
         return r;
       }()},
  };
  for (const auto& c2 : ignored) {
    // Points into the case's own bytes, which have to live until the call returns.
    net::ReceiveMsg m{0, c2.bytes.data(), c2.bytes.size()};
    EXPECT_EQ(c.on_msg_from_server(net::kMsgReceive, &m), 0) << c2.what;
    EXPECT_EQ(c.get_str_ip(), ip_before) << c2.what;
    EXPECT_EQ(c.get_str_port(), "") << c2.what;
  }
  EXPECT_EQ(boxes.count(), 0u);

  const auto addr = net::make_address_record("10.1.2.3", "4567");
  net::ReceiveMsg am{0, addr.data(), addr.size()};
  c.on_msg_from_server(net::kMsgReceive, &am);
  EXPECT_EQ(c.get_str_ip(), "10.1.2.3");
  EXPECT_EQ(c.get_str_port(), "4567");

  const auto text = net::make_text_record("你好");
  net::ReceiveMsg tm{0, text.data(), text.size()};
  c.on_msg_from_server(net::kMsgReceive, &tm);
  // A text record ends up in a message box, with its UTF-8 bytes unchanged.
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"你好"});
}

// ---- the host ----

TEST(SessionServerOrder, AddressesOfFourNumbersSortNumerically) {
  const struct {
    const char* a;
    const char* b;
    bool before;
  } cases[] = {
      {"10.0.0.3", "10.0.0.20", true},
      {"10.0.0.20", "10.0.0.3", false},
      {"9.0.0.1", "10.0.0.1", true},
      {"10.0.0.3", "10.0.0.3", false},
      {"10.0.0.20", "unknown", true},  // bytes: '1' before 'u'
      {"unknown", "10.0.0.3", false},
      {"unknown", "unkown", true},
      {"1.2.3", "1.2.10", false},  // three parts: bytes, '3' after '1'
  };
  for (const auto& c : cases) {
    ADDRESS_INFO a, b;
    a.ip = c.a;
    b.ip = c.b;
    EXPECT_EQ(CBaseServer::address_before(a, b), c.before) << c.a << " / " << c.b;
  }
}

TEST_F(SessionTest, StoppedHostSendsNothing) {
  CBaseServer s;
  EXPECT_EQ(s.send_dplay_msg(2, "x", 1), 1);
  // Starts with one entry to show that a stopped host neither adds to the caller's list nor
  // empties it.
  std::list<ADDRESS_INFO> out(1);
  s.enum_active_clients(out);
  EXPECT_EQ(out.size(), 1u);
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(SessionTest, HostMessagesForOddInput) {
  CountingServer s;
  const auto cmd = net::make_command_record(1);
  const std::vector<std::uint8_t> tiny = {0x02, 0x14};
  const auto text = net::make_text_record("hi");
  net::ReceiveMsg m1{2, cmd.data(), cmd.size()}, m2{2, tiny.data(), tiny.size()}, m3{2, text.data(), text.size()};
  // A command record and one too short to hold an identifier get the same box, while the text
  // record is shown as it is.
  s.on_msg_from_client(net::kMsgReceive, &m1);
  s.on_msg_from_client(net::kMsgReceive, &m2);
  s.on_msg_from_client(net::kMsgReceive, &m3);
  // This kind of message is not handled: the result is 0 and the box names the id in hexadecimal.
  // The null message does no harm on this path.
  EXPECT_EQ(s.on_msg_from_client(net::kMsgClientInfo, nullptr), 0);
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"No such msg id", "No such msg id", "hi",
                                                     "Unknown msg id = ffff0004"}));
}

TEST_F(SessionTest, JoinAndLeaveOverLoopback) {
  CountingServer s;
  Notices notices;
  s.set_notify_window(&notices);
  host_on_free_port(s);
  // The host's own player is the first join, and gets no address record.
  ASSERT_TRUE(lftest::wait_until([&] { return s.changes == 1 && notices.count(kClientsChangedMsg) == 1; }));
  std::list<ADDRESS_INFO> out(1);
  s.enum_active_clients(out);
  // Still the entry put there above: the host's own player is not listed, and the box reports a
  // count of 0.
  EXPECT_EQ(out.size(), 1u);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"client count=0"});
  boxes.clear();

  RecordingClient c;
  // The host took a free port, so the client has to be told which one to ask.
  c.set_enum_port(s.get_enum_port());
  ASSERT_EQ(c.link_server(1, "127.0.0.1", "s1", "u"), 1);
  EXPECT_EQ(c.get_user_name(), "u");
  ASSERT_TRUE(lftest::wait_until([&] { return s.changes == 2 && notices.count(kClientsChangedMsg) == 2; }));
  const std::list<ADDRESS_INFO> players = s.get_players();
  ASSERT_EQ(players.size(), 2u);
  ADDRESS_INFO remote;
  for (const ADDRESS_INFO& p : players)
    if (!p.local) remote = p;
  EXPECT_EQ(remote.ip, "127.0.0.1");

  // A marker sent after the join shows that exactly one address record came first.
  s.send_msg_to_client(remote.player, "marker");
  ASSERT_TRUE(lftest::wait_until([&] { return c.taken().size() >= 2; }));
  const auto records = c.taken();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].size(), net::kAddressRecordSize);
  EXPECT_EQ(records[1], net::make_text_record("marker"));
  EXPECT_EQ(c.get_str_ip(), "127.0.0.1");
  EXPECT_EQ(c.get_str_port(), remote.port);
  std::string ip, port;
  c.get_address_info(ip, port);
  EXPECT_EQ(port, remote.port);
  // The box may come later than the stored record, so it needs a wait of its own.
  ASSERT_TRUE(lftest::wait_until([&] { return boxes.count() == 1; }));
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"marker"});

  // Emptied here because the earlier call left the entry that was already in the list.
  out.clear();
  s.enum_active_clients(out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out.front().port, remote.port);
  EXPECT_EQ(out.front().local, 0);

  // Text from the client reaches the host's box, cut to 255 bytes.
  boxes.clear();
  EXPECT_EQ(c.send_str_to_server(std::string(300, 'a').c_str()), net::OK);
  ASSERT_TRUE(lftest::wait_until([&] { return boxes.count() == 1; }));
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{std::string(255, 'a')});

  c.destroy_client();
  // Leaving counts as a change just as joining does: the host's player, the client's join and now
  // its leave make 3.
  ASSERT_TRUE(lftest::wait_until([&] { return s.changes == 3 && notices.count(kClientsChangedMsg) == 3; }));
  EXPECT_EQ(remote_count(s), 0);

  // A leave of a player nobody knows still counts as a change.
  net::PlayerMsg unknown{999};
  s.on_msg_from_client(net::kMsgDestroyPlayer, &unknown);
  ASSERT_TRUE(lftest::wait_until([&] { return notices.count(kClientsChangedMsg) == 4; }));
  EXPECT_EQ(s.changes, 4);
  // The notices carry no data; receivers have to ask the host for the players.
  for (std::intptr_t p : notices.params) EXPECT_EQ(p, 0);
}

TEST_F(SessionTest, HostingAgainForgetsThePlayersOfTheSessionBefore) {
  CountingServer s;
  host_on_free_port(s);
  RecordingClient c;
  c.set_enum_port(s.get_enum_port());
  ASSERT_EQ(c.link_server(1, "127.0.0.1", "s1", "u"), 1);
  ASSERT_TRUE(lftest::wait_until([&] { return remote_count(s) == 1; }));
  // The remote player's id in the first session, to be looked up again once the second one runs.
  std::uint32_t old_remote = 0;
  for (const ADDRESS_INFO& p : s.get_players())
    if (!p.local) old_remote = p.player;

  s.destroy_server();
  EXPECT_EQ(s.get_players().size(), 2u);  // stopping keeps the list
  s.create_server("s2");
  ASSERT_EQ(s.is_server_started(), 1);
  // The list is reset when a new session starts, so an id from the old session finds nobody.
  EXPECT_EQ(s.find_client(old_remote), nullptr);
  EXPECT_EQ(remote_count(s), 0);
}

// ---- the client ----

TEST_F(SessionTest, ClientJoinsOnlyTheWantedSession) {
  CBaseServer s;
  host_on_free_port(s);
  // The join fails the same way with either value; show_errors decides just whether a box explains
  // it.
  for (int show_errors : {0, 1}) {
    boxes.clear();
    CBaseClient c;
    c.set_enum_port(s.get_enum_port());
    // The host is "s1": session names must match in case as well.
    EXPECT_EQ(c.link_server(show_errors, "127.0.0.1", "S1", "u"), 0);
    EXPECT_EQ(c.is_client_started(), 0);
    EXPECT_EQ(c.get_user_name(), "");
    // The box says where it asked and which sessions answered there.
    const std::vector<std::string> expected =
        show_errors ? std::vector<std::string>{"Failed connect to session : S1\n\nNo session named \"S1\" answered at "
                                               "127.0.0.1 (port " +
                                               std::to_string(s.get_enum_port()) + "); the sessions there: \"s1\"."}
                    : std::vector<std::string>{};
    EXPECT_EQ(boxes.texts(), expected) << show_errors;
  }
  boxes.clear();
  CBaseClient c;
  c.set_enum_port(s.get_enum_port());
  EXPECT_EQ(c.link_server(1, "127.0.0.1", "", "u"), 1);  // no name: any session
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(SessionTest, HostClosingEndsTheClientsSession) {
  CBaseServer s;
  host_on_free_port(s);
  CBaseClient c;
  Notices notices;
  // Set before joining, so the end of the session has somewhere to be reported.
  c.set_notify_window(&notices);
  c.set_enum_port(s.get_enum_port());
  ASSERT_EQ(c.link_server(1, "127.0.0.1", "s1", "u"), 1);
  s.destroy_server();
  // Once the notice is here, the client has already stopped and forgotten the user name, and it
  // has shown no box.
  ASSERT_TRUE(lftest::wait_until([&] { return notices.count(kSessionEndedMsg) == 1; }));
  EXPECT_EQ(notices.params, std::vector<std::intptr_t>{0});
  EXPECT_EQ(c.is_client_started(), 0);
  EXPECT_EQ(c.get_user_name(), "");
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(SessionTest, AStaleEndLeavesTheNewerSessionUp) {
  CBaseServer s;
  host_on_free_port(s);
  CBaseClient c;
  Notices notices;
  c.set_notify_window(&notices);
  c.set_enum_port(s.get_enum_port());
  ASSERT_EQ(c.link_server(1, "127.0.0.1", "s1", "u"), 1);
  // Remembers the first session before the second link_server call replaces it. The end message
  // names the session it belongs to, which is how the client can tell the two apart.
  CBaseClient::SessionEnd old{c.get_session()};
  ASSERT_EQ(c.link_server(1, "127.0.0.1", "s1", "u"), 1);
  // The first session's end arrives only now, as a late worker would post it.
  c.on_msg_from_server(net::kMsgTerminateSession, &old);
  // Posted after the stale end, so once it has run the client has had its turn. Without it the
  // checks below could pass just because nothing had been handled yet.
  bool marker = false;
  platform::ui::post_to_ui([&] { marker = true; });
  ASSERT_TRUE(lftest::wait_until([&] { return marker; }));
  EXPECT_EQ(c.is_client_started(), 1);
  EXPECT_EQ(notices.count(kSessionEndedMsg), 0);

  // The same message naming the current session does end it, which shows that the stale one was
  // turned down for its session and not for its kind.
  CBaseClient::SessionEnd current{c.get_session()};
  c.on_msg_from_server(net::kMsgTerminateSession, &current);
  ASSERT_TRUE(lftest::wait_until([&] { return notices.count(kSessionEndedMsg) == 1; }));
  EXPECT_EQ(c.is_client_started(), 0);
}

TEST_F(SessionTest, SendingWithoutASessionFails) {
  CBaseClient c;
  // The failure is both returned and shown in a box.
  EXPECT_TRUE(net::failed_result(c.send_str_to_server("x")));
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Failed Sending Data"});
}

TEST_F(SessionTest, EmptyHostBroadcastsThroughTheHook) {
  std::mutex m;
  std::vector<std::string> targets;
  // Records the target of each query as address:port:size. The lock allows for calls from another
  // thread. The hook holds references to m and targets, so the old one has to be put back before
  // they go out of scope.
  net::QueryHook old = net::set_query_hook([&](const std::string& a, std::uint16_t p, const std::vector<std::uint8_t>& d) {
    std::lock_guard<std::mutex> lock(m);
    targets.push_back(a + ":" + std::to_string(p) + ":" + std::to_string(d.size()));
  });
  CBaseClient c;
  c.set_enum_port(6073);
  // The first number is how many times the query is sent, as the four equal targets below show.
  c.set_enum_timing({4, 0, 0});
  EXPECT_EQ(c.link_server(1, "", "s1", "u"), 0);
  net::set_query_hook(old);
  // With no host name the query goes to the limited broadcast address, on the port set above; 24
  // is the size of its data in bytes.
  EXPECT_EQ(targets, std::vector<std::string>(4, "255.255.255.255:6073:24"));
  EXPECT_EQ(boxes.texts(),
            std::vector<std::string>{"Failed connect to session : s1\n\n"
                                     "No host answered on the local network (port 6073)."});
}

TEST_F(SessionTest, OverlongHostNameIsRefused) {
  CBaseClient c;
  // 64 characters is one more than DNS allows in a single label. The boxes appear in order,
  // starting with the step that failed first, and the call returns 0.
  EXPECT_EQ(c.link_server(1, std::string(64, 'h').c_str(), "s1", "u"), 0);
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Failed Adding Hostname to Host Address",
                                                     "Failed Creating Host Address", "Failed enumerating host"}));
}

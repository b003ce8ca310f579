// CmdRelay in one process: its exports, the log and connect dialogs, and a
// session host of our own over loopback (127.0.0.1 only; the broadcast path
// goes to the recording hook).
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QLineEdit>
#include <QWidget>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "cmdrelay/cmdrelay.h"
#include "cmdrelay/dlginputip.h"
#include "cmdrelay/tests/hostprogram.h"
#include "core/session/server.h"
#include "platform/dynlib/dynlib.h"
#include "platform/net/session.h"
#include "testsupport/testsupport.h"

namespace net = platform::net;

namespace {

// Filled by the relay's callback, which runs on the thread that made the client, here the test's
// own, so no lock is needed.
std::vector<std::pair<std::string, int>> g_received;
void record_text(const char* text, int user) { g_received.emplace_back(text, user); }

// Finds the log window by its object name, or gives null when there is none. A QDialog is a
// top-level widget even when it has a parent, so both ways of showing it are covered.
QWidget* log_dialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "CDlgCmdRelay") return w;
  return nullptr;
}

// Takes 1081 for the sent list and 1082 for the received one. A missing dialog also gives an empty
// result, so tests that expect no lines show the dialog first.
QStringList lines(int list_id) {
  QStringList out;
  QWidget* dlg = log_dialog();
  if (!dlg) return out;
  auto* list = dlg->findChild<QListWidget*>(QStringLiteral("ctl_%1").arg(list_id));
  if (!list) return out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

std::string title() {
  QWidget* dlg = log_dialog();
  // The empty string differs from both titles, so a wait for "not connected" can't succeed merely
  // because the dialog is gone.
  return dlg ? dlg->windowTitle().toStdString() : std::string();
}

class CountingServer : public CBaseServer {
 public:
  // Stops the server while this class is still whole; in the base destructor the counter and the
  // override would already be gone.
  ~CountingServer() override { destroy_server(); }
  void on_client_changed() override { ++changes; }
  std::atomic<int> changes{0};
  // The number of the first player that isn't the server's own, or 0 for none. Tests use it both
  // as the address to send to and as the sign that the relay has joined or left.
  std::uint32_t remote() const {
    for (const ADDRESS_INFO& p : get_players())
      if (!p.local) return p.player;
    return 0;
  }
};

// A UDP port of the loopback address that nothing listens on: free a moment
// ago. 0 when none could be had.
std::uint16_t free_udp_port() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  std::uint16_t port = 0;
  // The zeroed sin_port lets the kernel choose a port, and getsockname reads the choice back in
  // network byte order. The socket is closed before the return, which leaves the port unused.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

// Both titles are spelled out instead of taken from relay_text, so a changed text there fails
// these tests.
constexpr const char* kConnected = "网络接口 - 连接成功!";
constexpr const char* kNotConnected = "网络接口 - 未连接!";

class RelayTest : public ::testing::Test {
 protected:
  void SetUp() override { g_received.clear(); }
  void TearDown() override {
    // Runs before the fixture's members are destroyed, so the relay's client leaves while the
    // server still exists. It is also reached when a test made no proxy or has already destroyed
    // it.
    g_destroy_proxy();
    // The default port is process-wide and would otherwise carry over into the next test.
    net::set_default_enum_port(net::kDefaultEnumPort);
  }
  // A session "s1" on free ports that the relay's client will find.
  void host() {
    server.set_enum_port(0);
    server.create_server("s1");
    ASSERT_EQ(server.is_server_started(), 1);
    // Must follow create_server: with port 0 requested, the real number is known only once the
    // server runs.
    net::set_default_enum_port(server.get_enum_port());
  }
  // The order matters: the callback can be set only once a proxy exists, and the log window is
  // made, hidden, before connecting so that it has a title and lists from the start.
  void connect_relay(int user = 42) {
    ASSERT_NE(g_init_proxy(), nullptr);
    ASSERT_EQ(g_set_callback_on_receive_cmd_from_user(record_text, user), 1);
    g_show_proxy_window(0, nullptr);
    ASSERT_EQ(g_pop_connect_window("127.0.0.1", "s1", "u", 0), 1);
    // The join may reach the server's player list after the connect call has returned. Without
    // this wait a test could send to player 0.
    ASSERT_TRUE(lftest::wait_until([&] { return server.remote() != 0; }));
  }
  // Declared before the server and so destroyed after it: a box raised while the server shuts down
  // still finds the recorder.
  lftest::MessageBoxRecorder boxes;
  CountingServer server;
};

}  // namespace

TEST(RelayExports, TheSevenNamesResolve) {
  Dl_info info{};
  // Asks the loader which file g_init_proxy came from, so the test opens the very library it is
  // linked with and needs no path.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&g_init_proxy), &info), 0);
  platform::dynlib::Library lib(info.dli_fname);
  ASSERT_TRUE(lib.is_open()) << lib.error();
  // The last two names are C++-mangled and carry the parameter types: "_Z20" announces a name of
  // 20 letters, and "PKcS0_S0_i" stands for three const char pointers and an int. Changing that
  // signature changes the name, and a host that looks it up would no longer find it.
  for (const char* name : {"g_init_proxy", "g_destroy_proxy", "g_set_callback_on_receive_cmd_from_user",
                           "g_show_proxy_window", "g_send_cmd_to_user", "_Z20g_pop_connect_windowPKcS0_S0_i",
                           "_Z18g_shutdown_connectv"})
    EXPECT_NE(lib.symbol(name), nullptr) << name;
  EXPECT_EQ(lib.symbol("_Z20g_pop_connect_windowPKcS0_S0_i"), reinterpret_cast<void*>(&g_pop_connect_window));
}

TEST_F(RelayTest, CallsWithoutAProxy) {
  EXPECT_EQ(g_set_callback_on_receive_cmd_from_user(record_text, 1), 0);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"please init first!"});
  EXPECT_EQ(g_send_cmd_to_user("x"), 0);
  EXPECT_EQ(g_pop_connect_window("127.0.0.1", "s1", "u", 0), 0);
  g_show_proxy_window(1, nullptr);
  g_shutdown_connect();
  EXPECT_EQ(log_dialog(), nullptr);
  // Still the one box from setting the callback: the other calls without a proxy stay silent.
  EXPECT_EQ(boxes.count(), 1u);
}

TEST_F(RelayTest, SendBeforeConnectingReturnsZeroAndLogsNothing) {
  ASSERT_NE(g_init_proxy(), nullptr);
  g_show_proxy_window(1, nullptr);
  EXPECT_EQ(title(), kNotConnected);
  EXPECT_EQ(g_send_cmd_to_user("x"), 0);
  // A null text gives 0 just like a refused send, and neither leaves a line in the sent list.
  EXPECT_EQ(g_send_cmd_to_user(nullptr), 0);
  EXPECT_TRUE(lines(1081).isEmpty());
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(RelayTest, TextsBothWaysAndTheSessionsEnd) {
  host();
  connect_relay(42);
  EXPECT_EQ(title(), kConnected);

  // The log window is hidden and still keeps both lists.
  server.send_msg_to_client(server.remote(), "你好");
  ASSERT_TRUE(lftest::wait_until([&] { return g_received.size() == 1; }));
  // The callback gets the UTF-8 text unchanged, together with the value registered in
  // connect_relay.
  EXPECT_EQ(g_received[0], (std::pair<std::string, int>{"你好", 42}));
  EXPECT_EQ(lines(1082), QStringList{QString::fromUtf8("0, 你好")});

  EXPECT_EQ(g_send_cmd_to_user("abc"), 1);
  // 300 letters are cut to 255, and both the sent list and the text that reaches the server show
  // the cut form.
  EXPECT_EQ(g_send_cmd_to_user(std::string(300, 'a').c_str()), 1);
  EXPECT_EQ(lines(1081), (QStringList{"0, abc", "1, " + QString(255, 'a')}));
  // These boxes are raised by the server for the texts it receives, so they come some time after
  // the send calls have returned.
  ASSERT_TRUE(lftest::wait_until([&] { return boxes.count() == 2; }));
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"abc", std::string(255, 'a')}));

  server.destroy_server();
  // The notice of the end reaches the dialog as an event, so the title changes only once events
  // are processed.
  ASSERT_TRUE(lftest::wait_until([&] { return title() == kNotConnected; }));
  EXPECT_EQ(g_send_cmd_to_user("late"), 0);
  EXPECT_EQ(lines(1081).size(), 2);
}

TEST_F(RelayTest, InitTwiceClosesTheFirstConnectionAndWindow) {
  host();
  connect_relay();
  // The guarded pointer turns null when the dialog is deleted, which is how the check below sees
  // that the second init took the first window with it.
  QPointer<QWidget> first = log_dialog();
  ASSERT_TRUE(first);
  CRelayProxy* second = g_init_proxy();
  EXPECT_NE(second, nullptr);
  EXPECT_FALSE(first);
  ASSERT_TRUE(lftest::wait_until([&] { return server.remote() == 0; }));
  // The new proxy starts without a connection; it doesn't take over the old one's session.
  EXPECT_EQ(g_send_cmd_to_user("x"), 0);
}

namespace {
// Runs inside the client's deliver, so the proxy disappears beneath its own caller. Deliver then
// finds the generation changed and returns without touching the client or the dialog. The text is
// stored before the destroy call.
void destroy_on_receive(const char* text, int user) {
  g_received.emplace_back(text, user);
  g_destroy_proxy();
}
}  // namespace

TEST_F(RelayTest, ACallbackMayDestroyTheProxy) {
  host();
  connect_relay();
  // Replaces the callback and the value 42 that connect_relay registered.
  ASSERT_EQ(g_set_callback_on_receive_cmd_from_user(destroy_on_receive, 7), 1);
  server.send_msg_to_client(server.remote(), "one");
  server.send_msg_to_client(server.remote(), "two");
  ASSERT_TRUE(lftest::wait_until([&] { return server.remote() == 0; }));
  // A marker behind anything still queued: the second text went with the proxy.
  bool marker = false;
  platform::ui::post_to_ui([&] { marker = true; });
  ASSERT_TRUE(lftest::wait_until([&] { return marker; }));
  // One entry, with the new value 7: the text still waiting when the proxy went is not delivered.
  EXPECT_EQ(g_received, (std::vector<std::pair<std::string, int>>{{"one", 7}}));
  EXPECT_EQ(log_dialog(), nullptr);
  EXPECT_EQ(g_send_cmd_to_user("x"), 0);
}

TEST_F(RelayTest, ShutdownAndTheCloseButtonRetitleTheLog) {
  host();
  connect_relay();
  g_shutdown_connect();
  EXPECT_EQ(title(), kNotConnected);
  // Waits until the server has dropped the old player, so the reconnect below starts from an empty
  // session.
  ASSERT_TRUE(lftest::wait_until([&] { return server.remote() == 0; }));

  // The same proxy connects a second time; a shutdown ends the session, not the relay.
  ASSERT_EQ(g_pop_connect_window("127.0.0.1", "s1", "u", 0), 1);
  EXPECT_EQ(title(), kConnected);
  log_dialog()->findChild<QPushButton*>("ctl_20001")->click();
  EXPECT_EQ(title(), kNotConnected);
  EXPECT_EQ(g_send_cmd_to_user("x"), 0);
}

TEST_F(RelayTest, LogWindowMadeWhileConnectedIsToldOfTheEnd) {
  host();
  ASSERT_NE(g_init_proxy(), nullptr);
  // The connection is made before any dialog exists to receive the end-of-session notice. The
  // window made afterwards must still be told, or its title would stay at "connected".
  ASSERT_EQ(g_pop_connect_window("127.0.0.1", "s1", "u", 0), 1);
  g_show_proxy_window(1, nullptr);
  EXPECT_EQ(title(), kConnected);
  server.destroy_server();
  ASSERT_TRUE(lftest::wait_until([&] { return title() == kNotConnected; }));
}

TEST_F(RelayTest, AHostDeletingTheParentTakesTheLogWindowOnce) {
  ASSERT_NE(g_init_proxy(), nullptr);
  auto* parent = new QWidget;
  g_show_proxy_window(1, parent);
  ASSERT_NE(log_dialog(), nullptr);
  // Qt deletes the child dialog with its parent. The proxy's QPointer turns null at that moment,
  // so destroying the proxy later doesn't delete the dialog a second time.
  delete parent;
  EXPECT_EQ(log_dialog(), nullptr);
  g_show_proxy_window(1, nullptr);  // made anew
  EXPECT_NE(log_dialog(), nullptr);
  g_destroy_proxy();
  EXPECT_EQ(log_dialog(), nullptr);
}

TEST_F(RelayTest, ConnectingWithoutDialogTakesNullTextsAsEmpty) {
  std::mutex m;
  std::vector<std::string> targets;
  // Records the address of each query in place of real network traffic. The lambda refers to the
  // two locals above, so the former hook has to be put back before they go out of scope.
  net::QueryHook old = net::set_query_hook([&](const std::string& a, std::uint16_t, const std::vector<std::uint8_t>&) {
    std::lock_guard<std::mutex> lock(m);
    targets.push_back(a);
  });
  ASSERT_NE(g_init_proxy(), nullptr);
  EXPECT_EQ(g_pop_connect_window(nullptr, nullptr, nullptr, 0), 0);
  net::set_query_hook(old);
  // An empty host address searches the local network: the broadcast.
  EXPECT_EQ(targets, std::vector<std::string>(net::kEnumQueries, "255.255.255.255"));
  // The session name after the colon is empty because null was passed, and the reason names the
  // local network instead of a host address.
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Failed connect to session : \n\nNo host answered on the local "
                                                    "network (port " +
                                                    std::to_string(net::default_enum_port()) + ")."});
}

// ---- the connect dialog ----

TEST_F(RelayTest, ConnectDialogKeepsItsTextsAndRefusesABlankSession) {
  ASSERT_NE(g_init_proxy(), nullptr);
  {
    // These arguments overwrite the remembered texts, so the test doesn't depend on what earlier
    // ones left behind.
    CDlgInputIp dlg("127.0.0.1", "s1", "me");
    EXPECT_EQ(dlg.findChild<QLineEdit*>("ctl_20007")->text(), "127.0.0.1");
    dlg.findChild<QLineEdit*>("ctl_20008")->setText("typed");
    dlg.findChild<QLineEdit*>("ctl_20010")->setText("other");
    // Cancel stores the edits as well, which the second dialog below shows.
    dlg.reject();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
  }
  {
    CDlgInputIp dlg(static_cast<QWidget*>(nullptr));
    // The host text was never edited and remains the constructor's, while "typed" has replaced
    // "s1" and "other" has replaced "me".
    EXPECT_EQ(dlg.findChild<QLineEdit*>("ctl_20007")->text(), "127.0.0.1");
    EXPECT_EQ(dlg.findChild<QLineEdit*>("ctl_20008")->text(), "typed");
    EXPECT_EQ(dlg.findChild<QLineEdit*>("ctl_20010")->text(), "other");
    // Three blanks trim to an empty name, so OK stops with a message before it reaches the client.
    dlg.findChild<QLineEdit*>("ctl_20008")->setText("   ");
    // Shown first, since otherwise isVisible() couldn't tell whether the click closed the dialog.
    dlg.show();
    dlg.findChild<QPushButton*>("ctl_1")->click();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Please fill the session name!"});
    dlg.findChild<QPushButton*>("ctl_20009")->click();
    EXPECT_EQ(boxes.texts().back(),
              "主机地址：\n1、如不填，则自动搜索局域网内所有主机\n2、如填127.0.0.1，则表示主机在本机\n\n会话名称：\n"
              "1、如不填，则使用第一个找到的会话");
  }
}

TEST_F(RelayTest, ConnectDialogJoinsAndTellsTheLogWindow) {
  host();
  ASSERT_NE(g_init_proxy(), nullptr);
  g_show_proxy_window(1, nullptr);
  // The blanks around the name are trimmed for the connection only, so this joins "s1".
  CDlgInputIp dlg("127.0.0.1", "  s1  ", "me");
  dlg.show();
  dlg.findChild<QPushButton*>("ctl_1")->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(CDlgInputIp::s_str_sessionname, "  s1  ");  // kept as typed
  ASSERT_TRUE(lftest::wait_until([&] { return server.remote() != 0; }));
  g_show_proxy_window(0, nullptr);
  g_show_proxy_window(1, nullptr);  // shown again: re-titled
  EXPECT_EQ(title(), kConnected);
  server.destroy_server();
  ASSERT_TRUE(lftest::wait_until([&] { return title() == kNotConnected; }));
}

// A connect that finds no session says where it asked and whether nothing
// answered there or only sessions of other names did; the dialog stays open
// for another try and the log window stays "not connected".
TEST_F(RelayTest, ConnectDialogSaysWhereNothingAnsweredOrWhichSessionsDid) {
  // Runs a second session in a process of its own, on a free port because of the "0".
  HostProgram other(host_program_path("test_session_host"), {"othersess", "0"});
  ASSERT_TRUE(other.started());
  const QStringList ports = QString::fromStdString(other.expect("ports ")).split(' ');
  ASSERT_EQ(ports.size(), 3);
  // A line such as "ports 5001 5002" splits into three parts; index 1 is the enumeration port,
  // here 5001, and index 2 the session's.
  const std::uint16_t other_port = static_cast<std::uint16_t>(ports[1].toUInt());
  const std::uint16_t silent_port = free_udp_port();
  ASSERT_NE(silent_port, 0);
  // Each case pairs the port to ask with the reason the box must give, so silence and a wrong
  // session name are told apart.
  const struct {
    const char* what;
    std::uint16_t port;
    std::string why;
  } cases[] = {
      {"nothing listening", silent_port, "No host answered at 127.0.0.1 (port " + std::to_string(silent_port) + ")."},
      {"a session of another name", other_port,
       "No session named \"uisess\" answered at 127.0.0.1 (port " + std::to_string(other_port) +
           "); the sessions there: \"othersess\"."},
  };
  ASSERT_NE(g_init_proxy(), nullptr);
  g_show_proxy_window(1, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    // Set before the click, because the connect attempt searches on the default port.
    net::set_default_enum_port(c.port);
    CDlgInputIp dlg("127.0.0.1", "uisess", "me");
    dlg.show();
    dlg.findChild<QPushButton*>("ctl_1")->click();
    // Exactly one box per attempt; the recorder is cleared at the top of each round so the earlier
    // case doesn't count.
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Failed connect to session : uisess\n\n" + c.why});
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(title(), kNotConnected);
  }
}

// The test send of the log window without a session says so and sends and
// logs nothing; with one it sends; after closing the connection it says so
// again.
TEST_F(RelayTest, SendTestWithoutASessionSaysSo) {
  const std::vector<std::string> not_sent{"未连接服务器，测试消息没有发送！"};
  ASSERT_NE(g_init_proxy(), nullptr);
  g_show_proxy_window(1, nullptr);
  // Stays valid to the end of the test, as the dialog and its button live until the proxy is
  // destroyed.
  auto* send = log_dialog()->findChild<QPushButton*>("ctl_20004");
  send->click();
  EXPECT_EQ(boxes.texts(), not_sent);
  EXPECT_TRUE(lines(1081).isEmpty());

  host();
  ASSERT_EQ(g_pop_connect_window("127.0.0.1", "s1", "u", 0), 1);
  // Drops the refusal from the first click, so the count below starts with the server's own box.
  boxes.clear();
  send->click();
  // The edit holds "test" from construction, and the line number is 0 because the refused click
  // logged nothing.
  EXPECT_EQ(lines(1081), QStringList{"0, test"});
  ASSERT_TRUE(lftest::wait_until([&] { return boxes.count() == 1; }));  // the host shows what it got
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"test"});

  log_dialog()->findChild<QPushButton*>("ctl_20001")->click();
  boxes.clear();
  send->click();
  EXPECT_EQ(boxes.texts(), not_sent);
  // Still the single line of the successful send: the click after closing added none.
  EXPECT_EQ(lines(1081).size(), 1);
}

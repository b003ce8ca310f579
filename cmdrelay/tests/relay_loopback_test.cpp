// Two of our programs over loopback: the session host and the relay host,
// which loads CmdRelay and calls its exports as an outside program would.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>

#include <string>

#include "cmdrelay/tests/hostprogram.h"

namespace {

class RelayLoopbackTest : public ::testing::Test {
 protected:
  // The process helpers of HostProgram run under a QCoreApplication, made here unless the test
  // runner already has one.
  static void SetUpTestSuite() {
    if (!QCoreApplication::instance()) {
      // QCoreApplication keeps references to argc and argv while it lives, so they are static like
      // the application itself.
      static int argc = 1;
      static char name[] = "relay_loopback_test";
      static char* argv[] = {name, nullptr};
      static QCoreApplication app(argc, argv);
    }
  }
};

}  // namespace

TEST_F(RelayLoopbackTest, HostAndRelayTalk) {
  HostProgram host(host_program_path("test_session_host"), {"s1", "0"});
  ASSERT_TRUE(host.started());
  const std::string ports = host.expect("ports ");
  ASSERT_FALSE(ports.empty());
  // The line splits into the word and two values; the relay host is given the first value, p[1].
  const QStringList p = QString::fromStdString(ports).split(' ');
  ASSERT_EQ(p.size(), 3);

  HostProgram relay(host_program_path("test_relay_host"), {host_program_path("libcmdrelay.so"), p[1], "s1", "42"});
  ASSERT_TRUE(relay.started());
  EXPECT_EQ(relay.expect("title "), "title 网络接口 - 未连接!");
  EXPECT_EQ(relay.expect("connect "), "connect 1");
  // expect() takes a line once, so this cannot match the earlier title again.
  EXPECT_EQ(relay.expect("title "), "title 网络接口 - 连接成功!");
  const std::string join = host.expect("join ");
  EXPECT_NE(join.find(" 127.0.0.1 "), std::string::npos) << join;

  host.say("send 你好");
  EXPECT_EQ(host.expect("sent "), "sent 1");
  EXPECT_EQ(relay.expect("recv "), "recv 42 你好");

  // The relay reports success for 300 characters, while the host prints 255 of them.
  relay.say("send " + std::string(300, 'a'));
  EXPECT_EQ(relay.expect("send "), "send 1");
  EXPECT_EQ(host.expect("box "), "box " + std::string(255, 'a'));

  host.say("quit");
  EXPECT_TRUE(host.finished());
  // Waiting for this title ensures the relay has noticed the loss before the late send.
  EXPECT_EQ(relay.expect("title "), "title 网络接口 - 未连接!");
  relay.say("send late");
  EXPECT_EQ(relay.expect("send "), "send 0");
  relay.say("quit");
  EXPECT_TRUE(relay.finished());
  // lines() also holds lines that no expect() took.
  for (const std::string& line : relay.lines()) EXPECT_EQ(line.rfind("box ", 0), std::string::npos) << line;
}

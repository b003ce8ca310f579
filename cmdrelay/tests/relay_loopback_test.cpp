// Two of our programs over loopback: the session host and the relay host,
// which loads CmdRelay and calls its exports as an outside program would.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "testsupport/testsupport.h"

namespace {

// A program we talk to line by line.
class Program {
 public:
  Program(const QString& path, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(path, args);
  }
  ~Program() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  bool started() { return process_.waitForStarted(10000); }
  void say(const std::string& line) { process_.write((line + "\n").c_str()); }
  // Waits (bounded) for the first line not yet taken that starts with
  // prefix, and takes it; "" if none came.
  std::string expect(const std::string& prefix) {
    std::string found;
    lftest::wait_until(
        [&] {
          while (process_.canReadLine()) {
            lines_.push_back(QString::fromUtf8(process_.readLine()).trimmed().toStdString());
            taken_.push_back(false);
          }
          for (std::size_t i = 0; i < lines_.size(); ++i)
            if (!taken_[i] && lines_[i].rfind(prefix, 0) == 0) {
              taken_[i] = true;
              found = lines_[i];
              return true;
            }
          return process_.state() == QProcess::NotRunning;
        },
        15000);
    return found;
  }
  bool finished() { return process_.waitForFinished(10000) && process_.exitCode() == 0; }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  QProcess process_;
  std::vector<std::string> lines_;
  std::vector<bool> taken_;
};

class RelayLoopbackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "relay_loopback_test";
      static char* argv[] = {name, nullptr};
      static QCoreApplication app(argc, argv);
    }
  }
  static QString bin(const char* name) { return QStringLiteral(LF_BIN_DIR "/") + name; }
};

}  // namespace

TEST_F(RelayLoopbackTest, HostAndRelayTalk) {
  Program host(bin("test_session_host"), {"s1", "0"});
  ASSERT_TRUE(host.started());
  const std::string ports = host.expect("ports ");
  ASSERT_FALSE(ports.empty());
  const QStringList p = QString::fromStdString(ports).split(' ');
  ASSERT_EQ(p.size(), 3);

  Program relay(bin("test_relay_host"), {bin("libcmdrelay.so"), p[1], "s1", "42"});
  ASSERT_TRUE(relay.started());
  EXPECT_EQ(relay.expect("title "), "title 网络接口 - 未连接!");
  EXPECT_EQ(relay.expect("connect "), "connect 1");
  EXPECT_EQ(relay.expect("title "), "title 网络接口 - 连接成功!");
  const std::string join = host.expect("join ");
  EXPECT_NE(join.find(" 127.0.0.1 "), std::string::npos) << join;

  host.say("send 你好");
  EXPECT_EQ(host.expect("sent "), "sent 1");
  EXPECT_EQ(relay.expect("recv "), "recv 42 你好");

  relay.say("send " + std::string(300, 'a'));
  EXPECT_EQ(relay.expect("send "), "send 1");
  EXPECT_EQ(host.expect("box "), "box " + std::string(255, 'a'));

  host.say("quit");
  EXPECT_TRUE(host.finished());
  EXPECT_EQ(relay.expect("title "), "title 网络接口 - 未连接!");
  relay.say("send late");
  EXPECT_EQ(relay.expect("send "), "send 0");
  relay.say("quit");
  EXPECT_TRUE(relay.finished());
  for (const std::string& line : relay.lines()) EXPECT_EQ(line.rfind("box ", 0), std::string::npos) << line;
}

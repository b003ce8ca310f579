// The relay's log dialog: the sent and received commands, connect, close
// and a test send. Modeless; closing only hides it.
#pragma once

#include <QDialog>

#include <string>

class QEvent;
class QLineEdit;
class QListWidget;
class QShowEvent;

class CDlgCmdRelay : public QDialog {
  Q_OBJECT

 public:
  // What the test send says while the relay has no session.
  static constexpr const char kNotConnectedText[] = "未连接服务器，测试消息没有发送！";

  explicit CDlgCmdRelay(QWidget* parent);

  // Appends "<lines before>, <text>" and selects it.
  void add_sent(const std::string& utf8);
  void add_received(const std::string& utf8);
  // "网络接口 - 连接成功!" while the client is connected, else "网络接口 - 未连接!".
  void refresh_relay_title();

  QListWidget* sent_list() const { return m_sent; }
  QListWidget* received_list() const { return m_received; }

  void OnConnectServer();
  void OnCloseConnect();
  // Sends the test text; without a session says so instead.
  void OnSendTest();

  // Enter does nothing.
  void accept() override {}

 protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  QListWidget* m_sent = nullptr;
  QListWidget* m_received = nullptr;
  QLineEdit* m_test = nullptr;
};

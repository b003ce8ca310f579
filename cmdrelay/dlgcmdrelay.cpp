/*
 * Builds the relay's log window and routes its buttons to the shared proxy. The dialog keeps no
 * connection state of its own: its handlers fetch the proxy when they run, since it may be null,
 * and the title is worked out anew from the client after a connect attempt, a close, a session-end
 * event and a show. Received texts arrive from the client's deliver through add_received, and both
 * lists grow through one helper.
 */
#include "cmdrelay/dlgcmdrelay.h"

#include <QEvent>
#include <QGroupBox>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>

#include "cmdrelay/cmdrelay.h"
#include "cmdrelay/dlginputip.h"
#include "cmdrelay/relayproxy.h"
#include "cmdrelay/relaytext.h"
#include "core/session/session.h"
#include "platform/ui/ui.h"

namespace {

// Positions and sizes are dialog units, converted by dlu_rect. Id 1081 names the widget
// "ctl_1081", the name the tests look it up by; id 0 leaves it unnamed, as for the group boxes.
template <class W>
W* place(QWidget* parent, int id, int x, int y, int w, int h) {
  auto* widget = new W(parent);
  if (id) widget->setObjectName(QStringLiteral("ctl_%1").arg(id));
  widget->setGeometry(platform::ui::dlu_rect(x, y, w, h));
  return widget;
}

QPushButton* button(QWidget* parent, int id, const char* text, int x, int y, int w, int h) {
  auto* b = place<QPushButton>(parent, id, x, y, w, h);
  b->setText(QString::fromUtf8(text));
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the test edit
  // would then click one.
  b->setAutoDefault(false);
  return b;
}

void add_line(QListWidget* list, const std::string& utf8) {
  // The count is read before the append, so the first line is "0, abc" and the second "1, ...".
  list->addItem(QString::number(list->count()) + ", " + QString::fromStdString(utf8));
  list->setCurrentRow(list->count() - 1);
}

}  // namespace

CDlgCmdRelay::CDlgCmdRelay(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CDlgCmdRelay"));
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  setFont(font);
  setFixedSize(platform::ui::dlu(218, 235));
  setWindowIcon(QIcon(QStringLiteral(":/cmdrelay/relay.svg")));
  QPushButton* connect_button = button(this, 20000, "连接服务器", 5, 5, 54, 16);
  QPushButton* close_button = button(this, 20001, "关闭连接", 63, 5, 54, 16);
  auto* sent_box = place<QGroupBox>(this, 0, 7, 27, 204, 104);
  sent_box->setTitle(QString::fromUtf8("消息发送记录"));
  m_sent = place<QListWidget>(this, 1081, 14, 41, 189, 68);
  m_test = place<QLineEdit>(this, 20005, 14, 112, 145, 12);
  QPushButton* test_button = button(this, 20004, "发送测试", 162, 112, 42, 12);
  auto* received_box = place<QGroupBox>(this, 0, 7, 134, 204, 96);
  received_box->setTitle(QString::fromUtf8("消息接收记录"));
  m_received = place<QListWidget>(this, 1082, 14, 148, 189, 74);
  // The group boxes frame the lists from behind.
  sent_box->lower();
  received_box->lower();
  connect(connect_button, &QPushButton::clicked, this, [this] { OnConnectServer(); });
  connect(close_button, &QPushButton::clicked, this, [this] { OnCloseConnect(); });
  connect(test_button, &QPushButton::clicked, this, [this] { OnSendTest(); });
  m_test->setText(QStringLiteral("test"));
  refresh_relay_title();
}

void CDlgCmdRelay::add_sent(const std::string& utf8) { add_line(m_sent, utf8); }

void CDlgCmdRelay::add_received(const std::string& utf8) { add_line(m_received, utf8); }

void CDlgCmdRelay::refresh_relay_title() {
  CRelayProxy* proxy = relay_proxy();
  // Without a proxy the title reads as not connected.
  const bool connected = proxy && proxy->m_client.is_client_started();
  setWindowTitle(QString::fromUtf8(relay_text(connected ? 3 : 2)));
}

void CDlgCmdRelay::OnConnectServer() {
  // Three nulls leave the remembered texts alone, so the dialog opens with the last ones entered.
  CDlgInputIp dlg(nullptr, nullptr, nullptr);
  dlg.exec();
  refresh_relay_title();
}

void CDlgCmdRelay::OnCloseConnect() {
  // Only the client's connection ends here; the proxy stays, so the same relay can connect again.
  if (CRelayProxy* proxy = relay_proxy()) proxy->m_client.destroy_client();
  refresh_relay_title();
}

void CDlgCmdRelay::OnSendTest() {
  const std::string text = m_test->text().toStdString();
  if (text.empty()) return;
  CRelayProxy* proxy = relay_proxy();
  if (!proxy || !proxy->m_client.is_client_started()) {
    // Sending needs a session: the button must not seem to work without one.
    platform::ui::message_box(kNotConnectedText, {}, platform::ui::Buttons::Ok, platform::ui::Icon::None, this);
    return;
  }
  g_send_cmd_to_user(text.c_str());
}

bool CDlgCmdRelay::event(QEvent* e) {
  // The session can end without a click here, so the title follows the notice; the event still
  // goes on to QDialog.
  if (e->type() == CSessionEvent::type_of(kSessionEndedMsg)) refresh_relay_title();
  return QDialog::event(e);
}

void CDlgCmdRelay::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  refresh_relay_title();
}

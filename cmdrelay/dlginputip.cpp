/*
 * Asks for host, session and user name and joins the session with the relay's client. The three
 * texts live in statics shared by all instances: construction copies them into the edits, and both
 * OK and Cancel copy the edits back before anything else happens. OK then checks the session name
 * and the proxy, links the client, announces the connection and closes; a failed step returns
 * early and leaves the dialog open.
 */
#include "cmdrelay/dlginputip.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "cmdrelay/dlgcmdrelay.h"
#include "cmdrelay/relayproxy.h"
#include "cmdrelay/relaytext.h"
#include "platform/ui/ui.h"

std::string CDlgInputIp::s_str_ip;
std::string CDlgInputIp::s_str_sessionname;
std::string CDlgInputIp::s_str_user_name;

namespace {

// A negative id leaves the widget unnamed, while 0 would give "ctl_0".
template <class W>
W* place(QWidget* parent, int id, int x, int y, int w, int h) {
  auto* widget = new W(parent);
  if (id >= 0) widget->setObjectName(QStringLiteral("ctl_%1").arg(id));
  widget->setGeometry(platform::ui::dlu_rect(x, y, w, h));
  return widget;
}

// Strips blanks only, not tabs. For "  s1  " first is 2 and the last non-blank is 3, so 3 - 2 + 1
// = 2 characters remain; a text of blanks alone gives an empty string.
std::string trim_spaces(const std::string& s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

CDlgInputIp::CDlgInputIp(QWidget* parent) : QDialog(parent) { build(); }

CDlgInputIp::CDlgInputIp(const char* host_ip, const char* session, const char* user) : QDialog(nullptr) {
  // The statics must be set before build(), which ends by copying them into the edits.
  if (host_ip) s_str_ip = host_ip;
  if (session) s_str_sessionname = session;
  if (user) s_str_user_name = user;
  build();
}

void CDlgInputIp::build() {
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  setFont(font);
  setFixedSize(platform::ui::dlu(200, 97));
  setWindowTitle(QString::fromUtf8("建立连接"));
  setWindowIcon(QIcon(QStringLiteral(":/cmdrelay/relay.svg")));
  const struct {
    const char* text;
    int y;
  } labels[] = {{"主机 IP", 11}, {"会话名称", 29}, {"用户名", 47}};
  for (const auto& l : labels) {
    auto* label = place<QLabel>(this, -1, 20, l.y + 2, 52, 10);
    label->setObjectName(QString());
    label->setText(QString::fromUtf8(l.text));
  }
  m_ip = place<QLineEdit>(this, 20007, 74, 11, 82, 12);
  m_session = place<QLineEdit>(this, 20008, 74, 29, 82, 12);
  m_user = place<QLineEdit>(this, 20010, 74, 47, 82, 12);
  auto* ok = place<QPushButton>(this, 1, 40, 72, 54, 16);
  ok->setText(QString::fromUtf8("连 接"));
  // Enter in an edit presses this button; the other two have auto-default switched off so they
  // don't take that role.
  ok->setDefault(true);
  auto* cancel = place<QPushButton>(this, 2, 104, 72, 54, 16);
  cancel->setText(QString::fromUtf8("取 消"));
  cancel->setAutoDefault(false);
  auto* tip = place<QPushButton>(this, 20009, 182, 4, 14, 12);
  tip->setText(QStringLiteral("?"));
  tip->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(tip, &QPushButton::clicked, this, [this] { OnButtonTip(); });
  // Comes last because it writes to the edits made above.
  OnInitDialog();
}

void CDlgInputIp::OnInitDialog() {
  m_ip->setText(QString::fromStdString(s_str_ip));
  m_session->setText(QString::fromStdString(s_str_sessionname));
  m_user->setText(QString::fromStdString(s_str_user_name));
}

void CDlgInputIp::get_str_ip_and_session_name(std::string& host_ip, std::string& session, std::string& user) {
  host_ip = s_str_ip = m_ip->text().toStdString();
  session = s_str_sessionname = m_session->text().toStdString();
  user = s_str_user_name = m_user->text().toStdString();
}

void CDlgInputIp::OnOK() {
  std::string ip, session, user;
  get_str_ip_and_session_name(ip, session, user);
  // Only the local copy is trimmed; the remembered text keeps its blanks as typed.
  session = trim_spaces(session);
  if (session.empty()) {
    platform::ui::message_box("Please fill the session name!", {}, platform::ui::Buttons::Ok,
                              platform::ui::Icon::None, this);
    return;
  }
  CRelayProxy* proxy = relay_proxy();
  if (!proxy) {
    platform::ui::message_box("please init first!");
    return;
  }
  if (!proxy->m_client.link_server(1, ip.c_str(), session.c_str(), user.c_str())) return;
  relay_connected();
  // The base version is named because this class's accept() calls OnOK, which would start the
  // connect over again.
  QDialog::accept();
}

// Escape and closing the window also get here, through reject(). The base reject is called by name
// below, since the override would call this method without end.
void CDlgInputIp::OnCancel() {
  std::string ip, session, user;
  get_str_ip_and_session_name(ip, session, user);
  QDialog::reject();
}

void CDlgInputIp::OnButtonTip() { platform::ui::message_box(relay_text(1), {}, platform::ui::Buttons::Ok, platform::ui::Icon::None, this); }

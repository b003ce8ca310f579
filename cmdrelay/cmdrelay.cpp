/*
 * Holds the process's single relay proxy and passes the host program's calls on to its client and
 * its log dialog. g_init_proxy has to come first; until then the other calls do nothing or return
 * 0. Text goes out through the client and is then shown in the dialog, if there is one. Connecting
 * and disconnecting both refresh the dialog's title.
 */
#include "cmdrelay/cmdrelay.h"

#include <new>

#include "cmdrelay/dlgcmdrelay.h"
#include "cmdrelay/dlginputip.h"
#include "cmdrelay/relayproxy.h"
#include "core/wnd/wnd.h"
#include "platform/codepage/codepage.h"
#include "platform/net/session.h"
#include "platform/ui/ui.h"

namespace {

CRelayProxy* g_proxy = nullptr;
// Raised when a proxy is made and when one is destroyed, so replacing a proxy adds 2. A changed
// value reveals a replacement even if the new proxy has the same address.
unsigned g_generation = 0;

void refresh_title(CRelayProxy* proxy) {
  if (proxy && proxy->m_dlg) proxy->m_dlg->refresh_relay_title();
}

}  // namespace

CRelayProxy* relay_proxy() { return g_proxy; }

unsigned relay_generation() { return g_generation; }

void relay_connected() {
  if (g_proxy) g_proxy->m_client.set_notify_window(g_proxy->m_dlg.data());
}

extern "C" {

CRelayProxy* g_init_proxy() {
  g_destroy_proxy();
  ++g_generation;
  g_proxy = new (std::nothrow) CRelayProxy;
  return g_proxy;
}

void g_destroy_proxy() {
  CRelayProxy* proxy = g_proxy;
  if (!proxy) return;
  ++g_generation;
  // Cleared before the deletes, so code that runs during them finds no proxy instead of a
  // half-destroyed one.
  g_proxy = nullptr;
  delete proxy->m_dlg.data();
  delete proxy;
}

int g_set_callback_on_receive_cmd_from_user(relay_callback callback, int user) {
  if (!g_proxy) {
    platform::ui::message_box("please init first!");
    return 0;
  }
  g_proxy->m_client.set_callback(callback, user);
  return 1;
}

void g_show_proxy_window(int show, QWidget* parent) {
  if (!g_proxy) return;
  if (!g_proxy->m_dlg) {
    g_proxy->m_dlg = new CDlgCmdRelay(parent);
    // Made while connected: the session's end must re-title it too.
    if (g_proxy->m_client.is_client_started()) relay_connected();
  }
  show_window(g_proxy->m_dlg, show);
}

int g_send_cmd_to_user(const char* text) {
  CRelayProxy* proxy = g_proxy;
  if (!proxy || !text || !proxy->m_client.is_client_started()) return 0;
  // What goes out: at most 255 bytes in the file code page, whole characters.
  const std::string sent = platform::codepage::from_file(
      platform::codepage::cut_file_text(platform::codepage::to_file(text), platform::net::kTextField - 1));
  // A failed send returns before the log is touched, so the dialog lists only text that was sent.
  if (platform::net::failed_result(proxy->m_client.send_str_to_server(sent.c_str()))) return 0;
  if (proxy->m_dlg) proxy->m_dlg->add_sent(sent);
  return 1;
}

}  // extern "C"

int g_pop_connect_window(const char* host_ip, const char* session, const char* user, int use_dialog) {
  CRelayProxy* proxy = g_proxy;
  if (!proxy) return 0;
  if (use_dialog) {
    CDlgInputIp dlg(host_ip, session, user);
    dlg.exec();
  } else if (proxy->m_client.link_server(1, host_ip ? host_ip : "", session ? session : "", user ? user : "")) {
    relay_connected();
  }
  // The dialog's work may have replaced the proxy.
  proxy = g_proxy;
  if (!proxy) return 0;
  refresh_title(proxy);
  return proxy->m_client.is_client_started();
}

// Ends the connection but keeps the proxy and its dialog.
void g_shutdown_connect() {
  if (!g_proxy) return;
  g_proxy->m_client.destroy_client();
  refresh_title(g_proxy);
}

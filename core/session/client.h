// The client side of the session layer: finds a host's session by host name
// and session name, joins it, sends text records and receives text and
// address records. Events arrive on the connection's io thread in
// on_msg_from_server, which a subclass replaces; the end of a session is
// handed to the thread that called link_server.
//
// A subclass that overrides on_msg_from_server must call destroy_client()
// in its own destructor: the io thread may still be inside the handler while
// the base destructor runs, and by then the subclass part is gone.
#pragma once

#include <QPointer>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/math/guid.h"
#include "core/wnd/wnd.h"
#include "platform/net/session.h"

class QObject;

class CBaseClient {
 public:
  // A host that answered the enumeration.
  struct HostEntry {
    CGuid application;
    CGuid instance;
    std::string session_name;  // UTF-8
    std::string address;       // dotted IPv4
    std::uint16_t port = 0;    // the session's TCP port
  };

  // What the io thread hands on_msg_from_server with kMsgTerminateSession:
  // the number of the session that ended (see get_session()).
  struct SessionEnd {
    unsigned session = 0;
  };

  CBaseClient();
  virtual ~CBaseClient();
  CBaseClient(const CBaseClient&) = delete;
  CBaseClient& operator=(const CBaseClient&) = delete;

  // Finds and joins the session; 1 on success, 0 on failure (messages shown
  // by the failing step, and one more when show_errors is non-zero).
  int link_server(int show_errors, const char* host, const char* session, const char* user);
  // Leaves the session and stops the io thread.
  void destroy_client();
  int is_client_started() const { return m_net ? 1 : 0; }

  // A text record of at most 255 bytes of text; the send's result.
  long send_str_to_server(const char* text);
  // Sends one record; a failure shows "Failed Sending Data".
  long send_buf_to_server(const void* data, int size);

  virtual long on_msg_from_server(std::uint32_t id, void* msg);

  // Copies of the texts the last address record gave (taken under the lock:
  // the io thread rewrites them). get_address_info leaves ip and port alone
  // while the client is stopped.
  void get_address_info(std::string& ip, std::string& port) const;
  std::string get_str_ip() const;
  std::string get_str_port() const;

  void set_user_name(const char* name) { m_user = name ? name : ""; }
  const std::string& get_user_name() const { return m_user; }

  // The object that receives a CSessionEvent 1101 (0, 0) when the session
  // ends; tracked, so it may go first.
  void set_notify_window(QObject* notify) { m_notify = notify; }
  QObject* get_notify_window() const { return m_notify; }

  // The host's enumeration port (unset: the process default) and the query rhythm.
  void set_enum_port(std::uint16_t port) { m_enum_port = port; }
  void set_enum_timing(const platform::net::EnumTiming& timing) { m_timing = timing; }

  // The number of the current (or last) session; each link_server starts a new one.
  unsigned get_session() const { return m_session; }
  // The found hosts, newest first.
  std::vector<HostEntry> get_found_hosts() const;

 protected:
  long InitDirectPlay();
  int IsServiceProviderValid();
  long CreateDeviceAddress();
  long CreateHostAddress(const char* host);
  long EnumDirectPlayHosts(const char* host, const char* session);
  long ConnectToSession();

  // The wanted session name in the file code page; empty takes every host.
  std::string m_filter;

 private:
  void on_session_end(unsigned session);
  // Why no session was joined: nothing answered where the enumeration
  // asked, only sessions of other names did (named), or the session found
  // did not take the connection.
  std::string why_not_joined(const std::string& session) const;

  CThreadWindow m_hidden;
  std::unique_ptr<platform::net::Client> m_net;
  std::string m_host;  // where the enumeration goes ("" broadcasts)
  std::list<HostEntry> m_hosts;
  std::vector<std::string> m_other_sessions;  // names that answered but were not wanted, UTF-8
  mutable std::mutex m_host_lock;
  mutable std::mutex m_addr_lock;
  std::string m_ip = "192.168.0.1";
  std::string m_port;
  std::string m_user;
  QPointer<QObject> m_notify;
  unsigned m_session = 0;
  int m_enum_port = -1;  // unset
  platform::net::EnumTiming m_timing;
};

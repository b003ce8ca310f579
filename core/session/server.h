// The host side of the session layer: hosts a named session, keeps the list
// of its players with their addresses (sorted by address), tells each
// joining client its own address, sends text and command records to single
// players and reports joins and leaves. Events arrive on the host's io
// thread in on_msg_from_client, which a subclass may replace; on_client_changed
// runs there too.
//
// A subclass that overrides any of the virtual operations must call
// destroy_server() in its own destructor: the io thread may still be inside
// one of them while the base destructor runs, and by then the subclass part
// is gone.
#pragma once

#include <QPointer>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "core/wnd/wnd.h"
#include "platform/net/session.h"

class QObject;

struct ADDRESS_INFO {
  int local = 0;                   // 1 for the host's own player
  std::uint32_t player = platform::net::kNoPlayer;
  std::string ip = "unknown";
  std::string port = "-1";
};

class CBaseServer {
 public:
  CBaseServer();
  virtual ~CBaseServer();
  CBaseServer(const CBaseServer&) = delete;
  CBaseServer& operator=(const CBaseServer&) = delete;

  // Hosts a session of that name (UTF-8); read the outcome with is_server_started.
  void create_server(const std::string& session);
  // Stops hosting and the io thread; the player list stays as it was.
  void destroy_server();
  int is_server_started() const { return m_net ? 1 : 0; }

  // The object that receives a CSessionEvent 1102 (0, 0) after each join and
  // leave, on the thread that hosted; tracked, so it may go first.
  void set_notify_window(QObject* notify) { m_notify = notify; }

  void send_msg_to_client(std::uint32_t player, const char* text);
  void send_cmd_to_client(std::uint32_t player, std::uint32_t command);
  void send_client_address_to_client(std::uint32_t player);
  // 1 without a session (nothing sent); else the send's result, waiting at
  // most 200 ms for the bytes to leave.
  long send_dplay_msg(std::uint32_t player, const void* data, int size);

  int get_address_info(std::uint32_t player, ADDRESS_INFO& info);
  // Appends the address of every remote player; "client count=0" when there is none.
  void enum_active_clients(std::list<ADDRESS_INFO>& out);
  // The player's entry in the list, or null. The entry goes when the player
  // leaves: prefer the copying form off the io thread.
  ADDRESS_INFO* find_client(std::uint32_t player);
  bool find_client(std::uint32_t player, ADDRESS_INFO& out) const;
  // A copy of the player list, in its order.
  std::list<ADDRESS_INFO> get_players() const;

  virtual void on_server_destroyed() {}
  virtual void on_client_changed() {}
  virtual long on_msg_from_client(std::uint32_t id, void* msg);

  // The port that answers enumerations (0: a free one; unset: the process
  // default); after hosting, get_enum_port tells the one in use,
  // get_session_port the TCP one.
  void set_enum_port(std::uint16_t port) { m_enum_port = port; }
  std::uint16_t get_enum_port() const;
  std::uint16_t get_session_port() const;

  // Orders two entries: dotted addresses of four numbers numerically, any
  // other address texts by their bytes.
  static bool address_before(const ADDRESS_INFO& a, const ADDRESS_INFO& b);

 protected:
  long InitDirectPlay();
  int IsServiceProviderValid();
  long CreateDeviceAddress();
  long HostSession(const std::string& session);

 private:
  void notify_clients_changed();

  std::list<ADDRESS_INFO> m_players;
  mutable std::mutex m_lock;
  std::unique_ptr<platform::net::Host> m_net;
  QPointer<QObject> m_notify;
  CThreadWindow m_mailbox;  // hands 1102 to the hosting thread
  int m_enum_port = -1;  // unset
};

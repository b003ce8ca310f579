/*
 * Hosts a session and keeps m_players in step with the joins and leaves reported on the io thread.
 * create_server goes through three steps and drops the network object when one fails, so a
 * non-null m_net is the only sign of success. A join looks up the player's address, sends it to a
 * remote player and files the entry in address order under m_lock. Joins and leaves then both call
 * on_client_changed on the io thread and post an event to the hosting thread.
 */
#include "core/session/server.h"

#include <QCoreApplication>

#include <cstdio>
#include <vector>

#include "core/math/guid.h"
#include "core/session/session.h"
#include "core/wnd/strfun.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/ui.h"

namespace net = platform::net;

namespace {
void box(const char* text) { platform::ui::message_box(text); }
}  // namespace

CBaseServer::CBaseServer() = default;

CBaseServer::~CBaseServer() { destroy_server(); }

void CBaseServer::create_server(const std::string& session) {
  CMyWaitCursor wait;
  // The old host is closed before the list is cleared: with its io thread gone, no late join can
  // put an old player back.
  destroy_server();
  {
    // A new session's players only: find_client must not answer with a
    // player of the session before.
    std::lock_guard<std::mutex> lock(m_lock);
    m_players.clear();
  }
  // The window must exist before the host starts, since the io thread may post a join as soon as
  // clients can connect.
  if (!m_mailbox.get_hwnd()) m_mailbox.create_thread_window();
  if (net::failed_result(InitDirectPlay())) {
    box("Failed Initializing DirectPlay");
    destroy_server();
    return;
  }
  if (net::failed_result(CreateDeviceAddress())) {
    box("Failed CreatingDeviceAddress");
    destroy_server();
    return;
  }
  if (net::failed_result(HostSession(session))) {
    box("Failed Hosting");
    destroy_server();
  }
}

// A second call finds m_net empty and returns, so the base destructor may follow a subclass
// destructor that has already called this.
void CBaseServer::destroy_server() {
  if (!m_net) return;
  // Joined before the pointer goes: the io thread may still read it.
  m_net->close();
  m_net.reset();
}

long CBaseServer::InitDirectPlay() {
  try {
    m_net = std::make_unique<net::Host>(
        [this](std::uint32_t id, void* msg) -> long { return on_msg_from_client(id, msg); });
  } catch (...) {
    box("Failed Creating the IDirectPlay8Peer Object");
    return net::ERR_FAIL;
  }
  return check_peer_started(m_net->started());
}

int CBaseServer::IsServiceProviderValid() { return service_provider_valid(); }

long CBaseServer::CreateDeviceAddress() { return m_net ? report_device_opened(m_net->open_device()) : net::ERR_FAIL; }

long CBaseServer::HostSession(const std::string& session) {
  if (!m_net) return net::ERR_FAIL;
  const std::uint16_t port = enum_port_or_default(m_enum_port);
  // Each hosting gets a new instance GUID, by which clients tell hosts apart: a session hosted
  // again under the same name is a new one to them. The name goes out in the file code page, the
  // form the client's filter is kept in.
  const long r = m_net->host(guid_to_wire(g_guidApp), guid_to_wire(CGuid::s_gen_new()),
                             platform::codepage::to_file(session), port);
  if (net::failed_result(r)) box("Failed Hosting");
  return r;
}

std::uint16_t CBaseServer::get_enum_port() const { return m_net ? m_net->enum_port() : 0; }
std::uint16_t CBaseServer::get_session_port() const { return m_net ? m_net->tcp_port() : 0; }

void CBaseServer::send_msg_to_client(std::uint32_t player, const char* text) {
  const std::vector<std::uint8_t> rec = net::make_text_record(text ? text : "");
  send_dplay_msg(player, rec.data(), static_cast<int>(rec.size()));
}

void CBaseServer::send_cmd_to_client(std::uint32_t player, std::uint32_t command) {
  const std::vector<std::uint8_t> rec = net::make_command_record(command);
  send_dplay_msg(player, rec.data(), static_cast<int>(rec.size()));
}

void CBaseServer::send_client_address_to_client(std::uint32_t player) {
  ADDRESS_INFO info;
  // The host's own player, marked local, is sent nothing.
  if (get_address_info(player, info) != 1 || info.local != 0) return;
  const std::vector<std::uint8_t> rec = net::make_address_record(info.ip, info.port);
  send_dplay_msg(player, rec.data(), static_cast<int>(rec.size()));
}

long CBaseServer::send_dplay_msg(std::uint32_t player, const void* data, int size) {
  if (!m_net) return 1;
  if (size <= 0) return net::ERR_INVALIDPARAM;
  return m_net->send_to(player, data, static_cast<std::size_t>(size), net::kHostSendWaitMs);
}

int CBaseServer::get_address_info(std::uint32_t player, ADDRESS_INFO& info) {
  std::string ip;
  std::uint16_t port = 0;
  if (m_net && m_net->player_address(player, ip, port)) {
    info = ADDRESS_INFO{0, player, ip, std::to_string(port)};
    return 1;
  }
  // Not a remote player: it is the host's own.
  if (m_net && m_net->local_address(ip, port)) {
    info = ADDRESS_INFO{1, player, ip, std::to_string(port)};
    return 1;
  }
  info = ADDRESS_INFO{1, player, "unkown", "0"};
  return 1;
}

void CBaseServer::enum_active_clients(std::list<ADDRESS_INFO>& out) {
  if (!m_net) return;
  // The ids come from the network object, not from m_players, so m_lock is not needed and the
  // order is not the sorted one.
  const std::vector<std::uint32_t> ids = m_net->players();
  if (ids.empty()) {
    box("client count=0");
    return;
  }
  for (std::uint32_t id : ids) {
    ADDRESS_INFO info;
    if (get_address_info(id, info) == 1) out.push_back(info);
  }
}

// The pointer outlives the lock. List nodes stay where they are when others are added, removed or
// sorted, so it holds until this player leaves or create_server clears the list; the fields
// themselves are then read without the lock.
ADDRESS_INFO* CBaseServer::find_client(std::uint32_t player) {
  std::lock_guard<std::mutex> lock(m_lock);
  for (ADDRESS_INFO& e : m_players)
    if (e.player == player) return &e;
  return nullptr;
}

bool CBaseServer::find_client(std::uint32_t player, ADDRESS_INFO& out) const {
  std::lock_guard<std::mutex> lock(m_lock);
  for (const ADDRESS_INFO& e : m_players)
    if (e.player == player) {
      out = e;
      return true;
    }
  return false;
}

std::list<ADDRESS_INFO> CBaseServer::get_players() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_players;
}

bool CBaseServer::address_before(const ADDRESS_INFO& a, const ADDRESS_INFO& b) {
  std::vector<std::string> pa, pb;
  get_str_items(a.ip.c_str(), ". ", pa);
  get_str_items(b.ip.c_str(), ". ", pb);
  if (pa.size() == 4 && pb.size() == 4) {
    for (int i = 0; i < 4; ++i) {
      const int x = str_to_int(pa[i].c_str()), y = str_to_int(pb[i].c_str());
      if (x != y) return x < y;
    }
    // Equal addresses must give false both ways, as the sort needs a strict order.
    return false;
  }
  return a.ip < b.ip;  // byte order: char_traits compares unsigned
}

// Call it without m_lock held: on_client_changed runs right here, and an override that calls
// find_client or get_players takes that lock, which is not recursive.
void CBaseServer::notify_clients_changed() {
  on_client_changed();
  m_mailbox.post([this] {
    if (QObject* notify = m_notify) {
      CSessionEvent ev(kClientsChangedMsg, 0, 0);
      QCoreApplication::sendEvent(notify, &ev);
    }
  });
}

long CBaseServer::on_msg_from_client(std::uint32_t id, void* msg) {
  switch (id) {
    case net::kMsgCreatePlayer: {
      const auto* p = static_cast<const net::PlayerMsg*>(msg);
      if (!p) break;
      ADDRESS_INFO info;
      info.local = 0;
      info.player = p->player;
      get_address_info(p->player, info);
      // Sent before m_lock is taken, because the send may wait for its bytes to leave and readers
      // of the list would wait with it.
      if (info.local == 0) send_client_address_to_client(p->player);
      {
        std::lock_guard<std::mutex> lock(m_lock);
        m_players.push_back(info);
        // Players with the same address therefore stay in the order they joined.
        m_players.sort(address_before);  // a stable merge sort
      }
      notify_clients_changed();
      break;
    }
    case net::kMsgDestroyPlayer: {
      const auto* p = static_cast<const net::PlayerMsg*>(msg);
      if (p) {
        std::lock_guard<std::mutex> lock(m_lock);
        // Matches by player number alone, so an unknown number removes nothing; the change is
        // still announced below.
        m_players.remove_if([&](const ADDRESS_INFO& e) { return e.player == p->player; });
      }
      notify_clients_changed();
      break;
    }
    case net::kMsgEnumHostsQuery:
    case net::kMsgIndicateConnect:
      break;  // answered and accepted
    case net::kMsgReceive: {
      const auto* rec = static_cast<const net::ReceiveMsg*>(msg);
      std::string text;
      // Text is the only record a client may send here: a missing record or one of another kind
      // ends in the box below.
      if (rec && net::read_text_record(rec->data, rec->size, text))
        platform::ui::message_box(text);
      else
        box("No such msg id");
      break;
    }
    default: {
      char text[64];
      std::snprintf(text, sizeof text, "Unknown msg id = %x", static_cast<unsigned>(id));
      box(text);
      break;
    }
  }
  return 0;
}

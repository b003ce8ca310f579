/*
 * Joins a named session in four steps run by link_server, which tears everything down again when
 * one of them fails. The network object reports on its io thread: answers to the enumeration fill
 * m_hosts and m_other_sessions under m_host_lock, and ConnectToSession then takes the front host.
 * Address records fill m_ip and m_port under m_addr_lock. The end of a session is posted through
 * m_hidden to the linking thread, with the session's number so that a late one can be told apart.
 */
#include "core/session/client.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/session/session.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/ui.h"

namespace net = platform::net;

namespace {
// Longest host name the enumeration takes: a longer one is refused rather
// than cut, which would ask another machine.
constexpr std::size_t kMaxHostName = 63;

void box(const char* text) { platform::ui::message_box(text); }
}  // namespace

CBaseClient::CBaseClient() = default;

CBaseClient::~CBaseClient() { destroy_client(); }

int CBaseClient::link_server(int show_errors, const char* host, const char* session, const char* user) {
  CMyWaitCursor wait;
  // Made once: a session's end is run on the thread that links.
  if (!m_hidden.get_hwnd()) m_hidden.create_thread_window();
  destroy_client();
  // Raised before InitDirectPlay copies it into the handler. An end of session 3 still waiting in
  // the queue then meets 4 in on_session_end and is dropped.
  ++m_session;

  const char* failed = nullptr;
  // Declared out here because failed points into it until the box has been shown.
  std::string failed_text;
  if (net::failed_result(InitDirectPlay())) {
    failed = "Failed Initializing DirectPlay";
  } else if (net::failed_result(CreateDeviceAddress())) {
    failed = "Failed CreatingDeviceAddress";
  } else if (net::failed_result(EnumDirectPlayHosts(host, session))) {
    failed = "Failed enumerating host";
  } else if (net::failed_result(ConnectToSession())) {
    // The reason is put together before destroy_client below, which clears the host name and both
    // lists that why_not_joined reads.
    failed_text = std::string("Failed connect to session : ") + (session ? session : "") + "\n\n" +
                  why_not_joined(session ? session : "");
    failed = failed_text.c_str();
  }
  if (failed) {
    if (show_errors) box(failed);
    destroy_client();
    return 0;
  }
  // Set last, since destroy_client empties it: a failed link leaves no user name behind.
  m_user = user ? user : "";
  return 1;
}

// Also the first step of link_server and its way out on failure, so it has to work with no client
// open. The lists are emptied only after close, when no late answer can fill them again. The last
// address record and the session number stay.
void CBaseClient::destroy_client() {
  m_user.clear();
  if (m_net) {
    // Joined before the pointer goes: the io thread may still read it.
    m_net->close();
    m_net.reset();
  }
  {
    std::lock_guard<std::mutex> lock(m_host_lock);
    m_hosts.clear();
    m_other_sessions.clear();
  }
  m_host.clear();
}

long CBaseClient::InitDirectPlay() {
  // The handler keeps this copy, so the end it reports names the session it was made for, whatever
  // m_session holds by then.
  const unsigned session = m_session;
  try {
    m_net = std::make_unique<net::Client>([this, session](std::uint32_t id, void* msg) -> long {
      if (id == net::kMsgTerminateSession) {
        // Lives only for this call, so a handler that defers its work must copy the number out, as
        // on_msg_from_server does.
        SessionEnd end{session};
        return on_msg_from_server(id, &end);
      }
      return on_msg_from_server(id, msg);
    });
  } catch (...) {
    box("Failed Creating the IDirectPlay8Client Object");
    return net::ERR_FAIL;
  }
  return check_peer_started(m_net->started());
}

int CBaseClient::IsServiceProviderValid() { return service_provider_valid(); }

long CBaseClient::CreateDeviceAddress() { return m_net ? report_device_opened(m_net->open_device()) : net::ERR_FAIL; }

// A null host counts as empty. The limit is in bytes: 63 pass, 64 are refused, and m_host is then
// left as it was.
long CBaseClient::CreateHostAddress(const char* host) {
  const std::string name = host ? host : "";
  if (name.size() > kMaxHostName) {
    box("Failed Adding Hostname to Host Address");
    return net::ERR_INVALIDPARAM;
  }
  m_host = name;
  return net::OK;
}

long CBaseClient::EnumDirectPlayHosts(const char* host, const char* session) {
  long r = CreateHostAddress(host);
  if (net::failed_result(r)) {
    box("Failed Creating Host Address");
    return r;
  }
  {
    // The filter is in place before the first query goes out, because the io thread compares each
    // answer with it. It is kept in the file code page, so that names off the wire are compared
    // without converting.
    std::lock_guard<std::mutex> lock(m_host_lock);
    m_filter = platform::codepage::to_file(session ? session : "");
  }
  if (!m_net) return net::ERR_FAIL;
  const std::uint16_t port = enum_port_or_default(m_enum_port);
  r = m_net->enumerate(m_host, port, guid_to_wire(g_guidApp), m_timing);
  if (net::failed_result(r)) box("Failed Enumerating the Hosts");
  return r;
}

long CBaseClient::ConnectToSession() {
  HostEntry entry;
  {
    // The entry is copied and the lock released before connecting: the io thread takes the same
    // lock for each answer and would be held up for as long as connect runs.
    std::lock_guard<std::mutex> lock(m_host_lock);
    if (m_hosts.empty()) return net::ERR_FAIL;
    entry = m_hosts.front();
  }
  if (!m_net) return net::ERR_FAIL;
  return m_net->connect(entry.address, entry.port, guid_to_wire(g_guidApp));
}

long CBaseClient::send_str_to_server(const char* text) {
  const std::vector<std::uint8_t> rec = net::make_text_record(text ? text : "");
  return send_buf_to_server(rec.data(), static_cast<int>(rec.size()));
}

long CBaseClient::send_buf_to_server(const void* data, int size) {
  // Stands when there is no client or size is not positive, so both cases end in the same box as a
  // failed send.
  long r = net::ERR_NOCONNECTION;
  if (m_net && size > 0) r = m_net->send(data, static_cast<std::size_t>(size));
  if (net::failed_result(r)) box("Failed Sending Data");
  return r;
}

// Runs on the io thread; id decides what msg points to. The base version returns 0 for every
// message, dropped ones included.
long CBaseClient::on_msg_from_server(std::uint32_t id, void* msg) {
  switch (id) {
    case net::kMsgEnumHostsResponse: {
      const auto* found = static_cast<const net::HostFoundMsg*>(msg);
      if (!found) break;
      std::lock_guard<std::mutex> lock(m_host_lock);
      // An answer is turned away only when both names are known and differ in some byte. A host
      // that gives no name is listed even when a name was asked for.
      if (!found->session_name.empty() && !m_filter.empty() && found->session_name != m_filter) {
        const std::string name = platform::codepage::from_file(found->session_name);
        if (m_other_sessions.size() < net::kMaxHosts &&
            std::find(m_other_sessions.begin(), m_other_sessions.end(), name) == m_other_sessions.end())
          m_other_sessions.push_back(name);
        break;
      }
      const CGuid instance = guid_from_wire(found->instance);
      // A host that answers again is recognised by its instance, not by name or address, and keeps
      // its first entry and place.
      for (const HostEntry& e : m_hosts)
        if (e.instance == instance) return 0;
      if (m_hosts.size() >= net::kMaxHosts) break;
      HostEntry e;
      e.application = guid_from_wire(found->application);
      e.instance = instance;
      e.session_name = platform::codepage::from_file(found->session_name);
      e.address = found->address;
      e.port = found->port;
      // Newest goes first, and ConnectToSession takes the front: if A answers and then B, B is
      // joined.
      m_hosts.push_front(std::move(e));
      break;
    }
    case net::kMsgReceive: {
      const auto* rec = static_cast<const net::ReceiveMsg*>(msg);
      if (!rec) break;
      std::uint32_t rid = 0;
      if (!net::record_id(rec->data, rec->size, rid)) break;
      if (rid == net::kRecordText) {
        std::string text;
        if (net::read_text_record(rec->data, rec->size, text)) platform::ui::message_box(text);
      } else if (rid == net::kRecordAddress) {
        std::string ip, port;
        if (net::read_address_record(rec->data, rec->size, ip, port)) {
          // Both texts change under one lock, so get_address_info cannot pair the ip of one record
          // with the port of another.
          std::lock_guard<std::mutex> lock(m_addr_lock);
          m_ip = ip;
          m_port = port;
        }
      }
      break;
    }
    case net::kMsgTerminateSession: {
      const auto* end = static_cast<const SessionEnd*>(msg);
      const unsigned session = end ? end->session : m_session;
      // Posted, not run here: on_session_end closes the client, which waits for the io thread to
      // finish, and this is that thread.
      m_hidden.post([this, session] { on_session_end(session); });
      break;
    }
    default:
      break;
  }
  return 0;
}

// Must run before destroy_client, while the lists still hold what the enumeration found. A found
// host is reported first, even if other sessions answered too.
std::string CBaseClient::why_not_joined(const std::string& session) const {
  const std::string where = (m_host.empty() ? std::string("on the local network") : "at " + m_host) + " (port " +
                            std::to_string(enum_port_or_default(m_enum_port)) + ")";
  std::lock_guard<std::mutex> lock(m_host_lock);
  if (!m_hosts.empty()) {
    const HostEntry& e = m_hosts.front();
    return "The session found at " + e.address + ", port " + std::to_string(e.port) + ", did not take the connection.";
  }
  if (m_other_sessions.empty()) return "No host answered " + where + ".";
  // A few names tell the user what to type; a crowded network's whole list would not fit a box.
  constexpr std::size_t kNamesShown = 5;
  std::string names;
  // With seven names, the first five are quoted and ", ..." stands for the other two.
  for (std::size_t i = 0; i < m_other_sessions.size() && i < kNamesShown; ++i)
    names += (i ? ", \"" : "\"") + m_other_sessions[i] + "\"";
  if (m_other_sessions.size() > kNamesShown) names += ", ...";
  return "No session named \"" + session + "\" answered " + where + "; the sessions there: " + names + ".";
}

// Runs on the thread that linked. The number outlives the teardown, so a second end of the same
// session passes the first test and is stopped by the empty m_net. The client is closed before the
// event is sent, so the receiver finds it stopped and may link again.
void CBaseClient::on_session_end(unsigned session) {
  // An end that an earlier session posted must not close a later one.
  if (session != m_session || !m_net) return;
  destroy_client();
  if (QObject* notify = m_notify) {
    CSessionEvent ev(kSessionEndedMsg, 0, 0);
    QCoreApplication::sendEvent(notify, &ev);
  }
}

void CBaseClient::get_address_info(std::string& ip, std::string& port) const {
  if (!m_net) return;
  std::lock_guard<std::mutex> lock(m_addr_lock);
  ip = m_ip;
  port = m_port;
}

// Unlike get_address_info this answers while the client is stopped too: with the last ip received,
// or the initial one if no address record has come.
std::string CBaseClient::get_str_ip() const {
  std::lock_guard<std::mutex> lock(m_addr_lock);
  return m_ip;
}

std::string CBaseClient::get_str_port() const {
  std::lock_guard<std::mutex> lock(m_addr_lock);
  return m_port;
}

std::vector<CBaseClient::HostEntry> CBaseClient::get_found_hosts() const {
  std::lock_guard<std::mutex> lock(m_host_lock);
  return std::vector<HostEntry>(m_hosts.begin(), m_hosts.end());
}

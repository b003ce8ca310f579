// What the session client and server share: the application identifier of
// every session the system hosts or joins, its wire form, and the notice a
// session object delivers to its notify object on the owner's thread.
#pragma once

#include <QEvent>

#include <cstdint>

#include "core/math/guid.h"
#include "platform/net/wire.h"

// {1AD4CB3B-AA68-499B-9512-BE58CD685236}
extern const CGuid g_guidApp;

// A GUID in its wire order (Data1, Data2, Data3 little-endian, then Data4).
platform::net::Guid guid_to_wire(const CGuid& g);
CGuid guid_from_wire(const platform::net::Guid& bytes);

// The steps the client and the server take alike on their peer object, each
// showing its failure in a message box.
// The peer object started and TCP/IP serves: platform::net::OK or ERR_FAIL.
long check_peer_started(bool started);
// 1 when TCP/IP serves, else 0.
int service_provider_valid();
// The result of opening the peer's device address, passed on.
long report_device_opened(long result);
// The port enumeration asks or answers on: the one set (0 to 65535), or the
// default where none is (-1).
std::uint16_t enum_port_or_default(int port);

// Notices a session object sends to its notify object.
constexpr int kSessionEndedMsg = 1101;    // a client's session ended
constexpr int kClientsChangedMsg = 1102;  // a player joined or left a host's session

// Delivered with QCoreApplication::sendEvent from a queued call, so it always
// reaches the notify object on its own thread, after the worker let go.
class CSessionEvent : public QEvent {
 public:
  CSessionEvent(int msg, std::intptr_t wparam, std::intptr_t lparam)
      : QEvent(type_of(msg)), m_msg(msg), m_wparam(wparam), m_lparam(lparam) {}

  // QEvent::User + the notice's number.
  static QEvent::Type type_of(int msg) { return static_cast<QEvent::Type>(QEvent::User + msg); }

  int msg() const { return m_msg; }
  std::intptr_t wparam() const { return m_wparam; }
  std::intptr_t lparam() const { return m_lparam; }

 private:
  int m_msg;
  std::intptr_t m_wparam;
  std::intptr_t m_lparam;
};

/*
 * Holds what client and host share: the application GUID, its conversion to and from wire bytes,
 * and the start-up checks. The checks show their own message box and hand back a result code, so
 * callers only test the result.
 */
#include "core/session/session.h"

#include "platform/net/session.h"
#include "platform/ui/ui.h"

namespace net = platform::net;

// Filled during static initialization, so static initializers in other files must not count on it.
const CGuid g_guidApp = [] {
  CGuid g;
  g.Data1 = 0x1AD4CB3B;
  g.Data2 = 0xAA68;
  g.Data3 = 0x499B;
  const std::uint8_t d4[8] = {0x95, 0x12, 0xBE, 0x58, 0xCD, 0x68, 0x52, 0x36};
  for (int i = 0; i < 8; ++i) g.Data4[i] = d4[i];
  return g;
}();

// The numeric fields go low byte first whatever the processor's order: Data1 0x1AD4CB3B becomes 3B
// CB D4 1A. Data4 is copied as it stands.
platform::net::Guid guid_to_wire(const CGuid& g) {
  platform::net::Guid b{};
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(g.Data1 >> (8 * i));
  b[4] = static_cast<std::uint8_t>(g.Data2);
  b[5] = static_cast<std::uint8_t>(g.Data2 >> 8);
  b[6] = static_cast<std::uint8_t>(g.Data3);
  b[7] = static_cast<std::uint8_t>(g.Data3 >> 8);
  for (int i = 0; i < 8; ++i) b[8 + i] = g.Data4[i];
  return b;
}

CGuid guid_from_wire(const platform::net::Guid& b) {
  CGuid g;
  // The top byte is widened to unsigned first: shifted as an int, 0x80 or more would reach the
  // sign bit.
  g.Data1 = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  g.Data2 = static_cast<std::uint16_t>(b[4] | (b[5] << 8));
  g.Data3 = static_cast<std::uint16_t>(b[6] | (b[7] << 8));
  for (int i = 0; i < 8; ++i) g.Data4[i] = b[8 + i];
  return g;
}

long check_peer_started(bool started) {
  if (!started) {
    platform::ui::message_box("Failed Initializing DirectPlay");
    return net::ERR_FAIL;
  }
  if (!service_provider_valid()) {
    platform::ui::message_box("Failed validating CLSID_DP8SP_TCPIP");
    return net::ERR_FAIL;
  }
  return net::OK;
}

int service_provider_valid() {
  if (net::ipv4_available()) return 1;
  platform::ui::message_box("Failed Enumerating Service Providers");
  return 0;
}

long report_device_opened(long result) {
  if (net::failed_result(result)) platform::ui::message_box("Failed Creating the IDirectPlay8Address Object");
  return result;
}

// Only a negative port means unset; 0 is passed on as 0.
std::uint16_t enum_port_or_default(int port) {
  return port >= 0 ? static_cast<std::uint16_t>(port) : net::default_enum_port();
}

// Fuzz target for the session layer's readers: the bytes are a TCP stream
// fed to the frame reader in pieces (sizes taken from the data itself);
// every frame goes through the record readers and the datagram parsers. No
// socket is opened.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/wire.h"

namespace net = platform::net;

namespace {

void read_all(const std::uint8_t* data, std::size_t size) {
  std::uint32_t id = 0;
  if (net::record_id(data, size, id) != (size >= 4)) __builtin_trap();
  std::string text, ip, port;
  if (net::read_text_record(data, size, text) && text.size() > 4 * net::kTextField) __builtin_trap();
  if (net::read_address_record(data, size, ip, port) &&
      (ip.size() > net::kAddressIpField || port.size() > net::kAddressPortField))
    __builtin_trap();
  net::Query q;
  net::parse_query(data, size, q);
  net::parse_connect(data, size, q);
  net::Answer a;
  if (net::parse_answer(data, size, a) &&
      (a.session_name.size() > net::kMaxSessionName || net::kAnswerFixedSize + a.session_name.size() != size))
    __builtin_trap();
  std::uint32_t player = 0;
  if (net::parse_accept(data, size, player) && (player == 0 || player == net::kNoPlayer)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  read_all(data, size);
  net::FrameReader reader;
  std::vector<std::uint8_t> frame;
  std::size_t at = 0;
  std::size_t piece = size ? data[0] % 17 + 1 : 1;
  while (at < size) {
    const std::size_t n = std::min(piece, size - at);
    reader.append(data + at, n);
    at += n;
    piece = piece * 3 % 29 + 1;
    while (reader.next(frame)) {
      if (frame.empty() || frame.size() > net::kMaxFrame) __builtin_trap();
      read_all(frame.data(), frame.size());
    }
    if (reader.bad() && reader.next(frame)) __builtin_trap();
  }
  return 0;
}

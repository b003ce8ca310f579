/*
 * Builds and parses the bytes that clients and hosts exchange: enumeration datagrams, connect and
 * accept messages, length-prefixed stream frames and fixed-size records. The make functions append
 * fields in wire order to a fresh vector, and the parse and read functions check pointer, size and
 * leading magic or id before they touch later fields. On failure they return false and leave the
 * caller's output as it was. Only FrameReader keeps state between calls: stream bytes go in
 * through append, then next is called until it returns false.
 */
#include "platform/net/wire.h"

#include <algorithm>
#include <cstring>

#include "platform/codepage/codepage.h"

namespace platform::net {

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Low byte first whatever the machine's own byte order: 0x01020304 goes out as 04 03 02 01.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint16_t get_u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t get_u32(const std::uint8_t* p) {
  // The top byte is made unsigned before its shift; as a promoted int, a value of 0x80 or more
  // would be shifted into the sign bit. The caller must have checked that four bytes are there.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

namespace {

// Copies exactly four characters, so the literal's terminating zero never reaches the wire.
void put_magic(std::vector<std::uint8_t>& out, const char* magic) { out.insert(out.end(), magic, magic + 4); }
void put_guid(std::vector<std::uint8_t>& out, const Guid& g) { out.insert(out.end(), g.begin(), g.end()); }
bool has_magic(const std::uint8_t* p, const char* magic) { return std::memcmp(p, magic, 4) == 0; }
Guid get_guid(const std::uint8_t* p) {
  Guid g;
  std::copy(p, p + 16, g.begin());
  return g;
}

// magic, version, 0, GUID: the shape of both the query and the connect frame.
std::vector<std::uint8_t> make_hello(const char* magic, const Guid& application) {
  std::vector<std::uint8_t> out;
  out.reserve(kQuerySize);
  put_magic(out, magic);
  put_u16(out, kVersion);
  put_u16(out, 0);
  put_guid(out, application);
  return out;
}

bool parse_hello(const char* magic, const std::uint8_t* data, std::size_t size, Query& out) {
  // The size must match exactly, so a longer message is refused as well as a cut one. The two
  // bytes at offset 6 are skipped without a check.
  if (!data || size != kQuerySize || !has_magic(data, magic)) return false;
  const std::uint16_t version = get_u16(data + 4);
  if (version != kVersion) return false;
  out.version = version;
  out.application = get_guid(data + 8);
  return true;
}

}  // namespace

std::vector<std::uint8_t> make_query(const Guid& application) { return make_hello(kQueryMagic, application); }

bool parse_query(const std::uint8_t* data, std::size_t size, Query& out) {
  return parse_hello(kQueryMagic, data, size, out);
}

std::vector<std::uint8_t> make_answer(const Answer& a) {
  // Cutting comes first so that the reserved size, the 16-bit length and the copied bytes all
  // describe the same name.
  const std::string name = codepage::cut_file_text(a.session_name, kMaxSessionName);
  std::vector<std::uint8_t> out;
  out.reserve(kAnswerFixedSize + name.size());
  put_magic(out, kAnswerMagic);
  put_u16(out, a.version);
  put_u16(out, a.port);
  put_guid(out, a.application);
  put_guid(out, a.instance);
  put_u16(out, static_cast<std::uint16_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  return out;
}

bool parse_answer(const std::uint8_t* data, std::size_t size, Answer& out) {
  if (!data || size < kAnswerFixedSize || !has_magic(data, kAnswerMagic)) return false;
  const std::uint16_t version = get_u16(data + 4);
  // Offset 40 is magic 4, version 2, port 2 and two GUIDs of 16 each. The read relies on the
  // minimum size check above.
  const std::size_t name_len = get_u16(data + 40);
  if (version != kVersion || name_len > kMaxSessionName || size != kAnswerFixedSize + name_len) return false;
  out.version = version;
  out.port = get_u16(data + 6);
  out.application = get_guid(data + 8);
  out.instance = get_guid(data + 24);
  out.session_name.assign(reinterpret_cast<const char*>(data + kAnswerFixedSize), name_len);
  return true;
}

// The size is not checked here: callers must keep it between 1 and kMaxFrame, since FrameReader
// takes any other length as a broken stream.
std::vector<std::uint8_t> make_frame(const void* data, std::size_t size) {
  std::vector<std::uint8_t> out;
  out.reserve(4 + size);
  put_u32(out, static_cast<std::uint32_t>(size));
  const auto* p = static_cast<const std::uint8_t*>(data);
  if (size) out.insert(out.end(), p, p + size);
  return out;
}

void FrameReader::append(const std::uint8_t* data, std::size_t size) {
  if (bad_ || !size) return;
  // Drop what was taken already before the buffer grows.
  if (start_ > 0 && start_ >= buffer_.size() / 2) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), data, data + size);
}

// Hands out one payload per call, without its length prefix. False means either that more bytes
// are needed or that the stream is bad, and bad is final: later appends are ignored.
bool FrameReader::next(std::vector<std::uint8_t>& out) {
  if (bad_) return false;
  const std::size_t avail = buffer_.size() - start_;
  if (avail < 4) return false;
  const std::uint32_t len = get_u32(buffer_.data() + start_);
  // Judged before the payload has arrived, so a huge length cannot make the buffer grow while
  // waiting for it. After a wrong length the next frame's start is unknown, so reading cannot
  // resume.
  if (len == 0 || len > kMaxFrame) {
    bad_ = true;
    buffer_.clear();
    start_ = 0;
    return false;
  }
  // With a length of 10 and 9 bytes available, 5 payload bytes are too few; start_ stays put and
  // the prefix is read again next time.
  if (avail - 4 < len) return false;
  const auto first = buffer_.begin() + static_cast<std::ptrdiff_t>(start_ + 4);
  out.assign(first, first + len);
  start_ += 4 + len;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  return true;
}

std::vector<std::uint8_t> make_connect(const Guid& application) { return make_hello(kConnectMagic, application); }

bool parse_connect(const std::uint8_t* data, std::size_t size, Query& out) {
  return parse_hello(kConnectMagic, data, size, out);
}

std::vector<std::uint8_t> make_accept(std::uint32_t player) {
  std::vector<std::uint8_t> out;
  put_magic(out, kAcceptMagic);
  put_u32(out, player);
  return out;
}

bool parse_accept(const std::uint8_t* data, std::size_t size, std::uint32_t& player) {
  if (!data || size != kAcceptSize || !has_magic(data, kAcceptMagic)) return false;
  const std::uint32_t id = get_u32(data + 4);
  // Neither value can name a joined player, so an accept carrying one counts as malformed.
  if (id == 0 || id == kNoPlayer) return false;
  player = id;
  return true;
}

bool record_id(const std::uint8_t* data, std::size_t size, std::uint32_t& id) {
  if (!data || size < 4) return false;
  id = get_u32(data);
  return true;
}

std::vector<std::uint8_t> make_command_record(std::uint32_t command) {
  std::vector<std::uint8_t> out;
  out.reserve(kCommandRecordSize);
  put_u32(out, kRecordCommand);
  put_u32(out, command);
  put_u32(out, 0);
  put_u32(out, 0);
  out.resize(kCommandRecordSize, 0);  // the all-zero identifier
  return out;
}

std::vector<std::uint8_t> make_text_record(const std::string& utf8) {
  std::vector<std::uint8_t> out;
  out.reserve(kTextRecordSize);
  put_u32(out, kRecordText);
  // The record reaches its full size before the text is written, because to_field works directly
  // in the vector's memory.
  out.resize(kTextRecordSize, 0);
  codepage::to_field(utf8, reinterpret_cast<char*>(out.data() + 4), kTextField);
  return out;
}

namespace {
void put_ascii_field(std::vector<std::uint8_t>& out, const std::string& text, std::size_t field) {
  const std::size_t at = out.size();
  out.resize(at + field, 0);
  // One byte is kept for the terminating zero: a field of 4 given "12345" holds "123" and a zero.
  // The field must be at least 1, or the subtraction wraps.
  std::size_t n = std::min(text.size(), field - 1);
  const std::size_t zero = text.find('\0');
  if (zero != std::string::npos) n = std::min(n, zero);
  std::memcpy(out.data() + at, text.data(), n);
}

std::string get_ascii_field(const std::uint8_t* p, std::size_t field) {
  const void* z = std::memchr(p, 0, field);
  // A field without a zero is taken whole, so the read never runs past it.
  const std::size_t n = z ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - p) : field;
  return std::string(reinterpret_cast<const char*>(p), n);
}
}  // namespace

std::vector<std::uint8_t> make_address_record(const std::string& ip, const std::string& port) {
  std::vector<std::uint8_t> out;
  out.reserve(kAddressRecordSize);
  put_u32(out, kRecordAddress);
  put_u32(out, 0xFFFFFFFFu);
  put_ascii_field(out, ip, kAddressIpField);
  put_ascii_field(out, port, kAddressPortField);
  return out;
}

bool read_text_record(const std::uint8_t* data, std::size_t size, std::string& utf8) {
  std::uint32_t id = 0;
  if (!record_id(data, size, id) || id != kRecordText) return false;
  // A record may end early or run on: size 10 gives a 6-byte field, and bytes beyond kTextField
  // are ignored. record_id has already ensured that the subtraction cannot wrap.
  const std::size_t field = std::min(size - 4, kTextField);
  utf8 = codepage::from_field(reinterpret_cast<const char*>(data + 4), field);
  return true;
}

bool read_address_record(const std::uint8_t* data, std::size_t size, std::string& ip, std::string& port) {
  std::uint32_t id = 0;
  if (!record_id(data, size, id) || id != kRecordAddress || size < kAddressRecordSize) return false;
  ip = get_ascii_field(data + 8, kAddressIpField);
  // 72 is the 8 bytes before the ip field plus 64 for that field, so it must change together with
  // kAddressIpField.
  port = get_ascii_field(data + 72, kAddressPortField);
  return true;
}

}  // namespace platform::net

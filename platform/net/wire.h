// The session layer's wire format: every constant in one place, and the
// builders and readers of the enumeration datagrams, the session frames and
// the records that travel inside them. README.md beside this file describes
// the bytes. All integers are little-endian; texts are in the file code page.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::net {

using Guid = std::array<std::uint8_t, 16>;

// ---- enumeration over UDP ----
constexpr std::uint16_t kDefaultEnumPort = 6073;
constexpr std::uint16_t kVersion = 1;
constexpr char kQueryMagic[5] = "LFEQ";
constexpr char kAnswerMagic[5] = "LFEA";
constexpr std::size_t kQuerySize = 24;        // magic, version, 0, application GUID
constexpr std::size_t kAnswerFixedSize = 42;  // ... before the session name
constexpr std::size_t kMaxSessionName = 255;  // bytes of the name in an answer
constexpr std::size_t kMaxHosts = 64;         // found hosts a client keeps
constexpr int kEnumQueries = 4;
constexpr int kEnumIntervalMs = 100;
constexpr int kEnumTailMs = 300;
constexpr const char* kBroadcastAddress = "255.255.255.255";

// ---- session over TCP ----
constexpr std::uint32_t kMaxFrame = 65536;    // frame lengths run from 1 to this
constexpr char kConnectMagic[5] = "LFCN";
constexpr char kAcceptMagic[5] = "LFOK";
constexpr std::size_t kConnectSize = 24;      // magic, version, 0, application GUID
constexpr std::size_t kAcceptSize = 8;        // magic, player id
constexpr std::uint32_t kNoPlayer = 0xFFFFFFFFu;
constexpr int kConnectWaitMs = 5000;          // connect and handshake
constexpr int kClientSendWaitMs = 5000;       // a client's send waits at most this
constexpr int kHostSendWaitMs = 200;          // a host's send waits at most this
constexpr std::size_t kMaxUnjoined = 64;      // connections a host keeps that have not said hello
constexpr std::size_t kMaxQueuedBytes = 1u << 20;  // bytes a host queues for one player
constexpr std::size_t kMaxQueuedFrames = 4096;     // frames a host queues for one player
constexpr int kAcceptBackoffMinMs = 10;       // a failed accept is tried again after this,
constexpr int kAcceptBackoffMaxMs = 250;      // doubling up to this

// ---- records inside frames ----
constexpr std::uint32_t kRecordCommand = 0x1401;
constexpr std::uint32_t kRecordText = 0x1402;
constexpr std::uint32_t kRecordAddress = 0x1403;
constexpr std::size_t kCommandRecordSize = 32;
constexpr std::size_t kTextRecordSize = 260;
constexpr std::size_t kTextField = 256;        // 255 bytes of text and its NUL
constexpr std::size_t kAddressRecordSize = 88;
constexpr std::size_t kAddressIpField = 64;    // at offset 8
constexpr std::size_t kAddressPortField = 16;  // at offset 72

// ---- events handed to a session's handler; subclasses of the session
// classes switch on these numbers, so they never change ----
constexpr std::uint32_t kMsgClientInfo = 0xFFFF0004;
constexpr std::uint32_t kMsgCreatePlayer = 0xFFFF0007;
constexpr std::uint32_t kMsgDestroyPlayer = 0xFFFF0009;
constexpr std::uint32_t kMsgEnumHostsQuery = 0xFFFF000A;
constexpr std::uint32_t kMsgEnumHostsResponse = 0xFFFF000B;
constexpr std::uint32_t kMsgIndicateConnect = 0xFFFF000E;
constexpr std::uint32_t kMsgReceive = 0xFFFF0011;
constexpr std::uint32_t kMsgTerminateSession = 0xFFFF0016;

// The application every session of the system hosts, enumerates and joins,
// {1AD4CB3B-AA68-499B-9512-BE58CD685236}, in its wire order.
constexpr Guid kAppGuidBytes = {0x3B, 0xCB, 0xD4, 0x1A, 0x68, 0xAA, 0x9B, 0x49,
                                0x95, 0x12, 0xBE, 0x58, 0xCD, 0x68, 0x52, 0x36};

// ---- enumeration datagrams ----
struct Query {
  std::uint16_t version = kVersion;
  Guid application{};
};
std::vector<std::uint8_t> make_query(const Guid& application);
// True for exactly kQuerySize bytes with the magic and version kVersion.
bool parse_query(const std::uint8_t* data, std::size_t size, Query& out);

struct Answer {
  std::uint16_t version = kVersion;
  std::uint16_t port = 0;  // the session's TCP port
  Guid application{};
  Guid instance{};
  std::string session_name;  // file code page bytes, at most kMaxSessionName
};
// A name longer than kMaxSessionName is cut at a character boundary.
std::vector<std::uint8_t> make_answer(const Answer& answer);
// True when the magic, the version and the size (fixed part plus the name
// length, at most kMaxSessionName) all match.
bool parse_answer(const std::uint8_t* data, std::size_t size, Answer& out);

// ---- session frames ----
// A frame: u32 length (1 to kMaxFrame), then that many bytes.
std::vector<std::uint8_t> make_frame(const void* data, std::size_t size);

// Cuts a byte stream into frames. A length outside 1..kMaxFrame makes the
// reader bad for good: the connection that fed it must close.
class FrameReader {
 public:
  void append(const std::uint8_t* data, std::size_t size);
  // Moves the next complete frame into out; false when there is none (yet).
  bool next(std::vector<std::uint8_t>& out);
  bool bad() const { return bad_; }

 private:
  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0;
  bool bad_ = false;
};

std::vector<std::uint8_t> make_connect(const Guid& application);
bool parse_connect(const std::uint8_t* data, std::size_t size, Query& out);
std::vector<std::uint8_t> make_accept(std::uint32_t player);
bool parse_accept(const std::uint8_t* data, std::size_t size, std::uint32_t& player);

// ---- records ----
// The identifier of a record; false when it is shorter than 4 bytes.
bool record_id(const std::uint8_t* data, std::size_t size, std::uint32_t& id);

std::vector<std::uint8_t> make_command_record(std::uint32_t command);
// The UTF-8 text in the file code page, cut to 255 bytes at a character boundary.
std::vector<std::uint8_t> make_text_record(const std::string& utf8);
// ip and port as written (ASCII), cut to 63 and 15 bytes.
std::vector<std::uint8_t> make_address_record(const std::string& ip, const std::string& port);

// The text of a text record as UTF-8: up to its NUL, or to the end of the
// field or of the data when there is none. False when data is no text record.
bool read_text_record(const std::uint8_t* data, std::size_t size, std::string& utf8);
// False for anything but a whole address record; texts end at their NUL or field end.
bool read_address_record(const std::uint8_t* data, std::size_t size, std::string& ip, std::string& port);

// ---- little-endian helpers ----
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v);
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v);
std::uint16_t get_u16(const std::uint8_t* p);
std::uint32_t get_u32(const std::uint8_t* p);

}  // namespace platform::net

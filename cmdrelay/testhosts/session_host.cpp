// A session host for tests: hosts the session named by its first argument
// (enumeration port from the second, 0 or none for a free one), prints
// "ports <enumeration> <session>", every join, leave and message box, and
// reads commands from its input: "send <text>" sends the text to every
// remote player, "quit" (or the end of input) ends it.
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cmdrelay/testhosts/hostio.h"
#include "core/session/server.h"
#include "platform/net/session.h"

namespace {

using testhost::say;

class CTestHost : public CBaseServer {
 public:
  ~CTestHost() override { destroy_server(); }

  long on_msg_from_client(std::uint32_t id, void* msg) override {
    const long r = CBaseServer::on_msg_from_client(id, msg);
    const auto* p = static_cast<const platform::net::PlayerMsg*>(msg);
    if (id == platform::net::kMsgCreatePlayer && p) {
      ADDRESS_INFO info;
      if (find_client(p->player, info) && !info.local)
        say("join " + std::to_string(p->player) + " " + info.ip + " " + info.port);
    } else if (id == platform::net::kMsgDestroyPlayer && p) {
      say("leave " + std::to_string(p->player));
    }
    return r;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: test_session_host <session> [enumeration port]\n");
    return 2;
  }
  QCoreApplication app(argc, argv);
  testhost::print_message_boxes();
  CTestHost host;
  host.set_enum_port(static_cast<std::uint16_t>(argc > 2 ? std::atoi(argv[2]) : 0));
  host.create_server(argv[1]);
  if (!host.is_server_started()) return 1;
  say("ports " + std::to_string(host.get_enum_port()) + " " + std::to_string(host.get_session_port()));

  testhost::CommandInput input([&](const std::string& line) {
    if (line.rfind("send ", 0) != 0) return;
    int count = 0;
    for (const ADDRESS_INFO& p : host.get_players())
      if (!p.local) {
        host.send_msg_to_client(p.player, line.c_str() + 5);
        ++count;
      }
    say("sent " + std::to_string(count));
  });
  const int result = app.exec();
  host.destroy_server();
  return result;
}

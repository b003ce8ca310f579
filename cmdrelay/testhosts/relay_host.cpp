// A relay host for tests, standing in for the program that loads CmdRelay:
// loads the library named by its first argument, resolves the exports and
// calls them in their expected order, joining the session named by the third
// argument on 127.0.0.1 (enumeration port from the second, callback value
// from the fourth). Prints what the callback gets ("recv <value> <text>"),
// every message box and every title of the log window, and reads commands:
// "send <text>" (prints "send <result>"), "quit" (or the end of input).
#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cmdrelay/testhosts/hostio.h"
#include "platform/dynlib/dynlib.h"
#include "platform/net/session.h"

namespace {

using testhost::say;

void on_receive(const char* text, int user) { say("recv " + std::to_string(user) + " " + text); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: test_relay_host <library> <enumeration port> <session> <value>\n");
    return 2;
  }
  QApplication app(argc, argv);
  testhost::print_message_boxes();
  platform::net::set_default_enum_port(static_cast<std::uint16_t>(std::atoi(argv[2])));

  platform::dynlib::Library lib(argv[1]);
  if (!lib.is_open()) {
    say("load failed " + lib.error());
    return 1;
  }
  using init_fn = void* (*)();
  using void_fn = void (*)();
  using callback_fn = int (*)(void (*)(const char*, int), int);
  using show_fn = void (*)(int, QWidget*);
  using send_fn = int (*)(const char*);
  using connect_fn = int (*)(const char*, const char*, const char*, int);
  auto init = lib.function<init_fn>("g_init_proxy");
  auto destroy = lib.function<void_fn>("g_destroy_proxy");
  auto set_callback = lib.function<callback_fn>("g_set_callback_on_receive_cmd_from_user");
  auto show = lib.function<show_fn>("g_show_proxy_window");
  auto send = lib.function<send_fn>("g_send_cmd_to_user");
  auto pop_connect = lib.function<connect_fn>("_Z20g_pop_connect_windowPKcS0_S0_i");
  auto shutdown = lib.function<void_fn>("_Z18g_shutdown_connectv");
  if (!init || !destroy || !set_callback || !show || !send || !pop_connect || !shutdown) {
    say("resolve failed");
    return 1;
  }

  if (!init()) return 1;
  set_callback(on_receive, std::atoi(argv[4]));
  show(0, nullptr);  // made hidden: it still keeps its lists and its title
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "CDlgCmdRelay") {
      say("title " + w->windowTitle().toStdString());
      QObject::connect(w, &QWidget::windowTitleChanged, &app,
                       [](const QString& t) { say("title " + t.toStdString()); });
    }
  say("connect " + std::to_string(pop_connect("127.0.0.1", argv[3], "relay", 0)));

  testhost::CommandInput input([&](const std::string& line) {
    if (line.rfind("send ", 0) == 0) say("send " + std::to_string(send(line.c_str() + 5)));
  });
  const int result = app.exec();
  shutdown();
  destroy();
  return result;
}

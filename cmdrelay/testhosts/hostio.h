// What the test hosts share with the test that drives them: each line they
// print goes out whole at once (the session's io thread prints too), every
// message box is printed as "box <text>" and answered OK, and commands come
// line by line from standard input, "quit" or the end of input ending the
// application's event loop.
#pragma once

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "platform/ui/ui.h"

namespace testhost {

inline void say(const std::string& line) {
  static std::mutex out;
  std::lock_guard<std::mutex> lock(out);
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

inline void print_message_boxes() {
  platform::ui::set_message_box_handler([](const platform::ui::MessageBoxRequest& r) {
    say("box " + r.text);
    return platform::ui::Answer::Ok;
  });
}

// Hands every other line of standard input to `command` while the event loop runs.
class CommandInput {
 public:
  explicit CommandInput(std::function<void(const std::string&)> command)
      : m_command(std::move(command)), m_input(STDIN_FILENO, QSocketNotifier::Read) {
    QObject::connect(&m_input, &QSocketNotifier::activated, QCoreApplication::instance(), [this] { read(); });
  }

 private:
  void read() {
    char buf[4096];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
      m_input.setEnabled(false);
      QCoreApplication::quit();
      return;
    }
    m_pending.append(buf, static_cast<std::size_t>(n));
    std::size_t nl;
    while ((nl = m_pending.find('\n')) != std::string::npos) {
      const std::string line = m_pending.substr(0, nl);
      m_pending.erase(0, nl + 1);
      if (line == "quit")
        QCoreApplication::quit();
      else
        m_command(line);
    }
  }

  std::function<void(const std::string&)> m_command;
  QSocketNotifier m_input;
  std::string m_pending;
};

}  // namespace testhost

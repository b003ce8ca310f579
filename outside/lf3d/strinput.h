// The world engine's one-line text prompt: a modal dialog with a prompt, an
// edit holding the default text, OK and Cancel. Like message boxes it goes
// through one replaceable handler, so tests script the answers.
#pragma once

#include <functional>
#include <string>

class QWidget;

struct StrInputRequest {
  QWidget* owner = nullptr;
  std::string prompt;
  std::string default_text;
};

// Returns true for OK with the typed text in `out`; false for Cancel.
using StrInputHandler = std::function<bool(const StrInputRequest& request, std::string& out)>;

// Asks through the installed handler (by default the dialog; without an
// application object nobody can answer and it counts as Cancel). `out` is
// the typed text after OK and empty after Cancel. 1 for OK, 0 for Cancel.
int PopDlgStrInput(QWidget* owner, const std::string& prompt, const std::string& default_text, std::string& out);

// Installs a handler; an empty one puts the dialog back. Returns the old one.
StrInputHandler set_str_input_handler(StrInputHandler handler);

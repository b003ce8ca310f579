// LFD-Studio: the scene editor.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/shell/app/app.h"
#include "editor/shell/app/starttrace.h"
#include "platform/gfx/sanitizer_options.h"

int main(int argc, char** argv) {
  start_trace("main");
  QApplication app(argc, argv);
  start_trace("application object");
  std::vector<std::string> args;
  const QStringList list = QCoreApplication::arguments();
  for (int i = 1; i < list.size(); ++i) args.push_back(list[i].toStdString());
  if (!theApp.InitInstance(args)) return theApp.ExitInstance();
  const int code = QApplication::exec();
  start_trace("event loop ended");
  // Asked to end at the first frame, the program has shown all it was
  // started for: taking every window, the world and the GL driver apart
  // would only add to the time measured, so the process ends here.
  if (theApp.GetOptions().quit_after_first_frame && theApp.GetOptions().screenshot.empty()) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  const int exit_code = theApp.ExitInstance();
  start_trace("exit instance");
  return exit_code != 0 ? exit_code : code;
}

// Under the leak checker (sanitizer builds): Qt's D-Bus integration and
// Mesa's GL driver keep small allocations for the life of the process; they
// are not ours to free.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:swrast_dri.so\n"
         "leak:libgallium\n"
         "leak:libGLX_mesa.so\n"
         "leak:libLLVM\n";
}

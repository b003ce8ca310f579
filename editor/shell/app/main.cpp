// LFD-Studio: the scene editor.
#include <QApplication>

#include <string>
#include <vector>

#include "editor/shell/app/app.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("LFD-Studio"));
  std::vector<std::string> args;
  const QStringList list = QCoreApplication::arguments();
  for (int i = 1; i < list.size(); ++i) args.push_back(list[i].toStdString());
  if (!theApp.InitInstance(args)) return theApp.ExitInstance();
  const int code = QApplication::exec();
  const int exit_code = theApp.ExitInstance();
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

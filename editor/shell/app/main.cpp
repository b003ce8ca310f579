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

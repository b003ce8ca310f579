// maxplugreg: installs the plug-in into the releases of the modelling
// program found on this machine. No command line; the program ends with its
// dialog.
#include <QApplication>

#include "maxplug/installer/registplugdlg.h"
#include "platform/ui/translation.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Its name titles the installer's message boxes.
  QCoreApplication::setApplicationName(QStringLiteral("maxplugreg"));
  platform::ui::install_qt_translation();
  CRegistPlugDlg dlg;
  dlg.exec();
  return 0;
}

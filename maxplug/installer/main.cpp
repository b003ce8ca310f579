// maxplugreg: installs the plug-in into the releases of the modelling
// program found on this machine. No command line; the program ends with its
// dialog.
#include <QApplication>

#include "maxplug/installer/registplugdlg.h"
#include "platform/ui/ui.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Its name titles the installer's message boxes; its folder fields,
  // filled by browsing or the search, show the read-only look.
  platform::ui::set_up_program(QStringLiteral("maxplugreg"));
  CRegistPlugDlg dlg;
  dlg.exec();
  return 0;
}

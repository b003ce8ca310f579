// maxplugreg: installs the plug-in into the releases of the modelling
// program found on this machine. No command line; the program ends with its
// dialog.
#include <QApplication>

#include "maxplug/installer/registplugdlg.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  CRegistPlugDlg dlg;
  dlg.exec();
  return 0;
}

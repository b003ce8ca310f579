// Installing the plug-in into one installation of the modelling program:
// the release's LfxPlugN.dlu of the installation folder goes into its
// "stdplugs/", and lfxmax.cfg records where the editor and that release are.
#pragma once

#include <string>

// `exe` is the installation's 3dsmax.exe. 1 when the plug-in was copied and
// lfxmax.cfg written; 0 after a message saying what failed and why, with
// the plug-in file and lfxmax.cfg as they were.
int install_max_plugin(const std::string& exe);

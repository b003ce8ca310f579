// The settings file that the installer writes and the plug-in reads inside
// the modelling program: where the editor is installed and where each
// release of the modelling program was found.
#pragma once

namespace maxplug {

constexpr const char kCfgFile[] = "lfxmax.cfg";  // in the Windows folder
constexpr const char kCfgSection[] = "setting";
constexpr const char kAppPathKey[] = "lf_app_path";

// Oldest and newest release the plug-in supports.
constexpr int kFirstMax = 5;
constexpr int kLastMax = 8;

}  // namespace maxplug

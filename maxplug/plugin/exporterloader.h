// Loading the exporter library of the running release from the editor's
// installation folder (found through lfxmax.cfg), calling it for one click
// and unloading it again.
#pragma once

#include <string>
#include <vector>

#include "outside/maxsdk/maxsdk.h"

// load true: when no exporter is loaded, loads the one for the running
// release and calls its "on_load_library" with the interfaces and the
// clicked control. The libraries the exporter needs that lie in the host's
// folder, the editor's or the plug-in's are loaded first, from there (a
// library loaded at run time finds nothing through PATH), and closed after
// it. load false: unloads the exporter. While the exporter's
// entry runs (it may run an event loop of its own), an unload waits until
// the entry has returned, so the library is never freed under its own code.
void call_exporter(bool load, HWND control, Interface* ip = nullptr, IUtil* iu = nullptr);

// Where the libraries an exporter needs are looked for before the system's
// folders: the host's folder, the editor's, then the plug-in's own; each
// once, each ending with '/'.
std::vector<std::string> exporter_library_folders(const std::string& host_folder, const std::string& app_folder,
                                                  const std::string& plugin_folder);

// True while an exporter's entry runs.
bool exporter_running();

// The PATH that lets an exporter find its own libraries: the current one
// followed by the host's folder and the editor's folder. An empty PATH gets
// no empty first entry (which would mean the current folder), and a folder
// holding ':' cannot be told apart from two and is left out.
std::string extend_search_path(const std::string& current, const std::string& host_folder,
                               const std::string& app_folder);

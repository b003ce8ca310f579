#include "maxplug/plugin/exporterloader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "maxplug/fileversion.h"
#include "maxplug/lfxmaxcfg.h"
#include "maxplug/plugin/hostbox.h"
#include "maxplug/plugin/libdeps.h"
#include "platform/folders/folders.h"
#include "platform/ini/ini.h"

namespace {

void* g_exporter = nullptr;       // the loaded exporter library
std::vector<void*> g_exporter_deps;  // what it needs from our folders, loaded before it
bool g_path_extended = false;     // PATH is extended once per process
bool g_running = false;           // the exporter's entry is on the stack
bool g_unload_waiting = false;    // an unload asked for while it was

using EntryFn = void (*)(Interface*, IUtil*, HWND);

std::string host_program() {
  std::string buf(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return {};
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

// The release of the running program: the high 16 bits of the most
// significant half of its product version; -1 without a version record.
int host_release(const std::string& program) {
  maxplug::FixedVersion v;
  if (program.empty() || !maxplug::read_fixed_version(program, v)) return -1;
  return static_cast<int>(v.product_ms >> 16);
}

// The loader gives no error number of its own: the file's own state tells
// why (missing, unreadable), and a file that is there but would not load is
// no loadable library.
int load_error_code(const std::string& file) {
  if (access(file.c_str(), R_OK) != 0) return errno;
  return ENOEXEC;
}

void unload() {
  if (!g_exporter) return;
  if (dlclose(g_exporter) != 0) {
    host_message_box("err free library", "err", MAXSDK_BOX_PLAIN);
    return;
  }
  g_exporter = nullptr;
  close_libraries(g_exporter_deps);
}

// The plug-in's own folder (the host's stdplugs/).
std::string plugin_folder() {
  static const char anchor = 0;
  return platform::folders::module_folder_of(&anchor);
}

void load_and_call(HWND control, Interface* ip, IUtil* iu) {
  if (g_exporter) return;
  const std::string app = platform::ini::get_string(maxplug::kCfgFile, maxplug::kCfgSection, maxplug::kAppPathKey);
  const std::string program = host_program();
  const std::string host_folder = program.empty() ? std::string() : program.substr(0, program.rfind('/') + 1);
  if (app.empty() || host_folder.empty()) {
    host_message_box("lfxmax.cfg中没有设置lf_app_path或max_path，请重新运行LFD-for-Max插件注册程序！", "错误",
                     MAXSDK_BOX_WARNING);
    return;
  }
  const int release = host_release(program);
  if (release < maxplug::kFirstMax || release > maxplug::kLastMax) {
    host_message_box("LFD-for-Max only support Max5、6、7、8!", "Err", MAXSDK_BOX_PLAIN);
    return;
  }
  const std::string exporter = app + "lfexp" + std::to_string(release) + ".dll";
  if (!g_path_extended) {
    const char* path = std::getenv("PATH");
    setenv("PATH", extend_search_path(path ? path : "", host_folder, app).c_str(), 1);
    g_path_extended = true;
  }
  // PATH is how the exporter's own libraries are found on the system the
  // exporter was written for; here the loader never reads it, so the
  // libraries it needs from those folders (or from the plug-in's) are
  // loaded first, from there.
  g_exporter_deps = preload_needed_libraries(exporter, exporter_library_folders(host_folder, app, plugin_folder()));
  g_exporter = dlopen(exporter.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!g_exporter) {
    close_libraries(g_exporter_deps);
    const int code = load_error_code(exporter);
    char text[8192];
    std::snprintf(text, sizeof text, "%s 无法载入! errcode = %d\n\n请先运行lf插件注册程序", exporter.c_str(), code);
    host_message_box(text, "错误", MAXSDK_BOX_PLAIN);
    return;
  }
  auto entry = reinterpret_cast<EntryFn>(dlsym(g_exporter, "on_load_library"));
  if (!entry) {
    host_message_box("init_max_pinters() not exist in dll!", "err", MAXSDK_BOX_PLAIN);
    return;
  }
  g_running = true;
  entry(ip, iu, control);
  g_running = false;
  if (g_unload_waiting) {
    g_unload_waiting = false;
    unload();
  }
}

}  // namespace

std::string extend_search_path(const std::string& current, const std::string& host_folder,
                               const std::string& app_folder) {
  std::string out = current;
  for (const std::string* folder : {&host_folder, &app_folder}) {
    if (folder->find(':') != std::string::npos) continue;
    if (!out.empty()) out += ':';
    out += *folder;
  }
  return out;
}

std::vector<std::string> exporter_library_folders(const std::string& host_folder, const std::string& app_folder,
                                                  const std::string& plugin_folder) {
  std::vector<std::string> out;
  for (const std::string* f : {&host_folder, &app_folder, &plugin_folder}) {
    if (f->empty()) continue;
    const std::string folder = platform::folders::with_slash(*f);
    bool twice = false;
    for (const std::string& o : out) twice = twice || o == folder;
    if (!twice) out.push_back(folder);
  }
  return out;
}

bool exporter_running() { return g_running; }

void call_exporter(bool load, HWND control, Interface* ip, IUtil* iu) {
  if (load) {
    load_and_call(control, ip, iu);
    return;
  }
  if (g_running) {
    g_unload_waiting = true;
    return;
  }
  unload();
}

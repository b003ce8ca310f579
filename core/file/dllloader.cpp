/*
 * Keeps at most one shared library open and calls its exports by name with up to four int
 * arguments. load_dll must succeed first; invoke_func then looks the name up through find_func on
 * each call.
 */
#include "core/file/dllloader.h"

#include "core/file/filefun.h"
#include "platform/ui/ui.h"

int CDllLoader::load_dll(const std::string& path) {
  // Done before any check, so a failed load leaves nothing loaded.
  free_dll();
  if (!filefun::file_exist(path)) return 0;
  const std::string p = filefun::normalize_path(path);
  // The libraries a library needs are found through its own run path, so
  // there is no need to move the current folder while loading.
  if (!lib_.open(p)) {
    platform::ui::message_box("Error load " + path);
    return 0;
  }
  path_ = p;
  return 1;
}

// Function pointers obtained earlier must not be called after this.
void CDllLoader::free_dll() {
  lib_.close();
  path_.clear();
}

CDllLoader::func_t CDllLoader::find_func(const char* name) const {
  if (!lib_.is_open() || !name) return nullptr;
  return lib_.function<func_t>(name);
}

int CDllLoader::invoke_func(const char* name, int report, int argc, int a1, int a2, int a3, int a4) {
  if (!lib_.is_open()) {
    if (report) platform::ui::message_box("Dll not loaded!");
    return 0;
  }
  func_t f = find_func(name);
  if (!f) {
    if (report)
      platform::ui::message_box(std::string(name ? name : "") + "() not found in " +
                                filefun::get_pure_filename(path_, 1) + "!");
    return 0;
  }
  // The casts are unchecked: the export must really take argc ints, or the call is undefined.
  switch (argc) {
    case 0: reinterpret_cast<void (*)()>(f)(); break;
    case 1: reinterpret_cast<void (*)(int)>(f)(a1); break;
    case 2: reinterpret_cast<void (*)(int, int)>(f)(a1, a2); break;
    case 3: reinterpret_cast<void (*)(int, int, int)>(f)(a1, a2, a3); break;
    case 4: reinterpret_cast<void (*)(int, int, int, int)>(f)(a1, a2, a3, a4); break;
    default: break;
  }
  return 1;
}

// Loads a shared library by path and calls functions it exports.
#pragma once

#include <string>

#include "platform/dynlib/dynlib.h"

class CDllLoader {
 public:
  using func_t = void (*)();

  CDllLoader() = default;
  ~CDllLoader() = default;
  CDllLoader(const CDllLoader&) = delete;
  CDllLoader& operator=(const CDllLoader&) = delete;

  // Frees what was loaded, then loads `path`: 0 when it is not an existing
  // file (no message); a library that cannot be loaded shows "Error load %s"
  // and gives 0; 1 on success.
  int load_dll(const std::string& path);
  void free_dll();
  // The exported function of that name; null when there is none or nothing is loaded.
  func_t find_func(const char* name) const;
  // Calls the function with the first argc (0 to 4) of a1..a4 as ints; any
  // other argc calls nothing. 1 when the function was found (its own result
  // is not passed on); 0 with "Dll not loaded!" or "%s() not found in %s!"
  // (shown when report is nonzero).
  int invoke_func(const char* name, int report, int argc, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0);

  const std::string& path() const { return path_; }
  bool loaded() const { return lib_.is_open(); }

 private:
  std::string path_;
  platform::dynlib::Library lib_;
};

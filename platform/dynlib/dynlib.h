// Loading shared libraries at run time and finding their functions.
#pragma once

#include <string>

namespace platform::dynlib {

// One loaded library; unloaded when the object goes (or on close()).
class Library {
 public:
  Library() = default;
  explicit Library(const std::string& file) { open(file); }
  ~Library();
  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Loads `file`. A name without '/' is looked for in the module folder of
  // the running program first, then where the dynamic loader looks. Closes a
  // library loaded before. False (with error() telling why) on failure.
  bool open(const std::string& file);
  void close();
  bool is_open() const { return handle_ != nullptr; }

  // Address of an exported symbol, or null (error() tells why).
  void* symbol(const char* name) const;
  // The symbol as a function pointer type: lib.function<int (*)(int)>("f").
  template <class F>
  F function(const char* name) const {
    return reinterpret_cast<F>(symbol(name));
  }

  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  void* handle_ = nullptr;
  std::string path_;
  mutable std::string error_;
};

}  // namespace platform::dynlib

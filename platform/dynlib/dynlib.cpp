/*
 * Wraps dlopen, dlsym and dlclose around one owned handle, where null means nothing is loaded.
 * Moving empties the source, so a library is closed once. Opening closes the previous library
 * first, so its symbols must no longer be used.
 */
#include "platform/dynlib/dynlib.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <utility>

#include "platform/folders/folders.h"

namespace platform::dynlib {

Library::~Library() { close(); }

Library::Library(Library&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)),
      error_(std::move(other.error_)) {}

Library& Library::operator=(Library&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
  }
  return *this;
}

bool Library::open(const std::string& file) {
  close();
  error_.clear();
  if (file.empty()) {
    error_ = "no library name";
    return false;
  }
  std::string path = file;
  if (file.find('/') == std::string::npos) {
    // The program's own folder first, as the libraries shipped beside it expect.
    std::string beside = folders::module_folder() + file;
    struct stat st;
    // Only a regular file counts here; otherwise the bare name stays and the loader searches its
    // own places.
    if (::stat(beside.c_str(), &st) == 0 && S_ISREG(st.st_mode)) path = beside;
  }
  ::dlerror();
  // RTLD_NOW makes an unresolved function fail here rather than at its first call.
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* e = ::dlerror();
    error_ = e ? e : "cannot load " + path;
    return false;
  }
  path_ = path;
  return true;
}

void Library::close() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
  path_.clear();
}

void* Library::symbol(const char* name) const {
  error_.clear();
  if (!handle_ || !name) {
    error_ = "no library loaded";
    return nullptr;
  }
  ::dlerror();
  void* p = ::dlsym(handle_, name);
  // A symbol whose address is null also counts as failure; dlerror may then have no text, hence
  // the fallback.
  if (!p) {
    const char* e = ::dlerror();
    error_ = e ? e : std::string("no symbol ") + name;
  }
  return p;
}

}  // namespace platform::dynlib

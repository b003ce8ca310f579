#include "platform/folders/processfolder.h"

#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "platform/folders/folders.h"
#include "platform/folders/heldfolder.h"

namespace platform::folders {
namespace {

// "<pid>-XXXXXX": the names process_folder makes.
const FolderPattern kProcessFolders{"", true};

std::mutex g_mutex;
std::map<std::string, HeldFolder> g_owned;  // by parent folder (ending '/')

}  // namespace

std::string process_folder(const std::string& parent) {
  if (parent.empty()) return {};
  const std::string p = with_slash(parent);
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_owned.find(p);
  if (it != g_owned.end()) {
    // Still ours, or a copy put in its place (a disk mounted over it).
    if (it->second.owner() == ::getpid() && it->second.take_again()) return it->second.path() + "/";
    // Removed behind our back, or, in a forked child, the parent's: a new one.
    g_owned.erase(it);
  }
  std::error_code ec;
  std::filesystem::create_directories(p, ec);
  HeldFolder made = HeldFolder::make(p, kProcessFolders);
  if (!made.held()) return {};
  const std::string path = made.path() + "/";
  g_owned[p] = std::move(made);
  return path;
}

std::string new_folder_in_process_folder(const std::string& parent, const std::string& prefix) {
  const std::string own = process_folder(parent);
  if (own.empty()) return {};
  std::string templ = own + prefix + "XXXXXX";
  if (!::mkdtemp(templ.data())) return {};
  return templ + "/";
}

void remove_process_folder(const std::string& parent) {
  if (parent.empty()) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_owned.find(with_slash(parent));
  if (it == g_owned.end()) return;
  it->second.remove();
  g_owned.erase(it);
}

int remove_abandoned_process_folders(const std::string& parent) {
  if (parent.empty()) return 0;
  return remove_abandoned_folders(parent, kProcessFolders);
}

}  // namespace platform::folders

/*
 * Decides whether a folder may be swept, and hands the deleting itself to platform::folders.
 * sweep_target_allowed first checks the path as text, then resolves its parent and the temporary
 * folder with real_folder, and last climbs the resolved ancestors looking for the working folder.
 * The comparisons are made on resolved paths, because is_strictly_inside compares plain text.
 * Nothing is deleted by the check; its caller gets the path through `resolved`.
 */
#include "core/file/safedelete.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/folders/removetree.h"

namespace lf::fs {
namespace {

// Splits "/a/b/c" into "/a/b" and "c"; a path without '/' has the parent ".".
void split_last(const std::string& path, std::string& parent, std::string& name) {
  std::string::size_type pos = path.find_last_of('/');
  if (pos == std::string::npos) {
    parent = ".";
    name = path;
  } else {
    // For "/a" the slash is at 0 and substr would give an empty parent, so the root is named
    // outright.
    parent = pos == 0 ? "/" : path.substr(0, pos);
    name = path.substr(pos + 1);
  }
}

bool private_folder_of_ours(const std::string& folder) {
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0) return false;
  // A symbolic link fails S_ISDIR because lstat does not follow it. The mask 077 covers the group
  // and other bits: mode 0700 passes, 0750 leaves 050 and is refused.
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

bool real_folder_exists(const std::string& folder) {
  struct stat st;
  return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool remove_tree_nofollow(const std::string& path, std::error_code& ec) {
  return platform::folders::remove_tree_nofollow(path, ec);
}

std::string real_folder(const std::string& path) {
  if (path.empty()) return {};
  char* r = realpath(path.c_str(), nullptr);
  if (!r) return {};
  std::string out(r);
  std::free(r);
  struct stat st;
  // realpath also resolves plain files, so the result must still prove to be a folder.
  if (stat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return out;
}

bool is_strictly_inside(const std::string& inner, const std::string& outer) {
  if (outer.empty() || inner.size() <= outer.size()) return false;
  if (inner.compare(0, outer.size(), outer) != 0) return false;
  if (outer == "/") return inner.size() > 1;
  // The separator test keeps siblings apart: "/tmp/ab" begins with "/tmp/a" but has 'b' where the
  // '/' must be. The root is handled before this, since its own '/' is already the separator.
  return inner[outer.size()] == '/' && inner.size() > outer.size() + 1;
}

bool sweep_target_allowed(const std::string& path, const std::string& temp_folder,
                          std::string* resolved, std::string* why) {
  auto refuse = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.empty()) return refuse("empty path");
  if (p[0] != '/') return refuse("not an absolute path");
  if (p.find_first_of("*?") != std::string::npos) return refuse("wildcards are not accepted");
  // Rebuild the path from its parts, refusing "." and "..".
  std::string clean;
  std::string::size_type i = 0;
  while (i < p.size()) {
    std::string::size_type j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string part = p.substr(i, j - i);
    if (part == "." || part == "..") return refuse("\".\" and \"..\" are not accepted");
    if (!part.empty()) clean += "/" + part;
    i = j + 1;
  }
  if (clean.empty()) return refuse("a root is never deleted");
  if (!real_folder_exists(clean)) return refuse("not an existing folder (or a symbolic link)");

  std::string parent, name;
  split_last(clean, parent, name);
  std::string real_parent = real_folder(parent);
  if (real_parent.empty()) return refuse("the folder above cannot be resolved");
  // The last name is joined on unresolved; it was found above to be a real folder, not a link.
  std::string target = real_parent == "/" ? "/" + name : real_parent + "/" + name;

  std::string temp = real_folder(temp_folder);
  if (temp.empty()) return refuse("the temporary folder cannot be resolved");

  // Look for the working folder among the ancestors of the target.
  std::string ancestor = real_parent;
  // The climb starts at the parent, so the working folder itself is not accepted as a target. With
  // temp "/tmp" and target "/tmp/u/~pmetdfl/x", the first ancestor matches the name, and "/tmp/u"
  // must then be private and below "/tmp". It stops at "/", whose length is 1.
  while (ancestor.size() > 1) {
    std::string up, last;
    split_last(ancestor, up, last);
    if (last == kWorkFolderName && real_folder_exists(ancestor) && private_folder_of_ours(up) &&
        is_strictly_inside(up, temp)) {
      if (resolved) *resolved = target;
      return true;
    }
    ancestor = up;
  }
  return refuse("not inside the private working folder");
}

}  // namespace lf::fs

// Deleting folder trees without ever following a symbolic link, and the
// rule that decides which folders the sweeper may delete. Plain POSIX so
// the sweeper program can build this file on its own (with
// platform/folders/removetree.cpp, which does the deleting).
#pragma once

#include <string>
#include <system_error>

namespace lf::fs {

// Removes `path` as platform::folders::remove_tree_nofollow does: a file or
// a symbolic link is unlinked (the link itself, never what it points to); a
// real folder is emptied and removed, entry by entry through descriptors
// opened without following links. Returns false (ec set) when anything
// could not be removed; as much as possible is removed anyway. A missing
// path is an error.
bool remove_tree_nofollow(const std::string& path, std::error_code& ec);

// Canonical form of an existing folder (symbolic links resolved), without a
// trailing '/' except for the root itself; empty when it cannot be resolved.
std::string real_folder(const std::string& path);

// True when `inner` lies strictly below `outer`, compared by whole
// components. Both must already be canonical (no "." or ".." parts).
bool is_strictly_inside(const std::string& inner, const std::string& outer);

// The name of the system's temporary working folder.
inline constexpr const char* kWorkFolderName = "~pmetdfl";

// Decides whether the sweeper may delete `path`. The path must be absolute,
// free of wildcards ('*', '?') and of "." or ".." parts, must not be a root,
// must name a real folder (not a symbolic link to one), and that folder,
// taken at the resolved real path of the folder that holds it, must lie
// strictly inside a working folder "~pmetdfl" whose parent is a private
// folder of this user (owned by us, no access for group or others) below
// `temp_folder` (the temporary folder; resolved here). On success
// `resolved` receives the real path to delete; on refusal `why` says why.
bool sweep_target_allowed(const std::string& path, const std::string& temp_folder,
                          std::string* resolved, std::string* why);

}  // namespace lf::fs

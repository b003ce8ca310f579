// Deleting folder trees without ever following a symbolic link: every entry
// is looked at and opened through the descriptor of the folder that holds
// it, so a link met anywhere (also one put in place of a folder while the
// walk runs) is removed as a link and what it points at is never touched.
// Plain POSIX, so that small programs can build this file on its own.
// Nothing here throws or shows a message.
#pragma once

#include <string>
#include <system_error>

namespace platform::folders {

// Removes `path`: a file or a symbolic link is unlinked (the link itself,
// never what it points to); a real folder is emptied and removed. The folder
// that holds `path` is opened as given. False (ec set to the first failure)
// when anything could not be removed; as much as possible is removed anyway.
// A missing path is an error.
bool remove_tree_nofollow(const std::string& path, std::error_code& ec);

// Empties the folder open as `folder_fd` (the descriptor stays open, the
// folder stays). False (ec set) when anything could not be removed.
bool remove_contents_nofollow(int folder_fd, std::error_code& ec);

}  // namespace platform::folders

// Working folders that belong to one running process. Several copies of a
// program may run at once and share a parent folder: each gets a folder of
// its own ("<pid>-XXXXXX/", mode 0700) and holds it (heldfolder.h) for as
// long as it lives. The lock goes with the process however the process
// ends, so a folder whose lock can be taken belongs to a process that no
// longer runs, and only such folders are ever removed by somebody else.
// Nothing here throws or shows a message. Deletions never follow symbolic
// links.
#pragma once

#include <string>

namespace platform::folders {

// This process's folder under `parent` (made with its parents when missing),
// ending with '/'. The same folder for every call while it exists; made
// again when it was removed behind our back. "" when none can be made.
std::string process_folder(const std::string& parent);

// A new empty folder "<prefix>XXXXXX/" (mkdtemp's letters, mode 0700) in
// this process's folder under `parent`, ending with '/'; it goes with that
// folder. "" when none can be made.
std::string new_folder_in_process_folder(const std::string& parent, const std::string& prefix);

// Removes this process's folder under `parent` with everything in it and
// lets its lock go. Nothing happens when there is none.
void remove_process_folder(const std::string& parent);

// Removes the folders under `parent` that process_folder made for processes
// that no longer run. Folders of running processes (this one included) and
// entries process_folder never makes are left alone. The number removed.
int remove_abandoned_process_folders(const std::string& parent);

}  // namespace platform::folders

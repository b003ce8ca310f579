// The folders the system works in: the module folder (where a program or
// library was installed), the Windows folder (per-user settings), the
// temporary folder and a private working folder inside it. Every folder path
// ends with '/'. Nothing here throws or shows a message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::folders {

// Folder of the running executable.
std::string module_folder();

// Folder of the executable or shared library that contains `address` (pass
// the address of a function of the module that asks); the executable's
// folder when the address belongs to no module file.
std::string module_folder_of(const void* address);

// $XDG_CONFIG_HOME (when set to an absolute path) or ~/.config, ending '/'.
// Not created.
std::string config_home();

// config_home() + "lumenfield/": where the system keeps files that the
// original kept in the Windows folder. Created (mode 0700) when missing; the
// path is returned even when it could not be made.
std::string windows_folder();
// The same folder's path, not created.
std::string windows_folder_name();

// $TMPDIR (when set to an absolute path) or /tmp, ending '/'.
std::string temp_folder();

// A folder only this user can reach (mode 0700, owned by us, a real folder,
// not a symbolic link) under the temporary folder. It is the same folder for
// every call while the temporary folder stays the same. When the usual
// per-user name is taken by something we cannot trust, a fresh folder with an
// unguessable name is made instead, this process's alone while it runs.
// Empty when nothing could be made.
std::string private_work_folder();
// Removes the fresh folders that private_work_folder made for processes
// that no longer run (heldfolder.h); the usual one stays. The number removed.
int remove_abandoned_private_folders();

// The system's words for why `bytes` bytes cannot be written into `folder`
// now ("No space left on device"), for a writer whose library keeps the
// reason to itself: a nameless file of that size is tried in the folder, or
// in the nearest folder above it that exists; nothing is left behind. ""
// when they could be written.
std::string write_failure_reason(const std::string& folder, std::uintmax_t bytes);

// The folders on the way to `file` that are not there yet, the deepest last:
// what a writer makes on its way, to take away again when its write fails.
std::vector<std::string> folders_to_make(const std::string& file);
// Takes away the folders `folders_to_make` named, deepest first, as long as
// they are empty: nothing another writer put there meanwhile is lost.
void remove_made_folders(const std::vector<std::string>& made);

// Appends '/' unless the path already ends with one (or is empty).
std::string with_slash(std::string path);
// The path without the '/'s it ends with ("/" stays "/"): a folder as the
// user names it, or as a call that must not follow a final link takes it.
std::string without_slash(std::string path);

}  // namespace platform::folders

// Giving a library that is about to be loaded the libraries it needs from
// chosen folders. The dynamic loader looks for a library's dependencies
// only along its run path, LD_LIBRARY_PATH as it was when the program
// started, and the system folders: a folder named at run time plays no
// part. But a dependency that is already loaded is taken as it is, matched
// by its name: so the dependencies found in the folders are loaded first,
// from there, each after its own.
#pragma once

#include <string>
#include <vector>

// The names a shared library asks for (its DT_NEEDED entries), in order.
// False for a file that is no ELF object of this machine's byte order or
// whose dynamic section lies outside the file.
bool read_needed_libraries(const std::string& file, std::vector<std::string>& names);

// Loads the libraries `file` needs that are not loaded yet and lie in one
// of the folders (each ending with '/'; the first that has the name wins),
// each after the ones it needs itself. Names that hold a '/' and libraries
// found in none of the folders are left to the loader. Returns the handles
// in load order; close them with close_libraries after `file` is closed.
std::vector<void*> preload_needed_libraries(const std::string& file, const std::vector<std::string>& folders);

// Closes the handles in reverse order and empties the list.
void close_libraries(std::vector<void*>& handles);

// Names the program makes beside a user's file: the temporary file a writer
// fills before it renames it over the user's file, a backup kept while the
// new file moves in, a scene's texture folder. Each is made from the user's
// own name, which may already take up (nearly) all of the bytes a file name
// may have: the name made from it is shortened to fit, and stays unique.
#pragma once

#include <cstddef>
#include <string>

namespace platform::folders {

// The most bytes one name (without its folder) may have on the system's
// file systems.
constexpr std::size_t kMaxNameBytes = 255;

// The name `stem` followed by `suffix` ("-temp-12.lfd", "_textures"), as
// it is when it fits the limit with `reserve` bytes to spare (for names
// that are made from it in turn, by adding to its end). Otherwise the stem
// is cut at a UTF-8 character boundary and followed by '~' and eight hex
// digits made from all of its bytes, then the suffix: two stems that begin
// alike keep names of their own, and the same stem always gives the same
// name, so that a name a reader makes again finds what the writer made.
// A suffix that leaves no room for any of the stem is taken as it is.
std::string name_beside(const std::string& stem, const std::string& suffix, std::size_t reserve = 0);

// The same for a path: its folder stays as it is and its last name, the
// stem, is fitted with the suffix.
std::string path_beside(const std::string& path, const std::string& suffix, std::size_t reserve = 0);

// Whether `name` (one name, without its folder) is short enough to exist.
bool name_fits(const std::string& name);

}  // namespace platform::folders

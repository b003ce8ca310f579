// The rule for names a user types for a library entry (presets, materials):
// the name becomes a file name in the library folder, so it must stay one
// plain name there.
#pragma once

#include <string>
#include <vector>

// Why the name cannot be used, as the message shown to the user; "" when it
// can. A usable name is not empty, holds no '/', '\\', NUL or other control
// character, is not "." or "..", and every file name made from it (the
// name followed by each of the suffixes, e.g. the extension and
// "_textures") fits the 255 bytes a file name may have.
std::string preset_name_problem(const std::string& name, const std::vector<std::string>& suffixes);

// Patching the Render-To-Texture macro script of releases 5 and 6 so that
// baking textures works the way the exporter expects. Each changed line
// gets a new text that ends in a comment naming the change; a script
// patched before holds the new texts only and is left alone.
#pragma once

#include <string>
#include <vector>

// The script of the remembered release 5 and 6 folders, "" when the folder
// is not remembered or (after a message) the script is not there.
void get_bake_script_paths(std::string& max5_script, std::string& max6_script);

// Replaces every occurrence of each old text by its new text (in the file's
// own bytes, matching only whole characters of the file code page). A
// required pair whose old and new text are both missing is reported. A
// changed script is written whole beside it and then takes its name (its
// mode kept, a symbolic link followed), so a failed write leaves the old
// script as it was. 0 after the message when the script could not be read
// or written (or the lists differ in length), else 1.
int patch_script_file(const std::string& path, const std::vector<std::string>& old_texts,
                      const std::vector<std::string>& new_texts, const std::vector<int>& required);

// Patches the release 5 and release 6 scripts that get_bake_script_paths
// finds. 0 when one of them could not be read or written.
int patch_bake_scripts();

// Image files of texture slots: choosing one, the animated-texture editor
// and the list of external image editors.
#pragma once

#include <string>
#include <vector>

// A path the user chose for the texture menu's command: 32852 with the image
// browser starting at the current file, 32946 with the image open dialog
// (animated textures included) over the main window. Any other command, and
// a cancelled choice, give "".
std::string PickImageFile(int command, const std::string& current_path);

// Starts the animated-texture editor "AnimTexEditor" of the installation
// folder, not waited for, with the file as its one argument (none for "").
// A missing program, or one that cannot be started, is told to the user and
// nothing starts.
void RunAnimTexEditor(const std::string& atx_path);

// The paths of the external image editors: the string list "img_editors" of
// the preset file (the property panels write it).
void LoadImgEditorList(std::vector<std::string>& out);

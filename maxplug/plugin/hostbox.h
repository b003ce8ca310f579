// Message boxes of the plug-in, shown by the host program's own box
// function. The function is looked up when the first box is shown, not when
// the plug-in is loaded, so that a program without it (the installer, a
// checker) can still load the plug-in and ask its entry points; there a box
// becomes a line on stderr.
#pragma once

#include <string>

void host_message_box(const std::string& text, const std::string& caption, int icon);

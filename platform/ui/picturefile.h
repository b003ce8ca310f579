// A picture of the screen written as a PNG file the way every writer of the
// system replaces a user's file: the screenshot options of the editor and
// the player write theirs through it.
#pragma once

#include <string>

class QImage;

namespace platform::ui {

// Writes `picture` as a PNG file at `path`, beside it first and renamed over
// it when whole, so a file already there stays as it was when the new one
// cannot be written. False otherwise, with `why` (when given) set to the
// system's reason, or to "the picture could not be made".
bool write_png_replacing(const QImage& picture, const std::string& path, std::string* why = nullptr);

}  // namespace platform::ui

// How the texture dialogs show video memory: byte counts in decimal
// megabytes, and the bar that compares the used total with the available one.
#pragma once

#include <cstdint>
#include <string>

// "%.3f M" of bytes x 0.000001 (decimal megabytes, as the probe reports them).
std::string TexMemText(std::int64_t bytes);

// The width of the used-memory bar beside a full bar that stands for the
// available memory: full x used / available, truncated. Above the full
// width when more is used than is available (never clamped to it), 0 when
// nothing is available, and at most 32767 so it stays a widget size.
int UsedMemBarWidth(int full_width, std::int64_t used, std::int64_t available);

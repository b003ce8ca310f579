// Small shared definitions of the control library: colours are given the
// way the editor's callers hold them, as 0x00BBGGRR values.
#pragma once

#include <QColor>
#include <cstdint>

namespace lfui {

using colorref = std::uint32_t;  // 0x00BBGGRR

constexpr colorref rgb(int r, int g, int b) {
  return static_cast<colorref>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

inline QColor to_qcolor(colorref c) {
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

}  // namespace lfui

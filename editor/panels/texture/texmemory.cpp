#include "editor/panels/texture/texmemory.h"

#include <cstdio>

std::string TexMemText(std::int64_t bytes) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.3f M", double(float(bytes) * 0.000001f));
  return buf;
}

int UsedMemBarWidth(int full_width, std::int64_t used, std::int64_t available) {
  // In double: a tiny available total would overflow the int conversion.
  if (available <= 0 || full_width <= 0 || used <= 0) return 0;
  const double w = double(full_width) * double(used) / double(available);
  constexpr double kMaxWidth = 32767.0;
  return w >= kMaxWidth ? int(kMaxWidth) : int(w);
}

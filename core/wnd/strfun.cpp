/*
 * Converts numbers to text and back, splits text at delimiters and searches lists that end in -1.
 * Numbers are formatted by std::to_chars and floats read by std::from_chars, neither of which
 * looks at the locale. Both parsers skip blanks and take the sign themselves, then stop at the
 * first character that cannot continue the number.
 */
#include "core/wnd/strfun.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace {
std::string fixed(double value, int precision) {
  // A double has at most 309 digits before the point; with a sign, the point and the 6 decimals
  // asked for at most, that is 317 characters, so r.ec needs no check.
  char buf[400];  // wide enough for any double in fixed notation
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
  return std::string(buf, r.ptr);
}

const char* skip_blanks(const char* p) {
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  return p;
}
}  // namespace

std::string int_to_str(int value) { return std::to_string(value); }

std::string float_to_str(float value, bool full) { return fixed(value, full ? 6 : 3); }

std::string vec_to_str(float x, float y, float z) {
  return fixed(x, 3) + "," + fixed(y, 3) + "," + fixed(z, 3);
}

int str_to_int(const char* text) {
  if (!text) return 0;
  const char* p = skip_blanks(text);
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // One more than INT_MAX is let through so that "-2147483648" comes out exactly. Leaving early
    // keeps value from overflowing: "99999999999" stops at 9999999999 and becomes INT_MAX.
    if (value > static_cast<long long>(INT_MAX) + 1) break;  // clamped below
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

float str_to_float(const char* text) {
  if (!text) return 0;
  const char* p = skip_blanks(text);
  // Taken here because from_chars does not accept a leading plus sign.
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Only decimal digits and a point may start the number (no "inf", "nan").
  if (!((*p >= '0' && *p <= '9') || (*p == '.' && p[1] >= '0' && p[1] <= '9'))) return 0;
  double value = 0;
  auto r = std::from_chars(p, p + std::strlen(p), value, std::chars_format::general);
  if (r.ec != std::errc()) return 0;
  const float f = static_cast<float>(negative ? -value : value);
  // A number can fit a double and still not a float: "1e39" turns infinite in the cast and gives
  // 0.
  return std::isfinite(f) ? f : 0.0f;
}

void get_str_items(const char* text, const char* delimiters, std::vector<std::string>& out) {
  out.clear();
  if (!text) return;
  const std::string delims = delimiters ? delimiters : "";
  std::string token;
  for (const char* p = text; *p; ++p) {
    if (delims.find(*p) != std::string::npos) {
      if (!token.empty()) out.push_back(token);
      token.clear();
    } else {
      token += *p;
    }
  }
  // The last token has no delimiter after it to push it out.
  if (!token.empty()) out.push_back(token);
}

int is_value_in_list(int value, const int* list) {
  if (!list) return 0;
  for (int i = 0; i < 65 && list[i] != -1; ++i)
    if (list[i] == value) return 1;
  return 0;
}

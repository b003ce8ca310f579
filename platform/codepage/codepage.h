// Conversion between the program's UTF-8 and the file code page (GB18030,
// which keeps the bytes of every cp936 character), used only where a file
// format or a peer stores text.
#pragma once

#include <cstddef>
#include <string>

namespace platform::codepage {

// Whether the n bytes at p are all ASCII, and so read the same in UTF-8 and
// the file code page. Looks at eight bytes at a time.
bool is_ascii(const char* p, std::size_t n);

// UTF-8 to file bytes. Sequences that are not valid UTF-8 become '?'.
std::string to_file(const std::string& utf8);

// File bytes to UTF-8. Sequences that are not valid GB18030 become '?'.
std::string from_file(const std::string& bytes);
std::string from_file(const char* bytes, std::size_t n);

// Length in bytes of the GB18030 character that starts at p (1, 2 or 4),
// looking at no more than `left` bytes; 1 for a damaged or cut sequence.
std::size_t char_length(const unsigned char* p, std::size_t left);

// Cuts file bytes to at most max_bytes without splitting a character.
std::string cut_file_text(const std::string& file_bytes, std::size_t max_bytes);

// Writes a text into a fixed field of `size` bytes: converted to the file code
// page, cut at a character boundary to leave room for the terminating zero,
// and the rest of the field zero-filled. Nothing is written when size is 0.
void to_field(const std::string& utf8, char* field, std::size_t size);

// Reads a fixed field: up to the first zero or the end of the field.
std::string from_field(const char* field, std::size_t size);

}  // namespace platform::codepage

// Text and number helpers shared by the libraries and the programs. Numbers
// are written in the "C" locale whatever the user's locale is.
#pragma once

#include <string>
#include <vector>

// "%d".
std::string int_to_str(int value);
// "%f" when full is true, "%.3f" otherwise.
std::string float_to_str(float value, bool full);
// "%.3f,%.3f,%.3f".
std::string vec_to_str(float x, float y, float z);
template <class V>
std::string vec_to_str(const V& v) {
  return vec_to_str(v.x, v.y, v.z);
}

// The leading decimal integer of text (0 when there is none), clamped to the
// range of int.
int str_to_int(const char* text);
// The leading decimal number of text in the "C" locale (0 when there is none
// or when it does not fit a float).
float str_to_float(const char* text);

// Empties out, then appends each token of text split at any of the delimiter
// characters; empty tokens are dropped.
void get_str_items(const char* text, const char* delimiters, std::vector<std::string>& out);

// 1 when value occurs in list before its terminating -1; at most the first
// 65 entries are looked at. 0 for a null list.
int is_value_in_list(int value, const int* list);

// Filter list of a file dialog in the "desc (pat)|pat|" text form the callers
// build, and its reading back into the filters of platform::ui::file_dialog.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/ui.h"

class filter_man {
 public:
  // Appends "%s (%s)|%s|" from description, pattern and pattern again; the
  // first pattern added is remembered as the first filter.
  void add_filter(const char* description, const char* pattern);
  // add_filter("All Files", "*.*").
  void add_all_file();

  const std::string& get_final_str() const { return final_; }
  const std::string& get_first_filter() const { return first_; }

  // The filters of a "desc|pat;pat|desc|pat|..." text (an empty piece ends
  // the list; a trailing description without patterns is dropped).
  static std::vector<platform::ui::FileDialogFilter> parse(const std::string& text);

 private:
  std::string first_;
  std::string final_;
};

// A description and a pattern; kept for callers that build filter tables.
struct filter_item {
  std::string description;
  std::string pattern;
};

/*
 * Builds a dialog's filter list as one text and cuts such a text back into filter objects.
 * add_filter closes its description piece and its pattern piece with '|', and parse relies on that
 * pairing.
 */
#include "core/file/filter_man.h"

void filter_man::add_filter(const char* description, const char* pattern) {
  const std::string d = description ? description : "";
  const std::string p = pattern ? pattern : "";
  if (first_.empty()) first_ = p;
  final_ += d + " (" + p + ")|" + p + "|";
}

void filter_man::add_all_file() { add_filter("All Files", "*.*"); }

std::vector<platform::ui::FileDialogFilter> filter_man::parse(const std::string& text) {
  std::vector<std::string> pieces;
  std::string::size_type i = 0;
  // The <= makes a closing '|' yield one last empty piece: "A|*.a|" gives "A", "*.a" and "", and
  // the loop over pairs passes over that odd piece.
  while (i <= text.size()) {
    std::string::size_type j = text.find('|', i);
    if (j == std::string::npos) j = text.size();
    pieces.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  std::vector<platform::ui::FileDialogFilter> out;
  for (std::size_t k = 0; k + 1 < pieces.size(); k += 2) {
    // An empty text ends here or earlier, so it gives no filters.
    if (pieces[k].empty()) break;
    platform::ui::FileDialogFilter f;
    f.description = pieces[k];
    const std::string& pats = pieces[k + 1];
    std::string::size_type a = 0;
    while (a <= pats.size()) {
      std::string::size_type b = pats.find(';', a);
      if (b == std::string::npos) b = pats.size();
      std::string one = pats.substr(a, b - a);
      while (!one.empty() && one.front() == ' ') one.erase(0, 1);
      while (!one.empty() && one.back() == ' ') one.pop_back();
      if (!one.empty()) f.patterns.push_back(one);
      a = b + 1;
    }
    if (f.patterns.empty()) break;
    out.push_back(std::move(f));
  }
  return out;
}

// The shipped help as its tests read it: the installed page, its text
// without markup, its tables cell by cell and its sections.
#pragma once

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/file/filefun.h"
#include "editor/shell/frame/mainframe.h"

namespace helppage {

inline std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The installation as built: the module folder with the data tree beside it.
inline std::filesystem::path installed(const std::string& relative) {
  return std::filesystem::u8path(filefun::get_module_path() + relative);
}

inline std::string help_page() { return read(installed(std::string("help/") + CMainFrame::kHelpFileName)); }

inline std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Text of an HTML fragment: tags dropped, entities decoded, blanks folded.
inline std::string plain(const std::string& html) {
  std::string s = std::regex_replace(html, std::regex("<[^>]*>"), "");
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", " "}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + std::strlen(to)))
      s.replace(at, std::strlen(from), to);
  return trim(std::regex_replace(s, std::regex("\\s+"), " "));
}

// The cells of the table rows in a fragment, as HTML: heading cells too,
// or only the data cells (rows of headings then left out).
inline std::vector<std::vector<std::string>> cells_html(const std::string& html, bool headings) {
  std::vector<std::vector<std::string>> out;
  const std::regex row("<tr[^>]*>([\\s\\S]*?)</tr>");
  const std::regex cell(headings ? "<t[dh][^>]*>([\\s\\S]*?)</t[dh]>" : "<td[^>]*>([\\s\\S]*?)</td>");
  for (std::sregex_iterator r(html.begin(), html.end(), row), end; r != end; ++r) {
    const std::string inner = (*r)[1];
    std::vector<std::string> cells;
    for (std::sregex_iterator c(inner.begin(), inner.end(), cell); c != end; ++c) cells.push_back((*c)[1]);
    if (!cells.empty()) out.push_back(cells);
  }
  return out;
}

inline std::vector<std::vector<std::string>> as_text(std::vector<std::vector<std::string>> rows) {
  for (auto& cells : rows)
    for (std::string& c : cells) c = plain(c);
  return rows;
}

// The cells of every table row (headings too), as text.
inline std::vector<std::vector<std::string>> rows(const std::string& html) { return as_text(cells_html(html, true)); }

// The data rows of the tables in a fragment (heading rows left out): their
// cells as HTML.
inline std::vector<std::vector<std::string>> body_rows_html(const std::string& html) { return cells_html(html, false); }

// The same as text.
inline std::vector<std::vector<std::string>> body_rows(const std::string& html) { return as_text(body_rows_html(html)); }

// The command lines of the block <pre id="`id`"> in a fragment, each split
// into its words (blank lines left out); none when there is no such block.
inline std::vector<std::vector<std::string>> command_lines(const std::string& html, const std::string& id) {
  std::vector<std::vector<std::string>> out;
  std::smatch m;
  if (!std::regex_search(html, m, std::regex("<pre id=\"" + id + "\">([\\s\\S]*?)</pre>"))) return out;
  std::istringstream lines(m[1].str());
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> form;
    for (std::string w; words >> w;) form.push_back(w);
    if (!form.empty()) out.push_back(form);
  }
  return out;
}

// The part of the page from the heading with that id up to the next heading
// of the same or a higher level.
inline std::string section(const std::string& html, const std::string& id) {
  const std::size_t at = html.find("id=\"" + id + "\"");
  if (at == std::string::npos) return "";
  const std::size_t open = html.rfind("<h", at);
  if (open == std::string::npos || open + 2 >= html.size()) return "";
  const char level = html[open + 2];
  std::size_t end = html.size();
  for (char l = '1'; l <= level; ++l) {
    const std::size_t next = html.find(std::string("<h") + l, at);
    if (next != std::string::npos) end = std::min(end, next);
  }
  return html.substr(open, end - open);
}

}  // namespace helppage

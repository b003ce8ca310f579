// The shipped help: every command of the main menu is described with its
// key, every pop-up is named, the page opened when the graphics device
// cannot be made says what OpenGL the editor needs, and the pages' links
// between each other lead to files of the installation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/file/filefun.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The installation as built: the module folder with the data tree beside it.
fs::path installed(const std::string& relative) { return fs::u8path(filefun::get_module_path() + relative); }

std::string help_page() { return read(installed(std::string("help/") + CMainFrame::kHelpFileName)); }

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Text of an HTML fragment: tags dropped, entities decoded, blanks folded.
std::string plain(const std::string& html) {
  std::string s = std::regex_replace(html, std::regex("<[^>]*>"), "");
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", " "}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + std::strlen(to)))
      s.replace(at, std::strlen(from), to);
  return trim(std::regex_replace(s, std::regex("\\s+"), " "));
}

// The cells of every table row.
std::vector<std::vector<std::string>> rows(const std::string& html) {
  std::vector<std::vector<std::string>> out;
  const std::regex row("<tr[^>]*>([\\s\\S]*?)</tr>"), cell("<t[dh][^>]*>([\\s\\S]*?)</t[dh]>");
  for (std::sregex_iterator r(html.begin(), html.end(), row), end; r != end; ++r) {
    const std::string inner = (*r)[1];
    std::vector<std::string> cells;
    for (std::sregex_iterator c(inner.begin(), inner.end(), cell); c != end; ++c) cells.push_back(plain((*c)[1]));
    out.push_back(cells);
  }
  return out;
}

// A menu text as the user reads it: without its mnemonic ("打开(&O)..." is
// "打开...") and split from the key hint after the tab.
struct Label {
  std::string text, key;
};
Label label_of(const std::string& menu_text) {
  std::string text = menu_text, key;
  if (const auto tab = text.find('\t'); tab != std::string::npos) {
    key = text.substr(tab + 1);
    text.resize(tab);
  }
  text = std::regex_replace(text, std::regex("\\(&.\\)"), "");
  text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
  return {trim(text), trim(key)};
}

void collect(const std::vector<menufun::MenuItemDef>& items, std::vector<Label>* commands, std::vector<Label>* popups) {
  for (const menufun::MenuItemDef& d : items) {
    if (d.is_popup()) {
      popups->push_back(label_of(d.text));
      collect(d.items, commands, popups);
    } else if (d.id != 0) {
      commands->push_back(label_of(d.text));
    }
  }
}

TEST(Help, EveryMainMenuCommandHasARowWithItsKey) {
  const std::string html = help_page();
  ASSERT_FALSE(html.empty()) << "no help at " << installed("help/").string();
  const auto table = rows(html);
  const std::string text = plain(html);

  std::vector<Label> commands, popups;
  collect(main_menu_def(), &commands, &popups);
  ASSERT_GT(commands.size(), 80u);
  for (const Label& c : commands) {
    bool found = false;
    for (const auto& cells : table) {
      if (cells.size() < 3 || cells[0] != c.text) continue;
      if (cells[1] == c.key) found = true;
    }
    EXPECT_TRUE(found) << "no row \"" << c.text << "\" with the key \"" << c.key << "\"";
  }
  for (const Label& p : popups) EXPECT_NE(text.find(p.text), std::string::npos) << "pop-up \"" << p.text << "\"";
}

TEST(Help, LabelsReadAsTheUserSeesThem) {
  const std::pair<const char*, std::pair<const char*, const char*>> cases[] = {
      {"打开(&O)...\tCtrl+O", {"打开...", "Ctrl+O"}},
      {"属性(&R)...\tAlt+Enter", {"属性...", "Alt+Enter"}},
      {"视角扩大\tShift +", {"视角扩大", "Shift +"}},
      {"上一个相机\t<", {"上一个相机", "<"}},
      {"关于 Lumenfield...", {"关于 Lumenfield...", ""}},
      {"行走 / 飞行", {"行走 / 飞行", ""}},
  };
  for (const auto& [menu, want] : cases) {
    const Label l = label_of(menu);
    EXPECT_EQ(l.text, want.first) << menu;
    EXPECT_EQ(l.key, want.second) << menu;
  }
  EXPECT_EQ(plain("<td>&lt;</td>"), "<");
  EXPECT_EQ(plain("<td> a  <b>b</b>\n c </td>"), "a b c");
}

TEST(Help, DeviceFailurePageSaysWhatOpenGLIsNeededAndHowToCheck) {
  const std::string html = read(installed("SysDataR/sysrequire/content.htm"));
  ASSERT_FALSE(html.empty());
  const std::string text = plain(html);
  for (const char* needed : {"OpenGL 2.1", "compatibility profile", "GL_ARB_framebuffer_object", "GL_DEPTH24_STENCIL8",
                             "vertex_array_bgra", "glxinfo -B", "mesa-utils", "direct rendering: Yes",
                             "LIBGL_ALWAYS_SOFTWARE=1"})
    EXPECT_NE(text.find(needed), std::string::npos) << needed;
}

TEST(Help, LinksBetweenThePagesLeadToInstalledFiles) {
  for (const char* page : {"help/lfd-help.html", "SysDataR/sysrequire/content.htm"}) {
    const fs::path file = installed(page);
    const std::string html = read(file);
    ASSERT_FALSE(html.empty()) << page;
    const std::regex href("href=\"([^\"#]+)[^\"]*\"");
    int links = 0;
    for (std::sregex_iterator m(html.begin(), html.end(), href), end; m != end; ++m) {
      const std::string target = (*m)[1];
      if (target.rfind("http", 0) == 0) continue;
      ++links;
      EXPECT_TRUE(fs::is_regular_file(file.parent_path() / target)) << page << " links to " << target;
    }
    EXPECT_GT(links, 0) << page;
    // Anchors within the page exist.
    const std::regex anchor("href=\"#([^\"]+)\"");
    for (std::sregex_iterator m(html.begin(), html.end(), anchor), end; m != end; ++m)
      EXPECT_NE(html.find("id=\"" + std::string((*m)[1]) + "\""), std::string::npos) << page << " #" << (*m)[1];
  }
}

}  // namespace

// A page the user asked to read (the help, a page a question offered),
// opened with the desktop's program, and said in a box when it cannot be.
#pragma once

#include <string>

class CBaseLog;
class QWidget;

// Opens the page (a file of the installation) with the desktop's program
// (platform::process::open_with_desktop). When the page is missing, or no
// desktop program could be started to show it, a box owned by `owner`
// (titled `caption`; the program's name when empty) names the page and says
// why, with the page's path, so that the user can open it in a browser:
//   "找不到帮助文件: <page>"
//   "帮助页面无法打开: <page>\n<why>\n可以用浏览器打开这个文件。"
// `log`, when given, gets the same text as a warning. True when the page was
// handed to the desktop.
bool open_page_for_user(const std::string& page, QWidget* owner, const std::string& caption = {},
                        CBaseLog* log = nullptr);

/*
 * Hands a page to the desktop's program; a page that is absent and a program that does not start
 * both end in one text, logged first and then shown in a box.
 */
#include "core/wnd/openpage.h"

#include "core/file/filefun.h"
#include "core/log/log.h"
#include "platform/process/process.h"
#include "platform/ui/ui.h"

bool open_page_for_user(const std::string& page, QWidget* owner, const std::string& caption, CBaseLog* log) {
  std::string text;
  if (!filefun::file_exist(page)) {
    // A damaged installation.
    text = "找不到帮助文件: " + page;
  } else {
    std::string why;
    if (platform::process::open_with_desktop(page, &why)) return true;
    text = "帮助页面无法打开: " + page + "\n" + why + "\n可以用浏览器打开这个文件。";
  }
  if (log) log->add_log(log_warning, text.c_str());
  platform::ui::message_box(text, caption, platform::ui::Buttons::Ok, platform::ui::Icon::Warning, owner);
  return false;
}

/*
 * Turns a texture menu command into an image path, launches the separate animated-texture program
 * and reads the image editor list. The three functions keep no state and can be called in any
 * order.
 */
#include "editor/shell/texture/imagefiles.h"

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "core/filedlg/filedlg.h"
#include "core/ini/inifile.h"
#include "editor/panels/image/imgbrowser.h"
#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/popupmenus.h"
#include "platform/process/process.h"
#include "platform/ui/ui.h"

std::string PickImageFile(int command, const std::string& current_path) {
  if (command == ID_IMG_PICK_BROWSER) return PopImageBrowser(1, current_path.c_str());
  if (command == ID_IMG_PICK_FILE) return filedlg::pop_open_dlg_img(g_mainframe, 1);
  return {};
}

void RunAnimTexEditor(const std::string& atx_path) {
  // The name is appended directly, so the install path has to end with a separator.
  const std::string program = appinfo::get_install_path() + "AnimTexEditor";
  std::vector<std::string> args;
  if (!atx_path.empty()) args.push_back(atx_path);
  // The existence test comes first, so a missing program is not launched; both failures share one
  // message.
  if (!filefun::file_exist(program) || !platform::process::start_detached(program, args))
    platform::ui::message_box("动画贴图编辑器程序不存在，您可能需要重新安装LFD。", "LFD-Studio",
                              platform::ui::Buttons::Ok, platform::ui::Icon::Warning, g_mainframe);
}

void LoadImgEditorList(std::vector<std::string>& out) {
  inifile::get_str_list_from_ini(appinfo::get_preset_ini(), "img_editors", out);
}

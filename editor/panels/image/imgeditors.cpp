/*
 * Offers the configured image editors in a menu, starts the chosen one on an image and saves the
 * list. A menu command is an offset into the offered editors, so the menu texts and the command
 * lookup must use the same list in the same order; both go through editor_list and
 * offered_editors. The setup command opens the dialog that edits the list instead of starting a
 * program.
 */
#include "editor/panels/image/imgeditors.h"

#include <QMenu>

#include <cerrno>
#include <memory>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "core/ini/inifile.h"
#include "core/log/log.h"
#include "editor/panels/image/dlgassignimgeditor.h"
#include "editor/shell/app/app.h"
#include "editor/shell/texture/imagefiles.h"
#include "editor/shell/texture/texturemenu.h"
#include "editor/shell/world/world.h"
#include "platform/process/process.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"

namespace {
constexpr const char* kListName = "img_editors";

// The list is asked for anew on each call, so a change saved in the dialog reaches the next menu.
std::vector<std::string> editor_list() {
  std::vector<std::string> list;
  LoadImgEditorList(list);
  return list;
}

// The editors a menu offers: the first kMaxImgEditors of the list.
std::vector<std::string> offered_editors(const std::vector<std::string>& editors) {
  const std::size_t n = std::min<std::size_t>(editors.size(), kMaxImgEditors);
  return std::vector<std::string>(editors.begin(), editors.begin() + long(n));
}
}  // namespace

// Returns 0 on failure. Both out pointers may be null; file is filled in before the error check,
// so the caller can name the place even when nothing could be written.
int SaveImgEditorList(const std::vector<std::string>& editors, int* err, std::string* file) {
  const appinfo::WritePlace ini = appinfo::get_place_to_write(appinfo::get_edit_time_path() + "preset.ini");
  if (file) *file = ini.place;
  if (ini.err) {
    if (err) *err = ini.err;
    return 0;
  }
  return inifile::save_str_list_to_ini(ini.place, kListName, editors, err);
}

// Only the captions are adapted for display; starting an editor uses the path as stored.
std::vector<std::string> ImgEditorMenuTexts(const std::vector<std::string>& editors) {
  std::vector<std::string> texts;
  for (const std::string& e : offered_editors(editors))
    texts.push_back(platform::ui::plain_caption(QString::fromStdString(e)).toStdString());
  return texts;
}

// An empty editor gives false without a message, while a failed start is logged and shown. Without
// an image the program is started with no arguments.
bool StartImageEditor(const std::string& editor, const std::string& image, QWidget* parent) {
  if (editor.empty()) return false;
  std::vector<std::string> args;
  if (!image.empty()) args.push_back(image);
  int err = 0;
  if (platform::process::start_detached(editor, args, {}, nullptr, &err)) return true;
  // Why, in the words the list's check gives (the program is gone, or is
  // no program any more), else the system's.
  std::string why = editor.find('/') != std::string::npos ? platform::process::program_problem(editor) : "";
  if (why.empty()) why = "无法运行 (" + filefun::error_text(err ? err : ENOENT) + ")";
  if (g_world && g_world->core && g_world->core->log)
    g_world->core->log->add_log(log_error, "图象编辑器无法启动: ", (editor + " (" + why + ")").c_str());
  platform::ui::message_box("图象编辑器无法启动: " + editor + "\n" + why, {}, platform::ui::Buttons::Ok,
                            platform::ui::Icon::Warning, parent);
  return false;
}

bool RunImageEditorCommand(int command, const std::string& image, QWidget* parent) {
  const std::vector<std::string> offered = offered_editors(editor_list());
  // ID_IMG_EDITOR_FIRST + 2 gives 2, the third offered editor. The range check also covers a list
  // that became shorter after the menu was built.
  const int i = command - ID_IMG_EDITOR_FIRST;
  if (i < 0 || i >= int(offered.size())) return false;
  return StartImageEditor(offered[std::size_t(i)], image, parent);
}

void PopImageEditorMenu(QWidget* button, const std::string& file) {
  std::unique_ptr<QMenu> menu = LoadImgMenuPopup(IMG_MENU_EDITORS, button);
  menufun::update_menu_inplace(menu.get(), ID_IMG_EDITOR_FIRST, "None", ImgEditorMenuTexts(editor_list()),
                               nullptr, {});
  const int cmd = menufun::pop_menu(menu.get(), button, 1);
  // 0 means the menu was closed without a choice.
  if (cmd == 0) return;
  if (cmd == ID_IMG_EDITOR_SETUP) {
    CDlgAssignImgEditor dlg(button ? button->window() : nullptr);
    // The result is not needed, because the dialog saves the list itself before it accepts.
    dlg.exec();
    return;
  }
  RunImageEditorCommand(cmd, file, button ? button->window() : nullptr);
}

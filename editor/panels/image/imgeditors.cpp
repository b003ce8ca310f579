#include "editor/panels/image/imgeditors.h"

#include <QMenu>

#include <memory>

#include "core/appinfo/appinfo.h"
#include "core/ini/inifile.h"
#include "editor/panels/image/dlgassignimgeditor.h"
#include "editor/shell/texture/imagefiles.h"
#include "editor/shell/texture/texturemenu.h"
#include "platform/process/process.h"
#include "platform/ui/plaintext.h"

namespace {
constexpr const char* kListName = "img_editors";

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

int SaveImgEditorList(const std::vector<std::string>& editors, int* err, std::string* file) {
  const appinfo::WritePlace ini = appinfo::get_place_to_write(appinfo::get_edit_time_path() + "preset.ini");
  if (file) *file = ini.place;
  if (ini.err) {
    if (err) *err = ini.err;
    return 0;
  }
  return inifile::save_str_list_to_ini(ini.place, kListName, editors, err);
}

std::vector<std::string> ImgEditorMenuTexts(const std::vector<std::string>& editors) {
  std::vector<std::string> texts;
  for (const std::string& e : offered_editors(editors))
    texts.push_back(platform::ui::plain_caption(QString::fromStdString(e)).toStdString());
  return texts;
}

bool StartImageEditor(const std::string& editor, const std::string& image) {
  if (editor.empty()) return false;
  std::vector<std::string> args;
  if (!image.empty()) args.push_back(image);
  return platform::process::start_detached(editor, args);
}

bool RunImageEditorCommand(int command, const std::string& image) {
  const std::vector<std::string> offered = offered_editors(editor_list());
  const int i = command - ID_IMG_EDITOR_FIRST;
  if (i < 0 || i >= int(offered.size())) return false;
  return StartImageEditor(offered[std::size_t(i)], image);
}

void PopImageEditorMenu(QWidget* button, const std::string& file) {
  std::unique_ptr<QMenu> menu = LoadImgMenuPopup(IMG_MENU_EDITORS, button);
  menufun::update_menu_inplace(menu.get(), ID_IMG_EDITOR_FIRST, "None", ImgEditorMenuTexts(editor_list()),
                               nullptr, {});
  const int cmd = menufun::pop_menu(menu.get(), button, 1);
  if (cmd == 0) return;
  if (cmd == ID_IMG_EDITOR_SETUP) {
    CDlgAssignImgEditor dlg(button ? button->window() : nullptr);
    dlg.exec();
    return;
  }
  RunImageEditorCommand(cmd, file);
}

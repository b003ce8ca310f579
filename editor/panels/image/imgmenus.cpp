/*
 * Supplies the list-mode and editor pop-ups as fresh QMenu objects, taken from the registered
 * menus when that load succeeds and otherwise built from the small definitions here.
 */
#include "editor/panels/image/imgmenus.h"

#include <QCoreApplication>

menufun::MenuItemDef img_list_mode_popup_def() {
  return {"ImgListMode", 0, {{"列表", ID_IMG_LIST_ICONS, {}}, {"详细资料", ID_IMG_LIST_REPORT, {}}}};
}

menufun::MenuItemDef img_editor_popup_def() {
  return {"Img Editor", 0, {{"无", ID_IMG_EDITOR_FIRST, {}}, {}, {"设置图象编辑器...", ID_IMG_EDITOR_SETUP, {}}}};
}

std::unique_ptr<QMenu> LoadImgMenuPopup(int sub, QWidget* parent) {
  register_popup_menus();
  QMenu* loaded = nullptr;
  if (menufun::load_sub_menu(QCoreApplication::instance(), IDR_POPUP_MENUS, sub, nullptr, {}, parent, loaded) &&
      loaded)
    return std::unique_ptr<QMenu>(loaded);
  menufun::MenuItemDef def;
  if (sub == IMG_MENU_LIST_MODE) {
    def = img_list_mode_popup_def();
  } else if (sub == IMG_MENU_EDITORS) {
    def = img_editor_popup_def();
  } else {
    return nullptr;
  }
  auto menu = std::make_unique<QMenu>(parent);
  for (const menufun::MenuItemDef& d : def.items) {
    // An id of 0 stands for a separator, which is what the empty braces in the editor definition
    // produce; other entries carry their command id in the action's data.
    if (d.id == 0)
      menu->addSeparator();
    else
      menu->addAction(QString::fromStdString(d.text))->setData(d.id);
  }
  return menu;
}

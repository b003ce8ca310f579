// The image pop-ups of menu resource 175 that the image browser, the viewer
// and the texture manager use: 4 "ImgListMode" and 8 "Img Editor".
#pragma once

#include <QMenu>

#include <memory>

#include "editor/shell/frame/popupmenus.h"
#include "outside/lfcom/menufun.h"

class QWidget;

enum : int {
  IMG_MENU_LIST_MODE = 4,  // "ImgListMode"
  IMG_MENU_EDITORS = 8,    // "Img Editor": editor i is command ID_IMG_EDITOR_FIRST + i ("无" when none)

  ID_IMG_LIST_ICONS = 32872,   // "列表"
  ID_IMG_LIST_REPORT = 32875,  // "详细资料"
};

menufun::MenuItemDef img_list_mode_popup_def();
menufun::MenuItemDef img_editor_popup_def();

// A new menu (parent `parent`) of pop-up `sub` (4 or 8) of menu 175; built
// from the definitions above when the menu is not registered (a program
// without the editor's menus). Null for another pop-up.
std::unique_ptr<QMenu> LoadImgMenuPopup(int sub, QWidget* parent);

/*
 * Ticks the list's current view in the pop-up, shows it at the button and applies the choice to
 * the list.
 */
#include "editor/panels/image/listmode.h"

#include <QAction>

#include "editor/panels/image/imgmenus.h"
#include "outside/lfui/buttonst.h"
#include "outside/lfui/imagelist.h"

int PopImgListModeMenu(CImageListCtrl* list, CButtonST* button) {
  if (!list) return 0;
  std::unique_ptr<QMenu> menu = LoadImgMenuPopup(IMG_MENU_LIST_MODE, button);
  // Any mode other than 1 counts as thumbnails.
  const int ticked = list->get_mode() == 1 ? ID_IMG_LIST_REPORT : ID_IMG_LIST_ICONS;
  for (int id : {int(ID_IMG_LIST_ICONS), int(ID_IMG_LIST_REPORT)})
    if (QAction* a = menufun::find_command(menu.get(), id)) {
      a->setCheckable(true);
      a->setChecked(id == ticked);
    }
  const int cmd = menufun::pop_menu(menu.get(), button, 1);
  if (cmd == ID_IMG_LIST_ICONS) list->set_mode(0);
  if (cmd == ID_IMG_LIST_REPORT) list->set_mode(1);
  // Runs after a cancelled menu too, so the button never stays pressed.
  if (button) button->SetCheck(0, 1);
  return cmd;
}

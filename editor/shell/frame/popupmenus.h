// Menu 175: the context menus the panels pop up, one pop-up per position.
// Each pop-up comes from its own builder in the table of popupmenus.cpp;
// positions no builder fills stay empty (lfcom loads nothing there).
#pragma once

#include "outside/lfcom/menufun.h"

enum : int { IDR_POPUP_MENUS = 175 };

// Position of each pop-up in menu 175.
enum : int {
  POPUP_MEASURE = 0,  // the measure tool's label menu
  POPUP_IMG = 2,      // "Img": a texture's context menu
  POPUP_PANEL = 3,    // "Panel": the kinds of panel the designer creates
  POPUP_TEXTURE_MAN = 5,  // "TextureMan": the texture manager's list
  POPUP_SKYBOX = 6,   // "Skybox": a sky box preset's thumbnail
  POPUP_SEL_CAM = 7,  // "Sel Cam": the initial camera of the run settings
  POPUP_SUN = 9,      // "Sun": a sun preset's thumbnail
};

// Commands of the "Skybox" and "Sun" pop-ups.
enum : int {
  ID_SKYBOX_APPLY = 32878,
  ID_SKYBOX_EDIT = 32879,
  ID_SKYBOX_DELETE = 32880,
  ID_SUN_APPLY = 32956,
  ID_SUN_DELETE = 32957,
};

// Commands of the "Sel Cam" pop-up: the current view, and the placeholder
// that the scene's cameras replace (the cameras follow from this id on).
enum : int { ID_SEL_CAM_CUR_VIEW = 32910, ID_SEL_CAM_FIRST = 40007 };

// Commands of the texture manager's pop-up "TextureMan".
enum : int { ID_TEXMAN_VIEW = 32876, ID_TEXMAN_SEARCH = 32945 };

// Commands of the texture pop-up "Img".
enum : int {
  ID_IMG_EDITOR_FIRST = 32829,  // the image editors, one command each from here
  ID_IMG_EDITOR_LAST = 32851,   // the last command an editor can take
  ID_IMG_PICK_BROWSER = 32852,
  ID_IMG_DELETE = 32853,
  ID_IMG_VIEW = 32854,
  ID_IMG_COPY = 32920,
  ID_IMG_PASTE = 32921,
  ID_IMG_EDITOR_SETUP = 32930,
  ID_IMG_PICK_FILE = 32946,
  ID_IMG_EDIT_ATX = 32951,
  ID_IMG_SELECT_USERS = 32990,
};

// The designer's menus: 304 "Panel Prop" (a view's context menu while the
// interface is designed) and 305 "UiDesign" (the style library's list).
enum : int { IDR_PANEL_PROP_MENU = 304, IDR_UI_DESIGN_MENU = 305 };

// Menu 175 as registered with lfcom's menu functions.
menufun::MenuDef popup_menus_def();
// Registers menu 175 and the designer's menus (once).
void register_popup_menus();
// Lets the mouse tools pop up pop-ups of the editor's menus (menufun's
// resources); a menu deletes itself once closed.
void install_tool_menu_loader();

// The main menu (menu 128), its accelerators and its command icons.
#pragma once

#include <QKeySequence>

#include <utility>
#include <vector>

#include "outside/lfcom/menufun.h"

class QMenuBar;
class QWidget;

enum : int { IDR_MAINFRAME = 128 };

// Command ids the shell itself handles.
enum : int {
  ID_APP_ABOUT = 57664,
  ID_APP_EXIT = 57665,
  ID_FILE_NEW = 32791,
  ID_FILE_CLOSE = 32985,
  ID_FILE_OPEN = 32788,
  ID_FILE_SAVE = 32789,
  ID_FILE_SAVE_AS = 32790,
  ID_FILE_BACKUP = 32970,
  ID_IMPORT_OBJECTS = 32801,
  ID_EXPORT_SELECTED = 32982,
  ID_VIEW_TOOLBAR = 32927,
  ID_VIEW_STATUS_BAR = 59393,
  ID_VIEW_MAINBAR = 32786,
  ID_VIEW_LOGBAR = 32928,
  ID_SPLIT_VIEW = 32842,
  ID_IMAGE_BROWSER = 32808,
  ID_TEXTURE_MANAGER = 32871,
  ID_MATLIB = 32810,
  ID_LOG_BUTTON = 61206,
  ID_DEBUG_WINDOW = 32949,
  ID_HARD_AA = 40002,
  ID_INSTALL_MAX_PLUGIN = 32940,
  ID_ATX_EDITOR = 32950,
  ID_SCENE_DIAGNOSIS = 32963,
  ID_BATCH_RENAME = 32952,
  ID_TRANSFORM_MOVE = 32936,
  ID_TRANSFORM_ROTATE = 32937,
  ID_TRANSFORM_SCALE = 32938,
  ID_TRANSFORM_MIRROR = 32986,
  ID_EXPORT_IMAGE = 32794,
  ID_MEASURE_TOOL = 32919,
  ID_SOUND_LIBRARY = 32953,
  ID_CLONE_SELECTION = 32975,
};

// Menu 128: the eleven pop-ups, as registered with lfcom's menu functions.
const menufun::MenuDef& main_menu_def();
// Registers menu 128 (once).
void register_main_menu();
// The accelerators of resource 128.
const std::vector<std::pair<QKeySequence, int>>& main_accelerators();
// The icon resource of each command that has one in the menu.
const std::vector<std::pair<int, int>>& main_menu_icons();

// A menu bar built from menu 128; with_icons puts the commands' icons on
// their items (an icon that cannot be loaded leaves the item without one).
QMenuBar* build_main_menu_bar(QWidget* parent, bool with_icons);

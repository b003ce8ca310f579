// Menu helpers. Menus are Qt menus whose actions carry their command id as
// data (an int). A program registers its menu "resources" (each a list of
// pop-ups) under their ids; the helpers load a pop-up of one, disable and
// check commands, replace a placeholder entry by a list of entries, fill a
// camera list, and pop a menu up at a window and return the chosen command.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CBaseWorld;
class QAction;
class QMenu;
class QObject;
class QPoint;
class QWidget;

namespace menufun {

// One entry of a menu resource: a command (id > 0), a separator (id 0 and no
// text), or a pop-up (its items in `items`).
struct MenuItemDef {
  std::string text;
  int id = 0;
  std::vector<MenuItemDef> items;
  bool grayed = false;  // the command shows disabled whenever the menu is loaded
  bool is_popup() const { return !items.empty() || (id == 0 && !text.empty()); }
};
using MenuDef = std::vector<MenuItemDef>;  // the resource's pop-ups, by position

// Registers (or replaces) the menu resource menu_id.
void register_menu(int menu_id, MenuDef def);
bool has_menu(int menu_id);

// The command id an action carries (0 for none).
int get_command(const QAction* a);
// The first action of the command in the menu or its pop-ups; null if none.
QAction* find_command(QMenu* menu, int id);

// A new pop-up (owned by the caller, parent `parent`) built from pop-up
// `sub_index` of menu resource `menu_id`, with the commands in `disabled`
// greyed; 0 and nothing made when the resource or the pop-up does not exist
// (a position of the resource left empty holds no pop-up).
// `ids` is not used (kept for callers).
int load_sub_menu(QObject* app, int menu_id, int sub_index, const std::vector<int>* ids,
                  const std::vector<int>& disabled, QWidget* parent, QMenu*& out);

// How pop_menu runs a menu: the default executes it modally at the point and
// answers the chosen action's command (0 when dismissed). Tests install
// their own to choose a command; an empty handler puts the default back.
using MenuExecHandler = std::function<int(QMenu* menu, const QPoint& at)>;
MenuExecHandler set_menu_exec_handler(MenuExecHandler h);

// Pops pop-up `sub_index` of menu resource `menu_id` up at the window: below
// its bottom-left corner (align 1) or at the cursor (align 0), with the
// commands of `disabled` greyed and of `checked` ticked. The chosen command,
// 0 when none (or when the menu does not exist).
int pop_menu(QObject* app, int menu_id, int sub_index, QWidget* wnd, int align, const std::vector<int>& disabled,
             const std::vector<int>& checked);
// The same with a menu the caller built. When a mouse press outside the
// menu puts it away over `pass_on` (the window the menu was popped up for),
// the press goes on to that window, as it would have without the menu.
int pop_menu(QMenu* menu, QWidget* wnd, int align, QWidget* pass_on = nullptr);

// Replaces the entry of command first_id, or when there is none the entry
// reading `placeholder`, together with the entries a former call with the
// same first_id put after it, by
// one entry per text with the commands first_id, first_id + 1 ...; with no
// texts one disabled entry `placeholder` of command first_id remains. Entries
// whose commands are in `checked` are ticked, in `disabled` greyed.
void update_menu_inplace(QMenu* menu, int first_id, const std::string& placeholder,
                         const std::vector<std::string>& texts, const std::vector<int>* checked,
                         const std::vector<int>& disabled);
// Appends one entry per text (commands from first_id) at the end of the menu;
// with no texts one disabled `placeholder` entry.
void append_to_last(QMenu* menu, int first_id, const std::string& placeholder, const std::vector<std::string>& texts,
                    const std::vector<int>* checked, const std::vector<int>& disabled);
// Puts the world's cameras of the kind (0 all, 1 animated, 2 fixed) into the
// menu in place of its entry of command first_id (the placeholder, or the
// list a former call put there), as commands first_id + i, i being the
// camera's index among those of its kind (CCamScene::find_cam_from_index).
// Each entry also carries its kind and index (get_cam_entry), since the
// commands of the fixed and the animated list overlap each other and other
// commands. An empty list puts the disabled placeholder "无" back. A menu
// without that entry is left as it is.
void fill_cam_list_menu(CBaseWorld* world, QMenu* menu, int first_id, int kind);
// Whether the action is an entry of a camera list; its kind and index then.
bool get_cam_entry(const QAction* a, int* kind, int* index);

}  // namespace menufun

#include "editor/shell/frame/popupmenus.h"

#include "editor/panels/image/imgmenus.h"
#include "editor/shell/tools/measure.h"
#include "render/rwnd/mousetool.h"

#include <QMenu>

#include <utility>

namespace {

using menufun::MenuDef;
using menufun::MenuItemDef;

MenuItemDef cmd(const char* text, int id) { return MenuItemDef{text, id, {}}; }
// An entry that is always shown disabled: the command does nothing.
MenuItemDef grayed(const char* text, int id) { return MenuItemDef{text, id, {}, true}; }
MenuItemDef sep() { return MenuItemDef{}; }
MenuItemDef popup(const char* text, std::vector<MenuItemDef> items) { return MenuItemDef{text, 0, std::move(items)}; }

// The context menu of a texture slot.
MenuItemDef img_popup() {
  return popup("Img", {cmd("查看...", ID_IMG_VIEW),
                       sep(),
                       popup("选择", {cmd("从 LFD 图片浏览器...", ID_IMG_PICK_BROWSER),
                                      cmd("从Windows文件管理器...", ID_IMG_PICK_FILE)}),
                       sep(),
                       cmd("删除", ID_IMG_DELETE),
                       sep(),
                       grayed("Copy", ID_IMG_COPY),
                       grayed("Paste", ID_IMG_PASTE),
                       sep(),
                       popup("编辑图片", {cmd("None", ID_IMG_EDITOR_FIRST), sep(), cmd("设置...", ID_IMG_EDITOR_SETUP)}),
                       cmd("编辑ATX动画贴图序列", ID_IMG_EDIT_ATX),
                       sep(),
                       cmd("选择所有使用了该贴图的模型", ID_IMG_SELECT_USERS)});
}

// The texture manager's list: view the texture, find the models using it.
MenuItemDef texture_man_popup() {
  return popup("TextureMan", {cmd("查看图片属性", ID_TEXMAN_VIEW), cmd("搜索所有使用该贴图的模型", ID_TEXMAN_SEARCH)});
}

// The kinds of panel the interface designer creates.
MenuItemDef panel_popup() {
  return popup("Panel", {cmd("按钮", 32987), cmd("导航图", 40004), cmd("图片", 32855), cmd("色块", 32856),
                         cmd("开关", 32988)});
}

// The measure tool's menu on a size label.
MenuItemDef measure_popup() {
  return popup("Measure", {cmd("修改选择物体的尺寸", ID_MEASURE_RESIZE), cmd("标定世界尺寸", ID_MEASURE_CALIBRATE)});
}

// The run settings' choice of the initial camera.
MenuItemDef sel_cam_popup() {
  return popup("Sel Cam", {cmd("当前视图", ID_SEL_CAM_CUR_VIEW), sep(), cmd("无自定义相机", ID_SEL_CAM_FIRST)});
}

// The sky box and sun libraries' thumbnail menus.
MenuItemDef skybox_popup() {
  return popup("Skybox", {cmd("应用到视图", ID_SKYBOX_APPLY), cmd("修改...", ID_SKYBOX_EDIT), sep(), cmd("删除", ID_SKYBOX_DELETE)});
}
MenuItemDef sun_popup() { return popup("Sun", {cmd("应用到视图", ID_SUN_APPLY), sep(), cmd("删除", ID_SUN_DELETE)}); }

// One line per pop-up: its position and its builder.
const std::pair<int, MenuItemDef (*)()> kPopups[] = {
    {POPUP_MEASURE, measure_popup},
    {POPUP_IMG, img_popup},
    {POPUP_PANEL, panel_popup},
    {POPUP_SEL_CAM, sel_cam_popup},
    {POPUP_SKYBOX, skybox_popup},
    {POPUP_SUN, sun_popup},
    {IMG_MENU_LIST_MODE, img_list_mode_popup_def},
    {POPUP_TEXTURE_MAN, texture_man_popup},
    {IMG_MENU_EDITORS, img_editor_popup_def},
};

}  // namespace

MenuDef popup_menus_def() {
  MenuDef def;
  for (const auto& [position, build] : kPopups) {
    if (static_cast<int>(def.size()) <= position) def.resize(static_cast<std::size_t>(position) + 1);
    def[static_cast<std::size_t>(position)] = build();
  }
  return def;
}

void register_popup_menus() {
  if (!menufun::has_menu(IDR_POPUP_MENUS)) menufun::register_menu(IDR_POPUP_MENUS, popup_menus_def());
  if (!menufun::has_menu(IDR_PANEL_PROP_MENU))
    menufun::register_menu(IDR_PANEL_PROP_MENU, {popup("Panel Prop", {cmd("无\tEsc", 32828), sep(),
                                                                      cmd("复制(&V)\tCtrl+V", 32975),
                                                                      cmd("删除(&D)\tDelete", 32881), sep(),
                                                                      cmd("属性(&R)...\tAlt+Enter", 32887)})});
  if (!menufun::has_menu(IDR_UI_DESIGN_MENU))
    menufun::register_menu(IDR_UI_DESIGN_MENU, {popup("UiDesign", {cmd("应用", 32972), cmd("删除", 32973)})});
}

void install_tool_menu_loader() {
  CMouseTool::set_menu_loader([](int menu_id, int sub_index) -> QMenu* {
    QMenu* menu = nullptr;
    if (!menufun::load_sub_menu(nullptr, menu_id, sub_index, nullptr, {}, nullptr, menu) || !menu) return nullptr;
    // Closing it deletes it later, once the tool has read the chosen command.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
  });
}

#include "editor/shell/frame/popupmenus.h"

#include <utility>

#include "outside/lfcom/menufun.h"

namespace {

using menufun::MenuItemDef;

MenuItemDef cmd(const char* text, int id) { return MenuItemDef{text, id, {}}; }
MenuItemDef sep() { return MenuItemDef{}; }
MenuItemDef popup(const char* text, std::vector<MenuItemDef> items) { return MenuItemDef{text, 0, std::move(items)}; }

}  // namespace

void register_popup_menus() {
  if (menufun::has_menu(IDR_POPUP_MENUS)) return;
  menufun::MenuDef m;
  m.push_back(popup("Measure", {cmd("修改选择物体的尺寸", 32838), cmd("标定世界尺寸", 32839)}));
  // Positions whose menus nothing uses yet hold empty pop-ups, so that every
  // pop-up keeps its position.
  m.push_back(popup("1", {}));
  m.push_back(popup("Img", {cmd("查看...", 32854), sep(),
                            popup("选择", {cmd("从 LFD 图片浏览器...", 32852), cmd("从Windows文件管理器...", 32946)}),
                            sep(), cmd("删除", 32853), sep(), cmd("Copy", 32920), cmd("Paste", 32921), sep(),
                            popup("编辑图片", {cmd("None", 32829), sep(), cmd("设置...", 32930)}),
                            cmd("编辑ATX动画贴图序列", 32951), sep(), cmd("选择所有使用了该贴图的模型", 32990)}));
  for (const char* name : {"3", "4", "5", "6"}) m.push_back(popup(name, {}));
  m.push_back(popup("Sel Cam", {cmd("当前视图", ID_SEL_CAM_CUR_VIEW), sep(), cmd("无自定义相机", ID_SEL_CAM_FIRST)}));
  menufun::register_menu(IDR_POPUP_MENUS, std::move(m));
}

/*
 * Holds the main menu as plain data and turns that data into a Qt menu bar. Three tables, for the
 * items, the accelerators and the icons, are tied together by command ids alone, so an id changed
 * in one must change in the others. build_main_menu_bar reads the item table, lets fill_menu
 * create the actions and then lets set_icons look them up by id. register_main_menu hands the same
 * table to menufun. No command is carried out or connected here; an action just carries its id.
 */
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "editor/shell/app/app.h"
#include "outside/lfui/iconfun.h"

namespace {

using menufun::MenuDef;
using menufun::MenuItemDef;

MenuItemDef cmd(const char* text, int id) { return MenuItemDef{text, id, {}}; }
// A separator is an entry with neither an id nor children; fill_menu recognises it by id 0, so no
// real command may use that id.
MenuItemDef sep() { return MenuItemDef{}; }
// A pop-up has id 0 as well and differs from a separator by its children.
MenuItemDef popup(const char* text, std::vector<MenuItemDef> items) { return MenuItemDef{text, 0, std::move(items)}; }

// The order of the push_back calls is the order on the menu bar, and CMainFrame::GetMainMenuPopup
// addresses pop-ups by that position (0 is the file menu, 10 the help menu). A pop-up inserted in
// the middle shifts the ones behind it. In a label, '&' marks the mnemonic, and Qt shows the text
// after the tab in the shortcut column without creating a shortcut.
MenuDef make_main_menu() {
  MenuDef m;
  m.push_back(popup("文件(&F)", {cmd("新建(&N)\tCtrl+N", ID_FILE_NEW), cmd("打开(&O)...\tCtrl+O", ID_FILE_OPEN),
                                 cmd("关闭(&C)", ID_FILE_CLOSE), sep(), cmd("保存(&S)\tCtrl+S", ID_FILE_SAVE),
                                 cmd("另存为(&A)...", ID_FILE_SAVE_AS), cmd("备份...", 32970), sep(),
                                 cmd("导入物体...", 32801), cmd("导出选中物体...", 32982), sep(),
                                 cmd("编译独立执行Exe文件...", 32809), cmd("工程信息", 32821), sep(),
                                 cmd("最近文件", 57616), sep(), cmd("退出(&E)", ID_APP_EXIT)}));
  m.push_back(popup("编辑(&E)", {cmd("撤消操作\tCtrl+Z", 32980), cmd("恢复操作\tCtrl+Y", 32981), sep(),
                                 cmd("上一视角", 1108), cmd("下一视角", 1109), sep(), cmd("复制(&V)\tCtrl+V", 32975),
                                 cmd("删除(&D)\tDelete", 32881)}));
  m.push_back(popup("界面(&U)", {cmd("工具栏\tAlt+1", ID_VIEW_TOOLBAR), cmd("状态栏\tAlt+2", ID_VIEW_STATUS_BAR),
                                 cmd("操作栏\tAlt+3", ID_VIEW_MAINBAR), cmd("信息栏\tAlt+4", ID_VIEW_LOGBAR), sep(),
                                 cmd("分割视图\tAlt+W", ID_SPLIT_VIEW)}));
  m.push_back(popup("显示(&V)", {cmd("实体显示", 32848), cmd("线框显示", 32849), cmd("实体+线框显示", 32961),
                                 cmd("点显示", 32962), sep(), cmd("显示/隐藏地面\tG", 32781), sep(),
                                 cmd("设置硬件抗锯齿系数", 40002)}));
  // Some ids here, such as 32829 to 32831 and 32841, also lie in the range that the "Img" pop-up
  // of menu 175 reserves for image editors (32829 to 32851). An id therefore has a meaning only
  // together with the menu it was chosen from.
  m.push_back(popup("相机(&C)",
                    {popup("默认相机 ( 旋转 )",
                           {cmd("透视投影\tP", 32817), cmd("前视图\tF", 32814), cmd("后视图", 32830),
                            cmd("左视图\tL", 32815), cmd("右视图", 32829), cmd("顶视图\tT", 32816), cmd("底视图", 32831),
                            cmd("斜45度视图", 32841), cmd("平行投影\tU", 32818)}),
                     popup("定点相机", {cmd("无", 40006)}), popup("动画相机", {cmd("无", 40005)}),
                     cmd("显示列表\tC", 32959), sep(), cmd("上一个相机\t<", 32777), cmd("下一个相机\t>", 32778), sep(),
                     cmd("加速\t+", 32780), cmd("减速\t-", 32782), cmd("视角扩大\tShift +", 32803),
                     cmd("视角变小\tShift -", 32804), sep(), cmd("行走 / 飞行", 40000), cmd("开启 / 关闭 碰撞检测", 40001),
                     sep(), cmd("新建相机...", 32907), cmd("当前相机属性...", 32905)}));
  // Copy (32975) and delete (32881) stand in the edit menu too. Both places must keep the same id,
  // since the id is what selects the handler and the enabled state.
  m.push_back(popup("物体(&M)",
                    {popup("选择(&S)...", {cmd("所有可见对象\tCtrl+A", 32893), cmd("无\tEsc", 32828), cmd("反选(&I)", 32895)}),
                     popup("显示(&S)...", {cmd("选择集", 32883), cmd("非选择集", 32888), cmd("所有", 32912)}),
                     popup("隐藏(&H)...", {cmd("选择集", 32884), cmd("非选择集", 32886), cmd("所有", 32885)}),
                     popup("移动(&M)", {cmd("平移", 32936), cmd("旋转", 32937), cmd("缩放", 32938), cmd("镜像", 32986)}),
                     popup("查看(&V)...", {cmd("居中最佳显示\tZ", 32918)}), sep(), cmd("复制(&V)\tCtrl+V", 32975),
                     cmd("删除(&D)\tDelete", 32881), sep(), cmd("属性(&R)...\tAlt+Enter", 32887)}));
  m.push_back(popup("贴图(&T)", {cmd("贴图管理器(&M)", 32871), cmd("图片浏览器(&B)", 32808),
                                 cmd("ATX动画贴图编辑器(&A)", 32950)}));
  m.push_back(popup("工具(&T)", {cmd("安装 LFD-for-Max 插件", 32940), cmd("高精度抓图\tCtrl+P", 32794),
                                 cmd("尺寸测量、修改", 32919), cmd("批量更名", 32952), cmd("导出AVI序列帧", 32960),
                                 cmd("声音文件库", 32953), sep(), cmd("调试窗口", 32949)}));
  m.push_back(popup("脚本(&S)", {cmd("脚本编辑器", 40010), cmd("材质库\tM", 32810)}));
  m.push_back(popup("运行(&R)", {cmd("场景诊断", 32963), cmd("项目设置...\tF4", 32851), cmd("运行!\tF5", 32935)}));
  m.push_back(popup("帮助(&H)", {cmd("帮助", 32941), cmd("教程", 32944), cmd("Keyboard Map", 32799),
                                 cmd("检查新版本", 32943), sep(), cmd("关于 Lumenfield...", ID_APP_ABOUT)}));
  return m;
}

// Adds the entries to the menu in table order and calls itself for nested pop-ups, to any depth.
// The test for a pop-up must come before the test for id 0, because popup() also leaves the id at
// 0 and a sub-menu would otherwise turn into a separator line.
void fill_menu(QMenu* menu, const std::vector<MenuItemDef>& items) {
  for (const MenuItemDef& d : items) {
    if (d.is_popup()) {
      QMenu* sub = menu->addMenu(QString::fromStdString(d.text));
      fill_menu(sub, d.items);
    } else if (d.id == 0) {
      menu->addSeparator();
    } else {
      QAction* a = menu->addAction(QString::fromStdString(d.text));
      // The id stored as the action's data is the only link from the item back to its command.
      a->setData(d.id);
    }
  }
}

// Goes through the whole icon table for one top-level pop-up and skips the commands that this
// pop-up does not have. As it runs once per pop-up, a command that stands in two of them, such as
// 32975, is looked up in both.
void set_icons(QMenu* menu) {
  for (const auto& [id, icon_id] : main_menu_icons()) {
    QAction* a = menufun::find_command(menu, id);
    if (!a) continue;  // a command without an item gets no icon
    const QIcon icon = iconfun::load_icon(&theApp, icon_id);
    // An icon that fails to load leaves the item as text only, so it is no error.
    if (!icon.isNull()) a->setIcon(icon);
  }
}

}  // namespace

// Built at the first call and kept until the program ends, so the reference stays valid and every
// caller sees the same table.
const MenuDef& main_menu_def() {
  static const MenuDef def = make_main_menu();
  return def;
}

// The has_menu check makes further calls harmless: a menu already registered under this id is
// kept.
void register_main_menu() {
  if (!menufun::has_menu(IDR_MAINFRAME)) menufun::register_menu(IDR_MAINFRAME, main_menu_def());
}

// Each entry pairs a key with a command id, so Alt+W gives 32842, which is ID_SPLIT_VIEW. The key
// text in the menu labels is separate: changing a key means editing both this table and the label.
// A label may also show a key that has no entry here, as Z does for 32918.
const std::vector<std::pair<QKeySequence, int>>& main_accelerators() {
  static const std::vector<std::pair<QKeySequence, int>> acc = {
      {QKeySequence(Qt::ALT | Qt::Key_1), 32927},      {QKeySequence(Qt::ALT | Qt::Key_2), 59393},
      {QKeySequence(Qt::ALT | Qt::Key_3), 32786},      {QKeySequence(Qt::ALT | Qt::Key_4), 32928},
      {QKeySequence(Qt::CTRL | Qt::Key_A), 32893},     {QKeySequence(Qt::Key_F), 32814},
      {QKeySequence(Qt::Key_G), 32781},                {QKeySequence(Qt::Key_L), 32815},
      {QKeySequence(Qt::Key_M), 32810},                {QKeySequence(Qt::CTRL | Qt::Key_N), 32791},
      {QKeySequence(Qt::CTRL | Qt::Key_O), 32788},     {QKeySequence(Qt::Key_P), 32817},
      {QKeySequence(Qt::CTRL | Qt::Key_P), 32794},     {QKeySequence(Qt::CTRL | Qt::Key_S), 32789},
      {QKeySequence(Qt::Key_T), 32816},                {QKeySequence(Qt::Key_Delete), 32881},
      {QKeySequence(Qt::Key_Escape), 32828},           {QKeySequence(Qt::Key_F4), 32851},
      {QKeySequence(Qt::Key_F5), 32935},               {QKeySequence(Qt::ALT | Qt::Key_Return), 32887},
      {QKeySequence(Qt::ALT | Qt::Key_W), 32842},      {QKeySequence(Qt::CTRL | Qt::Key_Y), 32981},
      {QKeySequence(Qt::CTRL | Qt::Key_Z), 32980},
  };
  return acc;
}

// The command id comes first, the icon id second. Commands may share an icon: 32887 and 32905 both
// use 252.
const std::vector<std::pair<int, int>>& main_menu_icons() {
  static const std::vector<std::pair<int, int>> icons = {
      {32788, 253}, {32789, 254}, {32887, 252}, {32905, 252}, {32881, 340}, {32918, 343}, {1108, 361},
      {1109, 362},  {32781, 364}, {32842, 356}, {32810, 366}, {32928, 261}, {32809, 267}, {32935, 355},
      {32851, 296}, {32794, 348}, {32919, 354}, {32936, 345}, {32937, 346}, {32938, 347}, {32941, 275},
      {57664, 128}, {32808, 276}, {32940, 278}, {32871, 282}, {32950, 290}, {32953, 295}, {32963, 299},
      {32975, 322}, {32986, 411}, {32989, 404},
  };
  return icons;
}

// Reads the table directly, so the menu need not be registered first. The bar belongs to the
// parent; with a null parent the caller must delete it.
QMenuBar* build_main_menu_bar(QWidget* parent, bool with_icons) {
  auto* bar = new QMenuBar(parent);
  for (const MenuItemDef& d : main_menu_def()) {
    QMenu* menu = bar->addMenu(QString::fromStdString(d.text));
    fill_menu(menu, d.items);
    // Icons come after filling, because set_icons looks for actions that must already exist.
    if (with_icons) set_icons(menu);
  }
  return bar;
}

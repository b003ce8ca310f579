// The main frame's commands on the world: editing, display, cameras and
// their lists, objects, the script editor, the preview, help, and the check
// for texture files other programs changed while the editor was inactive.
// Almost every command hands one operation to the world; the updaters read
// the world's state afresh at every menu opening.
#include "editor/shell/frame/mainframe.h"

#include <QMenu>
#include <QMenuBar>

#include <cstdio>
#include <list>
#include <string>

#include "core/appinfo/appinfo.h"
#include "core/file/filefun.h"
#include "core/wnd/openpage.h"
#include "editor/shell/app/app.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/panels/pages/pages.h"
#include "editor/shell/world/world.h"
#include "outside/lfcom/cmdtest.h"
#include "outside/lfcom/menufun.h"
#include "platform/process/process.h"
#include "platform/ui/ui.h"
#include "render/core/core.h"
#include "render/device/device.h"
#include "render/texture/texfile.h"
#include "render/texture/texman.h"

namespace {

// The camera the active view looks through; null without world or view.
ICamObj* active_cam() {
  if (!g_world || !g_world->get_active_view()) return nullptr;
  return g_world->get_active_view()->get_def_cam_obj();
}

// A world command changed what the views show: draw them now, not at the
// next mouse event.
void redraw() {
  if (g_world) g_world->update_all_views();
}

// The label of the camera position commands, by position.
struct CamPositionCmd {
  int id;
  int position;
};
constexpr CamPositionCmd kCamPositions[] = {
    {32817, CAMPOS_PERSPECTIVE}, {32814, CAMPOS_FRONT},  {32830, CAMPOS_BACK},
    {32815, CAMPOS_LEFT},        {32829, CAMPOS_RIGHT},  {32816, CAMPOS_TOP},
    {32831, CAMPOS_BOTTOM},      {32841, CAMPOS_OBLIQUE}, {32818, CAMPOS_PARALLEL},
};

struct FillModeCmd {
  int id;
  int mode;
};
constexpr FillModeCmd kFillModes[] = {
    {32848, LF_FILL_SOLID}, {32849, LF_FILL_WIRE}, {32961, LF_FILL_SOLID_WIRE}, {32962, LF_FILL_POINT}};

// Show and hide commands of the object menu: which objects, shown or hidden.
struct ShowCmd {
  int id;
  int which;
  int show;
};
constexpr ShowCmd kShowCmds[] = {{32883, 0, 1}, {32888, 1, 1}, {32912, 2, 1},
                                 {32884, 0, 0}, {32886, 1, 0}, {32885, 2, 0}};

struct SelCmd {
  int id;
  int how;
};
constexpr SelCmd kSelCmds[] = {{32893, 0}, {32828, 1}, {32895, 2}};

// The camera lists of the camera menu: the sub-menu's title, the first
// command of its entries and the kind of cameras it lists.
struct CamList {
  const char* title;
  int first_id;
  int kind;
};
constexpr CamList kCamLists[] = {{"定点相机", 40006, 2}, {"动画相机", 40005, 1}};

}  // namespace

void CMainFrame::register_world_commands() {
  // Without world (or without active view) every command here is off.
  auto needs_world = [](CCmdUI& ui) { ui.Enable(g_world != nullptr); };
  auto needs_view = [](CCmdUI& ui) { ui.Enable(g_world && g_world->get_active_view()); };

  // Edit. Undo and redo stay with the 2D interface designer while it works.
  on(32980, []() { g_world->api_sys_undo_redo(1); redraw(); g_world->update_ui(-1); },
     [](CCmdUI& ui) { ui.Enable(g_world && g_world->undo_man.can_undo() && g_world->world_state != WS_UI_EDIT); });
  on(32981, []() { g_world->api_sys_undo_redo(0); redraw(); g_world->update_ui(-1); },
     [](CCmdUI& ui) { ui.Enable(g_world && g_world->undo_man.can_redo() && g_world->world_state != WS_UI_EDIT); });
  on(1108, []() { g_world->api_vport_undo_redo(1); redraw(); g_world->update_ui(1); },
     [](CCmdUI& ui) { ui.Enable(g_world && g_world->vport_undo_man.can_undo()); });
  on(1109, []() { g_world->api_vport_undo_redo(0); redraw(); g_world->update_ui(1); },
     [](CCmdUI& ui) { ui.Enable(g_world && g_world->vport_undo_man.can_redo()); });
  on(32881, []() { g_world->api_del_sels(1); redraw(); g_world->update_ui(-1); },
     [](CCmdUI& ui) { ui.Enable(g_world && !g_world->selection.empty()); });

  // Display.
  for (const FillModeCmd& c : kFillModes) {
    const int mode = c.mode;
    on(c.id, [mode]() { g_world->api_set_fillmode(mode); redraw(); g_world->update_ui(1); },
       [mode](CCmdUI& ui) {
         ui.Enable(g_world != nullptr);
         ui.SetCheck(g_world && g_world->fill_mode == mode);
       });
  }
  on(32781, [this]() { OnSwitchGround(); }, [](CCmdUI& ui) {
    ui.Enable(g_world != nullptr);
    ui.SetCheck(g_world && g_world->show_ground);
  });

  // Cameras. A position is ticked only while the view looks through its own
  // orbiting camera from there.
  for (const CamPositionCmd& c : kCamPositions) {
    const int position = c.position;
    on(c.id, [position]() { g_world->api_set_def_cam(position); redraw(); g_world->update_ui(1); },
       [position](CCmdUI& ui) {
         ICamObj* cam = active_cam();
         ui.Enable(cam != nullptr);
         ui.SetCheck(cam && cam->get_kind() == CAM_DEFAULT && cam->get_cam_position() == position);
       });
  }
  on(32959, [this]() { if (g_world->api_show_cam_list(this)) { redraw(); g_world->update_ui(1); } }, needs_world);
  on(32777, []() { g_world->api_shift_cam(1); redraw(); g_world->update_ui(1); }, needs_view);
  on(32778, []() { g_world->api_shift_cam(0); redraw(); g_world->update_ui(1); }, needs_view);
  on(32780, []() { g_world->api_adjust_cam_spd(1, 1.2f); g_world->update_ui(1); }, needs_view);
  on(32782, []() { g_world->api_adjust_cam_spd(0, 1.2f); g_world->update_ui(1); }, needs_view);
  on(32803, []() { g_world->api_adjust_view_angle(1, 1.05f); redraw(); g_world->update_ui(1); }, needs_view);
  on(32804, []() { g_world->api_adjust_view_angle(0, 1.05f); redraw(); g_world->update_ui(1); }, needs_view);
  // Walk or fly, and collision: a walking camera's gravity is its walking
  // flag, the one its camera page shows.
  on(40000, []() { g_world->api_switch_gravity(2); g_world->update_ui(1); }, [](CCmdUI& ui) {
    ICamObj* cam = active_cam();
    const bool walker = cam && cam->get_kind() == CAM_WALK;
    ui.Enable(walker);
    ui.SetCheck(walker && cam->walking);
  });
  on(40001, []() { g_world->api_switch_collide(2); g_world->update_ui(1); }, [](CCmdUI& ui) {
    ICamObj* cam = active_cam();
    ui.Enable(cam && cam->get_kind() == CAM_WALK && !cam->walking);
    ui.SetCheck(cam && cam->collision);
  });
  on(32907, [this]() {
    ShowPanelPage(PAGE_CAMERA);
    if (m_main_bar) m_main_bar->Refresh(1);
  }, needs_world);
  on(32905, []() {
    if (ICamObj* cam = active_cam()) g_world->selection.set_item(cam, 1);
    ShowPropertyTab();
    redraw();
  }, needs_view);

  // Objects.
  for (const SelCmd& c : kSelCmds) {
    const int how = c.how;
    on(c.id, [how]() { g_world->api_sel_objs(how); redraw(); g_world->update_ui(-1); }, needs_world);
  }
  for (const ShowCmd& c : kShowCmds) {
    const int which = c.which, show = c.show;
    on(c.id, [which, show]() { g_world->api_show_objs(which, show); redraw(); g_world->update_ui(-1); }, needs_world);
  }
  // The view's new angle can be undone: the view-angle buttons follow.
  on(32918, []() { g_world->api_best_view_sels(g_world->get_active_view()); redraw(); g_world->update_ui(1); },
     needs_view);
  on(32887, []() { ShowPropertyTab(); }, [](CCmdUI& ui) { ui.Enable(g_world && !g_world->selection.empty()); });

  // Script, run and help.
  on(40010, [this]() { CDlgCmdTest::do_modal("", g_world, this); }, needs_world);
  on(32935, []() { g_world->RunPreview(); }, needs_world);
  on(32960, [this]() { g_world->api_exp_avi_frames(this); }, needs_world);
  on(32941, []() { OnHelp(); });

}

void CMainFrame::OnSwitchGround() {
  g_world->api_switch_ground();
  redraw();
  g_world->update_ui(1);
}

void CMainFrame::OnHelp() {
  // The help is an HTML page of the installation, shown by the desktop's browser.
  open_page_for_user(appinfo::get_help_path() + kHelpFileName, g_mainframe, "LFD-Studio",
                     g_world && g_world->core ? g_world->core->log : nullptr);
}

void CMainFrame::OnInstallMaxPlugin() {
  // The installer runs on its own; nobody waits for it.
  const std::string program = appinfo::get_install_path() + kMaxPluginInstaller;
  int err = 0;
  if (platform::process::start_detached(program, {}, {}, nullptr, &err)) return;
  // Why, in the words the program check gives (missing, no program), else
  // the system's.
  std::string why = platform::process::program_problem(program);
  if (why.empty()) why = "无法运行 (" + filefun::error_text(err ? err : ENOENT) + ")";
  const std::string text = "插件安装程序无法启动: " + program + "\n" + why;
  if (g_world && g_world->core && g_world->core->log) g_world->core->log->add_log(log_error, text.c_str());
  platform::ui::message_box(text, "LFD-Studio", platform::ui::Buttons::Ok, platform::ui::Icon::Warning, g_mainframe);
}

// ---------------------------------------------------------------- camera lists

void CMainFrame::HookCameraMenu(QMenu* menu) {
  if (!menu) return;
  const std::string title = menu->title().toStdString();
  for (const CamList& list : kCamLists) {
    if (title != list.title) continue;
    const int first_id = list.first_id, kind = list.kind;
    connect(menu, &QMenu::aboutToShow, this, [menu, first_id, kind]() {
      menufun::fill_cam_list_menu(g_world, menu, first_id, kind);
    });
    // An entry names its camera by its list and index there; its command
    // number is not looked at (it may be any other command's).
    connect(menu, &QMenu::triggered, this, [this](QAction* a) {
      int kind = 0, index = 0;
      if (!g_world || !menufun::get_cam_entry(a, &kind, &index)) return;
      ICamObj* cam = CCamScene::find_cam_from_index(g_world->cam_scene.cams, index, kind);
      if (!cam) return;
      RunUserWork([cam]() {
        g_world->api_switch_cam(cam);
        g_world->update_ui(1);
        redraw();
      });
    });
  }
}

// ---------------------------------------------------------------- changed textures

void CMainFrame::OnActivateApp(bool active) {
  // A box of a check is open: switching away and back must not list and
  // reload the same files again.
  if (!active || !g_world || m_checking_textures) return;
  gCore* core = g_world->core;
  if (!core || !core->tex_man) return;
  m_checking_textures = true;
  std::list<CTexUpdateItem> items;
  core->tex_man->find_updated_tex_files(items);
  if (items.empty()) {
    m_checking_textures = false;
    return;
  }
  std::string msg = "有" + std::to_string(items.size()) + "个贴图文件已经被其它软件所修改，LFD-Studio将重新加载它们以使其生效。\n";
  int listed = 0;
  for (const CTexUpdateItem& item : items) {
    if (listed == 17) {
      msg += "\n  ......";
      break;
    }
    ++listed;
    const std::string name = item.file ? item.file->get_abs_tex_filename() : std::string();
    msg += "\n  ";
    switch (item.status) {
      case fs_changed: msg += "文件被修改: " + name; break;
      case fs_removed: msg += "文件未找到: " + name; break;
      case fs_created: msg += "文件被找到: " + name; break;
      case fs_other_ext: msg += "文件被替换: " + name + " 替换为 " + item.new_filename; break;
      default: break;
    }
  }
  platform::ui::message_box(msg, "LFD-Studio", platform::ui::Buttons::Ok, platform::ui::Icon::Information, this);
  for (CTexUpdateItem& item : items) item.selected = 1;
  core->tex_man->sync_updated_tex_files(g_world->device ? g_world->device->get_dev() : nullptr, items);
  m_checking_textures = false;
  if (!g_world) return;
  g_world->update_all_views();
  g_world->update_ui(1);
}

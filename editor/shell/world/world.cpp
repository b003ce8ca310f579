#include "editor/shell/world/world.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>

#include "core/log/busywork.h"
#include "editor/panels/camera/camname.h"
#include "editor/panels/pages/creator.h"
#include "editor/panels/pages/pages.h"
#include "editor/panels/uidesign/panelcreate.h"
#include "editor/panels/uidesign/panelmodify.h"
#include "editor/shell/app/app.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/tabpages.h"
#include "editor/shell/bars/toolbars.h"
#include "editor/shell/dialogs/copydlg.h"
#include "editor/shell/dialogs/rename.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/mainmenu.h"
#include "editor/shell/filecmd/filecmd.h"
#include "editor/shell/tools/transftool.h"
#include "editor/shell/tools/measure.h"
#include "editor/shell/tools/select.h"
#include "editor/shell/world/inputproc.h"
#include "outside/lf3d/camobj.h"
#include "outside/lfcom/dlgrun.h"
#include "outside/lfcom/menufun.h"
#include "platform/ui/ui.h"
#include "render/rwnd/mousetool.h"
#include "render/rwnd/rwnd.h"

CWorld::CWorld() {
  g_world = this;
  m_input = new CEInputProcessor();
  set_input_processor(m_input);
}

CWorld::~CWorld() {
  if (get_input_processor() == m_input) set_input_processor(nullptr);
  delete m_input;
  m_input = nullptr;
  if (g_world == this) g_world = nullptr;
}

int CWorld::save_project(const std::string& path, CSaveOpt* opt) { return CBaseWorld::save_project(path, opt); }

int CWorld::open_project(const std::string& path) {
  m_output_path.clear();
  return CBaseWorld::open_project(path);
}

int CWorld::new_project() {
  m_output_path.clear();
  return CBaseWorld::new_project();
}

void CWorld::on_mt_changed(CMouseTool* mt) {
  // No view keeps the cursor of a tool that is gone.
  for (CVport* v : shown_views)
    if (v && v->get_wnd()) v->get_wnd()->update_cursor();
  // Buttons that start a tool show it pressed while it is the world's, also
  // when a tool ends by itself (a pick tool after its pick).
  post_ui_refresh(1);
  CMtBar* bar = g_mainframe ? g_mainframe->GetMtBar() : nullptr;
  if (!bar) return;
  if (mt && mt->get_dlg()) {
    bar->show();
    bar->RecalcLayout();
  } else if (mt && mt->get_name() == CMtBtnCreate::s_name) {
    // The panel creation tool comes and goes between two modify tools,
    // whose panel shows in the bar: the bar keeps its place, so the view
    // does not move under the rectangle being drawn, and the new panel
    // lands where it was drawn.
  } else {
    bar->hide();
  }
}

void CWorld::update_ui(int flags) {
  ui_refreshed(flags);
  // The lists of a large scene take a while to follow it.
  CBusyWork work;
  if (g_mainframe) g_mainframe->UpdateTitle(flags);
}

void CWorld::set_view_layout(int split) {
  if (g_mainframe) g_mainframe->SetViewLayout(split);
}

void CWorld::create_proper_mt_from_active_view() {
  if (world_state == WS_UI_EDIT) {
    if (active_view) set_mt(new CMtBtnModify(this, active_view));
    return;
  }
  CCommonWorld::create_proper_mt_from_active_view();
}

namespace {

// Runs the pop-up at the cursor, its items kept up to date by the frame, and
// hands the chosen command to the frame. A click that puts the pop-up away
// over `pass_on` goes on to it.
void track_popup(QMenu* popup, QWidget* owner, QWidget* pass_on) {
  if (!popup || !g_mainframe) return;
  g_mainframe->HookPopup(popup);
  for (QMenu* sub : popup->findChildren<QMenu*>()) g_mainframe->HookPopup(sub);
  const int cmd = menufun::pop_menu(popup, owner, 0, pass_on);
  if (cmd > 0 && g_mainframe) g_mainframe->OnCommand(cmd);
}

// The main menu's sixth pop-up, "物体(&M)", with the commands of the list greyed.
void track_object_popup(QWidget* owner, const std::vector<int>& disabled, QWidget* pass_on) {
  QMenu* menu = nullptr;
  if (!menufun::load_sub_menu(nullptr, 128, 5, nullptr, disabled, owner, menu) || !menu) return;
  track_popup(menu, owner, pass_on);
  delete menu;
}

}  // namespace

void CWorld::pop_obj_menu(QWidget* owner) { track_object_popup(owner, {}, nullptr); }

void CWorld::pop_view_menu(QWidget* wnd) {
  std::vector<int> disabled;
  if (selection.empty()) disabled = {32881, 32887, 32975};
  QWidget* owner = g_mainframe;
  // The click that puts the menu away in the window it was popped up for
  // (a view, the camera list) is the user's next click there.
  if (world_state == WS_SCENE_EDIT) {
    track_object_popup(owner, {}, wnd);
  } else if (world_state == WS_UI_EDIT) {
    QMenu* menu = nullptr;
    if (!menufun::load_sub_menu(nullptr, 304, 0, nullptr, disabled, owner, menu) || !menu) return;
    track_popup(menu, owner, wnd);
    delete menu;
  }
}

void CWorld::StartMeasureTool() {
  if (world_state == WS_UI_EDIT) return;
  clear_mt();
  set_mt(new CMtMeasure(this, get_active_view()));
  update_all_views();
  update_ui(1);
}

void CWorld::StartSelectTool() {
  clear_mt();
  set_mt(new CMtSelect(this, get_active_view()));
  update_all_views();
  update_ui(1);
}

void CWorld::CloneSelection() {
  if (!PopCopyObjectsDlg()) return;
  if (selection.empty()) return;
  const vis_list items(selection.get_list().begin(), selection.get_list().end());
  clone_objects(items);
  update_ui(-1);
  update_all_views();
}

void CWorld::ToggleSplitView() {
  if (world_state == WS_SCENE_EDIT && g_mainframe) g_mainframe->OnCommand(ID_SPLIT_VIEW);
}

void CWorld::SetTransformTool(int mode) {
  if (world_state == WS_UI_EDIT) return;
  CMtTransfMesh::Start(this, mode);
  update_ui(1);
}

void CWorld::RunPreview() {
  if (!check_run_cfg(run_cfg, 1)) return;
  // The frame comes back as it was (maximised, full screen or normal), as a
  // minimised window is restored.
  const Qt::WindowStates frame_state =
      g_mainframe ? g_mainframe->windowState() & ~Qt::WindowMinimized : Qt::WindowStates();
  if (g_mainframe) g_mainframe->showMinimized();
  const std::vector<CVport*> shown = shown_views;
  CVport* active = get_active_view();
  IInputProcessor* proc = get_input_processor();
  const int state = get_world_state();
  {
    CDlgRun run(CWorldCreatePar(0, this, 1, 1, "", -1, "", 0));
    run.run_me();
  }
  shown_views = shown;
  set_active_view(active);
  set_world_state(state);
  set_input_processor(proc);
  set_app_active(1);
  if (g_mainframe) {
    // Restored as the active window, with the keyboard: the preview's
    // window, which had it, is gone.
    g_mainframe->setWindowState(frame_state);
    g_mainframe->show();
    g_mainframe->activateWindow();
  }
  create_proper_mt_from_active_view();
  update_ui(-1);
  update_all_views();
}

// ---------------------------------------------------------------- glue

int OpenSceneFile(const std::string& path) {
  // One way to open a scene, whoever asks: the frame's file commands.
  CFileCommands* files = g_mainframe ? g_mainframe->GetFileCommands() : nullptr;
  return g_world && files ? files->OpenSceneFile(path) : 0;
}

int ShowPanelPage(int key) {
  CMainBar* bar = g_mainframe ? g_mainframe->GetMainBar() : nullptr;
  if (!bar || !bar->GetTabCtrl() || !bar->GetCreator()) return -1;
  bar->GetTabCtrl()->ShowPage(TAB_CREATE);
  return bar->GetCreator()->ShowModePage(key);
}

void ShowModelPage() { ShowPanelPage(PAGE_MODEL); }

void RefreshViewsAndFocus() {
  ShowModelPage();
  if (!g_world) return;
  g_world->create_proper_mt_from_active_view();
  g_world->update_ui(-1);
  g_world->update_all_views();
  if (g_mainframe) g_mainframe->setFocus(Qt::OtherFocusReason);
}

void ShowPropertyTab() {
  CMainBar* bar = g_mainframe ? g_mainframe->GetMainBar() : nullptr;
  if (bar && bar->GetTabCtrl()) bar->GetTabCtrl()->ShowPage(TAB_PROP);
}

void ToggleMeasureTool() {
  if (!g_world) return;
  CMouseTool* mt = g_world->get_mt();
  if (mt && mt->get_name() == CMtMeasure::s_name)
    g_world->api_reset_mt();
  else
    g_world->StartMeasureTool();
}

void ToggleSelectTool() {
  if (!g_world) return;
  CMouseTool* mt = g_world->get_mt();
  if (mt && mt->get_name() == CMtSelect::s_name)
    g_world->api_reset_mt();
  else
    g_world->StartSelectTool();
}

void CloneSelectionOrWarn() {
  if (!g_world) return;
  if (g_world->selection.empty()) {
    platform::ui::message_box("请先选中要复制的物体!", "LFD-Studio", platform::ui::Buttons::Ok,
                              platform::ui::Icon::Warning, g_mainframe);
    return;
  }
  g_world->CloneSelection();
}

void BatchRenameSelection() {
  if (!g_world) return;
  if (g_world->selection.empty()) {
    platform::ui::message_box("没有物体被选择！", "LFD-Studio", platform::ui::Buttons::Ok, platform::ui::Icon::Warning,
                              g_mainframe);
    return;
  }
  // Counted handles: the dialog runs an event loop, and nothing may free an
  // item between the names read and the names written.
  std::vector<CMyComPtr<IVisItem>> items;
  std::vector<std::string> names;
  const auto& chosen = g_world->selection.get_list();
  items.reserve(chosen.size());
  names.reserve(chosen.size());
  for (IVisItem* item : chosen) {
    items.emplace_back(item);
    names.push_back(item->get_name());
  }
  CDlgRename dlg(g_mainframe);
  dlg.SetOldNames(names);
  // Cameras keep names of their own: new names another camera would share
  // are refused, and the template can be changed.
  std::vector<std::pair<std::size_t, const ICamObj*>> cams;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (auto* cam = dynamic_cast<const ICamObj*>(items[i].get())) cams.emplace_back(i, cam);
  if (!cams.empty())
    dlg.SetNameCheck([&cams, &dlg](const std::vector<std::string>& renamed) {
      camname::Naming namings;
      namings.reserve(cams.size());
      for (const auto& [i, cam] : cams)
        if (i < renamed.size()) namings.emplace_back(cam, renamed[i]);
      return camname::names_free(g_world, namings, &dlg);
    });
  if (dlg.exec() != QDialog::Accepted) return;
  CBusyWork work(g_world->core ? g_world->core->status : nullptr, static_cast<int>(items.size()), "批量更名");
  bool changed = false;
  for (std::size_t i = 0; i < items.size() && i < dlg.GetNameCount(); ++i) {
    std::string renamed = dlg.GetNewName(i);
    if (renamed != names[i]) {
      items[i]->set_name(renamed.c_str());
      changed = true;
    }
    work.step();
  }
  if (changed) g_world->set_modified();
  g_world->update_all_views();
  g_world->update_ui(1);
}

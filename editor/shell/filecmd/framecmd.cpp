/*
 * Answers the scene file commands from the editor's globals and the main frame, and ties the
 * recent list to the File menu and the profile. A refresh runs from the toolbar through mouse
 * tool, image viewer and group editor to the command panel, passing over whichever of them is
 * null.
 */
#include "editor/shell/filecmd/framecmd.h"

#include "editor/panels/group/groupeditor.h"
#include "editor/panels/image/imgviewer.h"
#include "editor/shell/app/app.h"
#include "editor/shell/bars/mainbar.h"
#include "editor/shell/bars/toolbars.h"
#include "editor/shell/dialogs/saveas.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/recent/mrulist.h"
#include "editor/shell/world/world.h"
#include "render/rwnd/mousetool.h"

CFrameFileHost::CFrameFileHost(CMainFrame* frame) : m_frame(frame) {
  // Both sources capture nothing and look up the frame or the application when called, so they do
  // not depend on this host's lifetime; without a frame the menu is null, without an application
  // the user profile is used.
  g_mru_list.set_file_menu_source([]() -> QMenu* { return g_mainframe ? g_mainframe->GetMainMenuPopup(0) : nullptr; });
  g_mru_list.set_profile_source([]() {
    CLFApp* app = AfxGetApp();
    return app ? app->GetProfile() : platform::registry::user_profile("Lumenfield-1.0", "LFD-Studio");
  });
}

CBaseWorld* CFrameFileHost::get_world() { return g_world; }

QWidget* CFrameFileHost::get_main_window() { return m_frame; }

void CFrameFileHost::refresh_receivers(int flags) {
  if (!m_frame) return;
  if (CDialogBarExt* host = m_frame->GetToolbarHost(); host && host->GetToolbar()) host->GetToolbar()->UpdateButtons(flags);
  if (g_world)
    if (CMouseTool* mt = g_world->get_mt()) mt->update_ui(flags);
  if (g_img_viewer) RefreshImageViewer(g_img_viewer);
  if (CDlgGroupEditor* groups = m_frame->GetGroupEditor()) groups->RefreshGroupTree(flags);
  if (CMainBar* bar = m_frame->GetMainBar()) bar->Refresh(flags);
}

void CFrameFileHost::refresh_views_and_focus() { RefreshViewsAndFocus(); }

void CFrameFileHost::update_all_views() {
  if (g_world) g_world->update_all_views();
}

int CFrameFileHost::choose_save_as(std::string& path, CSaveOpt& opt) {
  return ChooseSaveAs(m_frame, path, opt);
}

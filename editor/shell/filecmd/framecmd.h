// The scene file commands as the main frame runs them: the frame's answers
// to what the commands need (the editor's world, the frame as the owner of
// dialogs and carrier of the title, the refresh of the bars, the mouse tool
// and the command panel), and the recent list tied to the frame's File menu
// and to the application's profile.
#pragma once

#include "editor/shell/filecmd/filecmd.h"

class CMainFrame;

class CFrameFileHost : public IFileCmdHost {
 public:
  // Also points g_mru_list at the frame's File menu and the application's profile.
  explicit CFrameFileHost(CMainFrame* frame);

  CBaseWorld* get_world() override;
  QWidget* get_main_window() override;
  void refresh_receivers(int flags) override;
  void refresh_views_and_focus() override;
  void update_all_views() override;
  // The Save As dialog with its save options.
  int choose_save_as(std::string& path, CSaveOpt& opt) override;

 private:
  CMainFrame* m_frame;
};

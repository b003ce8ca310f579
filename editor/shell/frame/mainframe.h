// The editor's only frame window: the main menu and its accelerators, the
// status bar with its icon, log button and text progress control, the tool
// bar host and the mouse-tool bar at the top, the command panel at the
// right, the log bar at the bottom, and the view area with one view or the
// 2 x 2 split of four views. It hands the world to all its parts and takes
// everything down in a fixed order when it closes.
#pragma once

#include <QIcon>
#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <string>

class CChildView;
class CDlgDebugInfo;
class CDlgGroupEditor;
class CDialogBarExt;
class CExtStatusControlBar;
class CFileCommands;
class CFlickBtn;
class CFrameFileHost;
class CLogBar;
class CMainBar;
class CMtBar;
class CMySplitWnd;
class CSaveOpt;
class CTextProgressCtrl;
class CWorld;
class QLabel;
class QMenu;
class QShortcut;

// What an update handler decides about a command's menu item.
struct CCmdUI {
  int id = 0;
  bool enabled = true;
  int checked = -1;  // -1: not a check item
  void Enable(bool on) { enabled = on; }
  void SetCheck(int on) { checked = on ? 1 : 0; }
};

// Bar and control ids of the frame.
enum : int {
  AFX_IDW_STATUS_BAR = 59393,
  ID_LOG_BAR = 59446,
  ID_TOOLBAR_HOST = 5235,
  ID_MT_BAR = 5254,
  ID_MAIN_BAR = 59424,
  AFX_IDW_PANE_FIRST = 59648,
  IDC_STATUS_ICON = 129,
};

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  CMainFrame();
  ~CMainFrame() override;

  // Creates the window from resource 128 with all bars and the single view
  // (without world); false when a bar cannot be created.
  bool LoadFrame();
  // The owner-drawn main menu: menu 128 with the commands' icons.
  QMenuBar* BuildMainMenu();
  // Hands the world to the views, the command panel, the panel pages and
  // the log bar's sinks.
  void SetWorld(CWorld* world);
  // 0: the single view; 1: the split window with four views.
  void CreateSplitViews(int layout);
  // Switches to the single view (0) or the split (1); the layout already
  // shown changes nothing.
  void SetViewLayout(int split);
  // The split-view command: the other layout, all views drawn, refresh 1.
  void OnSplitView();

  // 1 when the scene may be discarded (saved, not changed, or not wanted);
  // 0 when the caller must stop.
  int AskSaveProject();
  // The window title and the editor-wide refresh.
  void UpdateTitle(int flags);
  // The window title alone, as UpdateTitle sets it.
  static std::string MakeTitle(const std::string& project_file);

  // Scene file commands (CFileCommands does the work).
  void OnFileNew();
  void OnFileOpen();
  int OnFileSave();
  int OnFileSaveAs();
  // Saves through a temporary file beside the target that replaces the old
  // scene and side files only once it is complete. 1 saved and in place.
  int SafeSaveProject(const std::string& target, CSaveOpt* opt);
  // Backup (0) or export of the selected objects (1) into a copy.
  int SaveCopy(int selected_only);
  void OnImportObjects();
  // Exports the selected objects into a scene file the user names.
  void OnExportSelected();
  CFileCommands* GetFileCommands() const { return m_file_cmds.get(); }
  // The close handling after the save question: the world starts a new
  // project, the panel pages go, the world is deleted, then the views.
  void CloseDown();
  // The log bar shown or hidden together with the status bar's log button.
  void OnToggleLogBar();

  // Routes a command: the recent scenes, then the handlers, as user work
  // (RunUserWork). true when handled.
  bool OnCommand(int id);
  // Runs what the user started (a command of the menu, a key, a button of
  // the tool bar, a click in a view) as the user must see it: inside one
  // busy work from its first moment to its end, the end being the editor
  // shown as the work left it (the refresh, paints and drawing it queued,
  // the views it brought onto the screen drawn there). Past about a second
  // the busy cursor shows until all of that is done, and the progress of
  // what counts its steps. Every command reaches the scene through here.
  void RunUserWork(const std::function<void()>& work);
  // How long user work waits for a view it brought onto the screen while
  // none is drawn (a safety net: the window system shows them at once, and
  // each one drawn starts the time again).
  static constexpr int kViewsDrawnLimitMs = 10000;
  // Whether a command is enabled now (a command without handler is not).
  bool IsCommandEnabled(int id);
  // Brings the items of a pop-up up to date (enabled and checked states).
  void UpdateMenuItems(QMenu* menu);
  // Keeps the items of a menu bar's pop-ups up to date and routes their
  // commands to OnCommand.
  void HookMenus(QMenuBar* bar);
  // Keeps a pop-up's items up to date whenever it opens.
  void HookPopup(QMenu* menu);

  // Parts.
  CChildView* GetSingleView() const { return m_view; }
  CMySplitWnd* GetSplitWnd() const { return m_split; }
  // 1 while the four-view split is shown, 0 with the single view.
  int IsSplitShown() const { return m_split ? 1 : 0; }
  CMainBar* GetMainBar() const { return m_main_bar; }
  CLogBar* GetLogBar() const { return m_log_bar; }
  CMtBar* GetMtBar() const { return m_mt_bar; }
  CDialogBarExt* GetToolbarHost() const { return m_toolbar_host; }
  CExtStatusControlBar* GetMessageBar() const { return m_status_bar; }
  CTextProgressCtrl* GetProgressCtrl() const { return m_progress; }
  CFlickBtn* GetLogButton() const { return m_log_button; }
  // The debug window, made by the first "调试窗口" command (null before).
  CDlgDebugInfo* GetDebugInfoDlg() const { return m_debug_info; }
  // The group editor window: made and centred on the frame by its first
  // showing, then shown (1) or hidden (0) and focused.
  void ShowGroupEditor(int show = 1);
  CDlgGroupEditor* GetGroupEditor() const { return m_group_editor; }
  // A pop-up of the main menu by position (0 "文件(&F)" ... 10 "帮助(&H)").
  QMenu* GetMainMenuPopup(int index) const;
  // The view area that holds the single view or the split window.
  QWidget* GetViewArea() const { return m_view_area; }
  // Every view shown now (one, or the four panes).
  std::vector<CChildView*> GetViews() const;

  // Keys reach the world's keyboard processor before the accelerators, but
  // only while a 3D view has the focus (lfcom's key filter decides).
  bool eventFilter(QObject* obj, QEvent* e) override;
  // Ends walking started by keys whose releases will not reach the views.
  void ReleaseWalkKeys();

  // The application turned active (or not): texture files that other
  // programs changed meanwhile are listed in a box and reloaded. Ignored
  // while such a box is open.
  void OnActivateApp(bool active);
  // "显示/隐藏地面": the ground shown or hidden.
  void OnSwitchGround();
  // Opens the help file (kHelpFileName in the installation's help folder)
  // in the desktop's browser. A missing file, or no desktop program to show
  // it, is said in a box with the file's path (open_page_for_user).
  static void OnHelp();
  // "安装 LFD-for-Max 插件": starts the plug-in installer (maxplugreg in the
  // installation folder), which runs on its own. One that cannot be started
  // is said in a box naming the program and why.
  static void OnInstallMaxPlugin();
  static constexpr const char* kMaxPluginInstaller = "maxplugreg";
  static constexpr const char* kHelpFileName = "lfd-help.html";

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  bool OnCreate();
  void OnClose(QCloseEvent* e);
  void register_commands();
  // The commands on the world (framecmds.cpp).
  void register_world_commands();
  // Fills a camera-list sub-menu whenever it opens and switches the active
  // view to the camera of a chosen entry.
  void HookCameraMenu(QMenu* menu);
  void install_accelerators();
  void bind_views_to_world();

  using Handler = std::function<void()>;
  using Updater = std::function<void(CCmdUI&)>;
  void on(int id, Handler h, Updater u = nullptr);

  CMySplitWnd* m_split = nullptr;
  CChildView* m_view = nullptr;
  CMainBar* m_main_bar = nullptr;
  CDialogBarExt* m_toolbar_host = nullptr;
  CLogBar* m_log_bar = nullptr;
  CMtBar* m_mt_bar = nullptr;
  CExtStatusControlBar* m_status_bar = nullptr;
  CFlickBtn* m_log_button = nullptr;
  QLabel* m_status_icon = nullptr;
  CTextProgressCtrl* m_progress = nullptr;
  CDlgDebugInfo* m_debug_info = nullptr;  // a child: it goes with the frame
  CDlgGroupEditor* m_group_editor = nullptr;  // destroyed before the scene is emptied
  QIcon m_icon;
  QWidget* m_view_area = nullptr;
  std::map<int, std::pair<Handler, Updater>> m_commands;
  std::multimap<int, QShortcut*> m_shortcuts;  // the accelerators by command
  std::unique_ptr<CFrameFileHost> m_file_host;
  std::unique_ptr<CFileCommands> m_file_cmds;
  // A key press the keyboard processor took at its shortcut check; its
  // press event that follows is swallowed.
  int m_swallow_key = 0;
  // The key an open pop-up was asked about (it may have closed itself on
  // it) and when it was typed: no accelerator of that key runs for it.
  struct PopupKey {
    int key = 0;
    unsigned long long time = 0;
  } m_popup_key;
  bool m_closing = false;
  bool m_checking_textures = false;  // a changed-texture box is open
};

// `work` run as the main frame's user work (CMainFrame::RunUserWork), or as
// it is while there is no main frame.
void RunAsUserWork(const std::function<void()>& work);

// The main frame's commands on the scene file as a whole: new and close,
// open (from the menu, the recent list and the open button), save, save as,
// backup, export of the selection and import, the save question asked
// before the open scene is discarded, and the window title with the
// editor-wide refresh. Every save goes through SafeSaveProject.
//
// The commands reach the frame through IFileCmdHost, so they work with the
// main frame or with whatever a test puts in its place.
#pragma once

#include <string>

class CBaseWorld;
class CMruList;
class CSaveOpt;
class QWidget;

// The editor's title word and version, shown before the scene's name.
extern const char* const kEditorTitleWord;  // "LFD编辑器"
extern const char* const kEditorVersion;    // "4.0731"

// The save dialog for a scene file ("lfd场景" and all files) owned by
// parent. Besides an existing scene, side files of the chosen name that
// exist without it are asked about before a save would replace them.
// "" when cancelled.
std::string PopSceneSaveDialog(QWidget* parent);

// What the commands need from the frame and the editor around it.
class IFileCmdHost {
 public:
  virtual ~IFileCmdHost() = default;
  // The editor's world; null while there is none.
  virtual CBaseWorld* get_world() = 0;
  // The main window: owner of the dialogs and message boxes, carrier of the title.
  virtual QWidget* get_main_window() = 0;
  // The refresh receivers after the title, in this order: the tool-button
  // bar, the current mouse tool, the image viewer, the group editor and the
  // command panel, each with the flags.
  virtual void refresh_receivers(int flags) = 0;
  // After a new or opened scene: the command panel's model page, the proper
  // mouse tool for the active view, the refresh with -1, all views redrawn
  // and the keyboard focus to the main window.
  virtual void refresh_views_and_focus() = 0;
  // Redraws every view.
  virtual void update_all_views() = 0;
  // The save-as dialog: the new path and its save options; 1 on OK.
  virtual int choose_save_as(std::string& path, CSaveOpt& opt);
};

class CFileCommands {
 public:
  // mru null: the editor's list (g_mru_list).
  explicit CFileCommands(IFileCmdHost* host, CMruList* mru = nullptr);
  CFileCommands(const CFileCommands&) = delete;
  CFileCommands& operator=(const CFileCommands&) = delete;

  // 1 when the caller may discard the open scene: it has no unsaved changes,
  // or the answer was No, or Yes and the save succeeded; 0 to stop.
  int AskSaveProject();
  // New and Close: after the save question, an empty untitled scene. The
  // log (and so the status bar, which named the scene that was open) says
  // what was done: "已新建场景", "场景已关闭".
  void OnFileNew();
  void OnFileClose();
  // The open dialog, then the save question, then the chosen scene.
  void OnFileOpen();
  // Opens the recent entry of that command id (after the save question).
  void OnOpenRecent(int id);
  // Pops the recent list up under the anchor (the open button) and opens
  // the chosen entry (after the save question).
  void OnOpenButtonList(QWidget* anchor);
  // Save to the scene's own file; untitled: Save As. 1 saved.
  int OnFileSave();
  // Save under a new name: the scene takes that name and goes first in the
  // recent list. 1 saved.
  int OnFileSaveAs();
  // Safe save of the world's scene (see safesave.h). Every save keeps the
  // textures of library entries and presets beside the target; when the
  // save fails, the texture files it put there are taken away again.
  int SafeSaveProject(const std::string& target, CSaveOpt* opt);
  // Backup (0) or export of the selected objects (1) into a file chosen by
  // the user: a copy, the open scene keeps its name, its unsaved state and
  // the recent list. 1 written. A failure is one box: "备份过程中发生错误!"
  // followed by the safe save's lines (the file chosen and the reason).
  int SaveCopy(int selected_only);
  // Imports the chosen scene files, in the order the dialog gives them, then
  // refreshes once. Files that could not be read are said in one box once
  // the work is over (unless the file's reader said why in a box of its
  // own). The number of files imported.
  int OnImportObjects();
  // Sets the window title and refreshes the editor (flags: -1 everything).
  void UpdateTitle(int flags);

  // Opens a scene without asking first (the command line, the reopening
  // after Save As); on success the editor is refreshed and the path goes
  // first in the recent list. A scene that cannot be opened (gone, no scene
  // file, damaged inside) is said in a box with the world's words, unless
  // the file's reader said why in a box of its own; the open scene stays.
  // 1 opened.
  int OpenSceneFile(const std::string& path);
  // The save question, then OpenSceneFile. 1 opened.
  int OpenSceneAsking(const std::string& path);

  // "LFD编辑器4.0731 - [ <path> ]", or "LFD编辑器4.0731 - [未命名]" untitled.
  static std::string make_title(const std::string& project_file);

 private:
  CBaseWorld* world() const;
  QWidget* main_window() const;
  void remember_recent(const std::string& path);
  void start_untitled(const char* said);

  IFileCmdHost* m_host;
  CMruList* m_mru;
  // The recent list's failed save is said once per run, for each reason.
  std::string m_recent_failure_told;
};

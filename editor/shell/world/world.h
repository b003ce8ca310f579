// The editor's world: the world engine with the editor's answers to its
// callbacks (refresh the windows, switch the view layout, context menus, the
// choice of mouse tool, the mouse-tool bar) and the editor's glue functions
// that reach the scene through g_world.
#pragma once

#include <string>

#include "outside/lfcom/commonworld.h"

class CEInputProcessor;

class CWorld : public CCommonWorld {
 public:
  // Stores itself in g_world and installs its keyboard processor.
  CWorld();
  // Deletes the keyboard processor, then the bases.
  ~CWorld() override;

  int save_project(const std::string& path, CSaveOpt* opt) override;
  // Both forget the remembered stand-alone output path.
  int open_project(const std::string& path) override;
  int new_project() override;
  // Shows the mouse-tool bar while the tool has an option dialog; the panel
  // creation tool, which has none, leaves the bar as it is.
  void on_mt_changed(CMouseTool* mt) override;
  // The editor-wide refresh (the main frame's title and everything after it).
  void update_ui(int flags) override;
  void set_view_layout(int split) override;
  // In world state 2 the UI designer's tool; otherwise the camera tool.
  void create_proper_mt_from_active_view() override;
  void pop_obj_menu(QWidget* owner) override;
  // The view menu of the world state, popped up for the window `wnd` (a
  // view, the camera list; may be null): a click that puts the menu away
  // over that window goes on to it.
  void pop_view_menu(QWidget* wnd) override;

  // Alt+W: in world state 1 the split-view command; nothing in other states.
  void ToggleSplitView();
  // Makes the transform tool of the mode (0 move, 1 rotate, 2 scale, 3
  // mirror) current and refreshes the editor; nothing while the UI designer
  // is shown.
  void SetTransformTool(int mode);

  // Runs the scene in the preview window (after the run configuration's
  // check; a refused configuration changes nothing) with the main frame
  // minimised; afterwards the views, the world state and the keyboard
  // processor are as before.
  void RunPreview();

  // The measure tool for the active view; nothing while the scene's user
  // interface is edited (world state 2).
  void StartMeasureTool();
  // The region selection tool for the active view, in either world state.
  void StartSelectTool();
  // Asks with the copy dialog, then copies the selected objects (the copies
  // become the selection). Nothing after Cancel or with nothing selected.
  void CloneSelection();

  CEInputProcessor* GetInputProcessor() const { return m_input; }
  const std::string& GetOutputPath() const { return m_output_path; }
  void SetOutputPath(const std::string& path) { m_output_path = path; }

 private:
  std::string m_output_path;
  CEInputProcessor* m_input = nullptr;
};

// Opens a scene and brings the editor up to date; on success the path goes
// first in the recent list. 1 on success.
int OpenSceneFile(const std::string& path);
// The creation tab of the command panel with the mode page of the key; the
// result of CDlgCreator::ShowModePage (-1 for an unknown key).
int ShowPanelPage(int key);
void ShowModelPage();
// The model page, the default mouse tool, the editor-wide refresh, all views
// drawn, the focus to the main frame.
void RefreshViewsAndFocus();
// The property tab of the command panel.
void ShowPropertyTab();
// The tool-button actions: the measure and the region selection tool on or
// off (the view's own tool when they are current), and copying that says
// so when nothing is selected.
void ToggleMeasureTool();
void ToggleSelectTool();
void CloneSelectionOrWarn();
// Renames the selected objects, in selection order, through the batch-rename
// dialog; an empty selection is refused with a message. A changed name marks
// the scene changed, since it is saved with it.
void BatchRenameSelection();

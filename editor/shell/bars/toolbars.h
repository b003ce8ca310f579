// The frame's two top bars: the dialog bar that hosts the tool-button bar,
// and the mouse-tool bar that shows the current tool's icon and its option
// panel.
#pragma once

#include <QIcon>
#include <QToolBar>

#include <functional>
#include <map>
#include <string>

#include "outside/lfcom/childdlg.h"

class CButtonST;
class QLabel;
class QMainWindow;

// The tool-button bar (template 182): one row of 32 icon buttons (file,
// undo, camera modes, transform and selection tools, pictures, run, build).
// The editor-wide refresh keeps their checked and enabled states in step.
// A button runs the command given to it; one without a command (its target
// is not part of the editor yet) stays disabled.
class CDlgToolbar : public CProcDialog {
  Q_OBJECT
 public:
  explicit CDlgToolbar(QWidget* parent = nullptr);
  void UpdateButtons(int flags);

  // The button of that control id; null for another id.
  CButtonST* GetButton(int id) const;
  // What a click runs; an empty action disables the button for good.
  void SetCommand(int id, std::function<void()> action);
  // A tool toggle: a click while the tool of that name is current brings the
  // world's default tool back, otherwise runs start. The button is checked
  // while that tool is current and enabled unless the UI designer is shown.
  void SetToolButton(int id, const std::string& tool_name, std::function<void()> start);

 protected:
  bool eventFilter(QObject* obj, QEvent* e) override;

 private:
  void OnButton(int id);
  // The recent-scene menu under the open button.
  void OnRecentList();

  std::map<int, CButtonST*> m_buttons;
  std::map<int, std::function<void()>> m_commands;
  std::map<int, std::string> m_tool_names;
};

// A dialog bar docked at the top of the frame with the tool-button bar in it.
class CDialogBarExt : public QToolBar {
  Q_OBJECT
 public:
  explicit CDialogBarExt(QWidget* parent = nullptr);
  // Creates the bar with the tool-button bar inside; docks at the top only.
  bool Create(QMainWindow* frame, int id);
  CDlgToolbar* GetToolbar() const { return m_toolbar; }
  int GetBarId() const { return m_id; }

 private:
  QWidget* m_client = nullptr;
  CDlgToolbar* m_toolbar = nullptr;
  int m_id = 0;
};

// The mouse-tool bar: the tool's 32 x 32 icon at the left, its option panel
// (created inside GetClient() at (40, 2)) beside it.
class CMtBar : public QToolBar {
  Q_OBJECT
 public:
  explicit CMtBar(QWidget* parent = nullptr);
  ~CMtBar() override;
  // Creates the bar in the frame (docks at the top only); 1 on success.
  int Create(QMainWindow* frame, int template_id, int visible, int id);
  // Shows the icon of that number; 0 changes nothing.
  void SetToolIcon(int icon_id);
  // Centres the icon window vertically at x = 8.
  void RecalcLayout();
  QWidget* GetClient() const { return m_client; }
  QLabel* GetIconWnd() const { return m_icon_wnd; }
  int GetIconId() const { return m_icon_id; }
  int GetBarId() const { return m_id; }

 private:
  QWidget* m_client = nullptr;
  QLabel* m_icon_wnd = nullptr;
  QIcon m_icon;
  int m_icon_id = 0;
  int m_id = 0;
};

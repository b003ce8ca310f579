// The frame's two top bars: the dialog bar that hosts the tool-button bar,
// and the mouse-tool bar that shows the current tool's icon and its option
// panel.
#pragma once

#include <QIcon>
#include <QRect>
#include <QToolBar>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "outside/lfcom/childdlg.h"

class CButtonST;
class QLabel;
class QMainWindow;

// The tool-button bar (template 182): one row of 32 icon buttons (file,
// undo, camera modes, transform and selection tools, pictures, run, build).
// The editor-wide refresh keeps their checked and enabled states in step.
// A button runs the command given to it; one without a command (its target
// is not part of the editor yet) stays disabled.
// Where the row is wider than the room the frame has (a large desktop font
// on a narrow screen), the groups of buttons between the etched lines that
// do not fit go on to further rows, so every button stays in reach.
class CDlgToolbar : public CProcDialog {
  Q_OBJECT
 public:
  explicit CDlgToolbar(QWidget* parent = nullptr);
  void UpdateButtons(int flags);

  // Lays the groups out for that width (in pixels): in the template's row
  // as far as they fit, the rest in rows below, each row starting at the
  // left as the first does. The bar takes the size of its rows.
  void ArrangeRows(int width);
  int GetRowCount() const { return m_rows; }
  // The width of the template's one row, and the least width at which no
  // group is cut (the widest group on a row of its own).
  int OneRowWidth() const;
  int NarrowestWidth() const;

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

  // Where a group of buttons ends (the next group's etched line, or the
  // template's end), in pixels along the template's row, and how far a
  // row that starts with it is moved left.
  int GroupEnd(int group) const;
  int GroupShift(int group) const;

  // A button or an etched line with its place in the template's row.
  struct Placed {
    QWidget* widget;
    QRect rect;
    int group;
    bool line;
  };
  std::vector<Placed> m_placed;
  int m_rows = 1;

  std::map<int, CButtonST*> m_buttons;
  std::map<int, std::function<void()>> m_commands;
  std::map<int, std::string> m_tool_names;
};

// The widget a top bar holds: asks the bar for the width its content takes
// in the usual arrangement and makes do with the least width it is given
// (the frame takes no more than the screen). Its height is set by its owner.
class CBarClient : public QWidget {
  Q_OBJECT
 public:
  explicit CBarClient(QWidget* parent = nullptr);
  void SetWidths(int wanted, int least);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // Run after each change of size (the owner arranges the content).
  std::function<void()> on_resize;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  int m_wanted = 0;
  int m_least = 0;
};

// A dialog bar docked at the top of the frame with the tool-button bar in
// it; the bar grows by a row for each row of buttons the frame's width
// leaves the tool-button bar.
class CDialogBarExt : public QToolBar {
  Q_OBJECT
 public:
  explicit CDialogBarExt(QWidget* parent = nullptr);
  // Creates the bar with the tool-button bar inside; docks at the top only.
  bool Create(QMainWindow* frame, int id);
  CDlgToolbar* GetToolbar() const { return m_toolbar; }
  int GetBarId() const { return m_id; }

 private:
  CBarClient* m_client = nullptr;
  CDlgToolbar* m_toolbar = nullptr;
  int m_id = 0;
};

// The mouse-tool bar: the tool's 32 x 32 icon at the left, its option panel
// (created inside GetClient() at (40, 2)) beside it. The panels' templates
// are wider than their controls reach: the bar asks for the template's
// width but makes do with the room the controls take.
class CMtBar : public QToolBar {
  Q_OBJECT
 public:
  explicit CMtBar(QWidget* parent = nullptr);
  ~CMtBar() override;
  // Creates the bar in the frame (docks at the top only); 1 on success.
  int Create(QMainWindow* frame, int template_id, int visible, int id);
  // Shows the icon of that number; 0 changes nothing.
  void SetToolIcon(int icon_id);
  // Centres the icon window vertically at x = 8; the bar takes at least
  // the width the shown panel's controls reach.
  void RecalcLayout();
  QWidget* GetClient() const { return m_client; }
  QLabel* GetIconWnd() const { return m_icon_wnd; }
  int GetIconId() const { return m_icon_id; }
  int GetBarId() const { return m_id; }

 private:
  CBarClient* m_client = nullptr;
  QLabel* m_icon_wnd = nullptr;
  QIcon m_icon;
  int m_icon_id = 0;
  int m_id = 0;
};

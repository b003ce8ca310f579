// The frame's status bar with controls in its panes, and the progress bar
// with a text that lies over its message pane while a progress is shown.
#pragma once

#include <QProgressBar>
#include <QStatusBar>

#include <string>
#include <vector>

class QLabel;
class QStackedLayout;

// A message of several lines (a box's text echoed by the log) as the one
// line a status pane has room for: the lines in order, each without the
// blanks around it, empty ones left out, joined by a space after a line
// that ends a sentence or a clause and by " — " after one that does not.
// A text of one line is left as it is.
QString status_line(const QString& text);

// A progress bar that shows a text inside it.
class CTextProgressCtrl : public QProgressBar {
  Q_OBJECT
 public:
  explicit CTextProgressCtrl(QWidget* parent = nullptr);
  // The text shown inside the bar.
  void SetText(const std::string& text);
  std::string GetText() const;

  // What the bar draws: its text on one line, shortened with "…" where the
  // bar is narrower (the style would wrap it into lines the bar has no
  // height for).
  QString text() const override;
};

// Pane ids of the frame's status bar.
enum : int {
  ID_SEPARATOR = 0,  // the message pane
  ID_INDICATOR_CAPS = 59137,
  ID_INDICATOR_NUM = 59138,
  ID_INDICATOR_SCRL = 59139,
  ID_STATUS_ICON_PANE = 61207,
  ID_LOG_BUTTON_PANE = 61206,
  ID_BLANK_PANE = 61208,
};

class CExtStatusControlBar : public QStatusBar {
  Q_OBJECT
 public:
  explicit CExtStatusControlBar(QWidget* parent = nullptr);

  // The indicator panes, in order; false for an empty list.
  bool SetIndicators(const std::vector<int>& ids);
  // Inserts a pane of that id at the position with a width in pixels.
  void AddIndicator(int position, int id, int width);
  // Puts the control into the pane of that id; the pane keeps it until the
  // bar goes. The message pane (id 0) takes the control over its text. The
  // control takes the height of the bar's row.
  bool AddPaneControl(QWidget* control, int id);
  // Pane indices count from 0, left to right.
  int CommandToIndex(int id) const;
  int GetPaneId(int index) const;
  int GetPaneCount() const { return static_cast<int>(m_panes.size()); }
  void SetPaneText(int index, const std::string& text, bool update = true);
  std::string GetPaneText(int index) const;
  // Shows the message pane's control over its text (true) or the text.
  void ShowMessageControl(bool show);

 protected:
  bool event(QEvent* event) override;

 private:
  // The bar is as high as its texts need at the font it has (the frame's
  // layout gives it its least height, no more).
  void fit_height();

  struct Pane {
    int id;
    int width;        // 0: stretches
    QWidget* widget;  // the pane's holder
    QLabel* label;
  };
  void rebuild();

  std::vector<Pane> m_panes;
  QStackedLayout* m_message_stack = nullptr;
};

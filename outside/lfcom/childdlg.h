// Dialog bases of the editor's pages.
//
// CProcDialog: a dialog whose Enter and Esc keys do not close it when it is
// embedded as a page (a child widget); as a top-level window it behaves like
// any dialog. CChildDlg: the page base of the command panel and of tabbed
// settings dialogs, with the hooks its host calls. CScrollWnd: a scrolling
// frame that a tall page sits in.
#pragma once

#include <QDialog>
#include <QScrollArea>

class CBaseWorld;

class CProcDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CProcDialog(QWidget* parent = nullptr);
  ~CProcDialog() override;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  // Esc of an embedded page does nothing.
  void reject() override;
};

class CScrollWnd : public QScrollArea {
  Q_OBJECT

 public:
  explicit CScrollWnd(QWidget* parent = nullptr);
  // Puts the page in the frame (the frame takes it over).
  void set_page(QWidget* page);
};

class CChildDlg : public CProcDialog {
  Q_OBJECT

 public:
  // A page is a child widget of its host (a dialog only when shown alone).
  explicit CChildDlg(QWidget* parent = nullptr);
  ~CChildDlg() override;

  // The host's OK and Cancel: 1 accepts, 0 refuses (the host stays open).
  virtual int on_parent_ok();
  virtual int on_parent_cancel();
  // The page became the shown page (1) or was hidden (0).
  virtual void on_set_active(int active);
  // Keeps the world in the page; called once when the host gets the world.
  virtual void init_3d_envment_once(CBaseWorld* world);
  virtual void update_ui(int flags);
  // Enables or disables every control of the page (enable_all_controls).
  virtual void enable_controls(int enable);

  // Shows (1) or hides (0) the page, then on_set_active.
  void set_window_active(int active);
  CBaseWorld* get_world() const { return m_world; }
  CScrollWnd* get_scroll_wnd() const { return m_scroll; }

 protected:
  // The widget a page laid out by a layout puts its controls and its
  // layout on (made at the first call; later ones give the same). It fills
  // the page in a scrolling frame that scrolls up and down only where the
  // host gives the page less height than the layout's least (a larger
  // desktop font, a short screen), so the controls keep their heights
  // instead of being pressed flat over each other; it takes the page's
  // width.
  QWidget* scrolling_body();

  CBaseWorld* m_world = nullptr;
  CScrollWnd* m_scroll = nullptr;
};

// Enables or disables every control of the dialog at every depth: those in
// its group boxes, plain panels, nested pages and scrolling body too. Each
// control gets the state itself, so enabling undoes any control's own
// greying; the scrolling frame itself is left usable.
void enable_all_controls(QWidget* dlg, int enable);

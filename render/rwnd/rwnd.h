// The window of a 3D view: a widget that hosts one view (CBaseVport),
// paints it on demand, keeps its areas in step with its size, and turns
// every mouse event into a call of the current mouse tool.
//
// The device presents into a native GL window that fills the widget (made
// with the device's surface format); its mouse events are handled exactly as
// the widget's own. Which tool is current is asked anew for every event
// (get_mt); the tool's answer goes to the repaint hook (apply_repaint).
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>

#include "core/math/irect.h"

class CBaseVport;
class CMouseTool;
class CRenderSurface;
class QWindow;

class CRenderWindow : public QWidget {
  Q_OBJECT
 public:
  explicit CRenderWindow(QWidget* parent = nullptr);
  // A bound view forgets the window.
  ~CRenderWindow() override;

  CBaseVport* get_view() const { return m_view; }
  void set_view(CBaseVport* view) { m_view = view; }

  // The current mouse tool: in the base, the provider's answer (none
  // without a provider).
  virtual CMouseTool* get_mt();
  // What to redraw after a tool's answer: in the base, the repaint hook's
  // business (nothing without one).
  virtual void apply_repaint(int repaint_bits);

  // For owners that do not derive: who answers get_mt, and what
  // apply_repaint does.
  void set_mt_provider(std::function<CMouseTool*()> provider) { m_mt_provider = std::move(provider); }
  void set_repaint_hook(std::function<void(int)> hook) { m_repaint_hook = std::move(hook); }

  // The cursor lies in the bound view's 3D area (0 without a view).
  int is_mouse_in_3d_aera();

  // The cursor over the window: the one the current tool set while it was
  // current; the arrow for a tool that set none yet, and always the arrow
  // when no tool is current. Runs when the pointer enters the window and
  // before every move reaches the tool; owners call it when the current
  // tool changes.
  void update_cursor();

  // The native window the device presents into.
  QWindow* get_present_window() const;
  // Its native window is on the screen (exposed): drawing shows.
  bool is_on_screen() const;
  // Shown, but its native window is not on the screen yet: it draws itself
  // once it gets there, and drawing into it before is lost work.
  bool is_coming_on_screen() const { return isVisible() && !is_on_screen(); }
  // The view shows on the screen as last drawn: false from the window's
  // making until it has been drawn there, after each exposure until it is
  // drawn again, and while a paint or a resize waits for its drawing.
  bool is_drawn() const { return m_drawn_on_screen && !m_draw_pending; }
  // The bound view has presented a drawing into the window: what waited
  // for one is answered (drawn_on_screen() when the window is on the screen).
  void note_presented();
  // (0, 0, width, height) of the client area.
  IRect get_client_rect() const;

  // The key flags (MK_ bits) of a mouse event.
  static unsigned mouse_flags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

 signals:
  // The view was drawn into the window on the screen (is_drawn() holds).
  void drawn_on_screen();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  // The view looks the same with or without the keyboard: the focus moving
  // in or out asks for no drawing (the widget's own handling repaints).
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  bool event(QEvent* e) override;

  // What happens to a mouse event that the window does not keep for itself:
  // the widget's own handling of it.
  virtual void def_window_proc(QEvent* e);

 private:
  friend class CRenderSurface;
  void paint_view();
  // A left or right click: the keyboard comes here, and its window becomes
  // the active one.
  void take_focus();
  // Draws the view and answers a paint still waiting.
  void draw_now();
  // The native window was exposed (or taken off the screen): the view draws
  // itself there.
  void on_exposed();
  // Draws the view once the events being handled now are done: paints,
  // resizes and exposures in a row make one drawing. Nothing while the
  // window is off the screen: it is drawn when it gets there.
  void draw_later();
  void on_left_down(QMouseEvent* e);
  void on_left_dbclick(QMouseEvent* e);

  CBaseVport* m_view = nullptr;
  std::function<CMouseTool*()> m_mt_provider;
  std::function<void(int)> m_repaint_hook;
  CRenderSurface* m_surface = nullptr;  // owned by the container
  QWidget* m_container = nullptr;
  // The serial of the tool that chose the cursor shown (0: none did).
  std::uint64_t m_cursor_tool = 0;
  bool m_setting_arrow = false;
  // A drawing waits for the events being handled (draw_later).
  bool m_draw_pending = false;
  // The view was drawn into the native window since it was last exposed.
  bool m_drawn_on_screen = false;
};

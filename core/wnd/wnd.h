// Window helpers on Qt widgets: scoped wait cursor and wait window, the
// hand-off object that lets worker threads run work on the thread that made
// it, a remembered dialog position, and moving text and numbers between
// widgets and strings.
#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPen>
#include <QRect>

#include <functional>
#include <memory>
#include <string>

#include "core/wnd/strfun.h"
#include "platform/ui/ui.h"

class QAbstractButton;
class QObject;
class QPainter;
class QWidget;

// The busy cursor for the lifetime of the scope.
class CMyWaitCursor {
 public:
  CMyWaitCursor() = default;
  CMyWaitCursor(const CMyWaitCursor&) = delete;
  CMyWaitCursor& operator=(const CMyWaitCursor&) = delete;

 private:
  platform::ui::WaitCursor m_cursor;
};

// A small frameless window centred on the screen that shows one line of text
// for the lifetime of the scope.
class CWaitWindow {
 public:
  explicit CWaitWindow(const char* text = "Waiting...");
  ~CWaitWindow();
  CWaitWindow(const CWaitWindow&) = delete;
  CWaitWindow& operator=(const CWaitWindow&) = delete;

  const std::string& get_text() const { return m_text; }
  // The window, null when none could be shown.
  QWidget* get_widget() const;

 private:
  std::string m_text;
  std::unique_ptr<QWidget> m_window;
};

// Receives work from worker threads and runs it on the thread that created
// it (which must run an event loop).
class CThreadWindow {
 public:
  CThreadWindow();
  ~CThreadWindow();
  CThreadWindow(const CThreadWindow&) = delete;
  CThreadWindow& operator=(const CThreadWindow&) = delete;

  // Makes the receiver on the calling thread (an earlier one is destroyed).
  // 0 when there is no application object to deliver work.
  int create_thread_window();
  // Destroys the receiver; work posted to it and not yet run is dropped.
  void destroy_thread_window();
  // The receiver, null when none.
  QObject* get_hwnd() const;
  // From any thread: queues fn to run on the receiver's thread. 0 (fn dropped)
  // when there is no receiver.
  int post(std::function<void()> fn) const;

 private:
  struct State;
  std::shared_ptr<State> m_state;
};

// Where a dialog was when it closed, to open it there again.
class wnd_pos_rec {
 public:
  // Remembers the dialog's rectangle and whether it is maximised.
  void on_close_dlg(QWidget* dlg);
  // Nothing until a position was remembered; then maximises the dialog when
  // it was maximised, else puts it on the remembered rectangle.
  void on_init_dlg(QWidget* dlg) const;

  int is_valid() const { return m_valid; }
  const QRect& get_rect() const { return m_rect; }
  int is_zoomed() const { return m_zoomed; }

 private:
  int m_valid = 0;
  QRect m_rect;
  int m_zoomed = 0;
};

// Resources are the program's own on Linux: there is no resource module to
// switch. Kept as an empty scope for the callers that open one.
class CResHandleMan {
 public:
  CResHandleMan() = default;
  template <class App>
  explicit CResHandleMan(App*) {}
  CResHandleMan(const CResHandleMan&) = delete;
  CResHandleMan& operator=(const CResHandleMan&) = delete;
};

// Font faces of the drawing helpers.
enum font_type { font_arial = 0, font_songti = 1 };

// The families asked for a face name, the faces the installation ships first,
// so the same face is drawn whatever else a machine has installed ("Arial"
// alone lets fontconfig pick any sans face). Names are compared without
// regard to case; an unknown name is asked for as it is.
QStringList font_families_for(const std::string& name);

// A borrowed painter with a pen, a brush and a text colour of the
// borrower's: what the borrower changes is put back when it lets the painter
// go. Lines are drawn as the classic system drew them: from the first point
// up to, but not including, the last one.
class CSuperDC {
 public:
  CSuperDC() = default;
  explicit CSuperDC(QPainter* dc);
  // Lets the painter go (end_attach) when one is attached.
  ~CSuperDC();
  CSuperDC(const CSuperDC&) = delete;
  CSuperDC& operator=(const CSuperDC&) = delete;

  // Remembers the painter with its pen, brush, font and background mode, and
  // takes the size rectangle (0, 0, width, height) from the device it paints
  // on. A painter attached before is let go first; null only lets go.
  void attach(QPainter* dc);
  // Puts the remembered pen, brush, font and background mode back and lets
  // the painter go. Nothing while none is attached.
  void end_attach();

  // A new pen of that colour, width (0: one pixel) and style.
  void set_pen(const QColor& color, int width, Qt::PenStyle style);
  // The given pen as it is; nothing for null.
  void set_pen(const QPen* pen);
  // A new solid brush of that colour.
  void set_brush(const QColor& color);
  // The given brush; nothing for null.
  void set_brush(const QBrush* brush);
  // Nonzero: text and broken lines leave the background as it is; 0: they
  // fill it with the painter's background colour.
  void set_transprent_bk_mode(int on);
  // The colour draw_text writes in (black until set).
  void set_text_color(const QColor& color);
  const QColor& get_text_color() const { return m_text_color; }

  // A cross centred on p in a one-pixel solid pen of that colour: a
  // horizontal and a vertical stroke of 2 x size - 1 pixels each.
  void draw_cross(const QPoint& p, int size, const QColor& color);
  // A line from a up to b with the current pen.
  void draw_line(const QPoint& a, const QPoint& b);
  // Text in the text colour with the painter's font, aligned in the
  // rectangle by the Qt alignment flags; the pen stays as it was.
  void draw_text(const QRect& rect, int flags, const QString& text);

  // The painter (null while none is attached).
  QPainter* dc() const { return m_dc; }
  operator QPainter*() const { return m_dc; }
  // (0, 0, width, height) of the device the painter paints on; empty while
  // none is attached.
  const QRect& get_rect() const { return m_rect; }

  // A font of the face of type (0 "Arial", 1 "宋体", anything else the
  // default face) height pixels high; height 0 or below keeps the default
  // size. Returns 1.
  static int create_font(font_type type, int height, QFont& font);

 private:
  QPainter* m_dc = nullptr;
  QPen m_old_pen;
  QBrush m_old_brush;
  QFont m_old_font;
  Qt::BGMode m_old_bk_mode = Qt::TransparentMode;
  QRect m_rect;
  QColor m_text_color = Qt::black;
};

// Handles the events that are waiting, without waiting for more. 1 when the
// application has been asked to quit: the request stays pending, so that
// the caller's loop (and every later call) sees it and the application's
// own loop ends once the caller returns to it. 0 otherwise, and 0 without
// an application.
int peek_and_pump();

// Text and numbers between widgets and strings. A widget's text is that of a
// line edit, label, button, combo box, spin box or text edit, else its title.
// Every function accepts a null widget and then does nothing (0 or "").
std::string window_to_str(const QWidget* w);
int window_to_int(const QWidget* w);
float window_to_float(const QWidget* w);
// Sets the text only when it differs from the current one.
void set_window_text(QWidget* w, const char* text);
// Enables or disables only when that changes the widget's own state.
void enable_window(QWidget* w, int enable);
// 0 hides; any other command shows (3 maximises a window of its own).
// Only a change of state is applied.
void show_window(QWidget* w, int show);
// 0 unchecked, 1 checked, 2 partly checked (a tristate check box); set only
// when it differs from the current state.
void check_button(QAbstractButton* button, int state);

#include "render/rwnd/rwnd.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QStyleHints>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <cstdlib>

#include "core/log/busywork.h"
#include "platform/gfx/device.h"
#include "render/rwnd/mousetool.h"
#include "render/vport/vport.h"

// The native GL window inside a render window. Its mouse events go to the
// render window's handlers. A double click is recognised here as the second
// press itself, so that a tool sees down, up, double click, up, as it does
// through the widget.
class CRenderSurface : public QWindow {
 public:
  explicit CRenderSurface(CRenderWindow* owner) : owner_(owner) {
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(gfx::context_format());
    // Clicks must not move the keyboard focus away from the widgets.
    setFlag(Qt::WindowDoesNotAcceptFocus, true);
  }

 protected:
  void exposeEvent(QExposeEvent*) override { owner_->on_exposed(); }
  void mousePressEvent(QMouseEvent* e) override {
    const bool dbl = is_double_click(e);
    if (dbl && e->button() == Qt::LeftButton)
      owner_->mouseDoubleClickEvent(e);
    else
      owner_->mousePressEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override { owner_->mouseReleaseEvent(e); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }  // already handled at the press
  void mouseMoveEvent(QMouseEvent* e) override { owner_->mouseMoveEvent(e); }
  void wheelEvent(QWheelEvent* e) override { owner_->wheelEvent(e); }
  // The window system may hand keys to this native window. Its own shortcut
  // check knows nothing of the widgets, so each key is handed on to the
  // focus widget: the keyboard processor and the frame's accelerators see
  // it as they see any other key.
  void keyPressEvent(QKeyEvent* e) override { forward_key(e); }
  // The window's own shortcut check would run an accelerator before the
  // keyboard processor had a say: every key is claimed here and goes on to
  // the focus widget, whose check asks the processor first.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ShortcutOverride) {
      e->accept();
      return true;
    }
    if (e->type() == QEvent::Enter) owner_->update_cursor();
    return QWindow::event(e);
  }
  void keyReleaseEvent(QKeyEvent* e) override { forward_key(e); }

 private:
  void forward_key(QKeyEvent* e) {
    // A key sent (not posted by the window system) to a widget has its
    // shortcuts tried first, as a typed key has.
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != owner_->window()) target = owner_;
    QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->nativeScanCode(), e->nativeVirtualKey(),
                   e->nativeModifiers(), e->text(), e->isAutoRepeat(), ushort(e->count()));
    QCoreApplication::sendEvent(target, &copy);
    e->setAccepted(copy.isAccepted());
  }

  bool is_double_click(const QMouseEvent* e) {
    const QStyleHints* hints = QGuiApplication::styleHints();
    const QPoint p = e->position().toPoint();
    const bool dbl = !last_was_double_ && e->button() == last_button_ &&
                     e->timestamp() - last_time_ < ulong(hints->mouseDoubleClickInterval()) &&
                     std::abs(p.x() - last_pos_.x()) <= hints->mouseDoubleClickDistance() &&
                     std::abs(p.y() - last_pos_.y()) <= hints->mouseDoubleClickDistance();
    last_was_double_ = dbl;
    last_button_ = e->button();
    last_time_ = e->timestamp();
    last_pos_ = p;
    return dbl;
  }

  CRenderWindow* owner_;
  Qt::MouseButton last_button_ = Qt::NoButton;
  ulong last_time_ = 0;
  QPoint last_pos_;
  bool last_was_double_ = false;
};

CRenderWindow::CRenderWindow(QWidget* parent) : QWidget(parent) {
  // The view paints every pixel: no background erase.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  // Focus is taken explicitly, by the left and right buttons only.
  setFocusPolicy(Qt::NoFocus);
  m_surface = new CRenderSurface(this);
  m_container = QWidget::createWindowContainer(m_surface, this);
  m_container->setFocusPolicy(Qt::NoFocus);
  m_container->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_container->setGeometry(rect());
}

CRenderWindow::~CRenderWindow() {
  if (m_view) {
    m_view->m_wnd = nullptr;
    m_view = nullptr;
  }
}

CMouseTool* CRenderWindow::get_mt() { return m_mt_provider ? m_mt_provider() : nullptr; }

void CRenderWindow::apply_repaint(int repaint_bits) {
  if (m_repaint_hook) m_repaint_hook(repaint_bits);
}

QWindow* CRenderWindow::get_present_window() const { return m_surface; }

bool CRenderWindow::is_on_screen() const { return m_surface->isExposed(); }

IRect CRenderWindow::get_client_rect() const { return IRect(0, 0, width(), height()); }

unsigned CRenderWindow::mouse_flags(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
  unsigned f = 0;
  if (b & Qt::LeftButton) f |= MK_LBUTTON;
  if (b & Qt::RightButton) f |= MK_RBUTTON;
  if (b & Qt::MiddleButton) f |= MK_MBUTTON;
  if (m & Qt::ShiftModifier) f |= MK_SHIFT;
  if (m & Qt::ControlModifier) f |= MK_CONTROL;
  return f;
}

namespace {

IPoint point_of(const QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  return IPoint(p.x(), p.y());
}

}  // namespace

int CRenderWindow::is_mouse_in_3d_aera() {
  if (!m_view) return 0;
  const QPoint p = mapFromGlobal(QCursor::pos());
  const IRect& a = m_view->get_3d_aera();
  return p.x() >= a.left && p.x() < a.right && p.y() >= a.top && p.y() < a.bottom ? 1 : 0;
}

void CRenderWindow::update_cursor() {
  CMouseTool* mt = get_mt();
  const std::uint64_t current = mt ? mt->get_serial() : 0;
  // The current tool keeps the cursor it chose.
  if (mt && current == m_cursor_tool) return;
  m_cursor_tool = current;
  if (cursor().shape() == Qt::ArrowCursor && m_surface->cursor().shape() == Qt::ArrowCursor) return;
  m_setting_arrow = true;
  setCursor(Qt::ArrowCursor);
  m_setting_arrow = false;
}

bool CRenderWindow::event(QEvent* e) {
  if (e->type() == QEvent::CursorChange) {
    // A cursor set while a tool is current is that tool's; the native
    // window the pointer is over shows it.
    if (!m_setting_arrow) {
      CMouseTool* mt = get_mt();
      m_cursor_tool = mt ? mt->get_serial() : 0;
    }
    m_surface->setCursor(cursor());
  }
  return QWidget::event(e);
}

void CRenderWindow::paint_view() {
  if (m_view) m_view->on_paint();
}

void CRenderWindow::draw_now() {
  m_draw_pending = false;
  // A large scene takes a while to draw, also when only the window system
  // asked for it (the window exposed again, a new size).
  CBusyWork work;
  paint_view();
}

void CRenderWindow::note_presented() {
  m_draw_pending = false;
  if (!is_on_screen()) return;
  m_drawn_on_screen = true;
  emit drawn_on_screen();
}

void CRenderWindow::on_exposed() {
  // What was drawn there is gone (or has to be shown again): a window that
  // comes onto the screen is drawn there. The toolkit may tell of one
  // exposure twice in a row; the two make one drawing.
  m_drawn_on_screen = false;
  draw_later();
}

void CRenderWindow::draw_later() {
  // Each drawing copies the whole view into the window, and a large scene
  // takes a while to draw: the requests that come while the events waiting
  // now are handled (an update() of the program, the top-level window
  // exposed and all its widgets painted, a new size, the native window's
  // exposure) are answered by one drawing once they are done, or by the
  // view drawn meanwhile.
  if (!is_on_screen() || m_draw_pending) return;
  m_draw_pending = true;
  QTimer::singleShot(0, this, [this]() {
    if (m_draw_pending) draw_now();
  });
}

void CRenderWindow::paintEvent(QPaintEvent*) { draw_later(); }

void CRenderWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  m_container->setGeometry(rect());
  if (window()->isMinimized()) return;
  if (m_view) {
    m_view->update_aera_calculations();
    draw_later();
  }
}

void CRenderWindow::focusInEvent(QFocusEvent* e) { e->accept(); }
void CRenderWindow::focusOutEvent(QFocusEvent* e) { e->accept(); }

void CRenderWindow::def_window_proc(QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonPress: QWidget::mousePressEvent(static_cast<QMouseEvent*>(e)); break;
    case QEvent::MouseButtonRelease: QWidget::mouseReleaseEvent(static_cast<QMouseEvent*>(e)); break;
    case QEvent::MouseMove: QWidget::mouseMoveEvent(static_cast<QMouseEvent*>(e)); break;
    case QEvent::MouseButtonDblClick:
      // A double click of another button than the left one is its press.
      if (static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton)
        mousePressEvent(static_cast<QMouseEvent*>(e));
      else
        e->ignore();
      break;
    default: e->ignore(); break;
  }
}

void CRenderWindow::take_focus() {
  // The native window never takes the keyboard (it would take it from the
  // widgets), so a click on it does not make its window the active one as a
  // click on a widget does: without a window manager to do that, the window
  // would stay inactive and its keys and accelerators go nowhere.
  if (!window()->isActiveWindow()) window()->activateWindow();
  setFocus(Qt::MouseFocusReason);
}

void CRenderWindow::on_left_down(QMouseEvent* e) {
  take_focus();
  def_window_proc(e);
  if (CMouseTool* mt = get_mt()) {
    const long r = mt->v_on_lbutton_down(mouse_flags(e->buttons(), e->modifiers()), point_of(e));
    if (r) apply_repaint(int(r));
  }
  e->accept();
}

void CRenderWindow::on_left_dbclick(QMouseEvent* e) {
  if (CMouseTool* mt = get_mt()) apply_repaint(int(mt->v_on_lbutton_dbclick(mouse_flags(e->buttons(), e->modifiers()), point_of(e))));
  def_window_proc(e);
  e->accept();
}

void CRenderWindow::mousePressEvent(QMouseEvent* e) {
  // What a click starts (a box selection of a large scene, for one) may hold
  // the window a while: the busy cursor says so.
  CBusyWork work;
  const unsigned flags = mouse_flags(e->buttons(), e->modifiers());
  const IPoint pt = point_of(e);
  switch (e->button()) {
    case Qt::LeftButton: on_left_down(e); return;
    case Qt::RightButton:
      if (CMouseTool* mt = get_mt()) apply_repaint(int(mt->v_on_rbutton_down(flags, pt)));
      take_focus();
      def_window_proc(e);
      break;
    case Qt::MiddleButton:
      if (CMouseTool* mt = get_mt()) apply_repaint(int(mt->v_on_mbutton_down(flags, pt)));
      def_window_proc(e);
      break;
    default: def_window_proc(e); break;
  }
  e->accept();
}

void CRenderWindow::mouseReleaseEvent(QMouseEvent* e) {
  CBusyWork work;
  const unsigned flags = mouse_flags(e->buttons(), e->modifiers());
  const IPoint pt = point_of(e);
  switch (e->button()) {
    case Qt::LeftButton:
      if (CMouseTool* mt = get_mt()) {
        // A tool that has nothing to redraw ends the handling here.
        const long r = mt->v_on_lbutton_up(flags, pt);
        if (r) {
          apply_repaint(int(r));
          def_window_proc(e);
        }
      } else {
        def_window_proc(e);
      }
      break;
    case Qt::RightButton:
      if (CMouseTool* mt = get_mt()) apply_repaint(int(mt->v_on_rbutton_up(flags, pt)));
      def_window_proc(e);
      break;
    case Qt::MiddleButton:
      if (CMouseTool* mt = get_mt()) apply_repaint(int(mt->v_on_mbutton_up(flags, pt)));
      def_window_proc(e);
      break;
    default: def_window_proc(e); break;
  }
  e->accept();
}

void CRenderWindow::mouseDoubleClickEvent(QMouseEvent* e) {
  CBusyWork work;
  if (e->button() == Qt::LeftButton)
    on_left_dbclick(e);
  else
    def_window_proc(e);
  e->accept();
}

void CRenderWindow::mouseMoveEvent(QMouseEvent* e) {
  update_cursor();
  if (CMouseTool* mt = get_mt())
    apply_repaint(int(mt->v_on_mouse_move(mouse_flags(e->buttons(), e->modifiers()), point_of(e))));
  def_window_proc(e);
  e->accept();
}

void CRenderWindow::wheelEvent(QWheelEvent* e) {
  if (CMouseTool* mt = get_mt()) {
    // Eighths of a degree: 120 for one notch of a plain wheel.
    const int delta = e->angleDelta().y();
    const short d = short(delta > 32767 ? 32767 : (delta < -32768 ? -32768 : delta));
    const QPoint p = e->position().toPoint();
    apply_repaint(int(mt->v_on_mouse_wheel(mouse_flags(e->buttons(), e->modifiers()), d, IPoint(p.x(), p.y()))));
  }
  e->accept();  // handled in every case
}

/*
 * Qt helpers for wait windows, work handed between threads, dialog positions, painting, event
 * pumping and widget text. CThreadWindow keeps its receiver behind a mutex, because posting and
 * destroying may happen on different threads. CSuperDC saves a painter's settings on attach and
 * writes them back on end_attach, so the two must stay in step. widget_text defines what a
 * widget's text is, both for the functions that read it and for the check set_window_text makes
 * before writing. The setters at the end compare with the present state first, so that a repeated
 * call does not touch the widget.
 */
#include "core/wnd/wnd.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSpinBox>
#include <QTextEdit>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {

QString qs(const char* text) { return QString::fromUtf8(text ? text : ""); }

// The window of a CWaitWindow: white, the text in one centred line, a black
// frame and a grey one 4 pixels inside it.
class WaitWindowWidget : public QWidget {
 public:
  explicit WaitWindowWidget(const std::string& text)
      : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
        m_text(QString::fromStdString(text)) {
    setWindowTitle(QStringLiteral("msg_wnd"));
    // Showing the window must not take the keyboard focus away from the window the user is working
    // in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    CSuperDC::create_font(font_arial, 14, m_font);
    m_font.setStyleStrategy(QFont::PreferAntialias);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QRect r = rect();
    p.fillRect(r, Qt::white);
    p.setFont(m_font);
    p.setPen(Qt::black);
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, m_text);
    p.setBrush(Qt::NoBrush);
    // A one-pixel outline covers one pixel more than the rectangle's width and height. Without the
    // -1 the right and bottom edges would fall outside the widget: at a width of 280 the last
    // column is 279.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    r.adjust(4, 4, -4, -4);
    p.setPen(Qt::gray);
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }

 private:
  QString m_text;
  QFont m_font;
};

}  // namespace

// ---- CWaitWindow ----

CWaitWindow::CWaitWindow(const char* text) : m_text(text ? text : "") {
  QScreen* screen = nullptr;
  // Widgets need a QApplication, not just a QCoreApplication, and must be made on the UI thread.
  // If either is lacking, screen stays null, a message box takes the window's place and get_widget
  // returns null.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) && platform::ui::on_ui_thread())
    screen = QGuiApplication::primaryScreen();
  if (!screen) {
    platform::ui::message_box("waitwnd AfxGetMainWnd return 0");
    return;
  }
  const QRect desk = screen->geometry();
  const int cx = desk.x() + desk.width() / 2;
  const int cy = desk.y() + desk.height() / 2;
  m_window = std::make_unique<WaitWindowWidget>(m_text);
  // Half of 280 by 60 is taken off the centre: on a 1920 by 1080 screen at (0, 0) the centre is
  // (960, 540) and the window's corner (820, 510).
  m_window->setGeometry(cx - 140, cy - 30, 280, 60);
  m_window->show();
  m_window->raise();
  // The caller usually blocks right after: paint now, not when it returns.
  m_window->repaint();
}

// Defined here because deleting m_window needs the complete QWidget, which wnd.h itself only
// declares.
CWaitWindow::~CWaitWindow() = default;

QWidget* CWaitWindow::get_widget() const { return m_window.get(); }

// ---- CThreadWindow ----

struct CThreadWindow::State {
  std::mutex mutex;
  // Read and changed only with the mutex held.
  QObject* receiver = nullptr;
};

CThreadWindow::CThreadWindow() : m_state(std::make_shared<State>()) {}

CThreadWindow::~CThreadWindow() { destroy_thread_window(); }

int CThreadWindow::create_thread_window() {
  destroy_thread_window();
  if (!QCoreApplication::instance()) return 0;
  auto* receiver = new QObject;
  receiver->setObjectName(QStringLiteral("lfd_thread_window"));
  // Locked only after destroy_thread_window has returned: it takes the same mutex, which is not
  // recursive, so calling it under this lock would deadlock.
  std::lock_guard<std::mutex> lock(m_state->mutex);
  m_state->receiver = receiver;
  return 1;
}

// Clears the pointer under the lock before the receiver goes, so a post that comes later finds
// null and returns 0. A QObject may be deleted directly only on its own thread; from another one
// the deletion is left to the receiver's event loop. Calling this again does nothing.
void CThreadWindow::destroy_thread_window() {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  QObject* receiver = m_state->receiver;
  if (!receiver) return;
  m_state->receiver = nullptr;
  // Deleting the receiver drops the work still queued for it.
  if (receiver->thread() == QThread::currentThread())
    delete receiver;
  else
    receiver->deleteLater();
}

// The lock ends with the call, so the pointer is good only as long as the receiver is not
// destroyed meanwhile. Work from other threads should go through post, which holds the lock while
// it uses the receiver.
QObject* CThreadWindow::get_hwnd() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->receiver;
}

int CThreadWindow::post(std::function<void()> fn) const {
  if (!fn) return 0;
  // Held while queuing, so the receiver cannot be deleted under the call.
  std::lock_guard<std::mutex> lock(m_state->mutex);
  if (!m_state->receiver) return 0;
  platform::ui::post(m_state->receiver, std::move(fn));
  return 1;
}

// ---- wnd_pos_rec ----

void wnd_pos_rec::on_close_dlg(QWidget* dlg) {
  if (!dlg) return;
  m_zoomed = dlg->isMaximized() ? 1 : 0;
  // A maximised dialog keeps the rectangle it returns to when restored.
  m_rect = m_zoomed ? dlg->normalGeometry() : dlg->geometry();
  m_valid = 1;
}

void wnd_pos_rec::on_init_dlg(QWidget* dlg) const {
  if (!dlg || !m_valid) return;
  // The rectangle is set before the maximised state, so that a dialog opened maximised still has
  // it to return to when restored.
  if (m_rect.isValid()) dlg->setGeometry(m_rect);
  if (m_zoomed) dlg->setWindowState(dlg->windowState() | Qt::WindowMaximized);
  dlg->update();
}

// ---- fonts ----

QStringList font_families_for(const std::string& name) {
  const QString n = QString::fromUtf8(name.c_str());
  if (n.compare(QLatin1String("arial"), Qt::CaseInsensitive) == 0)
    return {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")};
  // The three spellings lead to one list. The Chinese name is compared exactly, as it has no upper
  // or lower case.
  if (n.compare(QLatin1String("songti"), Qt::CaseInsensitive) == 0 || n == QStringLiteral("宋体") ||
      n.compare(QLatin1String("simsun"), Qt::CaseInsensitive) == 0)
    return {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("宋体"), QStringLiteral("SimSun")};
  return {n};
}

// Builds a fresh font and assigns it at the end, so nothing of the caller's earlier font survives.
// Settings such as the antialiasing of WaitWindowWidget must therefore be made after this call.
int CSuperDC::create_font(font_type type, int height, QFont& font) {
  QFont f;
  switch (type) {
    case font_arial: f.setFamilies(font_families_for("arial")); break;
    case font_songti: f.setFamilies(font_families_for("songti")); break;
    default: break;
  }
  if (height > 0) f.setPixelSize(height);
  f.setWeight(QFont::Normal);
  font = f;
  return 1;
}

// ---- CSuperDC ----

CSuperDC::CSuperDC(QPainter* dc) { attach(dc); }

CSuperDC::~CSuperDC() { end_attach(); }

void CSuperDC::attach(QPainter* dc) {
  // The m_old_ fields hold the settings of one painter. They must be written back before they are
  // overwritten, or the earlier painter would keep the borrower's pen and brush.
  end_attach();
  if (!dc) return;
  m_dc = dc;
  m_old_pen = dc->pen();
  m_old_brush = dc->brush();
  m_old_font = dc->font();
  m_old_bk_mode = dc->backgroundMode();
  const QPaintDevice* device = dc->device();
  m_rect = device ? QRect(0, 0, device->width(), device->height()) : QRect();
}

// Writes to the painter, also when called from the destructor, so the painter must outlive the
// attachment. The text colour is not the painter's and stays for the next one attached.
void CSuperDC::end_attach() {
  if (!m_dc) return;
  m_dc->setPen(m_old_pen);
  m_dc->setBrush(m_old_brush);
  m_dc->setFont(m_old_font);
  m_dc->setBackgroundMode(m_old_bk_mode);
  m_dc = nullptr;
  m_rect = QRect();
}

void CSuperDC::set_pen(const QColor& color, int width, Qt::PenStyle style) {
  if (!m_dc) return;
  // Width 0 makes a cosmetic pen, which stays one pixel wide whatever the painter's scale;
  // negative widths are treated the same.
  m_dc->setPen(QPen(QBrush(color), width > 0 ? width : 0, style));
}

void CSuperDC::set_pen(const QPen* pen) {
  if (m_dc && pen) m_dc->setPen(*pen);
}

void CSuperDC::set_brush(const QColor& color) {
  if (m_dc) m_dc->setBrush(QBrush(color, Qt::SolidPattern));
}

void CSuperDC::set_brush(const QBrush* brush) {
  if (m_dc && brush) m_dc->setBrush(*brush);
}

void CSuperDC::set_transprent_bk_mode(int on) {
  if (m_dc) m_dc->setBackgroundMode(on ? Qt::TransparentMode : Qt::OpaqueMode);
}

void CSuperDC::set_text_color(const QColor& color) { m_text_color = color; }

void CSuperDC::draw_cross(const QPoint& p, int size, const QColor& color) {
  if (!m_dc) return;
  set_pen(color, 1, Qt::SolidLine);
  // The end point lies one pixel beyond the stroke because draw_line leaves it out. With size 3 at
  // x = 10 the line runs from 8 to 13 and covers 8 to 12, five pixels. The pen set above stays in
  // place afterwards.
  draw_line(QPoint(p.x() - size + 1, p.y()), QPoint(p.x() + size, p.y()));
  draw_line(QPoint(p.x(), p.y() - size + 1), QPoint(p.x(), p.y() + size));
}

void CSuperDC::draw_line(const QPoint& a, const QPoint& b) {
  if (!m_dc) return;
  // The line ends one step before b along its longer direction, whichever
  // way it runs; a line to its own first point draws nothing.
  const int dx = b.x() - a.x(), dy = b.y() - a.y();
  const int steps = std::max(std::abs(dx), std::abs(dy));
  if (steps == 0) return;
  // Scales a distance by (steps - 1) / steps to find the last pixel drawn. From (0, 0) to (4, 2)
  // there are 4 steps: 4 becomes 3, and 2 becomes 1.5, rounded to 2, so the line ends at (3, 2).
  // The product is formed in long long because it can exceed an int.
  const auto towards = [steps](int d) {
    const long long num = static_cast<long long>(d) * (steps - 1);
    // Rounded half away from zero, the same both ways.
    return static_cast<int>(num >= 0 ? (2 * num + steps) / (2 * steps) : -((-2 * num + steps) / (2 * steps)));
  };
  const QPoint last(a.x() + towards(dx), a.y() + towards(dy));
  // A line of one step shrinks to its first pixel.
  if (last == a)
    m_dc->drawPoint(a);
  else
    m_dc->drawLine(a, last);
}

void CSuperDC::draw_text(const QRect& rect, int flags, const QString& text) {
  if (!m_dc) return;
  // QPainter writes text in the pen's colour, so the pen is exchanged for the call and then put
  // back for the lines that follow.
  const QPen pen = m_dc->pen();
  m_dc->setPen(m_text_color);
  m_dc->drawText(rect, flags, text);
  m_dc->setPen(pen);
}

// ---- pumping events ----

namespace {

// Holds back the application's quit requests while it is installed, and
// remembers that one came.
class QuitCatcher : public QObject {
 public:
  bool caught = false;

 protected:
  bool eventFilter(QObject* obj, QEvent* e) override {
    // Only a quit sent to the application object is held back; returning true keeps it from being
    // delivered. Other events pass through.
    if (e->type() == QEvent::Quit && obj == QCoreApplication::instance()) {
      caught = true;
      return true;
    }
    return QObject::eventFilter(obj, e);
  }
};

}  // namespace

// A quit goes in a circle: the filter swallows it, the flag reports it, and it is posted anew. The
// next call catches it again, until control is back in the application's own loop, where no filter
// is installed and the quit takes effect.
int peek_and_pump() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return 0;
  if (QThread::currentThread() != app->thread()) {
    // Another thread's events: the application's quit is not seen there.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return 0;
  }
  QuitCatcher catcher;
  app->installEventFilter(&catcher);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Removed before the quit is posted again, and before catcher goes out of scope.
  app->removeEventFilter(&catcher);
  if (!catcher.caught) return 0;
  // Asked again, so the caller's loop and the application's loop end too.
  QCoreApplication::postEvent(app, new QEvent(QEvent::Quit));
  return 1;
}

// ---- text and numbers between widgets and strings ----

namespace {
// The widget must not be null, since the last line uses it; the callers check. The text of a spin
// box includes its prefix and suffix.
QString widget_text(const QWidget* w) {
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
  if (auto* s = qobject_cast<const QAbstractSpinBox*>(w)) return s->text();
  if (auto* t = qobject_cast<const QPlainTextEdit*>(w)) return t->toPlainText();
  if (auto* t = qobject_cast<const QTextEdit*>(w)) return t->toPlainText();
  return w->windowTitle();
}
}  // namespace

std::string window_to_str(const QWidget* w) { return w ? widget_text(w).toStdString() : std::string(); }

// Parses the text as shown: a spin box showing "5 mm" gives 5, but one with a prefix, such as "x
// 5", gives 0.
int window_to_int(const QWidget* w) { return w ? str_to_int(window_to_str(w).c_str()) : 0; }

// Only a point separates decimals, so a widget showing "1,5" gives 1.
float window_to_float(const QWidget* w) { return w ? str_to_float(window_to_str(w).c_str()) : 0.0f; }

void set_window_text(QWidget* w, const char* text) {
  if (!w) return;
  const QString t = qs(text);
  // Setting equal text again would still have effects, such as moving the cursor of a line edit to
  // its end.
  if (widget_text(w) == t) return;
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->setText(t);
  if (auto* l = qobject_cast<QLabel*>(w)) return l->setText(t);
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->setText(t);
  // A combo box that is not editable can only select an entry it already has; a text that matches
  // none leaves the selection alone.
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->isEditable() ? c->setEditText(t) : c->setCurrentText(t);
  // Spin boxes take a number, so text without a leading one sets 0, and the box limits the value
  // to its own range.
  if (auto* s = qobject_cast<QSpinBox*>(w)) return s->setValue(str_to_int(t.toUtf8().constData()));
  if (auto* s = qobject_cast<QDoubleSpinBox*>(w)) return s->setValue(str_to_float(t.toUtf8().constData()));
  if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->setPlainText(t);
  if (auto* x = qobject_cast<QTextEdit*>(w)) return x->setPlainText(t);
  w->setWindowTitle(t);
}

// Asking isEnabled() instead would go wrong under a disabled parent: disabling the child would
// look already done, and the child would come alive together with the parent.
void enable_window(QWidget* w, int enable) {
  if (!w) return;
  // The widget's own state, not the one inherited from a disabled parent.
  const bool enabled = !w->testAttribute(Qt::WA_ForceDisabled);
  if (enabled != (enable != 0)) w->setEnabled(enable != 0);
}

void show_window(QWidget* w, int show) {
  if (!w) return;
  // A child that was never hidden on purpose shows with its parent.
  const bool hidden = w->isWindow() ? w->isHidden()
                                    : w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
  if (show == 0) {
    if (!hidden) w->hide();
  } else if (show == 3 && w->isWindow()) {
    // A visible window that is not maximised yet also comes here. Command 3 for a child widget
    // falls to the next branch, which just shows it.
    if (hidden || !w->isMaximized()) w->showMaximized();
  } else if (hidden) {
    w->show();
  }
}

void check_button(QAbstractButton* button, int state) {
  if (!button) return;
  if (auto* box = qobject_cast<QCheckBox*>(button)) {
    Qt::CheckState want = state == 0 ? Qt::Unchecked : Qt::Checked;
    // Without the tristate check, setCheckState would itself turn a plain box into a tristate one.
    // State 2 on a plain box therefore means checked.
    if (state == 2 && box->isTristate()) want = Qt::PartiallyChecked;
    if (box->checkState() != want) box->setCheckState(want);
    return;
  }
  // Other buttons know two states, so 2 counts as checked here too.
  const bool want = state != 0;
  if (button->isChecked() != want) button->setChecked(want);
}

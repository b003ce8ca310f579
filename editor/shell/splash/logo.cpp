/*
 * Shows a picture in a frameless window of fixed size and closes it after a fade-out. The timer, a
 * left click and Escape go through reject(), Return and Enter through accept(); both run
 * fade_out() before QDialog ends the dialog. StartCloseTimer() sets a deadline on the platform
 * clock, and OnTimer() closes only once that clock has reached it. fade_out() also cancels a
 * pending deadline.
 */
#include "editor/shell/splash/logo.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>

#include "editor/shell/app/app.h"
#include "platform/clock/clock.h"
#include "platform/ui/plaintext.h"

namespace {

// The picture (bitmap 423) is 700 x 333 pixels.
constexpr int kPictureWidth = 700;
constexpr int kPictureHeight = 333;

}  // namespace

CDlgLogo::CDlgLogo(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("dlg_104"));
  m_picture = platform::ui::plain_label(this);
  m_picture->setObjectName(QStringLiteral("ctl_1015"));
  QPixmap pixmap(QStringLiteral(":/bitmaps/423.svg"));
  if (!pixmap.isNull() && pixmap.size() != QSize(kPictureWidth, kPictureHeight))
    pixmap = pixmap.scaled(kPictureWidth, kPictureHeight);
  m_picture->setPixmap(pixmap);
  m_picture->setGeometry(0, 0, kPictureWidth, kPictureHeight);
  // Clicks on the picture reach the window's filter like clicks on the window.
  m_picture->installEventFilter(this);
  set_opacity(255);
  // The window takes the picture's size and stands in the middle of the screen.
  setFixedSize(kPictureWidth, kPictureHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->availableGeometry();
    // The halves are integers: on a 1920 x 1080 area at the origin the centre is (959, 539), so
    // the window goes to (609, 373).
    move(s.center() - QPoint(kPictureWidth / 2, kPictureHeight / 2));
  }
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, [this]() { OnTimer(CLOSE_TIMER); });
}

CDlgLogo::~CDlgLogo() = default;

void CDlgLogo::StartCloseTimer(int ms) {
  m_deadline = platform::clock::now_ms() + static_cast<std::uint64_t>(ms > 0 ? ms : 0);
  m_deadline_set = true;
  m_timer.start(ms > 0 ? ms : 0);
}

void CDlgLogo::OnTimer(int id) {
  // A tick that arrives after fade_out() has cleared the deadline is ignored.
  if (id != CLOSE_TIMER || !m_deadline_set) return;
  const std::uint64_t now = platform::clock::now_ms();
  if (now < m_deadline) {
    // The timer ran early against the clock: wait for the rest.
    const std::uint64_t rest = m_deadline - now;
    // The cap keeps the cast within int; a rest of 150000 ms is waited out as 60000, 60000 and
    // 30000.
    m_timer.start(static_cast<int>(rest > 60000 ? 60000 : rest));
    return;
  }
  m_timer.stop();
  m_deadline_set = false;
  reject();
}

void CDlgLogo::accept() {
  if (m_closing) return;
  fade_out();
  QDialog::accept();
}

void CDlgLogo::reject() {
  if (m_closing) return;
  fade_out();
  QDialog::reject();
}

void CDlgLogo::set_opacity(int alpha) { setWindowOpacity(alpha / 255.0); }

void CDlgLogo::fade_out() {
  // While this is set, a nested accept() or reject() returns at once, so the fade cannot start
  // twice.
  m_closing = true;
  m_timer.stop();
  m_deadline_set = false;
  m_fade_steps.clear();
  for (int k = 25; k >= 0; --k) {
    // Integer division rounds down: 255, 244, 234 and so on to 0, 26 steps in all.
    const int alpha = 255 * k / 25;
    m_fade_steps.push_back(alpha);
    set_opacity(alpha);
  }
  // The main window repaints where the splash stood.
  if (QWidget* main = AfxGetApp() ? AfxGetApp()->GetMainWnd() : nullptr) main->update();
  m_closing = false;
}

bool CDlgLogo::eventFilter(QObject* obj, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    reject();
    // Consuming the press keeps it from travelling on to mousePressEvent() and rejecting a second
    // time.
    return true;
  }
  return QDialog::eventFilter(obj, e);
}

void CDlgLogo::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    reject();
    return;
  }
  QDialog::mousePressEvent(e);
}

void CDlgLogo::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Escape: reject(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: accept(); return;
    default: e->accept(); return;  // other keys do nothing
  }
}

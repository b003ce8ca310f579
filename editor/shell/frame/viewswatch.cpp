#include "editor/shell/frame/viewswatch.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include "core/log/busywork.h"
#include "editor/shell/app/app.h"
#include "editor/shell/frame/childview.h"
#include "editor/shell/frame/mainframe.h"

bool AreViewsDrawn() {
  if (!g_mainframe || !g_world) return false;
  const auto views = g_mainframe->GetViews();
  if (views.empty()) return false;
  for (CChildView* v : views)
    if (!v->get_view() || !v->is_drawn()) return false;
  return true;
}

namespace {

// Looks at the views whenever one of them has been drawn on the screen (a
// queued look: the drawing is over by then), and every 100 milliseconds
// besides, for the time limit.
class CViewsDrawnWatch : public QObject {
 public:
  CViewsDrawnWatch(std::function<void(bool)> done, int limit_ms) : m_done(std::move(done)), m_limit_ms(limit_ms) {
    m_fallback.setInterval(100);
    connect(&m_fallback, &QTimer::timeout, this, &CViewsDrawnWatch::check);
    m_elapsed.start();
    for (CChildView* v : g_mainframe->GetViews())
      connect(v, &CRenderWindow::drawn_on_screen, this, &CViewsDrawnWatch::one_drawn, Qt::QueuedConnection);
    m_fallback.start();
  }

 private:
  void one_drawn() {
    m_elapsed.restart();
    check();
  }
  void check() {
    if (m_finished) return;
    if (AreViewsDrawn())
      finish(true);
    else if (m_elapsed.elapsed() > m_limit_ms)
      finish(false);
  }
  void finish(bool ok) {
    m_finished = true;
    m_fallback.stop();
    auto done = m_done;
    deleteLater();
    done(ok);
  }

  std::function<void(bool)> m_done;
  int m_limit_ms;
  QTimer m_fallback;
  QElapsedTimer m_elapsed;
  bool m_finished = false;
};

}  // namespace

QObject* WhenViewsDrawn(std::function<void(bool)> done, int limit_ms) {
  if (AreViewsDrawn() || !g_mainframe) {
    done(AreViewsDrawn());
    return nullptr;
  }
  return new CViewsDrawnWatch(std::move(done), limit_ms);
}

void WaitForViewsDrawn(int limit_ms) {
  if (!g_mainframe || !g_world || !g_mainframe->isVisible() || g_mainframe->isMinimized()) return;
  if (AreViewsDrawn()) return;
  // The views' drawing is part of the work that brought them: it keeps the
  // busy cursor, and the user's input waits for its end.
  CBusyWork::WaitsAreWork waiting;
  QEventLoop loop;
  bool over = false;
  QPointer<QObject> watch = WhenViewsDrawn(
      [&](bool) {
        over = true;
        loop.quit();
      },
      limit_ms);
  if (!over) loop.exec(QEventLoop::ExcludeUserInputEvents);
  delete watch.data();
}

// Helpers shared by the editor's GUI tests.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace studiotest {

// Runs the event loop the way the program does (waiting for events, so the
// idle passes run) until pred() holds or timeout_ms passes. A 10 ms timer
// keeps every wait short.
inline bool spin_until(const std::function<bool()>& pred, int timeout_ms = 5000) {
  QTimer tick;
  tick.start(10);
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Runs fn on the modal dialog of type D once it shows (a modal dialog's
// exec() keeps the test's own code from running until it ends). A dialog
// that never shows is a failure once the event loop has waited about ten
// seconds for it.
template <class D>
void when_modal(std::function<void(D*)> fn) {
  auto* timer = new QTimer;
  auto ticks = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, fn, ticks]() {
    auto* dlg = qobject_cast<D*>(QApplication::activeModalWidget());
    if (dlg && dlg->isVisible()) {
      timer->stop();
      timer->deleteLater();
      fn(dlg);
    } else if (++*ticks > 1000) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "the dialog did not show";
    }
  });
  timer->start(10);
}

}  // namespace studiotest

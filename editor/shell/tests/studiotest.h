// Helpers shared by the editor's GUI tests.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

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

}  // namespace studiotest

// Reaching a modal dialog from a test: its exec() keeps the test's own code
// from running until it ends, so the test hands over what to do with it.
#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace lftest {

// Runs fn on the modal dialog of type D once it shows. A dialog that never
// shows is a failure once the event loop has waited about ten seconds for it.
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

}  // namespace lftest

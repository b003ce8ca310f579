// Reaching a modal dialog from a test: its exec() keeps the test's own code
// from running until it ends, so the test hands over what to do with it.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "testsupport/testsupport.h"

namespace lftest {

// Runs fn on the modal dialog of type D once it shows. A dialog that never
// shows is a failure once the event loop has waited for it as long as any
// state wait does.
template <class D>
void when_modal(std::function<void(D*)> fn) {
  auto* timer = new QTimer;
  auto waited = std::make_shared<QElapsedTimer>();
  waited->start();
  QObject::connect(timer, &QTimer::timeout, [timer, fn, waited]() {
    auto* dlg = qobject_cast<D*>(QApplication::activeModalWidget());
    if (dlg && dlg->isVisible()) {
      timer->stop();
      timer->deleteLater();
      fn(dlg);
    } else if (waited->hasExpired(kStateWaitMs)) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "the dialog did not show";
    }
  });
  timer->start(10);
}

}  // namespace lftest

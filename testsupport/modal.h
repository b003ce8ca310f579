// Reaching a modal dialog from a test: its exec() keeps the test's own code
// from running until it ends, so the test hands over what to do with it.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QString>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/testsupport.h"

namespace lftest {

// Runs fn on the modal dialog of type D (with `name`, the one of that
// objectName) once it shows. A dialog that never shows is a failure once the
// event loop has waited for it as long as any state wait does.
template <class D>
void when_modal(std::function<void(D*)> fn, const QString& name = QString()) {
  auto* timer = new QTimer;
  auto waited = std::make_shared<QElapsedTimer>();
  waited->start();
  QObject::connect(timer, &QTimer::timeout, [timer, fn, name, waited]() {
    auto* dlg = qobject_cast<D*>(QApplication::activeModalWidget());
    if (dlg && dlg->isVisible() && (name.isEmpty() || dlg->objectName() == name)) {
      timer->stop();
      timer->deleteLater();
      fn(dlg);
    } else if (waited->hasExpired(kStateWaitMs)) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << (name.isEmpty() ? std::string("the dialog") : name.toStdString()) << " did not show";
    }
  });
  timer->start(10);
}

// Runs fn on the modal dialog named `name` once it shows.
inline void when_modal(const QString& name, std::function<void(QDialog*)> fn) {
  when_modal<QDialog>(std::move(fn), name);
}

// Chooses an entry of the pop-up menu that shows next as a user does with
// the keyboard: each entry of `path` but the last opens its sub-menu (the
// arrow key right), the last is chosen (Enter). A menu or entry that never
// shows is a failure once the event loop has waited for it as long as any
// state wait does.
inline void when_popup_choose(std::vector<QString> path) {
  auto* timer = new QTimer;
  auto waited = std::make_shared<QElapsedTimer>();
  auto step = std::make_shared<std::size_t>(0);
  waited->start();
  QObject::connect(timer, &QTimer::timeout, [timer, path, waited, step]() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QAction* entry = nullptr;
    if (menu && menu->isVisible())
      for (QAction* a : menu->actions())
        if (a->text() == path[*step]) entry = a;
    if (!entry) {
      if (waited->hasExpired(kStateWaitMs)) {
        timer->stop();
        timer->deleteLater();
        ADD_FAILURE() << "no menu showed \"" << path[*step].toStdString() << "\"";
      }
      return;
    }
    menu->setActiveAction(entry);
    if (++*step < path.size()) {
      QTest::keyClick(menu, Qt::Key_Right);
      return;
    }
    timer->stop();
    timer->deleteLater();
    QTest::keyClick(menu, Qt::Key_Return);
  });
  timer->start(10);
}

}  // namespace lftest

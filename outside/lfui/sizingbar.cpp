#include "outside/lfui/sizingbar.h"

#include <QHBoxLayout>
#include <QMainWindow>

CSizingControlBar::CSizingControlBar(QWidget* parent) : QDockWidget(parent) {
  setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable |
              QDockWidget::DockWidgetClosable);
}

bool CSizingControlBar::create(const std::string& name, QMainWindow* frame, QSize default_size, bool gripper,
                               int id) {
  const QString n = QString::fromStdString(name);
  setObjectName(n);
  setWindowTitle(n);
  if (frame && parentWidget() != frame) setParent(frame);
  set_default_size(default_size);
  set_gripper(gripper);
  id_ = id;
  return true;
}

void CSizingControlBar::set_default_size(QSize size) {
  default_size_ = size;
  updateGeometry();
}

void CSizingControlBar::set_gripper(bool gripper) {
  gripper_ = gripper;
  if (gripper) {
    QWidget* old = titleBarWidget();
    setTitleBarWidget(nullptr);
    delete old;
  } else if (!titleBarWidget()) {
    // An empty title: no strip. Its empty layout makes it ask for no
    // height (a widget without one asks for -1, which the bar would take
    // off its content's least height).
    auto* title = new QWidget(this);
    new QHBoxLayout(title);
    title->layout()->setContentsMargins(0, 0, 0, 0);
    setTitleBarWidget(title);
  }
}

QSize CSizingControlBar::sizeHint() const {
  return default_size_.isValid() ? default_size_ : QDockWidget::sizeHint();
}

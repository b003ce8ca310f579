#include "outside/lfui/sizingbar.h"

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
    setTitleBarWidget(new QWidget(this));  // an empty title: no strip
  }
}

QSize CSizingControlBar::sizeHint() const {
  return default_size_.isValid() ? default_size_ : QDockWidget::sizeHint();
}

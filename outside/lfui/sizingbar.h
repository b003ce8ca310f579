// CSizingControlBar: a dockable bar the user can resize, float and dock on
// the frame's sides; a QDockWidget that asks for a default size. The bar's
// content is its widget (setWidget), which follows the bar's size.
#pragma once

#include <QDockWidget>
#include <QSize>
#include <string>

class QMainWindow;

class CSizingControlBar : public QDockWidget {
  Q_OBJECT

 public:
  explicit CSizingControlBar(QWidget* parent = nullptr);

  // name: the object name (kept in saved layouts) and the title. Without a
  // gripper the bar shows no title strip. id: the bar's number for its
  // owner. Returns true.
  bool create(const std::string& name, QMainWindow* frame, QSize default_size, bool gripper, int id);

  void set_default_size(QSize size);
  QSize default_size() const { return default_size_; }
  void set_gripper(bool gripper);
  bool has_gripper() const { return gripper_; }
  int bar_id() const { return id_; }

  QSize sizeHint() const override;

 private:
  QSize default_size_;
  bool gripper_ = true;
  int id_ = 0;
};

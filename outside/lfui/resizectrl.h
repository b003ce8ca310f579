// CResizeCtrl: makes a dialog resizable: a size grip in its corner and a
// smallest size it can be dragged to. The dialog lays out its own controls
// when its size changes.
#pragma once

#include <QSize>

class QDialog;

class CResizeCtrl {
 public:
  // grip non-zero shows the size grip; min_width is the smallest width
  // (the height keeps two thirds of it until SetMinimumTrackingSize).
  int Create(QDialog* dlg, int grip, int min_width);
  void SetGripEnabled(bool on);
  void SetMinimumTrackingSize(const QSize& size);
  QDialog* GetDialog() const { return m_dlg; }

 private:
  QDialog* m_dlg = nullptr;
};

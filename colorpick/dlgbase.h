// What the picker's three dialogs share: a QDialog laid out in dialog units
// of its own font, whose events go to one of gColorPicker's dialog
// procedures, and builders for the kinds of controls they hold.
#pragma once

#include <QDialog>
#include <QFont>

#include "colorpick/colorpick.h"

class QLabel;
class QLineEdit;
class QRadioButton;
class QGroupBox;

class c_pickdialog : public QDialog {
  Q_OBJECT
 public:
  using Proc = int (c_colorpick::*)(QWidget*, int, const cp_msgdata&);

  // w x h dialog units of the font (family, points), with the caption.
  c_pickdialog(QWidget* parent, Proc proc, const char* family, int points, int w, int h, const char* caption);

  // Hands an event to the dialog procedure of gColorPicker.
  int send(int msg, const cp_msgdata& d = {});

  // Controls placed in dialog units; each is named "ctl_<id>" (id 0: no name).
  c_canvas* add_canvas(unsigned id, int x, int y, int w, int h);
  c_ownerbutton* add_button(unsigned id, const char* text, int x, int y, int w, int h);
  QRadioButton* add_radio(unsigned id, const char* text, int x, int y, int w, int h, QWidget* in = nullptr);
  QLabel* add_label(unsigned id, const char* text, int x, int y, int w, int h);
  QLineEdit* add_edit(unsigned id, int x, int y, int w, int h);
  QGroupBox* add_group(const char* text, int x, int y, int w, int h);
  QRect dlu_rect(int x, int y, int w, int h) const;

 protected:
  void reject() override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* obj, QEvent* e) override;

 private:
  Proc proc_;
  QFont font_;
};

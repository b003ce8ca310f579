// Dialog 116 "Setup": the add-colour dialog's colour space and the basic
// palette's saturation set. Its events go to gColorPicker.proc3.
#pragma once

#include "colorpick/dlgbase.h"

class c_setupdlg : public c_pickdialog {
  Q_OBJECT
 public:
  explicit c_setupdlg(QWidget* parent);
};

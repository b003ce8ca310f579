// Dialog 155 "选择颜色": the 64 basic and 16 custom colour cells, the chosen
// colour swatch, the saturation radios and the buttons that open the
// add-colour and setup dialogs. Its events go to gColorPicker.proc1.
#pragma once

#include "colorpick/dlgbase.h"

class c_choosedlg : public c_pickdialog {
  Q_OBJECT
 public:
  explicit c_choosedlg(QWidget* parent);
};

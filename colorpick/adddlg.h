// Dialog 156 "Add Color": the spectrum of two channels, the bar of the
// third, the H/S/V (or H/L/S) and R/G/B edits with their channel radios, the
// initial and current swatches, Pick and Reset. Modeless over the choose
// dialog; its events go to gColorPicker.proc2.
#pragma once

#include "colorpick/dlgbase.h"

class c_adddlg : public c_pickdialog {
  Q_OBJECT
 public:
  explicit c_adddlg(QWidget* parent);
};

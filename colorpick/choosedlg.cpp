/*
 * Lays out the choose-colour dialog and gives the base class proc1 as the handler of its events.
 */
#include "colorpick/choosedlg.h"

c_choosedlg::c_choosedlg(QWidget* parent)
    : c_pickdialog(parent, &c_colorpick::proc1, "Tahoma", 8, 275, 154, "选择颜色") {
  setObjectName(QStringLiteral("dlg_%1").arg(IDD_CHOOSE));
  add_label(0, "Basic Colors:", 10, 3, 80, 8);
  add_label(0, "Custom Colors:", 10, 81, 80, 8);
  for (int k = 0; k < 80; ++k) {
    // Cells 0 to 63 fill four rows of 16, and 64 to 79 the custom row: k = 70 gives row 4, column
    // 6, so x = 106 and y = 91.
    const int row = k < 64 ? k / 16 : 4;
    const int col = k % 16;
    static const int row_y[5] = {13, 29, 45, 61, 91};
    add_canvas(gColorPicker.cell_ids[k], 10 + 16 * col, row_y[row], 15, 15);
  }
  add_canvas(IDC_CHOSEN, 150, 135, 23, 15);
  add_button(1, "OK", 183, 135, 40, 15);
  add_button(2, "Cancel", 225, 135, 40, 15);
  add_button(IDC_ADD_CUSTOM, "Add Custom Colors...", 10, 110, 80, 15);
  add_button(IDC_SETUP, "Setup", 225, 110, 40, 15);
  add_radio(IDC_SAT_LOW, "25%", 10, 140, 36, 10);
  add_radio(IDC_SAT_MID, "50%", 50, 140, 36, 10);
  add_radio(IDC_SAT_HIGH, "75%", 90, 140, 36, 10);
}

/*
 * Lays out the Setup dialog: two pairs of radio buttons, each pair in its own group box, so one
 * pair's choice leaves the other's alone, plus OK and Cancel as ids 1 and 2.
 */
#include "colorpick/setupdlg.h"

#include <QGroupBox>

c_setupdlg::c_setupdlg(QWidget* parent)
    : c_pickdialog(parent, &c_colorpick::proc3, "MS Sans Serif", 8, 150, 106, "Setup") {
  setObjectName(QStringLiteral("dlg_%1").arg(IDD_SETUP));
  QGroupBox* space = add_group("Color Space:", 7, 5, 136, 38);
  add_radio(IDC_SETUP_HSV, "HSV Model", 15, 18, 60, 12, space);
  add_radio(IDC_SETUP_HLS, "HLS Model", 80, 18, 60, 12, space);
  QGroupBox* sat = add_group("Palette Saturation:", 7, 47, 136, 34);
  add_radio(IDC_SETUP_SET0, "25%  50%  75%", 15, 60, 60, 12, sat);
  add_radio(IDC_SETUP_SET1, "40%  50%  60%", 80, 60, 60, 12, sat);
  add_button(1, "OK", 40, 86, 46, 15);
  add_button(2, "Cancel", 93, 86, 46, 15);
}

#include "colorpick/adddlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>

c_adddlg::c_adddlg(QWidget* parent)
    : c_pickdialog(parent, &c_colorpick::proc2, "MS Sans Serif", 8, 274, 130, "Add Color") {
  setObjectName(QStringLiteral("dlg_%1").arg(IDD_ADDCOLOR));
  // Drags follow the mouse with no button state to rely on.
  setMouseTracking(true);
  c_canvas* spectrum = add_canvas(IDC_SPECTRUM, 10, 11, 120, 120);
  add_label(0, "Spectrum", 10, 2, 60, 8);
  c_canvas* bar = add_canvas(IDC_ADJUST, 136, 11, 20, 120);
  QLabel* adjust = add_label(0, "Adjust", 134, 2, 30, 8);
  // The spectrum and the bar are drawn in pixels, whatever the font.
  spectrum->setGeometry(QRect(spectrum->pos(), QSize(180, 180)));
  bar->setGeometry(QRect(QPoint(spectrum->geometry().right() + 1 + 16, bar->y()), QSize(30, 180)));
  adjust->move(bar->x(), adjust->y());
  adjust->resize(std::max(adjust->width(), adjust->sizeHint().width()), adjust->height());
  // The column of swatches and values starts right of the bar, and right of
  // the bar's caption where a large font makes that wider than the bar.
  const int col = std::max(bar->geometry().right() + 24, adjust->x() + adjust->sizeHint().width() + 12);
  auto at = [&](int x_units) { return col + dlu_rect(x_units, 0, 0, 0).x(); };
  auto place = [&](QWidget* w, int x_units) { w->move(at(x_units), w->y()); };

  place(add_label(0, "Original / Curent", 0, 2, 110, 8), 0);
  place(add_canvas(IDC_INITIAL, 0, 11, 51, 20), 0);
  place(add_canvas(IDC_CURRENT, 0, 11, 51, 20), 51);

  struct Row {
    unsigned label, edit, radio;
    const char* text;
    int y;
    int x;
  };
  const Row rows[] = {
      {0, IDC_EDIT_H, IDC_CHANNEL_FIRST + 0, "H:", 38, 0},
      {0, IDC_EDIT_S, IDC_CHANNEL_FIRST + 1, "S:", 54, 0},
      {IDC_VALUE_LABEL, IDC_EDIT_V, IDC_CHANNEL_FIRST + 2, "V:", 70, 0},
      {0, IDC_EDIT_R, IDC_CHANNEL_FIRST + 3, "R:", 38, 54},
      {0, IDC_EDIT_G, IDC_CHANNEL_FIRST + 4, "G:", 54, 54},
      {0, IDC_EDIT_B, IDC_CHANNEL_FIRST + 5, "B:", 70, 54},
  };
  for (const Row& r : rows) {
    place(add_label(r.label, r.text, 0, r.y + 2, 10, 8), r.x);
    place(add_edit(r.edit, 0, r.y, 26, 12), r.x + 10);
    place(add_radio(r.radio, "", 0, r.y + 1, 12, 10), r.x + 38);
  }
  place(add_button(IDC_PICK, "Pick", 0, 107, 50, 15), 0);
  place(add_button(IDC_RESET, "Reset", 0, 107, 50, 15), 54);
  setFixedSize(at(110), std::max(height(), spectrum->geometry().bottom() + 12));
}

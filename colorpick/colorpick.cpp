/*
 * Runs a colour picker whose three dialogs share one c_colorpick: proc1 serves the choose dialog,
 * proc2 the modeless add-colour dialog and proc3 the setup dialog. pop_color_picker passes a
 * request to an installed handler, or else runs the choose dialog and writes the colour back on
 * OK. In the add-colour dialog, mouse positions and typed numbers go through updatecurrent, which
 * keeps the colour, its components, the marker positions and the edits in step. add_state links
 * the two windows: 0 is closed, 1 open, and 2 just closed, when proc1 still has to re-enable its
 * buttons.
 */
#include "colorpick/colorpick.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>

#include <climits>
#include <cstdio>
#include <string>

#include "colorpick/adddlg.h"
#include "colorpick/choosedlg.h"
#include "colorpick/setupdlg.h"
#include "platform/ui/fittexts.h"

c_colorpick gColorPicker;

namespace {

// A function-local static exists from its first use, so a handler can be installed even while
// other globals are still being constructed.
ColorPickerHandler& pop_handler() {
  static ColorPickerHandler h;
  return h;
}

// The owner-drawn buttons of the three dialogs (one dialog of each kind
// exists at a time). Made at first use: a pixmap needs the application,
// which does not exist yet when the library is loaded.
struct DialogButtons {
  // In the order proc1 attaches them: OK, Cancel, Add Custom Colors, Setup.
  c_button choose[4];
  c_button add[2];
  c_button setup[2];
};
DialogButtons& buttons() {
  static DialogButtons b;
  return b;
}

// Indexed by paletteset, then by satchoice - 1. The percentages must match the saturations in
// setpalette().
const char* const kSatTexts[2][3] = {{"25%", "50%", "75%"}, {"40%", "50%", "60%"}};

// Byte of a 0..1 component by truncation, saturated.
int trunc255(float f) {
  // Written as a negated comparison so that a NaN also ends as 0 and never reaches the cast. 0.5
  // gives 127.5 and so 127.
  if (!(f > 0.0f)) return 0;
  const float v = f * 255.0f;
  return v >= 255.0f ? 255 : static_cast<int>(v);
}

// Marker and bar positions run from 0 to 180 inclusive, so that 180 / 180 reaches a full 1.0.
int clamp180(int v) { return v < 0 ? 0 : (v > 180 ? 180 : v); }

// Decimal text to an int the way the edits read it: leading blanks, a sign,
// digits; anything else ends the number, no number is 0, and a number past
// the int range stops at its end instead of wrapping.
int parse_int(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > INT_MAX) {
      // One past INT_MAX is enough to hold either overflow: as it stands it is cut to INT_MAX
      // below, and negated it is exactly INT_MIN. Stopping here also keeps v itself from
      // overflowing on a long row of digits.
      v = static_cast<long long>(INT_MAX) + 1;
      break;
    }
  }
  if (neg) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// The marker: an 8 x 8 cross with an open centre.
bool marker_cross(int x, int y) {
  const bool mid_x = x == 3 || x == 4, mid_y = y == 3 || y == 4;
  return (mid_x && (y < 2 || y > 5)) || (mid_y && (x < 2 || x > 5));
}

// The light marker is a white cross on black, the dark one a black cross on white. draw_spectrum()
// combines each with its own formula, in which the marker's background leaves the picture
// unchanged.
QImage make_marker(bool light) {
  QImage m(8, 8, QImage::Format_RGB32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) m.setPixel(x, y, (marker_cross(x, y) == light) ? 0xFFFFFFFFu : 0xFF000000u);
  return m;
}

}  // namespace

// Returns the handler that was installed before, so a caller can put it back later. An empty
// handler brings back the built-in dialog.
ColorPickerHandler set_color_picker_handler(ColorPickerHandler handler) {
  ColorPickerHandler old = std::move(pop_handler());
  pop_handler() = std::move(handler);
  return old;
}

// ---------------------------------------------------------------- state

c_colorpick::c_colorpick() {
  // The palette and the ids come first, because chosen and selected are read from them below.
  setpalette();
  initnames();
  for (int k = 0; k < 14; ++k) custom[k] = 0x808080;
  custom[14] = 0x000000;
  custom[15] = 0xFFFFFF;
  chosen = basic[0];
  selected = cell_ids[0];
}

void c_colorpick::initnames() {
  // The ids leave a gap of one after the fifth cell: k = 4 has IDC_FIRST_CELL + 4, k = 5 has
  // IDC_FIRST_CELL + 6. Going from an id back to a cell therefore takes cell_of(), not a
  // subtraction.
  for (int k = 0; k < 80; ++k) cell_ids[k] = k < 5 ? IDC_FIRST_CELL + k : IDC_FIRST_CELL + 1 + k;
}

// Gives 0 to 63 for a basic cell, 64 to 79 for a custom one, and -1 for an id that is no cell.
int c_colorpick::cell_of(unsigned id) const {
  for (int k = 0; k < 80; ++k)
    if (cell_ids[k] == id) return k;
  return -1;
}

// Fills the basic cells from one saturation, chosen by satchoice within the current set; a
// satchoice other than 1 or 3 means 0.5. Columns step the hue by 22.5 degrees, from 0 to 337.5,
// and the rows take the values 1.0, 0.8, 0.6 and 0.4.
void c_colorpick::setpalette() {
  float s = 0.5f;
  if (paletteset == 1) {
    s = satchoice == 1 ? 0.4f : (satchoice == 3 ? 0.6f : 0.5f);
  } else {
    s = satchoice == 1 ? 0.25f : (satchoice == 3 ? 0.75f : 0.5f);
  }
  float v = 1.0f;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 16; ++c) basic[16 * r + c] = hsv_to_rgb(22.5f * static_cast<float>(c), s, v);
    v = v - 0.2f;
  }
}

// Must follow a change of satchoice or paletteset: the selected cell stays the same, but its
// colour may have changed, so chosen is read again. If selected is no cell, chosen stays as it
// was.
void c_colorpick::updateselect() {
  setpalette();
  const int k = cell_of(selected);
  if (k >= 0) chosen = cell_color(k);
}

// Flags other than 1 are stored as 0, so the rest of the code deals with two values.
void c_colorpick::setinfo(const _colornfo& info) {
  for (int k = 0; k < 16; ++k) custom[k] = info.custom[k];
  colorspace = info.colorspace == 1 ? 1 : 0;
  paletteset = info.paletteset == 1 ? 1 : 0;
}

void c_colorpick::getinfo(_colornfo& info) const {
  for (int k = 0; k < 16; ++k) info.custom[k] = custom[k];
  info.colorspace = colorspace;
  info.paletteset = paletteset;
}

// With a custom cell selected, current replaces that cell and also becomes chosen and initial.
// Otherwise it goes into the slot after last_custom, and chosen stays as it is.
void c_colorpick::addnewcolor() {
  const int k = cell_of(selected);
  if (k >= 64) {
    const int slot = k - 64;
    chosen = initial = custom[slot] = current;
    last_custom = slot;
    return;
  }
  // Appending cycles through the 16 slots, also after a custom cell set
  // last custom to 15.
  const int slot = (last_custom + 1) % 16;
  custom[slot] = current;
  // Storing -1 after slot 15 makes the next append land in slot 0. The modulo above covers the
  // other way to the end: last_custom = 15 gives 16 % 16 = 0.
  last_custom = slot == 15 ? -1 : slot;
}

// ---------------------------------------------------------------- pop

int c_colorpick::pop_color_picker(QWidget* parent, COLORREF& color) {
  // The handler is called through a copy, so it may install another handler while it runs without
  // destroying itself.
  if (ColorPickerHandler h = pop_handler()) return h(parent, color);
  return run_choose_dialog(parent, color);
}

int c_colorpick::run_choose_dialog(QWidget* parent, COLORREF& color) {
  int result = 0;
  {
    // The inner scope destroys the dialog, and with it an add-colour child, before the shared
    // state that points to that child is cleared.
    c_choosedlg dlg(parent);
    dlg.send(CPM_INITDIALOG);
    result = dlg.exec();
  }
  // An add-colour dialog still open went with its owner.
  close_add_dialog_with_owner();
  // A result of 1 is OK. Any other way out leaves the caller's color untouched.
  if (result != 1) return 0;
  color = chosen;
  return 1;
}

void c_colorpick::close_add_dialog_with_owner() {
  light_marker = QImage();
  dark_marker = QImage();
  add_dlg = nullptr;
  // Set to 0 and not 2, since no choose dialog is left to re-enable. A 2 left here would make
  // proc1 swallow the CPM_INITDIALOG of the next choose dialog.
  add_state = 0;
  if (drag_spectrum || drag_bar) clickpick_DE();
}

// ---------------------------------------------------------------- choose dialog

void c_colorpick::draw_palette(QWidget* dlg) {
  if (!dlg) return;
  for (int k = 0; k < 80; ++k) c_control::set_color(dlg, cell_ids[k], cell_color(k));
  c_control::set_color(dlg, IDC_CHOSEN, chosen);
  dlg->update();  // the selection frames
}

// The frames lie one pixel outside the cells. The previous cell is framed in the button colours
// first and the selected one in black last, so the black frame wins when both are the same cell.
void c_colorpick::draw_selframe(QWidget* dlg, QPainter& p) {
  if (QWidget* prev = dlg_item(dlg, previous)) {
    QRect r = prev->geometry();
    c_windraw::inflate_rect(r, 1, 1);
    c_windraw::draw_rect(p, r, sys_color(COLOR_BTNSHADOW), sys_color(COLOR_BTNHIGHLIGHT));
  }
  if (QWidget* sel = dlg_item(dlg, selected)) {
    QRect r = sel->geometry();
    c_windraw::inflate_rect(r, 1, 1);
    c_windraw::draw_rect(p, r, 0, 0);
  }
}

// The id must belong to a cell, because the result of cell_of() is used as an index unchecked;
// both callers in proc1 make sure of it. An open add-colour dialog takes the clicked colour over
// as its current one.
void c_colorpick::apply_cell_click(QWidget* dlg, unsigned id) {
  previous = selected;
  selected = id;
  chosen = cell_color(cell_of(id));
  draw_palette(dlg);
  if (add_state == 1 && add_dlg) {
    current = chosen;
    updatecurrent(1);
    repaint_add_dialog();
  }
}

int c_colorpick::proc1(QWidget* dlg, int msg, const cp_msgdata& d) {
  // proc2 sets 2 when the add-colour dialog closes. The next event to get here, whatever its kind,
  // is used up for enabling the two buttons again.
  if (add_state == 2) {
    c_control::set_enable(dlg, IDC_ADD_CUSTOM, true, false);
    c_control::set_enable(dlg, IDC_SETUP, true, false);
    add_state = 0;
    return 1;
  }
  auto* box = qobject_cast<QDialog*>(dlg);
  switch (msg) {
    case CPM_INITDIALOG: {
      c_radiobtn::check(dlg, satchoice == 1 ? IDC_SAT_LOW : (satchoice == 3 ? IDC_SAT_HIGH : IDC_SAT_MID));
      const int set = paletteset == 1 ? 1 : 0;
      for (int i = 0; i < 3; ++i) c_radiobtn::settext(dlg, IDC_SAT_LOW + i, kSatTexts[set][i]);
      const int sw = c_screen::get_width(), sh = c_screen::get_height();
      // With no screen size Qt's own placement over the parent stands.
      if (sw > 0 && sh > 0) dlg->move((sw - dlg->width()) / 2, (sh - dlg->height()) / 2);
      draw_palette(dlg);
      const unsigned ids[4] = {1, 2, IDC_ADD_CUSTOM, IDC_SETUP};
      const char* texts[4] = {"OK", "Cancel", "Add Custom Colors...", "Setup"};
      for (int i = 0; i < 4; ++i) {
        // The button objects are static and outlive the dialog, so each one is reset before it is
        // attached to the controls of a new dialog.
        buttons().choose[i] = c_button();
        buttons().choose[i].attach(dlg, ids[i]);
        buttons().choose[i].settext(texts[i]);
      }
      return 1;
    }
    case CPM_CLOSE:
      if (box) box->done(2);
      return 1;
    case CPM_COMMAND: {
      const unsigned id = static_cast<unsigned>(d.id);
      if (id == 1 || id == 2) {
        if (box) box->done(static_cast<int>(id));
        return 1;
      }
      // The dialog is modeless and deletes itself on CPM_CLOSE, or goes with its parent. While it
      // is open both buttons stay disabled, which keeps a second one from opening and the setup
      // from changing the colour space under it.
      if (id == IDC_ADD_CUSTOM) {
        auto* add = new c_adddlg(dlg);
        add->send(CPM_INITDIALOG);
        add->show();
        c_control::set_enable(dlg, IDC_ADD_CUSTOM, false, false);
        c_control::set_enable(dlg, IDC_SETUP, false, false);
        return 1;
      }
      if (id == IDC_SETUP) {
        {
          c_setupdlg setup(dlg);
          setup.send(CPM_INITDIALOG);
          setup.exec();
        }
        // The setup may have switched the palette set, so the basic colours and chosen are worked
        // out again before drawing.
        updateselect();
        draw_palette(dlg);
        return 1;
      }
      if (id >= IDC_SAT_LOW && id <= IDC_SAT_HIGH) {
        // The three radio ids are consecutive, which gives satchoice 1, 2 or 3 for 25%, 50% and
        // 75% in the first set.
        satchoice = static_cast<int>(id - IDC_SAT_LOW) + 1;
        updateselect();
        draw_palette(dlg);
        if (add_state == 1 && add_dlg) {
          current = chosen;
          updatecurrent(1);
          repaint_add_dialog();
        }
        return 1;
      }
      if (cell_of(id) >= 0) apply_cell_click(dlg, id);
      return 1;
    }
    case CPM_LBUTTONDOWN: {
      // A press on a cell is that cell's click notification.
      for (int k = 0; k < 80; ++k) {
        QWidget* cell = dlg_item(dlg, cell_ids[k]);
        // d.pos is a global position, so the cell's rectangle is mapped to the screen as well.
        if (cell && QRect(cell->mapToGlobal(QPoint(0, 0)), cell->size()).contains(d.pos)) {
          apply_cell_click(dlg, cell_ids[k]);
          return 1;
        }
      }
      return 0;
    }
    case CPM_DRAWITEM:
      for (const c_button& b : buttons().choose) b.wmdrawitem(d.item);
      return 1;
    case CPM_PAINT:
      if (d.painter) draw_selframe(dlg, *d.painter);
      return 1;
    case CPM_CHILDCLOSED:
      return 1;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------- setup dialog

int c_colorpick::proc3(QWidget* dlg, int msg, const cp_msgdata& d) {
  auto* box = qobject_cast<QDialog*>(dlg);
  switch (msg) {
    case CPM_INITDIALOG: {
      c_radiobtn::check(dlg, paletteset == 1 ? IDC_SETUP_SET1 : IDC_SETUP_SET0);
      c_radiobtn::check(dlg, colorspace == 1 ? IDC_SETUP_HLS : IDC_SETUP_HSV);
      buttons().setup[0] = c_button();
      buttons().setup[0].attach(dlg, 1);
      buttons().setup[0].settext("OK");
      buttons().setup[1] = c_button();
      buttons().setup[1].attach(dlg, 2);
      buttons().setup[1].settext("Cancel");
      // Placed at the size it shows at: its texts fitted first.
      platform::ui::fit_texts(dlg);
      if (QWidget* parent = dlg->parentWidget()) c_screen::place_beside(dlg, parent);
      return 1;
    }
    case CPM_COMMAND:
      if (d.id == 1) {
        const bool set0 = c_radiobtn::ischecked(dlg, IDC_SETUP_SET0);
        const bool set1 = c_radiobtn::ischecked(dlg, IDC_SETUP_SET1);
        // Acts on a real change of set alone, so pressing OK with the same set keeps the
        // saturation the user had picked.
        if ((set0 && paletteset != 0) || (set1 && paletteset != 1)) {
          const int set = set1 ? 1 : 0;
          // The radios of the choose dialog belong to the parent. They get the new set's texts and
          // go back to 50%, matching satchoice = 2 below; proc1 rebuilds the colours once this
          // dialog has returned.
          if (QWidget* choose = dlg->parentWidget()) {
            for (int i = 0; i < 3; ++i) c_radiobtn::settext(choose, IDC_SAT_LOW + i, kSatTexts[set][i]);
            c_radiobtn::uncheck(choose, IDC_SAT_LOW);
            c_radiobtn::uncheck(choose, IDC_SAT_HIGH);
            c_radiobtn::check(choose, IDC_SAT_MID);
          }
          paletteset = set;
          satchoice = 2;
        }
        // The add-colour dialog cannot be open at this point, so the new colour space is first
        // used when it next opens.
        if (c_radiobtn::ischecked(dlg, IDC_SETUP_HSV))
          colorspace = 0;
        else if (c_radiobtn::ischecked(dlg, IDC_SETUP_HLS))
          colorspace = 1;
        if (box) box->done(1);
        return 1;
      }
      if (d.id == 2) {
        if (box) box->done(2);
        return 1;
      }
      return 0;
    case CPM_CLOSE:
      if (box) box->done(2);
      return 1;
    case CPM_DRAWITEM:
      for (const c_button& b : buttons().setup) b.wmdrawitem(d.item);
      return 1;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------- add-colour dialog

void c_colorpick::repaint_add_dialog() {
  if (!add_dlg) return;
  draw_spectrum(add_dlg);
  add_dlg->update();
}

// Turns the component values into positions of 0 to 180. The selected channel goes on the bar and
// the other two on the spectrum. With channel 0, hue 90, sat 0.5 and val 0.75, the marker is at
// (90, 45) and the bar at (360 - 90) / 2 = 135. An undefined hue gets a fixed position instead of
// being calculated with. For the red, green and blue channels the vertical axis grows downwards,
// without the inversion used for the others.
void c_colorpick::place_from_values() {
  const bool undefined = hue == kUndefinedHue;
  auto t = [](float f) { return static_cast<int>(f); };
  switch (channel) {
    case 0:
      marker_x = t(180.0f * sat);
      marker_y = t(180.0f * (1.0f - val));
      bar_pos = undefined ? 180 : t((360.0f - hue) / 2.0f);
      break;
    case 1:
      marker_x = undefined ? 0 : t(hue / 2.0f);
      marker_y = t(180.0f * (1.0f - val));
      bar_pos = t(180.0f * (1.0f - sat));
      break;
    case 2:
      marker_x = (undefined || sat == 0.0f) ? 0 : t(hue / 2.0f);
      marker_y = t(180.0f * (1.0f - sat));
      bar_pos = t(180.0f * val);
      break;
    case 3:
      marker_x = t(180.0f * green);
      marker_y = t(180.0f * blue);
      bar_pos = t(180.0f * red);
      break;
    case 4:
      marker_x = t(180.0f * red);
      marker_y = t(180.0f * blue);
      bar_pos = t(180.0f * green);
      break;
    default:
      marker_x = t(180.0f * red);
      marker_y = t(180.0f * green);
      bar_pos = t(180.0f * blue);
      break;
  }
  marker_x = clamp180(marker_x);
  marker_y = clamp180(marker_y);
  bar_pos = clamp180(bar_pos);
}

void c_colorpick::rewrite_edit(QWidget* dlg, unsigned id, int n) {
  if (auto* e = qobject_cast<QLineEdit*>(dlg_item(dlg, id))) e->setText(QString::number(n));
}

// Brings the shared values in step, starting from the one that changed: mode 0 from the marker and
// bar positions, 1 from current, 2 from the edit in edited_id, and 3 just writes the edits. Mode 2
// goes on through 1, and both 0 and 1 end in 3. Mode 1 does not redraw the spectrum, so its
// callers do that afterwards.
void c_colorpick::updatecurrent(int mode) {
  switch (mode) {
    case 0: {
      if (channel <= 2) {
        const float x = static_cast<float>(marker_x) / 180.0f, y = static_cast<float>(marker_y) / 180.0f;
        const float bar = static_cast<float>(bar_pos);
        // Just the components under the dragged control are set; the rest keep their exact values.
        // Nothing is converted back from the rounded bytes here, so the hue survives a drag
        // through grey or black.
        if (drag_spectrum) {
          if (channel == 0) {
            sat = x;
            val = 1.0f - y;
          } else if (channel == 1) {
            hue = 2.0f * static_cast<float>(marker_x);
            val = 1.0f - y;
          } else {
            hue = 2.0f * static_cast<float>(marker_x);
            sat = 1.0f - y;
          }
        } else if (drag_bar) {
          if (channel == 0)
            hue = 360.0f - 2.0f * bar;
          else if (channel == 1)
            sat = 1.0f - bar / 180.0f;
          else
            val = bar / 180.0f;
        }
        // In the HLS space val holds the lightness, and hls_to_rgb() takes it before the
        // saturation.
        current = colorspace == 0 ? hsv_to_rgb(hue, sat, val) : hls_to_rgb(hue, val, sat);
      } else {
        // Here the three bytes come straight from the positions, for example 90 / 180 = 0.5 gives
        // 127. Hue, saturation and value are then derived from the resulting colour.
        auto byte = [](int pos) { return trunc255(static_cast<float>(pos) / 180.0f); };
        int r, g, b;
        if (channel == 3) {
          r = byte(bar_pos), g = byte(marker_x), b = byte(marker_y);
        } else if (channel == 4) {
          r = byte(marker_x), g = byte(bar_pos), b = byte(marker_y);
        } else {
          r = byte(marker_x), g = byte(marker_y), b = byte(bar_pos);
        }
        current = RGB(r, g, b);
        if (colorspace == 0)
          rgb_to_hsv(current, &hue, &sat, &val);
        else
          rgb_to_hls(current, &hue, &val, &sat);
      }
      red = static_cast<float>(GetRValue(current)) / 255.0f;
      green = static_cast<float>(GetGValue(current)) / 255.0f;
      blue = static_cast<float>(GetBValue(current)) / 255.0f;
      // The positions are not recalculated, so rounding cannot pull the marker away from the
      // mouse.
      repaint_add_dialog();
      updatecurrent(3);
      break;
    }
    case 1:
      red = static_cast<float>(GetRValue(current)) / 255.0f;
      green = static_cast<float>(GetGValue(current)) / 255.0f;
      blue = static_cast<float>(GetBValue(current)) / 255.0f;
      if (colorspace == 0)
        rgb_to_hsv(current, &hue, &sat, &val);
      else
        rgb_to_hls(current, &hue, &val, &sat);
      // Moves the marker and the bar to the new colour, which did not come from them.
      place_from_values();
      clamp_float(&sat, 0.0f, 1.0f);
      clamp_float(&val, 0.0f, 1.0f);
      updatecurrent(3);
      break;
    case 2: {
      if (!add_dlg) return;
      // While this is false proc2 ignores edits losing focus, so rewriting their texts cannot
      // start another round.
      edits_live = false;
      auto* edit = qobject_cast<QLineEdit*>(dlg_item(add_dlg, edited_id));
      const std::string text = edit ? edit->text().left(256).toStdString() : std::string();
      int n = parse_int(text);
      // The edits use 0 to 255 for each component, the hue included: 51 is 0.2, which is 72
      // degrees.
      clamp_int(&n, 0, 255);
      const float f = static_cast<float>(n) / 255.0f;
      switch (edited_id) {
        case IDC_EDIT_H:
          if (n == 0) {
            hue = kUndefinedHue;
          } else {
            // An undefined hue goes with a grey. At zero saturation the colour would stay grey
            // whatever hue is typed, so the saturation is raised to one step of the 180.
            if (hue == kUndefinedHue) sat = 1.0f / 180.0f;
            hue = f * 360.0f;
          }
          rewrite_edit(add_dlg, edited_id, hue == kUndefinedHue ? 0 : n);
          break;
        case IDC_EDIT_S:
          // Leaving grey needs a hue, which is read back from the control that stands for it, the
          // inverse of place_from_values(): with channel 0, bar_pos = 135 gives 2 * 45 = 90. The
          // red, green and blue channels have no such control, and hue stays as it is.
          if (n != 0 && sat == 0.0f) {
            if (channel == 0)
              hue = 2.0f * static_cast<float>(180 - bar_pos);
            else if (channel == 1 || channel == 2)
              hue = marker_x == 0 ? 360.0f : 2.0f * static_cast<float>(marker_x);
          }
          sat = f;
          rewrite_edit(add_dlg, edited_id, n);
          break;
        case IDC_EDIT_V: val = f, rewrite_edit(add_dlg, edited_id, n); break;
        case IDC_EDIT_R: red = f, rewrite_edit(add_dlg, edited_id, n); break;
        case IDC_EDIT_G: green = f, rewrite_edit(add_dlg, edited_id, n); break;
        case IDC_EDIT_B: blue = f, rewrite_edit(add_dlg, edited_id, n); break;
        // No known edit: the flag is restored before leaving, as otherwise later edits would be
        // ignored.
        default: edits_live = true; return;
      }
      if (edited_id == IDC_EDIT_R || edited_id == IDC_EDIT_G || edited_id == IDC_EDIT_B)
        current = RGB(trunc255(red), trunc255(green), trunc255(blue));
      else
        current = colorspace == 0 ? hsv_to_rgb(hue, sat, val) : hls_to_rgb(hue, val, sat);
      // The components are derived again from the finished colour, and mode 3 writes them to the
      // edits, so a typed number may come back slightly changed.
      updatecurrent(1);
      repaint_add_dialog();
      edits_live = true;
      break;
    }
    case 3: {
      if (!add_dlg) return;
      edits_live = false;
      // An undefined hue is shown as 0, which is also what typing 0 stands for in mode 2. A hue of
      // 360 shows as 255.
      rewrite_edit(add_dlg, IDC_EDIT_H, hue == kUndefinedHue ? 0 : trunc255(hue / 360.0f));
      rewrite_edit(add_dlg, IDC_EDIT_S, trunc255(sat));
      rewrite_edit(add_dlg, IDC_EDIT_V, trunc255(val));
      rewrite_edit(add_dlg, IDC_EDIT_R, trunc255(red));
      rewrite_edit(add_dlg, IDC_EDIT_G, trunc255(green));
      rewrite_edit(add_dlg, IDC_EDIT_B, trunc255(blue));
      add_dlg->update();
      edits_live = true;
      break;
    }
    default: break;
  }
}

// Draws the two channels that are not on the bar in blocks of 4 x 4 pixels, then the marker on
// top. The picture is redrawn completely on each call, which also removes the marker's former
// place.
void c_colorpick::draw_spectrum(QWidget* dlg) {
  auto* canvas = qobject_cast<c_canvas*>(dlg_item(dlg, IDC_SPECTRUM));
  if (canvas) {
    QImage& img = canvas->surface();
    const bool hls = colorspace == 1;
    float h0 = hue;
    // At the edges of the spectrum the colour is grey, black or possibly white and its hue says
    // nothing, so the hue is taken from the bar: bar_pos = 135 gives 360 - 270 = 90.
    if (channel == 0 && (hue == kUndefinedHue || marker_x < 1 || marker_y < 1 || marker_y > 179)) {
      h0 = 360.0f - 2.0f * static_cast<float>(bar_pos);
      while (h0 < 0.0f) h0 += 360.0f;
      while (h0 > 360.0f) h0 -= 360.0f;
    }
    const bool rgb_channel = channel >= 3;
    float y = rgb_channel ? 0.0f : 1.0f;
    const float y_step = rgb_channel ? 4.0f / 180.0f : -4.0f / 180.0f;
    for (int by = 0; by < img.height(); by += 4, y += y_step) {
      float x = 0.0f;
      // The steps match the positions of updatecurrent(): a hue axis covers 2 degrees a pixel, so
      // the block at x = 40 has hue 80.
      const float x_step = (channel == 1 || channel == 2) ? 8.0f : 4.0f / 180.0f;
      for (int bx = 0; bx < img.width(); bx += 4, x += x_step) {
        COLORREF c = 0;
        switch (channel) {
          case 0: c = hls ? hls_to_rgb(h0, y, x) : hsv_to_rgb(h0, x, y); break;
          // Channels 1 and 2 are drawn at full saturation or full value (lightness 0.5 in HLS), so
          // the picture does not depend on the bar. In the other cases the bar's component goes
          // into each colour.
          case 1: c = hls ? hls_to_rgb(x, y, 1.0f) : hsv_to_rgb(x, 1.0f, y); break;
          case 2: c = hls ? hls_to_rgb(x, 0.5f, y) : hsv_to_rgb(x, y, 1.0f); break;
          case 3: c = RGB(trunc255(red), trunc255(x), trunc255(y)); break;
          case 4: c = RGB(trunc255(x), trunc255(green), trunc255(y)); break;
          default: c = RGB(trunc255(x), trunc255(y), trunc255(blue)); break;
        }
        const QRgb px = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
        for (int yy = by; yy < by + 4 && yy < img.height(); ++yy)
          for (int xx = bx; xx < bx + 4 && xx < img.width(); ++xx) img.setPixel(xx, yy, px);
      }
    }
    // The marker, combined with what lies under it: a dark cross where the
    // spectrum is light, a white one where it is dark.
    const int left = marker_x - 4, top = marker_y - 4;
    // The brightness is sampled at the marker's top left corner, held inside the picture: marker_x
    // = 0 gives left = -4 and so column 0.
    const int sx = std::min(std::max(left, 0), img.width() - 1);
    const int sy = std::min(std::max(top, 0), img.height() - 1);
    const QRgb under = img.pixel(sx, sy);
    const float lum = luminance(static_cast<float>(qRed(under)) / 255.0f, static_cast<float>(qGreen(under)) / 255.0f,
                                static_cast<float>(qBlue(under)) / 255.0f);
    const bool light = lum >= 0.6f;
    const QImage& m = light ? light_marker : dark_marker;
    // The marker images exist from CPM_INITDIALOG until the dialog closes; without them the
    // spectrum is drawn bare.
    for (int my = 0; my < 8 && !m.isNull(); ++my)
      for (int mx = 0; mx < 8; ++mx) {
        const int px = left + mx, py = top + my;
        if (px < 0 || py < 0 || px >= img.width() || py >= img.height()) continue;
        const QRgb src = m.pixel(mx, my) & 0xFFFFFFu, dst = img.pixel(px, py) & 0xFFFFFFu;
        // On a light spot XOR with the white cross inverts the pixels, and black leaves them
        // alone. On a dark spot the inverted black cross turns them white, and the inverted white
        // background adds nothing. The alpha byte is masked off before and put back after.
        const QRgb out = light ? (src ^ dst) : ((~src & 0xFFFFFFu) | dst);
        img.setPixel(px, py, 0xFF000000u | out);
      }
    canvas->update();
  }
  draw_adjust(dlg);
}

// Draws the bar in rows of two pixels with the same scale as bar_pos. For channel 0 the hue falls
// by 2 degrees a pixel, so y = 90 shows 180, as 360 - 2 * 90 does in updatecurrent(). Saturation
// also falls downwards, while value, red, green and blue rise.
void c_colorpick::draw_adjust(QWidget* dlg) {
  auto* canvas = qobject_cast<c_canvas*>(dlg_item(dlg, IDC_ADJUST));
  if (canvas) {
    QImage& img = canvas->surface();
    const bool hls = colorspace == 1;
    float p = channel == 0 ? 360.0f : (channel == 1 ? 1.0f : 0.0f);
    const float step = channel == 0 ? -4.0f : (channel == 1 ? -2.0f / 180.0f : 2.0f / 180.0f);
    for (int y = 0; y < img.height(); y += 2, p += step) {
      COLORREF c = 0;
      switch (channel) {
        // The hue bar shows pure hues in either colour space, independent of saturation and value.
        case 0: c = hsv_to_rgb(p, 1.0f, 1.0f); break;
        case 1: c = hls ? hls_to_rgb(hue, val, p) : hsv_to_rgb(hue, p, val); break;
        case 2: c = hls ? hls_to_rgb(hue, p, sat) : hsv_to_rgb(hue, sat, p); break;
        case 3: c = RGB(trunc255(p), trunc255(green), trunc255(blue)); break;
        case 4: c = RGB(trunc255(red), trunc255(p), trunc255(blue)); break;
        default: c = RGB(trunc255(red), trunc255(green), trunc255(p)); break;
      }
      const QRgb px = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
      for (int yy = y; yy < y + 2 && yy < img.height(); ++yy)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, yy, px);
    }
    canvas->update();
  }
  if (dlg_item(dlg, IDC_INITIAL)) c_control::set_color(dlg, IDC_INITIAL, initial);
  if (dlg_item(dlg, IDC_CURRENT)) c_control::set_color(dlg, IDC_CURRENT, current);
}

// Paints the two arrows beside the bar, on the dialog's own surface. The tips are held to rows 1
// to 178 of the bar, so bar_pos = 0 points at row 1 and 180 at row 178.
void c_colorpick::draw_slider(QWidget* dlg, QPainter& p) {
  QWidget* bar = dlg_item(dlg, IDC_ADJUST);
  if (!bar) return;
  const QRect r = bar->geometry();
  const int left = r.left(), right = r.left() + r.width(), top = r.top();
  const int y = std::min(std::max(top + bar_pos, top + 1), top + 178);
  const QColor grey(0xC0, 0xC0, 0xC0);
  // The grey strips wipe the arrows of the last position. They reach 6 pixels past both ends of
  // the bar because an arrow extends 5 pixels above and below its tip.
  p.fillRect(QRect(left - 6, top - 6, 6, r.height() + 12), grey);
  p.fillRect(QRect(right, top - 6, 6, r.height() + 12), grey);
  p.setPen(Qt::white);
  p.setBrush(Qt::white);
  const QPoint lt[3] = {QPoint(left - 1, y), QPoint(left - 6, y - 5), QPoint(left - 6, y + 5)};
  const QPoint rt[3] = {QPoint(right, y), QPoint(right + 5, y - 5), QPoint(right + 5, y + 5)};
  p.drawPolygon(lt, 3);
  p.drawPolygon(rt, 3);
}

// Starts a drag if the global position hits the spectrum or the bar. The drag flag has to be set
// before updatecurrent(0), which uses it to decide which components to read.
void c_colorpick::clickpick_DB(QWidget* dlg, QPoint pos) {
  if (drag_spectrum || drag_bar || !dlg) return;
  QWidget* spectrum = dlg_item(dlg, IDC_SPECTRUM);
  QWidget* bar = dlg_item(dlg, IDC_ADJUST);
  auto global_rect = [](QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
  bool hit = false;
  if (spectrum && global_rect(spectrum).contains(pos)) {
    const QPoint local = spectrum->mapFromGlobal(pos);
    // A press on the edge gives a position outside the spectrum: it is held
    // to the spectrum as moves are.
    marker_x = clamp180(local.x());
    marker_y = clamp180(local.y());
    drag_spectrum = true;
    hit = true;
  } else if (bar && global_rect(bar).adjusted(-6, 0, 6, 0).contains(pos)) {
    bar_pos = clamp180(bar->mapFromGlobal(pos).y());
    drag_bar = true;
    hit = true;
  }
  if (!hit) return;
  drag_anchor = drag_point = pos;
  // With the mouse grabbed, moves and the release arrive here even when the pointer leaves the
  // dialog.
  dlg->grabMouse();
  // Override cursors are stacked, so cursor_hidden_ makes sure that one set is matched by one
  // restore.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && !cursor_hidden_) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    cursor_hidden_ = true;
  }
  updatecurrent(0);
}

// Moves by the distance from the last point and clamps at each step. Distance past an edge is
// dropped: from 170, a move of +20 stops at 180, and -20 then gives 160.
void c_colorpick::clickpick_DD(QWidget* dlg, QPoint pos) {
  if (!(drag_spectrum || drag_bar) || !dlg) return;
  const QPoint delta = pos - drag_point;
  drag_point = pos;
  if (drag_spectrum) {
    marker_x = clamp180(marker_x + delta.x());
    marker_y = clamp180(marker_y + delta.y());
  } else {
    bar_pos = clamp180(bar_pos + delta.y());
  }
  updatecurrent(0);
}

// Asks Qt for the grabbing widget instead of using add_dlg, since it is also called after the
// dialog has been destroyed with its owner.
void c_colorpick::clickpick_DE() {
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  if (cursor_hidden_) {
    QGuiApplication::restoreOverrideCursor();
    cursor_hidden_ = false;
  }
  drag_spectrum = drag_bar = false;
}

int c_colorpick::proc2(QWidget* dlg, int msg, const cp_msgdata& d) {
  switch (msg) {
    case CPM_INITDIALOG: {
      // Set before updatecurrent(1) below, which reaches the edits through add_dlg and would leave
      // them unwritten without it.
      add_dlg = dlg;
      c_radiobtn::check(dlg, IDC_CHANNEL_FIRST + static_cast<unsigned>(channel));
      if (auto* l = qobject_cast<QLabel*>(dlg_item(dlg, IDC_VALUE_LABEL)))
        l->setText(colorspace == 0 ? QStringLiteral("V:") : QStringLiteral("L:"));
      add_state = 1;
      // The chosen colour is taken over before the selection moves to a custom cell; chosen itself
      // does not change here.
      initial = chosen;
      current = initial;
      previous = selected;
      selected = IDC_FIRST_CUSTOM_CELL;
      QWidget* parent = dlg->parentWidget();
      if (parent) draw_palette(parent);
      updatecurrent(1);
      // Both markers must exist before draw_spectrum(), or the first picture has no cross.
      light_marker = make_marker(true);
      dark_marker = make_marker(false);
      draw_spectrum(dlg);
      if (parent) {
        // Directly above the choose dialog: its left edge and width, the
        // bottom on its top edge; below it where the screen has no room
        // above, and within the screen wherever it goes.
        const QRect pr = parent->frameGeometry();
        const int frame_w = pr.width() - parent->width();
        dlg->setFixedSize(std::max(1, pr.width() - frame_w), dlg->height());
        c_screen::place_above(dlg, parent);
      }
      buttons().add[0] = c_button();
      buttons().add[0].attach(dlg, IDC_PICK);
      buttons().add[0].settext("Pick");
      buttons().add[1] = c_button();
      buttons().add[1].attach(dlg, IDC_RESET);
      buttons().add[1].settext("Reset");
      return 1;
    }
    case CPM_LBUTTONDOWN: clickpick_DB(dlg, d.pos); return 1;
    case CPM_MOUSEMOVE: clickpick_DD(dlg, d.pos); return 1;
    case CPM_LBUTTONUP:
      if (drag_spectrum || drag_bar) clickpick_DE();
      return 1;
    case CPM_KILLFOCUS:
      // The test needs IDC_EDIT_G to be the lowest and IDC_EDIT_H the highest of the edit ids.
      // Another id in between does no harm, as updatecurrent(2) returns on it.
      if (d.id >= static_cast<int>(IDC_EDIT_G) && d.id <= static_cast<int>(IDC_EDIT_H) && edits_live) {
        edited_id = static_cast<unsigned>(d.id);
        updatecurrent(2);
      }
      return 1;
    case CPM_COMMAND: {
      const unsigned id = static_cast<unsigned>(d.id);
      if (id == IDC_PICK) {
        // Pick may change a custom cell, chosen and initial, so both dialogs are drawn again.
        addnewcolor();
        if (QWidget* parent = dlg->parentWidget()) draw_palette(parent);
        repaint_add_dialog();
        return 1;
      }
      if (id == IDC_RESET) {
        current = initial;
        updatecurrent(1);
        repaint_add_dialog();
        return 1;
      }
      if (id >= IDC_CHANNEL_FIRST && id <= IDC_CHANNEL_FIRST + 5) {
        // Changing the channel keeps the colour; just the positions and the picture are worked out
        // for the new axes.
        channel = static_cast<int>(id - IDC_CHANNEL_FIRST);
        place_from_values();
        repaint_add_dialog();
        return 1;
      }
      return 0;
    }
    case CPM_DRAWITEM:
      for (const c_button& b : buttons().add) b.wmdrawitem(d.item);
      return 1;
    case CPM_PAINT:
      if (d.painter) draw_slider(dlg, *d.painter);
      return 1;
    case CPM_CLOSE: {
      // A drag is ended first, as the dialog may hold the mouse grab and the cursor may be hidden.
      if (drag_spectrum || drag_bar) clickpick_DE();
      light_marker = QImage();
      dark_marker = QImage();
      // The state is complete before hide() and the message to the parent, because proc1 acts on
      // the 2 at its next event.
      add_state = 2;
      add_dlg = nullptr;
      QWidget* parent = dlg->parentWidget();
      dlg->hide();
      // Deletion waits for the event loop, since this code may still be running inside one of the
      // dialog's own events.
      dlg->deleteLater();
      // The choose dialog gets its buttons back now, not at its next event.
      if (auto* choose = qobject_cast<c_pickdialog*>(parent)) choose->send(CPM_CHILDCLOSED);
      return 1;
    }
    default:
      return 0;
  }
}

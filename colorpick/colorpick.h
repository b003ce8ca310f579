// lfcolor: the process-wide colour picker. One picker object, gColorPicker,
// keeps the chosen colour, the selected cell, the custom colours and the
// settings for the life of the process; every pop_color_picker call starts
// where the last one ended. Its choose dialog (64 basic and 16 custom colour
// cells), the add-colour dialog (spectrum, one-channel bar, H/S/V and R/G/B
// edits) and the setup dialog hand their events to the dialog procedures
// proc1, proc2 and proc3 below, which keep all state here.
#pragma once

#include <QImage>
#include <QPoint>

#include <cstdint>
#include <functional>

#include "colorpick/helpers.h"

class QPainter;
class QWidget;

// What the picker's callers keep of it between runs (getinfo / setinfo).
struct _colornfo {
  int colorspace = 0;  // 0 HSV, 1 HLS
  int paletteset = 0;  // 0: saturations 25/50/75 %; 1: 40/50/60 %
  COLORREF custom[16] = {};
};

// The events the picker's dialogs hand to their procedures.
enum cp_message {
  CPM_INITDIALOG = 1,  // the dialog is about to be shown for the first time
  CPM_COMMAND,         // a button, radio or cell with id was clicked
  CPM_CLOSE,           // the close box or Esc
  CPM_PAINT,           // paint the dialog's own surface with painter
  CPM_DRAWITEM,        // an owner-drawn button asks to be drawn (item)
  CPM_LBUTTONDOWN,     // pos: the cursor in global coordinates
  CPM_MOUSEMOVE,
  CPM_LBUTTONUP,
  CPM_KILLFOCUS,       // an edit with id lost the keyboard focus
  CPM_CHILDCLOSED,     // the add-colour dialog has closed (choose dialog only)
};

struct cp_msgdata {
  int id = 0;
  QPoint pos;
  QPainter* painter = nullptr;
  c_drawitem* item = nullptr;
};

// Control ids of the three dialogs.
enum : unsigned {
  IDD_SETUP = 116,
  IDD_CHOOSE = 155,
  IDD_ADDCOLOR = 156,
  IDB_LIGHT_MARKER = 115,
  IDB_DARK_MARKER = 122,
  IDC_CHOSEN = 1004,
  IDC_SPECTRUM = 1006,
  IDC_FIRST_CELL = 1007,
  IDC_ADJUST = 1008,
  IDC_INITIAL = 1009,
  IDC_EDIT_G = 1010,
  IDC_EDIT_B = 1011,
  IDC_EDIT_R = 1012,
  IDC_EDIT_V = 1013,
  IDC_EDIT_S = 1014,
  IDC_EDIT_H = 1015,
  IDC_PICK = 1016,
  IDC_RESET = 1017,
  IDC_CURRENT = 1018,
  IDC_FIRST_CUSTOM_CELL = 1072,
  IDC_ADD_CUSTOM = 1088,
  IDC_SETUP = 1089,
  IDC_SAT_LOW = 1090,
  IDC_SAT_MID = 1091,
  IDC_SAT_HIGH = 1092,
  IDC_CHANNEL_FIRST = 1093,  // 1093..1098: H, S, V, R, G, B in the add dialog
  IDC_SETUP_HSV = 1093,
  IDC_SETUP_HLS = 1097,
  IDC_SETUP_SET0 = 1092,
  IDC_SETUP_SET1 = 1091,
  IDC_VALUE_LABEL = 1099,
};

// The undefined hue of a grey colour; every converter tests for exactly this.
constexpr float kUndefinedHue = 16384.0f;

class c_colorpick {
 public:
  // The start state of the process-wide picker.
  c_colorpick();

  // Runs the choose dialog modally over parent through the installed
  // handler. On OK the chosen colour goes to color and the answer is 1; on
  // Cancel or close the answer is 0 and color is left alone. The dialog opens
  // on the picker's remembered colour and cell, not on color.
  int pop_color_picker(QWidget* parent, COLORREF& color);
  // The dialog itself: what pop_color_picker does without a handler.
  int run_choose_dialog(QWidget* parent, COLORREF& color);

  // Takes the custom colours, colour space and palette set (anything but 1
  // counts as 0); the palette is rebuilt by the next updateselect.
  void setinfo(const _colornfo& info);
  void getinfo(_colornfo& info) const;

  void setpalette();
  void initnames();
  void updateselect();
  void addnewcolor();
  // 0: from the marker and bar after a drag; 1: from the current colour;
  // 2: from the edit named by the edited id; 3: rewrite the edits.
  void updatecurrent(int mode);

  // Drawing: fills the cached surfaces of the controls and repaints.
  void draw_palette(QWidget* dlg);
  void draw_selframe(QWidget* dlg, QPainter& p);
  void draw_spectrum(QWidget* dlg);
  void draw_adjust(QWidget* dlg);
  void draw_slider(QWidget* dlg, QPainter& p);

  // Dragging in the add-colour dialog; pos is the cursor in global
  // coordinates.
  void clickpick_DB(QWidget* dlg, QPoint pos);
  void clickpick_DD(QWidget* dlg, QPoint pos);
  void clickpick_DE();

  // Dialog procedures of the choose (155), add-colour (156) and setup (116)
  // dialogs; 1 when the event was handled.
  int proc1(QWidget* dlg, int msg, const cp_msgdata& d = {});
  int proc2(QWidget* dlg, int msg, const cp_msgdata& d = {});
  int proc3(QWidget* dlg, int msg, const cp_msgdata& d = {});

  // Colour space conversions. Hues are degrees (kUndefinedHue for grey),
  // the other components 0..1; bytes by truncation, saturated to 0..255.
  static void rgb_to_hsv(COLORREF c, float* h, float* s, float* v);
  static COLORREF hsv_to_rgb(float h, float s, float v);
  static void rgb_to_hls(COLORREF c, float* h, float* l, float* s);
  static COLORREF hls_to_rgb(float h, float l, float s);

  // The cell index (0..79) of a control id, -1 when it is no cell.
  int cell_of(unsigned id) const;
  // The colour shown in cell k (0..63 basic, 64..79 custom).
  COLORREF cell_color(int k) const { return k < 64 ? basic[k] : custom[k - 64]; }

  // ---- state (read by the dialogs and by tests) ----
  QWidget* add_dlg = nullptr;
  COLORREF current = 0;
  COLORREF initial = 0;
  COLORREF chosen = 0;
  COLORREF basic[64] = {};
  COLORREF custom[16] = {};
  unsigned cell_ids[80] = {};
  unsigned selected = 0;
  int last_custom = -1;
  unsigned previous = 0;
  int paletteset = 0;
  int satchoice = 2;
  int colorspace = 0;
  int add_state = 0;
  int channel = 0;
  QImage light_marker, dark_marker;
  QPoint drag_anchor, drag_point;
  bool drag_spectrum = false, drag_bar = false;
  bool edits_live = true;
  float red = 0, green = 0, blue = 0;
  float hue = 0, sat = 0, val = 0;
  int marker_x = 0, marker_y = 0, bar_pos = 0;
  unsigned edited_id = 0;

 private:
  static float min_of_three(float a, float b, float c);
  static float max_of_three(float a, float b, float c);
  static float hls_value(float m1, float m2, float hue);
  static void hsv_components(float h, float s, float v, float* r, float* g, float* b);
  static void hls_components(float h, float l, float s, float* r, float* g, float* b);
  static void rgb_to_hsv_components(float r, float g, float b, float* h, float* s, float* v);
  static void rgb_to_hls_components(float r, float g, float b, float* h, float* l, float* s);
  static int clamp_int(int* v, int low, int high);
  static float clamp_float(float* v, float low, float high);
  static float luminance(float r, float g, float b);
  static COLORREF pack(float r, float g, float b);

  // The placement rule: marker and bar from the current H, S, V / R, G, B.
  void place_from_values();
  void rewrite_edit(QWidget* dlg, unsigned id, int n);
  void repaint_add_dialog();
  void apply_cell_click(QWidget* dlg, unsigned id);
  void close_add_dialog_with_owner();

  // Set while the cursor is hidden for a drag.
  bool cursor_hidden_ = false;
};

// The process-wide picker, built when the library is loaded.
extern c_colorpick gColorPicker;

// pop_color_picker's seam: a handler answers in place of the dialog (tests
// script it; see testsupport/colorpickscript.h). An empty handler puts the
// dialog back. Returns the handler that was installed before.
using ColorPickerHandler = std::function<int(QWidget* parent, COLORREF& color)>;
ColorPickerHandler set_color_picker_handler(ColorPickerHandler handler);

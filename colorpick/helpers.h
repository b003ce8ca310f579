// The colour picker's small drawing and control helpers: an owner-drawn
// push button (c_button), static helpers for radio buttons, dialog items,
// the screen and drawing, and the two widgets the dialogs are built from: a
// control that shows a cached image (c_canvas: colour cells, swatches,
// spectrum and bar) and a push button that hands its drawing to its dialog
// (c_ownerbutton). Controls are found by their object name "ctl_<id>".
#pragma once

#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QPainter;

// A colour as 0x00BBGGRR.
using COLORREF = std::uint32_t;

constexpr COLORREF RGB(int r, int g, int b) {
  return COLORREF(r & 0xFF) | (COLORREF(g & 0xFF) << 8) | (COLORREF(b & 0xFF) << 16);
}
constexpr int GetRValue(COLORREF c) { return int(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return int((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return int((c >> 16) & 0xFF); }
QColor to_qcolor(COLORREF c);

// System colour indices the helpers take (draw_border, sys_color).
enum : int {
  COLOR_WINDOW = 5,
  COLOR_WINDOWTEXT = 8,
  COLOR_BTNFACE = 15,
  COLOR_BTNSHADOW = 16,
  COLOR_GRAYTEXT = 17,
  COLOR_BTNTEXT = 18,
  COLOR_BTNHIGHLIGHT = 20,
  COLOR_3DDKSHADOW = 21,
  COLOR_3DLIGHT = 22,
};
// The colour of a system colour index, from the application's palette.
COLORREF sys_color(int index);

// The control of a dialog with that id (object name "ctl_<id>"), or null.
QWidget* dlg_item(QWidget* dlg, unsigned id);

// Item states of c_drawitem.
enum : unsigned { ODS_SELECTED = 0x1, ODS_DISABLED = 0x4, ODS_FOCUS = 0x10 };

// What an owner-drawn button hands over to be drawn.
struct c_drawitem {
  unsigned id = 0;     // the control id
  bool is_button = true;
  unsigned state = 0;  // ODS_* bits
  QRect rect;          // the item rectangle, in the control's coordinates
  QPainter* painter = nullptr;
};

// A push button whose face its dialog draws: every paint is handed to
// on_drawitem (the dialog procedure then passes it to all its c_buttons).
class c_ownerbutton : public QPushButton {
  Q_OBJECT
 public:
  explicit c_ownerbutton(QWidget* parent = nullptr) : QPushButton(parent) {}
  std::function<void(c_drawitem*)> on_drawitem;

 protected:
  void paintEvent(QPaintEvent* e) override;
};

// A control that shows a cached image of its client size, filled by the
// drawing helpers and painted as it is. Presses report the cursor in global
// coordinates (static controls that notify clicks).
class c_canvas : public QWidget {
  Q_OBJECT
 public:
  explicit c_canvas(QWidget* parent = nullptr);
  // The surface, made (or remade) at the control's current size.
  QImage& surface();
  std::function<void(QPoint global)> on_press;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  QImage image_;
};

// An owner-drawn (or plain) push button's drawing state.
class c_button {
 public:
  c_button() = default;

  // Finds the control, reads its kind (owner-drawn or plain) and sets the
  // background to 0xBFBFBF.
  void attach(QWidget* dlg, unsigned id);
  // Keeps its own copy of the caption; a plain push button shows it too.
  void settext(const char* text);
  void setbck(COLORREF c) { background_ = c; }
  // The bitmap drawn stretched into a size x size square; a plain push
  // button shows it as its icon.
  void setmap(const QPixmap& bitmap, int size);
  void showfocus(bool on) { focus_ = on; }

  COLORREF background() const { return background_; }
  const QPixmap& bitmap() const { return bitmap_; }
  const std::string& caption() const { return caption_; }
  QWidget* handle() const { return wnd_; }
  unsigned index() const { return id_; }
  bool focus() const { return focus_; }

  // Draws the button when the item is this button's; otherwise nothing.
  void wmdrawitem(const c_drawitem* item) const;

  // Style bits: 0xB marks an owner-drawn button.
  static constexpr unsigned kOwnerDraw = 0xB;

 private:
  unsigned style_ = 0;
  int bitmap_size_ = 0;
  bool focus_ = true;
  unsigned id_ = 0;
  QWidget* wnd_ = nullptr;
  std::string caption_;
  QPixmap bitmap_;
  COLORREF background_ = 0;
};

class c_radiobtn {
 public:
  // True when the button is checked.
  static bool ischecked(QWidget* dlg, unsigned id);
  static void check(QWidget* dlg, unsigned id);
  static void uncheck(QWidget* dlg, unsigned id);
  static void enable(QWidget* dlg, unsigned id);
  static void disable(QWidget* dlg, unsigned id);
  static void settext(QWidget* dlg, unsigned id, const char* text);
};

class c_control {
 public:
  // Fills the control's surface with the colour and repaints it; a control
  // without a surface shows "Error in: set_color()".
  static void set_color(QWidget* dlg, unsigned id, COLORREF c);
  // menu false: enables or disables the dialog item; true: the window's
  // menu command with that id.
  static void set_enable(QWidget* wnd, unsigned id, bool enable, bool menu);
};

class c_screen {
 public:
  // The primary screen's size in pixels; 0 (after "Error in:
  // EnumDisplaySettings()") when there is no screen.
  static int get_width();
  static int get_height();
  // Moves the window, not yet shown, beside its owner's frame: to its right
  // where the screen has room, else to its left, and kept whole within the
  // part of the screen a window may use; its top at the owner's top where
  // it can be.
  static void place_beside(QWidget* dlg, const QWidget* owner);
  // Places the dialog (not yet shown, so of no frame of its own: it takes
  // the owner's) above the owner, its left edge on the owner's and its
  // bottom on the owner's top; below the owner where the screen has no
  // room above, and kept whole within the part of the screen a window may
  // use.
  static void place_above(QWidget* dlg, const QWidget* owner);
};

class c_windraw {
 public:
  static void fill_rect(QPainter& p, const QRect& r, COLORREF c);
  static void fill_rect(QPainter& p, int x, int y, int w, int h, COLORREF c);
  // One-pixel outline: top and left in c1, right and bottom in c2.
  static void draw_rect(QPainter& p, const QRect& r, COLORREF c1, COLORREF c2);
  static void draw_rect(QPainter& p, int x, int y, int w, int h, COLORREF c1, COLORREF c2);
  // draw_rect with the first two system colours, then one pixel inside
  // with the next two (and a third outline with the last two).
  static void draw_border(QPainter& p, const QRect& r, int c1, int c2, int c3, int c4);
  static void draw_border(QPainter& p, const QRect& r, int c1, int c2, int c3, int c4, int c5, int c6);
  static void inflate_rect(QRect& r, int dx, int dy);
  static void deflate_rect(QRect& r, int dx, int dy);
  // Fills the surface of a c_canvas.
  static void clear_window(QWidget* wnd, COLORREF c);
  // Clears the surface of a c_canvas and draws the image file centred on
  // it, scaled down to fit keeping its aspect ratio when it is larger.
  // False when the file cannot be read or wnd has no surface.
  static bool blit_image(QWidget* wnd, const std::string& path);
};

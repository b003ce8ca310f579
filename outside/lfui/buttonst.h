// CButtonST: the family's icon button. A QPushButton that draws an icon
// (one for while the pointer is over it, one otherwise), optional colours
// per state, and the flat look (a frame only while hovered, pressed or
// checked). Push-like check buttons are checkable buttons
// (setCheckable(true)); flat ones setFlat(true). Clicks arrive through
// QAbstractButton::clicked.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPushButton>
#include <string>

#include "outside/lfui/lfuidefs.h"
#include "platform/ui/longnames.h"

class CButtonST : public QPushButton {
  Q_OBJECT

 public:
  // Colour slots for SetColor.
  enum {
    COLOR_BK_HOVER = 0,   // background while the pointer is over the button
    COLOR_FG_HOVER = 1,   // text while the pointer is over the button
    COLOR_BK_NORMAL = 2,  // background otherwise
    COLOR_FG_NORMAL = 3,  // text otherwise
    COLOR_BK_FOCUS = 4,   // background while it has the focus
    COLOR_FG_FOCUS = 5,   // text while it has the focus
    COLOR_COUNT = 6
  };

  explicit CButtonST(QWidget* parent = nullptr);
  CButtonST(const QString& text, QWidget* parent = nullptr);

  // Shows the icon of that number (iconfun::load_icon). icon_only 1: the
  // caption is not drawn and becomes the tooltip when there is none; 0: the
  // icon stands beside the caption.
  void init_with_icon(int icon_id, int icon_only);
  void init_with_icon_and_tooltip(int icon_id, const std::string& tooltip, int icon_only);

  // Icon numbers (0: none): icon_in while the pointer is over the button,
  // icon_out otherwise (0: icon_in throughout).
  void SetIcon(int icon_in, int icon_out);
  void SetIcon(const QIcon& in, const QIcon& out = QIcon());

  // Check state of a checkable button (a plain push button stays 0). Setting
  // it does not count as a click.
  void SetCheck(int check, int repaint = 1);
  int GetCheck() const;

  // color: 0x00BBGGRR.
  void SetColor(int which, lfui::colorref color, int repaint = 1);
  // The button's own tool tip (plain text; activate 0 removes it). A
  // caption shortened by show_names shows its whole name instead.
  void SetTooltipText(const std::string& text, int activate = 1);

  // Shows the picture of an image file instead of the caption, scaled to
  // fit width x height with its aspect kept, centred on the background
  // colour. The device and the two flags are kept for callers; the file is
  // decoded on the CPU. 1 when the picture is shown; an empty or unreadable
  // file clears it (0).
  int set_bitmap_from_file(const std::string& file, class CDevice* device, int width, int height, int flag1,
                           int flag2, lfui::colorref background);
  // The picture set_bitmap_from_file shows (null when none).
  const QImage& get_bitmap() const { return bitmap_; }

  // Caption and icon from the left edge instead of centred.
  void set_align_left(bool left);

  // What the button draws: an icon (beside the caption) and the caption,
  // which an icon-only button leaves out.
  bool has_icon() const { return !current_icon(false).isNull(); }
  bool caption_shown() const { return !(icon_only_ && has_icon()); }

  // Narrow button: the content uses the whole width with a 2-pixel margin
  // (buttons that show a long file name).
  int narrow = 0;

  // A button whose caption is a name of any length (a picture's file, an
  // object, an event that quotes one): it never asks for the name's width
  // (its size hint is at most a few words wide, its least width a few
  // characters, and layouts may give it anything between), shows the name
  // whole where there is room, else shortened with "…" (in the middle for
  // a path), and while shortened the whole name is its tool tip. The
  // caption (text()) stays the whole name, set as any caption is; shown
  // whole, the button keeps its own tip (SetTooltipText), if any.
  void show_names(platform::ui::Elide where = platform::ui::Elide::End);
  bool shows_names() const { return shows_names_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  QIcon current_icon(bool hover) const;
  // The caption as drawn: '&' marks no key in a name ("&&" is one '&').
  QString shown_caption() const;
  // The room the caption has beside the icon the button shows.
  int caption_room(bool hover) const;
  // A name's caption as it fits the room, and the tool tip that goes with
  // it: the whole name while it is shortened.
  QString fitted_name(int room);

  QIcon icon_in_, icon_out_;
  QString own_tip_;
  QImage bitmap_;
  QColor colors_[COLOR_COUNT];
  bool icon_only_ = false, align_left_ = false, hover_ = false;
  bool shows_names_ = false;
  platform::ui::Elide name_elide_ = platform::ui::Elide::End;
};

// Checks for names of any length, as a user meets them:
//
// - window_widths(window) / fits_screen_width(window): a top-level
//   window's width and least width, as the toolkit and as the X server see
//   them (the server's size hints are what a window manager keeps the
//   window to), against the part of the screen a window may use; a
//   maximised window still is, and covers no more than that part.
// - is_name_or_shortened(shown, name): the text is the name whole, or the
//   name shortened with "…" (at its end or in its middle).
// - tip_text(tip): the whole text a tool tip holds (plain_tip's markup and
//   the breaks of a wrapped tip taken out).
// - shows_name(widget, name), shows_name(view, index, name),
//   shows_name(menu, entry, name): what the widget, the view's cell or the
//   menu entry shows is the name whole, or shortened with "…" while the
//   whole name is its tool tip (a menu shows its entries' tips); the text
//   drawn stands whole within what can be seen of the widget, across and
//   from the top of its line to the bottom (nothing cut without "…").
// - visible_part(widget): the part of the widget's rectangle that its
//   parents leave visible, in its own coordinates.
// - hover_tip(widget, at): the pointer moved on the X server onto the
//   widget's point, as a user's mouse, and the tool tip that shows there:
//   its whole text and where it stands; tip_fits_screen(tip) checks that
//   it stands within its screen.
#pragma once

#include <QModelIndex>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QString>

#include <gtest/gtest.h>

class QAbstractItemView;
class QAction;
class QMenu;
class QWidget;

namespace lftest {

struct WindowWidths {
  int width = 0;           // the toolkit's, of the window's inside
  int min_width = 0;       // the least its layout and its own minimum allow
  int server_width = -1;   // the X server's; -1 when it could not be asked
  int server_min_width = -1;
  QRect room;              // the part of its screen a window may use
  bool maximized = false;  // the toolkit's state
};

WindowWidths window_widths(QWidget* window);

// Passes when the window (once the X server shows it at the size the
// toolkit gives it), with its frame, is no wider than the room on its
// screen, nor is its least width (the toolkit's and the size hints'); a
// window that was maximised (`maximized`) still is.
::testing::AssertionResult fits_screen_width(QWidget* window, bool maximized = false);

bool is_name_or_shortened(const QString& shown, const QString& name);

QRectF visible_part(const QWidget* widget);

QString tip_text(const QString& tip);

::testing::AssertionResult shows_name(QWidget* widget, const QString& name);
::testing::AssertionResult shows_name(QAbstractItemView* view, const QModelIndex& index, const QString& name);
::testing::AssertionResult shows_name(const QMenu* menu, const QAction* entry, const QString& name);

struct ShownTip {
  QString text;  // empty when no tip showed
  QRect geometry;
  QRect room;    // the part of the tip's screen a window may use
};

ShownTip hover_tip(QWidget* widget, QPoint at);
::testing::AssertionResult tip_fits_screen(const ShownTip& tip);

}  // namespace lftest

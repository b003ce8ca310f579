// Names of any length (of a file, a folder, a model, a camera, or a
// message that quotes one) shown where the room is less than they need,
// and tool tips that stay on the screen:
//
// - elided_name(name, metrics, width, where): the name whole when it fits
//   in `width` pixels, else shortened with "…" (Elide::Middle for paths:
//   the start of the folder and the file's own name stay; Elide::End for
//   other names). A name of several lines is shown as one.
// - NameLabel: a label showing a name (plain text) that never asks for
//   the name's width: its size hint is at most a few words wide and its
//   least size a few characters, so no page or window grows with what it
//   shows. Given more room it shows more of the name, whole where there
//   is room, and re-shortens as it is resized; while shortened, the whole
//   name is its tool tip.
// - set_name_entry(entry, name, where, menu): a menu entry that shows a
//   name: shortened to the room a menu entry has on its screen (a third
//   of the screen's width), the whole name as the entry's tool tip, which
//   the menu shows. A prefix (a number key, "1 ") may go before the name.
// - NameCombo: a combo box whose entries are names (plain text). Like
//   NameLabel it never asks for a name's width; the box shows the chosen
//   name whole where there is room, else shortened with "…" with the whole
//   name as its tool tip. Its open list is as wide as the box, or as a
//   menu's room for names when that is more; an entry too long for it is
//   shortened the same way, the whole name its tool tip. The entries' texts
//   (itemText, currentText) stay the whole names.
// - elided_item_text(name, metrics, width, where): the text an item view's
//   cell or a menu entry shows for a name within `width`; with the whole
//   name as the item's tool tip (name_tip).
// - NameColumns: the columns of a list (a tree view with a header) kept in
//   sight whatever the length of the names they show. Each column is given
//   what it needs to show its header and its widest cell whole; while the
//   needs fit in the view's width, every column gets its need. Where they
//   do not, the columns of names give up what is lacking, the widest first,
//   down to a few characters each; the other columns (numbers, kinds) keep
//   their needs. The view's model gives a cell of a name column the text
//   shown() makes of its name at the column's width (shortened with "…"
//   where it lacks room, so the cell's text says so), with the whole name
//   as the cell's tool tip while shortened. The widths follow the view's
//   width (a scroll bar that comes or goes), its font, and needs that grow
//   or shrink; a list not on the screen keeps its columns at their needs.
// - wrap_text(text, font, width): the text broken into lines of at most
//   `width` pixels: at a space where there is one, anywhere in a word too
//   long for a line (a path without spaces). The breaks put in are
//   QChar::LineSeparator (U+2028), so unwrapped_text() gives the text back.
// - install_tip_wrapping(): every tool tip the application shows wraps
//   within the screen it shows on and stands on it whole, away from the
//   pointer (the toolkit shows a plain tip on one line however wide, and
//   puts it at the screen's left edge when it is wider than the screen).
//   Installed by install_program_look(); a second call changes nothing.
//
// Names are plain text throughout (plaintext.h): a caption's '&' marks no
// key, markup in a tool tip is shown as it is.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QString>

#include <vector>

class QAbstractItemView;
class QAction;
class QFont;
class QFontMetrics;
class QMenu;
class QTreeView;
class QWidget;

namespace platform::ui {

enum class Elide { End, Middle };

QString elided_name(const QString& name, const QFontMetrics& metrics, int width, Elide where = Elide::End);

// The same for an item view's cell or a menu entry.
inline QString elided_item_text(const QString& name, const QFontMetrics& metrics, int width,
                                Elide where = Elide::End) {
  return elided_name(name, metrics, width, where);
}

// The whole name as a tool tip (plain text).
QString name_tip(const QString& name);

// What an item view's cell (or a list's entry) keeps beside its text in
// the view's style: the focus frame's margin and a pixel, on either side.
int item_text_margin(const QWidget* view);

// The room a cell `width` pixels wide leaves its text: the margins, the
// cell's icon (of that size, when it shows one) with its own margins, and a
// pixel more, so that a text the metrics round down is never shortened
// again by the view.
int item_text_room(const QWidget* view, int width, QSize icon = QSize());

// The room a menu entry has for a name on the screen the widget (a menu,
// or its owner) stands on.
int menu_name_room(const QWidget* widget = nullptr);

// Sets the entry's caption to the name (with `prefix` before it, which is
// taken as a caption and may mark a key with '&'), shortened to the menu's
// room, and its tool tip to the whole name when shortened; the menu (the
// one given, else those the entry is in) shows tool tips.
void set_name_entry(QAction* entry, const QString& name, Elide where = Elide::End, QMenu* menu = nullptr,
                    const QString& prefix = QString());

// The whole text of a caption or a tool tip a name was shown in: the
// breaks wrap_text put in are taken out.
QString unwrapped_text(QString text);

QString wrap_text(const QString& text, const QFont& font, int width);

void install_tip_wrapping();

class NameColumns : public QObject {
  Q_OBJECT
 public:
  // Lays out the view's columns from now on.
  explicit NameColumns(QTreeView* view);

  // A column of names (shortened where it lacks room, at its end or, for
  // paths and file names, in its middle); other columns keep their needs.
  void set_name_column(int column, Elide where = Elide::End);
  void set_plain_column(int column);
  bool is_name_column(int column) const;
  Elide elide(int column) const;

  // What each column needs for its header and its widest cell (with what a
  // cell adds to its text: text_padding); the columns are laid out anew.
  void set_needs(std::vector<int> needs);
  const std::vector<int>& needs() const { return needs_; }
  // What a cell of the column adds to the width of its text.
  int text_padding(int column, bool icon) const;

  // The text a cell of the column (with an icon or not) shows for the name
  // at the column's width: the name whole, or shortened; `shortened` says
  // which. A cell of another column shows its text as it is.
  QString shown(int column, const QString& name, bool icon, bool* shortened = nullptr) const;

  // The widths from the needs and the view's width now.
  void refit();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTreeView* view_;
  // The list's viewport, as it was made with the list.
  QObject* viewport_;
  std::vector<int> needs_;
  std::vector<int> names_;  // per column: -1 plain, else the Elide
  bool fitting_ = false;
};

class NameLabel : public QLabel {
  Q_OBJECT
 public:
  explicit NameLabel(Elide where = Elide::End, QWidget* parent = nullptr);
  explicit NameLabel(QWidget* parent) : NameLabel(Elide::End, parent) {}

  void setName(const QString& name);
  const QString& name() const { return name_; }
  // True while the label shows the name shortened.
  bool shortened() const { return shortened_; }
  // The width the size hint asks for at most, in average characters of the
  // label's font (24 unless set).
  void setHintChars(int chars);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refit();
  int chrome() const;

  QString name_;
  Elide where_;
  int hint_chars_ = 24;
  bool shortened_ = false;
};

class NameCombo : public QComboBox {
  Q_OBJECT
 public:
  explicit NameCombo(Elide where = Elide::End, QWidget* parent = nullptr);
  explicit NameCombo(QWidget* parent) : NameCombo(Elide::End, parent) {}

  // Where names are shortened (in the middle for file names).
  void setElide(Elide where);
  Elide elide() const { return where_; }
  // True while the box shows the chosen name shortened.
  bool shortened() const { return shortened_; }

  void showPopup() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The chosen name as the box has room for it; sets the tool tip.
  QString fitted_current();
  // Each entry's tool tip: the whole name where the open list shortens it.
  void tip_entries();

  Elide where_;
  bool shortened_ = false;
};

}  // namespace platform::ui

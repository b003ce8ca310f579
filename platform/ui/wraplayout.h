// A layout for pages whose width is fixed (the command panel's pages): its
// items stand left to right at their own widths and go on in a new line
// where the next one would not fit, so a row of controls that is too wide
// for the page wraps instead of squeezing its texts. Items may be widgets
// or layouts (a label with its field stays together as one item).
//
// An item that wants to expand sideways (a field of free width) takes what
// its line leaves over.
//
// With columns set, the items stand in a grid of equal cells instead: as
// many columns (at most that number) as fit the width with every item at
// its own width, the cells sharing the width; one column when not even two
// fit.
#pragma once

#include <QBoxLayout>
#include <QLayout>
#include <QList>

#include <initializer_list>
#include <vector>

class QCheckBox;
class QLabel;

namespace platform::ui {

class WrapLayout : public QLayout {
 public:
  explicit WrapLayout(QWidget* parent = nullptr);
  ~WrapLayout() override;
  WrapLayout(const WrapLayout&) = delete;
  WrapLayout& operator=(const WrapLayout&) = delete;

  // 0 (the default): a flowing row; n > 0: a grid of at most n columns.
  void set_columns(int columns);
  // Spacing between items in a line and between lines; -1 takes the style's.
  void set_spacings(int horizontal, int vertical);
  void add_layout(QLayout* layout);

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int spacing_x() const;
  int spacing_y() const;
  // Places the items in rect (only measures when place is false); the
  // height used.
  int arrange(const QRect& rect, bool place) const;

  QList<QLayoutItem*> items_;
  int columns_ = 0;
  int hspace_ = -1, vspace_ = -1;
};

// Rows of a caption, its field and what follows the field (an "auto" check
// box, a unit), one below the other. The fields stand in line behind the
// widest caption; what follows a field goes on in the next line when the
// row is too wide for the page.
class WrapForm : public QVBoxLayout {
 public:
  explicit WrapForm(QWidget* parent = nullptr);
  // Adds a row; the caption may be null (the field then starts the row).
  WrapLayout* add_row(QLabel* caption, QWidget* field, std::initializer_list<QWidget*> after = {});
  // A row whose field is made of several controls.
  WrapLayout* add_row(QLabel* caption, QLayout* field, std::initializer_list<QWidget*> after = {});

 private:
  WrapLayout* start_row(QLabel* caption);

  std::vector<QLabel*> captions_;
};

// A caption and the field it names side by side, kept together as one item
// of a WrapLayout (or standing as a line of their own).
QHBoxLayout* captioned_field(QWidget* caption, QWidget* field);

// A check box whose caption wraps, for a caption longer than a page of
// fixed width (a check box's own caption never wraps: it would be cut).
// The caption moves from the box to a label beside it that wraps at the
// width it is given; a click on the caption toggles the box as a click on
// the box does, and the caption is greyed and hidden with the box.
QHBoxLayout* wrapping_check(QCheckBox* check);

}  // namespace platform::ui

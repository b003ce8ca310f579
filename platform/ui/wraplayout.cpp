/*
 * Lays out items in lines that break where the width runs out, or in a grid of equal cells, and
 * builds forms from such lines. One routine, arrange, both measures and places: heightForWidth and
 * sizeHint only measure with it, setGeometry places, so both agree for the same width. A form row
 * is a wrapping layout whose first item is another one with the caption and field. A check box
 * gets a separate wrapping label, kept in step with it by an event filter.
 */
#include "platform/ui/wraplayout.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "platform/ui/plaintext.h"

namespace platform::ui {

namespace {

// A wrapping label needs more height the narrower it gets, so such items are asked with the width
// they will really have.
int item_height(QLayoutItem* item, int width) {
  return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

// Ties a check box's caption label to the box: a click on the label clicks
// the box; the label is enabled and shown as the box is.
class CaptionOfCheck : public QObject {
 public:
  // The caption is the parent and deletes this object with itself.
  CaptionOfCheck(QCheckBox* check, QLabel* caption) : QObject(caption), check_(check), caption_(caption) {
    caption->installEventFilter(this);
    check->installEventFilter(this);
    caption->setEnabled(check->isEnabled());
    // A box hidden on purpose hides its caption; one merely not shown yet
    // shows with it.
    if (check->testAttribute(Qt::WA_WState_ExplicitShowHide) && check->isHidden()) caption->hide();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == check_) {
      if (e->type() == QEvent::EnabledChange) caption_->setEnabled(check_->isEnabled());
      // These two events tell of the box itself being shown or hidden, not of a page around it.
      if (e->type() == QEvent::ShowToParent) caption_->show();
      if (e->type() == QEvent::HideToParent) caption_->hide();
      return false;
    }
    if (watched != caption_) return false;
    if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonRelease &&
        e->type() != QEvent::MouseButtonDblClick)
      return false;
    const auto* me = static_cast<QMouseEvent*>(e);
    if (me->button() != Qt::LeftButton) return false;
    // A press, a release over the caption: a click, as on the box.
    if (e->type() == QEvent::MouseButtonRelease && caption_->rect().contains(me->position().toPoint()) &&
        check_->isEnabled())
      check_->click();
    // Left presses and double clicks are swallowed too, though only a release inside the caption
    // clicks the box.
    return true;
  }

 private:
  QCheckBox* check_;
  QLabel* caption_;
};

}  // namespace

WrapLayout::WrapLayout(QWidget* parent) : QLayout(parent) {}

// The layout owns its items. Deleting a widget's item leaves the widget alone; a nested layout
// goes with its own items.
WrapLayout::~WrapLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrapLayout::set_columns(int columns) {
  // Zero means flowing lines; above zero it is the most columns the grid may have.
  columns_ = std::max(0, columns);
  invalidate();
}

void WrapLayout::set_spacings(int horizontal, int vertical) {
  // A negative spacing leaves the choice to the style.
  hspace_ = horizontal;
  vspace_ = vertical;
  invalidate();
}

void WrapLayout::add_layout(QLayout* layout) {
  // Makes this layout the parent of the nested one, which addItem does not do.
  addChildLayout(layout);
  addItem(layout);
}

void WrapLayout::addItem(QLayoutItem* item) {
  items_.append(item);
  invalidate();
}

int WrapLayout::count() const { return static_cast<int>(items_.size()); }

// Gives null past the end, which is how Qt's walks over a layout know to stop.
QLayoutItem* WrapLayout::itemAt(int index) const { return items_.value(index); }

QLayoutItem* WrapLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  QLayoutItem* item = items_.takeAt(index);
  invalidate();
  return item;
}

Qt::Orientations WrapLayout::expandingDirections() const {
  for (QLayoutItem* item : items_)
    if (!item->isEmpty() && (item->expandingDirections() & Qt::Horizontal)) return Qt::Horizontal;
  return {};
}

bool WrapLayout::hasHeightForWidth() const { return true; }

int WrapLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize WrapLayout::minimumSize() const {
  // As narrow as the widest item; the height follows from the width.
  QSize size;
  for (QLayoutItem* item : items_)
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize WrapLayout::sizeHint() const {
  // Everything in one line (one row of the grid).
  int width = 0, height = 0, shown = 0, widest = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize s = item->sizeHint();
    width += s.width();
    widest = std::max(widest, s.width());
    height = std::max(height, s.height());
    ++shown;
  }
  // With columns_ 3, five items, the widest 80, and spacing 6, the width is 3 * 80 + 2 * 6 = 252;
  // arrange then counts two rows for the height.
  if (columns_ > 0) {
    shown = std::min(shown, columns_);
    width = widest * shown;
  }
  width += std::max(0, shown - 1) * spacing_x();
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), arrange(QRect(0, 0, width + m.left() + m.right(), 0), false)};
}

void WrapLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int WrapLayout::spacing_x() const {
  if (hspace_ >= 0) return hspace_;
  const QWidget* w = parentWidget();
  return w ? w->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, w) : 6;
}

int WrapLayout::spacing_y() const {
  if (vspace_ >= 0) return vspace_;
  const QWidget* w = parentWidget();
  return w ? w->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, w) : 6;
}

// Returns the height needed at the rectangle's width, margins included; the rectangle's own height
// is not used. Without `place` no item is moved.
int WrapLayout::arrange(const QRect& rect, bool place) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.marginsRemoved(m);
  const int sx = spacing_x(), sy = spacing_y();
  std::vector<QLayoutItem*> shown;
  for (QLayoutItem* item : items_)
    if (!item->isEmpty()) shown.push_back(item);
  // Without this the closing subtraction would take off a spacing that no line had added.
  if (shown.empty()) return m.top() + m.bottom();

  struct Cell {
    QLayoutItem* item;
    int x, w, h;
  };
  int y = area.top();
  std::vector<Cell> line;
  // Puts the line's items at y, each centred in the line's height; what
  // the line leaves over goes to the items that expand sideways.
  auto end_line = [&]() {
    int expanding = 0;
    for (const Cell& c : line)
      if (c.item->expandingDirections() & Qt::Horizontal) ++expanding;
    // In a grid this is the rest of the division, plus the empty columns of an unfinished last
    // row.
    const int spare = line.empty() ? 0 : area.left() + area.width() - (line.back().x + line.back().w);
    int shift = 0, n = 0;
    for (Cell& c : line) {
      c.x += shift;
      if (expanding && spare > 0 && (c.item->expandingDirections() & Qt::Horizontal)) {
        // Differences of rounded-down totals hand out every pixel: a spare of 10 among three items
        // gives 3, 3 and 4. Later cells move right by what earlier ones gained.
        const int more = spare * (n + 1) / expanding - spare * n / expanding;
        ++n;
        c.w += more;
        shift += more;
        // A wider cell may need fewer text lines, so its height is asked again before the line's
        // height is taken.
        c.h = item_height(c.item, c.w);
      }
    }
    int line_h = 0;
    for (const Cell& c : line) line_h = std::max(line_h, c.h);
    if (place)
      for (const Cell& c : line) c.item->setGeometry(QRect(c.x, y + (line_h - c.h) / 2, c.w, c.h));
    y += line_h + sy;
    line.clear();
  };

  if (columns_ > 0) {
    int widest = 0;
    for (QLayoutItem* item : shown) widest = std::max(widest, item->sizeHint().width());
    // Columns are dropped until the widest item fits: at width 320, spacing 6 and widest 100, four
    // need 418 and three need 312, so three cells of 102 result. At least one column stays, so the
    // division below holds.
    int cols = std::min(columns_, static_cast<int>(shown.size()));
    while (cols > 1 && cols * widest + (cols - 1) * sx > area.width()) --cols;
    const int cell_w = std::max(0, (area.width() - (cols - 1) * sx) / cols);
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const int col = static_cast<int>(i) % cols;
      line.push_back({shown[i], area.left() + col * (cell_w + sx), cell_w, item_height(shown[i], cell_w)});
      if (col == cols - 1) end_line();
    }
  } else {
    int x = area.left();
    for (QLayoutItem* item : shown) {
      // Each item at its own width; one wider than the whole line gets the
      // line.
      const int w = std::min(std::max(item->sizeHint().width(), item->minimumSize().width()), area.width());
      // The first item of a line never breaks it, so no line is empty. At width 200 and spacing 6,
      // items of 120 and 80 take two lines, as 126 + 80 is over 200.
      if (!line.empty() && x + w > area.left() + area.width()) {
        end_line();
        x = area.left();
      }
      line.push_back({item, x, w, item_height(item, w)});
      x += w + sx;
    }
  }
  // Closes the last flowing line or an unfinished grid row.
  if (!line.empty()) end_line();
  // Each line added a spacing below itself; the last one is taken off again.
  return y - sy - area.top() + m.top() + m.bottom();
}

WrapForm::WrapForm(QWidget* parent) : QVBoxLayout(parent) {}

WrapLayout* WrapForm::start_row(QLabel* caption) {
  auto* row = new WrapLayout();
  row->setContentsMargins(0, 0, 0, 0);
  addLayout(row);
  // The caption and its field stay in one line while they fit it, else
  // the field goes below its caption.
  auto* lead = new WrapLayout();
  lead->setContentsMargins(0, 0, 0, 0);
  row->add_layout(lead);
  if (caption) {
    lead->addWidget(caption);
    captions_.push_back(caption);
    // Every new caption widens the earlier ones to the widest, so the fields start at one edge.
    // Captions of earlier rows must therefore still exist when a row is added.
    int widest = 0;
    for (QLabel* c : captions_) widest = std::max(widest, c->sizeHint().width());
    for (QLabel* c : captions_) c->setMinimumWidth(widest);
  }
  return row;
}

WrapLayout* WrapForm::add_row(QLabel* caption, QWidget* field, std::initializer_list<QWidget*> after) {
  WrapLayout* row = start_row(caption);
  // Item 0 is the inner layout start_row put there, so the cast holds; the widgets in `after` join
  // the outer row and wrap one by one.
  if (field) static_cast<WrapLayout*>(row->itemAt(0)->layout())->addWidget(field);
  for (QWidget* w : after) row->addWidget(w);
  return row;
}

WrapLayout* WrapForm::add_row(QLabel* caption, QLayout* field, std::initializer_list<QWidget*> after) {
  WrapLayout* row = start_row(caption);
  if (field) static_cast<WrapLayout*>(row->itemAt(0)->layout())->add_layout(field);
  for (QWidget* w : after) row->addWidget(w);
  return row;
}

// This pair never breaks: put into a wrapping layout as one item, caption and field move to the
// next line together.
QHBoxLayout* captioned_field(QWidget* caption, QWidget* field) {
  auto* pair = new QHBoxLayout();
  pair->setContentsMargins(0, 0, 0, 0);
  pair->addWidget(caption);
  pair->addWidget(field);
  return pair;
}

QHBoxLayout* wrapping_check(QCheckBox* check) {
  QLabel* caption = plain_label(check->text(), check->parentWidget());
  caption->setWordWrap(true);
  // The name must be taken before the text is cleared, or a screen reader would find a box without
  // one.
  check->setAccessibleName(check->text());
  check->setText(QString());
  new CaptionOfCheck(check, caption);
  auto* pair = new QHBoxLayout();
  pair->setContentsMargins(0, 0, 0, 0);
  pair->setSpacing(check->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, check));
  // Keeps the box beside the caption's first line when it wraps; the caption takes the remaining
  // width.
  pair->addWidget(check, 0, Qt::AlignTop);
  pair->addWidget(caption, 1);
  return pair;
}

}  // namespace platform::ui

/*
 * Stacks collapsible pages under header buttons, in one or more columns, and scrolls them by a
 * pixel offset. Inserting, removing, expanding or enabling pages ends in recalc_layout(), where
 * compute_slots() works out unscrolled positions and the content height, then place() clamps the
 * offset and moves the widgets. That order matters, because the clamp reads the height just
 * computed. Dragging and the wheel change only the offset and take the same path. A page resized
 * or deleted from elsewhere is noticed through the event filter and the destroyed signal, so the
 * layout follows it.
 */
#include "outside/lfui/rollup.h"

#include <QContextMenuEvent>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>

#include "outside/lfui/buttonst.h"
#include "outside/lfui/iconfun.h"
#include "outside/lfui/lfuidefs.h"

namespace {

constexpr int kStrip = 6;        // scroll strip at the right edge
constexpr int kButtonMin = 16;   // a header button's least height
constexpr int kHeaderGap = 3;    // between a header button and its page
constexpr int kIndent = 16;      // per level

// The group frame behind a page: an etched box whose top line runs behind
// the header button. It takes no mouse input, so drags reach the control.
class RollupFrame : public QWidget {
 public:
  explicit RollupFrame(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The line is drawn 8 pixels below the widget's top, which place() allows for: with a 16 pixel
    // header at y the frame starts at y - 1 and its line is at y + 7, behind the button.
    const QRect r = rect().adjusted(0, 8, -1, -1);
    if (r.height() <= 0 || r.width() <= 0) return;
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(r);
    p.setPen(palette().color(QPalette::Light));
    p.drawRect(r.translated(1, 1));
  }
};

}  // namespace

CRollupCtrl::CRollupCtrl(QWidget* parent) : QWidget(parent) {}

CRollupCtrl::~CRollupCtrl() {
  // Must run before the base destructor, which deletes the remaining children: a page with
  // auto_destroy 0 survives only because it is detached here.
  for (RollupPageInfo& info : pages_) release_page(info, true);
  pages_.clear();
}

void CRollupCtrl::release_page(RollupPageInfo& info, bool destroy_owned) {
  if (info.page) {
    // Disconnected before the delete, else the destroyed handler would erase from pages_ while the
    // destructor is looping over it.
    disconnect(info.page, nullptr, this, nullptr);
    info.page->removeEventFilter(this);
    if (info.auto_destroy && destroy_owned) {
      delete info.page;
    } else {
      info.page->hide();
      info.page->setParent(nullptr);  // not ours: it outlives the control
    }
    info.page = nullptr;
  }
  delete info.button;
  info.button = nullptr;
  delete info.frame;
  info.frame = nullptr;
}

void CRollupCtrl::set_cursors(const QCursor& hover, const QCursor& drag) {
  hover_cursor_ = hover;
  drag_cursor_ = drag;
  update_cursor();
}

int CRollupCtrl::insert_page(const std::string& caption, int level, QWidget* page, int index, int auto_destroy,
                             int icon_id) {
  return insert_page(caption, level, page, index, auto_destroy, iconfun::load_icon(icon_id));
}

int CRollupCtrl::insert_page(const std::string& caption, int level, QWidget* page, int index, int auto_destroy,
                             const QIcon& icon) {
  // A second entry for the same page would give it two headers and two owners, so duplicates are
  // refused like null.
  if (!page || find_page(page) >= 0) return -1;
  // With 3 pages, -1 and 7 both become 3, the append position.
  if (index < 0 || index > get_pages_count()) index = get_pages_count();

  RollupPageInfo info;
  info.caption = caption;
  info.page = page;
  info.level = std::max(0, level);
  info.auto_destroy = auto_destroy ? 1 : 0;

  info.frame = new RollupFrame(this);
  // Stacking is frame, page, button from back to front, so the header covers the frame's top line.
  info.frame->lower();
  info.frame->show();

  // A page keeps the height it was given; one never sized takes its hint.
  if (!page->testAttribute(Qt::WA_Resized)) page->resize(page->sizeHint().expandedTo(QSize(1, 1)));
  page->setParent(this);
  page->raise();
  page->installEventFilter(this);
  // Handles a page deleted by someone else. Its pointer is cleared first, so release_page() makes
  // no call on the dying widget and frees only the button and frame. The erase ends the loop, as
  // the index no longer fits.
  connect(page, &QObject::destroyed, this, [this](QObject* gone) {
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      if (pages_[i].page != gone) continue;
      pages_[i].page = nullptr;  // already on its way out
      release_page(pages_[i], false);
      pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(i));
      recalc_layout();
      return;
    }
  });

  auto* button = new CButtonST(QString::fromStdString(caption), this);
  button->setCheckable(true);
  button->setFlat(true);
  button->set_align_left(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->SetColor(CButtonST::COLOR_BK_NORMAL, lfui::rgb(150, 150, 180));
  button->SetColor(CButtonST::COLOR_BK_HOVER, lfui::rgb(180, 180, 210));
  button->setIconSize(QSize(14, 14));
  if (!icon.isNull()) button->SetIcon(icon);
  button->setFont(page->font());
  button->raise();
  button->show();
  // The button is captured instead of the index, because later inserts and removals shift the
  // indices.
  connect(button, &QAbstractButton::clicked, this, [this, button] { button_clicked(button); });
  info.button = button;

  pages_.insert(pages_.begin() + index, info);
  recalc_layout();
  return index;
}

void CRollupCtrl::remove_page(int index) {
  if (index < 0 || index >= get_pages_count()) return;
  RollupPageInfo info = pages_[static_cast<std::size_t>(index)];
  pages_.erase(pages_.begin() + index);
  release_page(info, true);
  recalc_layout();
}

void CRollupCtrl::remove_all_pages() {
  std::vector<RollupPageInfo> old;
  // pages_ is already empty while the old entries are released, so a call coming back during a
  // page's deletion meets no half-released entry.
  old.swap(pages_);
  for (RollupPageInfo& info : old) release_page(info, true);
  recalc_layout();
}

void CRollupCtrl::expand_page(int index, int expand) {
  if (index < 0 || index >= get_pages_count()) return;
  pages_[static_cast<std::size_t>(index)].expanded = expand ? 1 : 0;
  recalc_layout();
}

void CRollupCtrl::expand_all_pages(int expand) {
  for (RollupPageInfo& info : pages_) info.expanded = expand ? 1 : 0;
  recalc_layout();
}

// Disabling leaves `expanded` as it is: an open page closes while disabled and opens again once
// enabled.
void CRollupCtrl::enable_page(int index, int enable) {
  if (index < 0 || index >= get_pages_count()) return;
  pages_[static_cast<std::size_t>(index)].enabled = enable ? 1 : 0;
  recalc_layout();
}

const RollupPageInfo* CRollupCtrl::get_page_info(int index) const {
  if (index < 0 || index >= get_pages_count()) return nullptr;
  return &pages_[static_cast<std::size_t>(index)];
}

QWidget* CRollupCtrl::get_page(int index) const {
  const RollupPageInfo* info = get_page_info(index);
  return info ? info->page : nullptr;
}

int CRollupCtrl::find_page(const QWidget* page) const {
  for (std::size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i].page == page) return static_cast<int>(i);
  return -1;
}

void CRollupCtrl::set_scroll_pos(int offset) {
  offset_ = offset;
  recalc_layout();
}

void CRollupCtrl::scroll_to_page(int index) {
  if (index < 0 || index >= get_pages_count()) return;
  const std::vector<Cell> cells = compute_slots();
  // The slot's y becomes a negative offset, then place() clamps it. With content 500 high in a
  // control of 300, a page at 350 asks for -350 and gets -200, so its header ends up at 150.
  offset_ = -cells[static_cast<std::size_t>(index)].y;
  place(cells);
}

void CRollupCtrl::set_column_width(int width) {
  column_width_ = std::max(0, width);
  recalc_layout();
}

int CRollupCtrl::column_width() const {
  // The strip's 6 pixels are kept free: a control 206 wide has 200 for pages, and a set column
  // width of 250 is cut to that.
  const int full = std::max(0, width() - kStrip);
  return column_width_ > 0 ? std::min(column_width_, full) : full;
}

// The header button is as high as its caption's line with a pixel above
// and below it (what the button leaves around its content), never lower
// than 16: a larger desktop font makes every header taller.
int CRollupCtrl::button_height(const RollupPageInfo& info) {
  return std::max(kButtonMin, info.button->fontMetrics().height() + 2);
}

std::vector<CRollupCtrl::Cell> CRollupCtrl::compute_slots() {
  const int w = column_width();
  std::vector<Cell> cells(pages_.size());
  int x = 0, y = 0, bottom = 0;
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    const RollupPageInfo& info = pages_[i];
    const int header = button_height(info) + kHeaderGap;
    const int h = info.expanded && info.enabled && info.page ? page_height(info.page) + header : header;
    // A page starts a new column when over half of it would fall below the control and another
    // full column fits on the right. With width 406, height 300 and columns of 200, a slot of 120
    // at y 250 gives 310 > 300 and moves to x 200; from there no third column fits, so the rest
    // stack on downwards.
    if (column_width_ > 0 && i > 0 && w > 0 && width() - kStrip - (x + w) >= w && y + h / 2 > height()) {
      x += w;
      y = 0;
    }
    cells[i] = {x, y, h};
    y += h;
    bottom = std::max(bottom, y);
  }
  content_height_ = bottom;
  return cells;
}

void CRollupCtrl::place(const std::vector<Cell>& cells) {
  // setGeometry() below sends resize events to the pages; the flag keeps eventFilter() from
  // starting another layout inside this one.
  in_layout_ = true;
  // The inner min keeps the lower bound at or below 0, as std::clamp requires. Height 300 with
  // content 500 allows -200 to 0; content of 200 allows only 0.
  offset_ = std::clamp(offset_, std::min(0, height() - content_height_), 0);
  const int w = column_width();
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    RollupPageInfo& info = pages_[i];
    const Cell& s = cells[i];
    const bool last = i + 1 == pages_.size();
    const bool open = info.expanded && info.enabled;
    const int y = s.y + offset_;
    const int page_h = info.page ? page_height(info.page) : 0;
    const int button_h = button_height(info);
    // The frame's top line runs behind the middle of its header; below, it
    // ends 2 pixels under the last open page, else behind the middle of
    // the next header.
    const int top = y + button_h / 2 - 9;
    const int next_button_h = last ? button_h : button_height(pages_[i + 1]);
    const int bottom = open && last ? y + button_h + page_h + 2 : y + s.h + next_button_h / 2 + 1;
    info.frame->setGeometry(s.x + 2, top, std::max(0, w - 3), bottom - top);
    // A closed last page has nothing to frame, while earlier closed pages keep the piece that
    // joins them to the next header.
    info.frame->setVisible(open || !last);
    if (info.page) {
      info.page->setGeometry(s.x + 6, y + button_h, std::max(1, w - 12), page_h);
      info.page->setVisible(open);
    }
    const int indent = kIndent * info.level;
    // The indent moves only the left edge: at level 2 in a column of 200 the button starts at x +
    // 38 and is 156 wide, still ending at x + 194.
    info.button->setGeometry(s.x + 6 + indent, y, std::max(0, w - indent - 12), button_h);
    // A clicked checkable button has toggled itself, so its state is set again from the page.
    // setChecked() does not emit clicked, so button_clicked() is not entered again.
    info.button->setChecked(open);
    info.button->setEnabled(info.enabled != 0);
  }
  in_layout_ = false;
  update_cursor();
  update(QRect(width() - kStrip, 0, kStrip, height()));
}

void CRollupCtrl::recalc_layout() { place(compute_slots()); }

int CRollupCtrl::page_height(const QWidget* page) const {
  const QLayout* l = page->layout();
  // Uses the width place() gives the page, column width - 12. Other pages answer with their
  // current height, which place() hands back unchanged, so a page changes its slot by resizing
  // itself.
  if (l && l->hasHeightForWidth()) return l->totalHeightForWidth(std::max(1, column_width() - 12));
  return page->height();
}

void CRollupCtrl::update_cursor() {
  if (dragging_)
    setCursor(drag_cursor_);
  else if (content_height_ > height())
    setCursor(hover_cursor_);
  else
    unsetCursor();
}

void CRollupCtrl::button_clicked(CButtonST* button) {
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i].button != button) continue;
    expand_page(static_cast<int>(i), pages_[i].expanded ? 0 : 1);
    return;
  }
}

void CRollupCtrl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect strip(width() - kStrip, 0, kStrip, height());
  p.fillRect(strip, palette().color(QPalette::Midlight));
  if (content_height_ > height() && height() > 0) {
    // Height 300, content 600 and offset -150 give scale 0.5: the thumb starts at 75 and is 150
    // long. It never gets shorter than 4 pixels, so it stays visible with very long content.
    const double scale = static_cast<double>(height()) / content_height_;
    const int top = static_cast<int>(-offset_ * scale);
    const int len = std::max(4, static_cast<int>(height() * scale));
    p.fillRect(QRect(strip.left() + 1, top, kStrip - 2, len), palette().color(QPalette::Dark));
  }
}

void CRollupCtrl::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  recalc_layout();
}

// Presses on the pages' empty areas come here too: a widget that does not
// take a press hands it to its parent.
void CRollupCtrl::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  dragging_ = true;
  // Global coordinates keep the distance right whichever widget the pointer is over and however
  // the pages move under it.
  drag_y0_ = qRound(e->globalPosition().y());
  drag_offset0_ = offset_;
  update_cursor();
  e->accept();
}

void CRollupCtrl::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return QWidget::mouseMoveEvent(e);
  // Counted from the press, not from the last move: pressed at 400 with offset -50, a pointer at
  // 370 gives -80. After overshooting an end, the pages move again only when the pointer is back
  // in range.
  offset_ = drag_offset0_ + qRound(e->globalPosition().y()) - drag_y0_;
  place(compute_slots());
  e->accept();
}

void CRollupCtrl::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !dragging_) return QWidget::mouseReleaseEvent(e);
  dragging_ = false;
  update_cursor();
  e->accept();
}

void CRollupCtrl::wheelEvent(QWheelEvent* e) {
  offset_ += e->angleDelta().y() / 3;  // 40 pixels a notch
  place(compute_slots());
  // Accepted even at either end of the range, so an enclosing scroll area does not start to scroll
  // instead.
  e->accept();
}

void CRollupCtrl::contextMenuEvent(QContextMenuEvent* e) {
  if (pages_.empty()) return;
  QMenu menu(this);
  QAction* all = menu.addAction(QStringLiteral("Expand All"));
  QAction* none = menu.addAction(QStringLiteral("Close All"));
  QAction* chosen = menu.exec(e->globalPos());
  // A dismissed menu returns null, which matches neither action and changes nothing.
  if (chosen == all) expand_all_pages(1);
  else if (chosen == none) expand_all_pages(0);
}

bool CRollupCtrl::eventFilter(QObject* watched, QEvent* e) {
  // A page whose height follows its width may need another height once
  // its content changed.
  if (e->type() == QEvent::LayoutRequest && !in_layout_ && find_page(static_cast<QWidget*>(watched)) >= 0) {
    const QLayout* l = static_cast<QWidget*>(watched)->layout();
    if (l && l->hasHeightForWidth()) recalc_layout();
  }
  if (e->type() == QEvent::Resize && !in_layout_) {
    const auto* re = static_cast<QResizeEvent*>(e);
    // Only a changed height moves the pages below; a change of width alone needs no new layout
    // here.
    if (re->oldSize().height() != re->size().height() && find_page(static_cast<QWidget*>(watched)) >= 0)
      recalc_layout();
  }
  return QWidget::eventFilter(watched, e);
}

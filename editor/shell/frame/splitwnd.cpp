/*
 * Lays out four views around a vertical and a horizontal bar and lets the user drag the bars. The
 * bar positions m_split_x and m_split_y are the shared state: creation, resizing and dragging
 * change them, and layout_panes turns them into pane geometry. Painting and hit testing work back
 * from the panes' actual geometry, so they follow the last layout.
 */
#include "editor/shell/frame/splitwnd.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include "editor/shell/app/app.h"
#include "editor/shell/frame/childview.h"
#include "editor/shell/world/world.h"

// With tracking on, move events arrive without a pressed button too; mouseMoveEvent drops them
// while m_drag is 0.
CMySplitWnd::CMySplitWnd(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

// Deletes the panes before the QWidget destructor would delete them as children, and clears each
// pointer so that GetPanes skips it. These are raw pointers, so nothing else may delete a pane.
CMySplitWnd::~CMySplitWnd() {
  for (auto& row : m_panes)
    for (CChildView*& p : row) {
      delete p;
      p = nullptr;
    }
}

// Call it once, as it overwrites m_panes. A size of 0 or less leaves that bar in the middle. The
// panes are shown only after the layout, so none appears in a wrong place.
bool CMySplitWnd::CreateStatic(int pane_width, int pane_height) {
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) {
      auto* v = new CChildView(this);
      v->setObjectName(QStringLiteral("pane_%1_%2").arg(r).arg(c));
      v->resize(std::max(1, pane_width), std::max(1, pane_height));
      m_panes[r][c] = v;
    }
  if (pane_width > 0) m_split_x = pane_width;
  if (pane_height > 0) m_split_y = pane_height;
  layout_panes();
  for (auto& row : m_panes)
    for (CChildView* p : row) p->show();
  return true;
}

std::vector<CChildView*> CMySplitWnd::GetPanes() const {
  std::vector<CChildView*> out;
  for (const auto& row : m_panes)
    for (CChildView* p : row)
      if (p) out.push_back(p);
  return out;
}

CChildView* CMySplitWnd::GetPane(int row, int col) const {
  if (row < 0 || row > 1 || col < 0 || col > 1) return nullptr;
  return m_panes[row][col];
}

// Call this when the active view changes; nothing here watches the world for it.
void CMySplitWnd::RedrawSplitBars() { update(); }

// Undoes the inset of layout_panes: a pane at 2,2 sized 396 x 296 gives 0,0 and 400 x 300.
QRect CMySplitWnd::GetBorderRect(int row, int col) const {
  const CChildView* p = GetPane(row, col);
  if (!p) return {};
  return p->geometry().adjusted(-kBorder, -kBorder, kBorder, kBorder);
}

// The test for a null view keeps a pane without one from matching a world that has no active view.
bool CMySplitWnd::is_active_pane(int row, int col) const {
  const CChildView* p = GetPane(row, col);
  return p && g_world && p->get_view() && p->get_view() == static_cast<CBaseVport*>(g_world->get_active_view());
}

// Width 806 with a centred bar: x is (806 - 6) / 2 = 400, and the right cell starts at 406 and is
// 400 wide.
void CMySplitWnd::layout_panes() {
  const int w = width(), h = height();
  // The bars stay inside the window however small it gets.
  int x = m_split_x < 0 ? (w - kBar) / 2 : m_split_x;
  int y = m_split_y < 0 ? (h - kBar) / 2 : m_split_y;
  // Limits only the local value. The max comes last, so a window narrower than the bar gives 0.
  x = std::max(0, std::min(x, w - kBar));
  y = std::max(0, std::min(y, h - kBar));
  const QRect cells[2][2] = {
      {QRect(0, 0, x, y), QRect(x + kBar, 0, w - x - kBar, y)},
      {QRect(0, y + kBar, x, h - y - kBar), QRect(x + kBar, y + kBar, w - x - kBar, h - y - kBar)},
  };
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c)
      if (m_panes[r][c]) {
        const QRect inner = cells[r][c].adjusted(kBorder, kBorder, -kBorder, -kBorder);
        // A cell of 4 pixels or less has no room inside its borders; its pane gets 1 x 1 instead
        // of an empty size.
        m_panes[r][c]->setGeometry(inner.width() > 0 && inner.height() > 0 ? inner : QRect(cells[r][c].topLeft(), QSize(1, 1)));
      }
}

void CMySplitWnd::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Keeps the proportion: 400 of 806 becomes 800 of 1612. A centred bar (-1) and a first resize
  // without a valid old size are left alone.
  if (m_split_x >= 0 && e->oldSize().width() > 0)
    m_split_x = m_split_x * width() / e->oldSize().width();
  if (m_split_y >= 0 && e->oldSize().height() > 0)
    m_split_y = m_split_y * height() / e->oldSize().height();
  layout_panes();
}

void CMySplitWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) {
      const QRect b = GetBorderRect(r, c);
      if (b.isNull()) continue;
      if (is_active_pane(r, c)) {
        // The active view's frame: yellow, twice.
        p.setPen(QColor(255, 255, 0));
        // drawRect covers one pixel more than the rectangle's size, hence the -1. The two outlines
        // together fill kBorder.
        p.drawRect(b.adjusted(0, 0, -1, -1));
        p.drawRect(b.adjusted(1, 1, -2, -2));
      } else {
        p.setPen(palette().dark().color());
        p.drawRect(b.adjusted(0, 0, -1, -1));
        p.setPen(palette().light().color());
        p.drawRect(b.adjusted(1, 1, -2, -2));
      }
    }
}

void CMySplitWnd::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPoint pt = e->position().toPoint();
  const QRect v = GetBorderRect(0, 0);
  m_drag = 0;
  // With the first cell 400 wide, right() is 399 and the range is 399 to 406: the bar's pixels 400
  // to 405 plus one on either side. Where both bars cross, both bits are set.
  if (pt.x() >= v.right() && pt.x() <= v.right() + kBar + 1) m_drag |= 1;
  if (pt.y() >= v.bottom() && pt.y() <= v.bottom() + kBar + 1) m_drag |= 2;
}

void CMySplitWnd::mouseMoveEvent(QMouseEvent* e) {
  if (!m_drag) return;
  const QPoint pt = e->position().toPoint();
  // Keeps the pointer on the bar's middle: 403 puts the left edge at 400.
  if (m_drag & 1) m_split_x = pt.x() - kBar / 2;
  if (m_drag & 2) m_split_y = pt.y() - kBar / 2;
  layout_panes();
  update();
}

void CMySplitWnd::mouseReleaseEvent(QMouseEvent*) { m_drag = 0; }

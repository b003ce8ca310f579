/*
 * Passes a 3D view's painting and pointer input on to its render window and the world. Pointer
 * handlers run inside RunAsUserWork; a press first goes through ActivateViewOnClick, which may
 * switch the world's active view, and then reaches the base class unless it only activated a pane.
 * Without a world, repaint requests are dropped and no view is activated.
 */
#include "editor/shell/frame/childview.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QWheelEvent>

#include "editor/shell/app/app.h"
#include "editor/shell/frame/mainframe.h"
#include "editor/shell/frame/splitwnd.h"
#include "editor/shell/world/world.h"
#include "render/rwnd/mousetool.h"

CChildView::CChildView(QWidget* parent) : CRenderWindow(parent) {}

CChildView::~CChildView() = default;

CMouseTool* CChildView::get_mt() { return m_world ? m_world->get_mt() : nullptr; }

void CChildView::apply_repaint(int repaint_bits) {
  if (!m_world) return;
  if (repaint_bits & REPAINT_ALL_VIEWS)
    m_world->update_all_views();
  else if (repaint_bits & REPAINT_THIS_VIEW)
    m_world->update_single_view(static_cast<CVport*>(get_view()));
}

void CChildView::paintEvent(QPaintEvent* e) {
  CRenderWindow::paintEvent(e);
  if (m_split && g_mainframe && g_mainframe->GetSplitWnd()) g_mainframe->GetSplitWnd()->RedrawSplitBars();
}

void CChildView::mousePressEvent(QMouseEvent* e) {
  RunAsUserWork([this, e]() {
    // Activation comes first, so a left press on an inactive pane reaches the base class after the
    // switch.
    const int activated = ActivateViewOnClick(this);
    // A right or middle click on an inactive pane only activates it; the
    // left button always reaches the mouse tool.
    if (e->button() == Qt::LeftButton || !activated) {
      CRenderWindow::mousePressEvent(e);
      return;
    }
    e->accept();
  });
}

void CChildView::mouseReleaseEvent(QMouseEvent* e) {
  RunAsUserWork([this, e]() { CRenderWindow::mouseReleaseEvent(e); });
}

void CChildView::mouseDoubleClickEvent(QMouseEvent* e) {
  RunAsUserWork([this, e]() { CRenderWindow::mouseDoubleClickEvent(e); });
}

void CChildView::mouseMoveEvent(QMouseEvent* e) {
  RunAsUserWork([this, e]() { CRenderWindow::mouseMoveEvent(e); });
}

void CChildView::wheelEvent(QWheelEvent* e) {
  RunAsUserWork([this, e]() { CRenderWindow::wheelEvent(e); });
}

int ActivateViewOnClick(CChildView* view) {
  if (!view) return 0;
  view->setFocus(Qt::MouseFocusReason);
  CWorld* w = view->m_world;
  auto* vp = static_cast<CVport*>(view->get_view());
  // The focus has already moved when this returns 0, even for a single view or a pane that is
  // already active.
  if (!view->m_split || !w || !vp || vp == w->get_active_view()) return 0;
  // Fetched before the switch so the former view can be redrawn too; with none, only vp is.
  CVport* old = w->get_active_view();
  w->set_active_view(vp);
  if (old) w->update_single_view(old);
  w->update_single_view(vp);
  w->update_ui(1);
  if (g_mainframe && g_mainframe->GetSplitWnd()) g_mainframe->GetSplitWnd()->RedrawSplitBars();
  return 1;
}

// A 3D view of the main frame: a render window bound to one viewport of the
// world's layout, either the single view or one of the four split panes.
#pragma once

#include "render/rwnd/rwnd.h"

class CWorld;

class CChildView : public CRenderWindow {
  Q_OBJECT
 public:
  explicit CChildView(QWidget* parent = nullptr);
  ~CChildView() override;

  // The world's current mouse tool; null without a world.
  CMouseTool* get_mt() override;
  // Bit 2 redraws all views, else bit 1 this view.
  void apply_repaint(int repaint_bits) override;

  int m_split = 0;  // 1 while the view is one of the four split panes
  CWorld* m_world = nullptr;

 protected:
  void paintEvent(QPaintEvent* e) override;
  // What the pointer does in a view is the user's work (a box selection
  // of a large scene, a drag that moves every chosen model or turns the
  // camera, each step drawing the views): each press, move, release and
  // turn of the wheel runs as the main frame's user work.
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
};

// The view takes the focus; a split pane that is not the active view
// becomes it. 1 when the view was made active.
int ActivateViewOnClick(CChildView* view);

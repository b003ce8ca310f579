// The static 2 x 2 splitter of the four-view layout. Its panes are the
// editor's views; the border of the world's active view is drawn yellow.
#pragma once

#include <QWidget>

#include <vector>

class CChildView;

class CMySplitWnd : public QWidget {
  Q_OBJECT
 public:
  explicit CMySplitWnd(QWidget* parent = nullptr);
  ~CMySplitWnd() override;

  // Makes the four panes (row 0 column 0, row 0 column 1, row 1 column 0,
  // row 1 column 1), each of the given size.
  bool CreateStatic(int pane_width, int pane_height);
  // The panes in that order, skipping missing ones.
  std::vector<CChildView*> GetPanes() const;
  CChildView* GetPane(int row, int col) const;
  // Redraws the split bars (which mark the active pane).
  void RedrawSplitBars();
  // The rectangle of a pane's border.
  QRect GetBorderRect(int row, int col) const;
  // Width of the bars between the panes and of the border around each.
  static constexpr int kBar = 6;
  static constexpr int kBorder = 2;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void layout_panes();
  bool is_active_pane(int row, int col) const;

  CChildView* m_panes[2][2] = {{nullptr, nullptr}, {nullptr, nullptr}};
  int m_split_x = -1, m_split_y = -1;  // left / top edge of the bars (-1: the middle)
  int m_drag = 0;                        // 1 vertical bar, 2 horizontal bar, 3 both
};

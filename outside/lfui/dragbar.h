// CDragBar: a thin bar between two panes that the user drags. Each move of
// a drag hands the handler the offset in pixels since the last call, after
// the position filter has had its say.
#pragma once

#include <QCursor>
#include <QFrame>

#include <functional>

class CDragBar : public QFrame {
  Q_OBJECT

 public:
  using Filter = std::function<int(int offset)>;
  using Handler = std::function<void(int offset)>;

  explicit CDragBar(QWidget* parent = nullptr);

  // vertical_drag: the bar lies across and moves up and down (false: it
  // stands upright and moves sideways). owner is the window it divides.
  void init(bool vertical_drag, QWidget* owner, const QCursor& cursor, Filter filter, Handler handler);

  // The drag itself, in the owner's coordinates (the mouse handlers call these).
  void on_lbut_down(const QPoint& owner_pos);
  void on_mouse_move(const QPoint& owner_pos);
  void on_lbut_up(const QPoint& owner_pos);
  bool is_dragging() const { return m_dragging; }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  int coord(const QPoint& p) const { return m_vertical ? p.y() : p.x(); }
  QPoint to_owner(const QPoint& local) const;

  bool m_vertical = false;
  QWidget* m_owner = nullptr;
  Filter m_filter;
  Handler m_handler;
  bool m_dragging = false;
  int m_last = 0;
};

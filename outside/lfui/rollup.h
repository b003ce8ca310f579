// CRollupCtrl: a column of captioned, collapsible pages. Each page has a
// header button (CButtonST, flat check button with the page's icon) that
// expands or collapses it, and a group frame around it; an indentation
// level moves the header 16 pixels to the right per level. Pages taller
// than the control are scrolled by dragging them (or with the wheel); a
// 6-pixel strip at the right edge shows the scroll position. A right click
// offers "Expand All" and "Close All".
//
// Layout (pixels): a header is as high as its caption's line and a pixel
// above and below, at least 16 (16 at the usual desktop font: h below);
// every page takes h + 3 when collapsed or disabled, else its own height +
// h + 3 (a page whose layout's height follows its width, as texts and rows
// that wrap do, is as tall as it needs at the column's width); headers
// stand at (x + 6 + 16 * level, y), pages at (x + 6, y + h) with the column
// width - 12. In column mode (a column width set) pages flow into further
// columns when the control is wide.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QWidget>
#include <string>
#include <vector>

class CButtonST;

struct RollupPageInfo {
  std::string caption;
  QWidget* page = nullptr;
  CButtonST* button = nullptr;
  QWidget* frame = nullptr;  // the group frame behind the page
  int expanded = 0;          // pages are inserted collapsed
  int enabled = 1;
  int auto_destroy = 0;      // 1: the control deletes the page with itself
  int level = 0;
};

class CRollupCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit CRollupCtrl(QWidget* parent = nullptr);
  ~CRollupCtrl() override;

  // hover: shown while the pointer is over the pages and they are taller
  // than the control; drag: while the user drags them.
  void set_cursors(const QCursor& hover, const QCursor& drag);

  // The page becomes a child of the control. index -1 appends. icon_id 0:
  // no icon. Returns the page's index, -1 for a null page or one already in.
  int insert_page(const std::string& caption, int level, QWidget* page, int index = -1, int auto_destroy = 1,
                  int icon_id = 0);
  int insert_page(const std::string& caption, int level, QWidget* page, int index, int auto_destroy,
                  const QIcon& icon);
  void remove_page(int index);  // deletes the page when the control owns it
  void remove_all_pages();

  void expand_page(int index, int expand = 1);
  void expand_all_pages(int expand = 1);
  void enable_page(int index, int enable = 1);

  int get_pages_count() const { return static_cast<int>(pages_.size()); }
  const RollupPageInfo* get_page_info(int index) const;
  QWidget* get_page(int index) const;
  int find_page(const QWidget* page) const;

  // Scroll offset: 0 at the top, negative further down.
  int get_scroll_pos() const { return offset_; }
  void set_scroll_pos(int offset);  // clamped
  void scroll_to_page(int index);   // the page's header to the top, as far as possible
  int get_content_height() const { return content_height_; }

  // 0: one column of the control's width (the default).
  void set_column_width(int width);

  void recalc_layout();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  struct Cell {
    int x = 0, y = 0, h = 0;
  };
  static int button_height(const RollupPageInfo& info);
  int column_width() const;
  int page_height(const QWidget* page) const;
  std::vector<Cell> compute_slots();
  void place(const std::vector<Cell>& cells);
  void update_cursor();
  void button_clicked(CButtonST* button);
  void release_page(RollupPageInfo& info, bool destroy_owned);

  std::vector<RollupPageInfo> pages_;
  QCursor hover_cursor_{Qt::OpenHandCursor}, drag_cursor_{Qt::ClosedHandCursor};
  int offset_ = 0, content_height_ = 0, column_width_ = 0;
  bool dragging_ = false, in_layout_ = false;
  int drag_y0_ = 0, drag_offset0_ = 0;
};

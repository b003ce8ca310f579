// CReportList: a report (details) list whose rows are bound to pointers.
// Each row keeps a record: the bound pointer, an image index into the
// list's small images and one caption per column. Subclasses fill the
// records in the caption hook; the list shows them.
//
// Indices are display positions: sorting by a column (a click on its
// header) reorders the rows. Pointers are compared as given (void*): bind
// and look up objects through the same pointer type.
//
// Every column stays in sight whatever the length of the captions: a
// column is as wide as it was given, as its header and as its widest
// caption need, while the columns fit in the view; where they do not, the
// text columns (names) give up what is lacking and show their captions
// shortened with "…" (platform::ui::NameColumns). A caption's tool tip is
// the whole caption.
#pragma once

#include <QIcon>
#include <QList>
#include <QTreeView>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/longnames.h"

struct ReportListItemData {
  void* ptr = nullptr;
  int image = -1;                     // -1: none
  std::vector<std::string> captions;  // UTF-8, one per column

  // Kept by the list: the width of each caption's text, and a key of the
  // captions and font it was measured for.
  std::size_t measured_key = 0;
  std::vector<int> measured;
};

enum COLUMN_DATA_TYPE { CDT_TEXT = 0, CDT_NUMBER = 1 };

// Where the mouse pointer is: row and column, and miss = 0 only when it is
// over a row.
struct ReportListHit {
  int index = -1;
  int column = -1;
  int miss = 1;
};

class CReportListModel;

class CReportList : public QTreeView {
  Q_OBJECT

 public:
  explicit CReportList(QWidget* parent = nullptr);
  ~CReportList() override;

  // Runs the set-up hook once; done on first show or first item at the
  // latest, so columns exist before any caption is asked for.
  void ensure_init();

  // format: 0 left, 1 right, 2 centred. Returns the column's index.
  // A column is as wide as `width`, its header and its widest caption need,
  // as far as the view has room (a text column gives up what is lacking).
  int insert_column(const std::string& title, int format, int width, int data_type);
  int get_column_count() const;
  // Where a text column shortens a caption it has no room for: at its end
  // (the default) or, for file names and folders, in its middle.
  void set_column_elide(int column, platform::ui::Elide where);
  const platform::ui::NameColumns* name_columns() const { return columns_; }

  // Off: typing letters does not jump to a matching row.
  void set_use_match_info(int use);

  void set_image_list(const QList<QIcon>& images, QSize image_size = QSize(16, 16));
  void add_image(const QIcon& image);
  const QList<QIcon>& image_list() const;

  // Rows.
  int append_item(void* ptr);  // fills its captions through the hook; returns its index
  // One row a pointer, its captions through the hook. Rows already bound to
  // the same pointers in the same order stay (selection, scrolling).
  void refill_list(const std::vector<void*>& ptrs);
  template <class Container>
  void refill_list(const Container& ptrs) {
    refill_list(to_void_ptrs(ptrs));
  }
  bool remove_item(int index);
  void remove_all_items();
  int get_item_count() const;

  ReportListItemData* get_binded_data(int index);  // null for a bad index
  const ReportListItemData* get_binded_data(int index) const;
  int find_index_from_ptr_binded(const void* ptr, int whole_list = 1) const;  // -1 when none

  // Captions: the hook for every row, then the rows are redrawn.
  void refresh_all_item_caption();
  void refresh_item(int index);
  void redraw_items(int first, int last);  // after a record was changed directly

  // Selection.
  void selecte_items_by_ptr_binded(const std::vector<void*>& ptrs, int ensure_visible);
  template <class Container>
  void selecte_items_by_ptr_binded(const Container& ptrs, int ensure_visible) {
    selecte_items_by_ptr_binded(to_void_ptrs(ptrs), ensure_visible);
  }
  std::vector<void*> get_ptr_binded_from_selected_items() const;  // in row order
  template <class T>
  void get_ptr_binded_from_selected_items(std::vector<T*>& out) const {
    out.clear();
    for (void* p : get_ptr_binded_from_selected_items()) out.push_back(static_cast<T*>(p));
  }
  std::vector<int> get_selected_indices() const;
  // The rows for which `wanted` holds, as runs of neighbouring rows (first,
  // last), top to bottom.
  std::vector<std::pair<int, int>> runs_of_rows(const std::function<bool(int)>& wanted) const;
  void select_item(int index, int ensure_visible);  // replaces the selection; -1 clears it
  void ensure_visible(int index);                   // scrolls the row entirely into view

  ReportListHit get_item_index_under_mouse() const;

  // Stable sort by one column: number columns by value (text that is not a
  // number first), text columns without regard to case.
  void sort_items(int column, bool ascending);

 signals:
  void item_clicked(CReportList* list, int index);  // -1: a click beside the rows
  void item_double_clicked(CReportList* list, int index);
  void item_right_clicked(CReportList* list, int index, QPoint global_pos);

 protected:
  // Set-up hook (columns, images). The default calls init_list().
  virtual void init_report_list();
  virtual void init_list() {}
  // Caption hook: fill the record of one row. The default calls
  // refresh_item_caption().
  virtual void update_item_caption(int index);
  virtual void refresh_item_caption(int /*index*/) {}
  // Mouse hooks; the defaults emit the signals above.
  virtual void on_click(int index);
  virtual void on_rclick(int index, const QPoint& global_pos);
  virtual void on_dbclick(int index);

  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyboardSearch(const QString& search) override;

 private:
  template <class Container>
  static std::vector<void*> to_void_ptrs(const Container& ptrs) {
    std::vector<void*> v;
    for (const auto* p : ptrs) v.push_back(const_cast<void*>(static_cast<const void*>(p)));
    return v;
  }
  void header_clicked(int column);
  // The captions of the rows first to last measured again (those of all
  // rows when the widest of a column is among them and got narrower), and
  // the columns laid out for the widest.
  void fit_columns(int first, int last);
  // Measures the row's captions where they changed since last measured.
  void measure_row(ReportListItemData& d);
  // The widest caption of each column, of the rows with an image and of
  // those without: found anew from every row.
  void find_widest();
  void lay_out_columns();
  // Changes with the font: every width measured before is out of date.
  std::size_t measure_salt_ = 1;
  // Per column and kind of row (without, with an image): the widest
  // caption's width and its row.
  std::vector<int> widest_;
  std::vector<const ReportListItemData*> widest_row_;
  std::vector<int> given_widths_;

  CReportListModel* model_;
  platform::ui::NameColumns* columns_;
  bool inited_ = false, initing_ = false, match_info_ = true;
  bool refreshing_all_ = false;
  int sort_column_ = -1;
  bool sort_ascending_ = true;
};

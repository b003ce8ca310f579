// CImageListCtrl: a list of image files shown as thumbnails (mode 0) or as
// report rows (mode 1), one item per file.
//
// Thumbnails are made on a loader thread that the control owns. A fill
// (init_with_path, init_with_files) or begin_thread hands the thread a
// snapshot of the items (generation, paths, thumbnail size); the thread
// decodes one file at a time on the CPU and posts each scaled picture with
// its generation and index back to the control, which drops pictures of an
// older generation. The thread touches no widget, shows no message box and
// never waits for the UI thread, so stop_thread can always join it.
#pragma once

#include <QImage>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CDevice;
class CImageListModel;
class QAbstractItemView;
class QItemSelectionModel;
class QListView;
class QModelIndex;
class QStackedLayout;
class QTreeView;

class CImageListCtrl : public QWidget {
  Q_OBJECT

 public:
  // How far an item's thumbnail has come.
  enum ThumbState { THUMB_WAITING = 0, THUMB_LOADED = 1, THUMB_FAILED = 2 };

  explicit CImageListCtrl(QWidget* parent = nullptr);
  // Stops and joins the loader thread first.
  ~CImageListCtrl() override;

  // Thumbnail size and the room around each (space_x across, space_y below,
  // where the caption goes). The device is kept for callers that ask for it;
  // thumbnails are decoded without it. The cells keep that size whatever
  // the names, so every picture stays in view: they only grow with the
  // control's font, to a few characters across and two caption lines down.
  // A caption wraps into those two lines; a name longer than that is
  // shortened with "…" in its middle (the end of a file name says what it
  // is) and the whole name is the item's tool tip.
  void init_once(CDevice* device, int thumb_w, int thumb_h, int space_x, int space_y);
  CDevice* get_device() const { return m_device; }
  int get_thumb_width() const { return m_thumb_w; }
  int get_thumb_height() const { return m_thumb_h; }

  // captions: file names (or set_item_text texts) under the thumbnails;
  // multi_select: several items selectable (else one); path_tips: the
  // pointer over an item shows its full path (which holds its name; without
  // path_tips it shows the whole name where the item shows it shortened);
  // auto_arrange: the grid re-flows with the control's width.
  void set_property(int captions, int multi_select, int path_tips, int auto_arrange);

  // File patterns such as "*.jpg;*.bmp" or "*.bmp,*.jpg": split at ';' or
  // ',', blanks around each trimmed, matched without regard to case. An
  // empty filter admits every file.
  void set_filter(const std::string& patterns);
  const std::vector<std::string>& get_filter() const { return m_patterns; }
  bool match_filter(const std::string& file_name) const;

  // Lists the files of the folder that match the filter, sorted by name,
  // and starts loading their thumbnails. An empty or missing folder lists
  // nothing (never the current folder). keep_selection non-zero selects
  // again the files that were selected before, where they are still listed.
  // Returns the number of items.
  int init_with_path(const std::string& folder, int keep_selection);
  // One item per name, in the given order, missing files included (they get
  // the placeholder), so a caller maps indices back to its own list.
  void init_with_files(const std::vector<std::string>& files);
  // The folder last shown by init_with_path, ending with '/'; "" when the
  // items came from init_with_files or nothing was shown.
  const std::string& get_cur_path() const { return m_cur_path; }

  int get_item_count() const;
  std::string get_filename(int index) const;  // "" for a bad index
  // The item of that file (separators normalised, exact spelling); -1 when none.
  int find_from_filename(const std::string& file) const;
  std::string get_item_text(int index) const;
  void set_item_text(int index, const std::string& text);
  // Gives the item another file and loads its thumbnail again (reload 1).
  void change_item_file(int index, const std::string& file, int reload);

  int get_first_sel_index() const;  // -1 when none is selected
  std::vector<int> get_selected_indices() const;
  void clear_selected_items();
  // Adds the item to the selection (the only one in single selection);
  // ensure_visible scrolls it into view.
  void select_item(int index, int ensure_visible);

  // 0 thumbnails, 1 report rows.
  int get_mode() const { return m_mode; }
  void set_mode(int mode);

  // The thumbnail of an item (the placeholder once its file failed; null
  // while it waits) and its state.
  QImage get_thumbnail(int index) const;
  ThumbState get_thumb_state(int index) const;
  // The picture shown for a file that cannot be read.
  static QImage placeholder(int w, int h);

  // (Re)starts the loader on a snapshot of every item; stops a running one first.
  void begin_thread();
  // Asks the loader to end and joins it. Safe to call again or with no thread.
  void stop_thread();
  bool is_thread_running() const { return m_thread.joinable(); }
  // Counts the fills and file changes: the items a picture may belong to.
  std::uint64_t get_generation() const { return m_generation; }

  // The thumbnail of one file as the loader makes it: decoded on the CPU
  // (an animated texture by its first frame), scaled to fit w x h with its
  // aspect kept. Null when the file cannot be read. Safe on any thread.
  static QImage load_thumbnail(const std::string& path, int w, int h);

  // Test seam: runs on the loader thread at the start of each decode with
  // the file's path and a function that blocks until the control asks the
  // loader to stop. An empty hook removes it. Returns the old one.
  using DecodeHook = std::function<void(const std::string& path, const std::function<void()>& wait_for_stop)>;
  static DecodeHook set_decode_hook(DecodeHook hook);

  // Report rows: the columns and the text of one cell. The defaults show
  // the file name, its size in KB and its type (the extension). A row shows
  // its picture as a small icon beside the name, the name shortened with
  // "…" in its middle where its column is too narrow (the whole name is
  // the tool tip); without widths of their own, the other columns are as
  // wide as their texts and the names take the rest (also when only the
  // other columns have widths of their own).
  virtual int get_report_column_count() const;
  virtual std::string get_report_column_title(int column) const;
  virtual std::string get_report_column_text(int index, int column) const;
  // The width in pixels a report column starts with; 0 leaves it to the view.
  virtual int get_report_column_width(int column) const;
  // The row's texts are asked for again (a derived list changed them).
  void refresh_item_row(int index);

  // The view in use (for tests and for callers that place menus).
  QAbstractItemView* current_view() const;
  // The cell of each thumbnail with its caption, as the grid lays them.
  QSize get_cell_size() const { return m_cell; }
  // The caption a thumbnail shows for its item's text: the lines it wraps
  // into (apart by QChar::LineSeparator), the last shortened with "…" where
  // the text needs more; `shortened` tells which.
  QString get_caption(int index, bool* shortened = nullptr) const;

 protected:
  void changeEvent(QEvent* e) override;
  // The width a report column needs to show its title and the texts of the
  // rows first to last (all rows: 0 to -1) whole, in the report view's
  // fonts and margins, measured now.
  int report_text_width(int column, int first = 0, int last = -1) const;
  // Gives the report columns the widths get_report_column_width tells.
  void apply_column_widths();

 signals:
  void item_double_clicked(int index);
  void item_right_clicked(int index, QPoint global_pos);  // -1 beside the items
  void selection_changed();

 private:
  friend class CImageListModel;
  struct Item {
    Item(std::string f, std::string t) : file(std::move(f)), text(std::move(t)) {}
    std::string file;
    std::string text;
    QImage thumb;
    ThumbState state = THUMB_WAITING;
    // The caption as last fitted into a cell `caption_room` pixels wide
    // (-1: not yet, or the text changed since).
    mutable QString caption;
    mutable int caption_room = -1;
    mutable bool caption_shortened = false;
  };

  void fill(std::vector<Item> items);
  void on_thumbnail(std::uint64_t generation, int index, const QImage& image);
  void loader_main(std::uint64_t generation, std::vector<std::string> paths, int w, int h);
  void apply_property();
  // The grid's cells for the control's font and the report rows' icons.
  void update_cells();
  // The room a caption has across its cell, and what the view draws
  // around it there.
  int caption_room() const;
  int caption_margins() const;
  // The name a report row shows in its first column: whole, as one line,
  // or shortened with "…" in its middle to the column's width.
  QString report_name_whole(int index) const;
  QString report_name(int index) const;
  void context_menu(QAbstractItemView* view, const QPoint& pos);
  void double_clicked(const QModelIndex& index);

  CDevice* m_device = nullptr;
  int m_thumb_w = 64, m_thumb_h = 64, m_space_x = 16, m_space_y = 30;
  int m_captions = 1, m_multi = 0, m_path_tips = 0, m_auto_arrange = 1;
  int m_mode = 0;
  QSize m_cell;
  std::vector<std::string> m_patterns;
  std::string m_cur_path;
  std::vector<Item> m_items;
  std::uint64_t m_generation = 0;

  CImageListModel* m_model = nullptr;
  QItemSelectionModel* m_selection = nullptr;
  QStackedLayout* m_stack = nullptr;
  QListView* m_icon_view = nullptr;
  QTreeView* m_report_view = nullptr;

  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::mutex m_stop_mutex;
  std::condition_variable m_stop_cv;
};

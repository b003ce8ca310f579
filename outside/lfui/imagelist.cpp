/*
 * Shows a list of picture files as a thumbnail grid or as report rows, two views over one model
 * and one selection, so switching views keeps both. Filling the list stops the loader thread,
 * raises the generation, swaps the items, resets the model and starts the loader on a copied list
 * of paths. The loader decodes file after file and posts pictures to the UI thread, where
 * on_thumbnail drops those of an older generation and repaints the row. The model keeps no data of
 * its own, so a change to m_items has to be announced through it.
 */
#include "outside/lfui/imagelist.h"

#include <QAbstractTableModel>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QStackedLayout>
#include <QTreeView>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fnmatch.h>

#include "core/file/filefun.h"
#include "core/image/imgfun.h"
#include "platform/imageio/imageio.h"
#include "platform/ui/longnames.h"
#include "platform/ui/plaintext.h"
#include "platform/ui/ui.h"
#include "render/atx/atxfile.h"

namespace {

// Guards g_decode_hook, which is set by callers of set_decode_hook and read on the loader thread.
std::mutex g_hook_mutex;
CImageListCtrl::DecodeHook g_decode_hook;

// Hands out a copy, so the hook runs without the lock held. loader_main takes that copy once at
// its start; a hook set later is seen by the next loader started.
CImageListCtrl::DecodeHook current_hook() {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  return g_decode_hook;
}

// The cast to unsigned char matters for bytes above 127, such as those of UTF-8 names:
// std::isspace is undefined for negative values. A string of blanks alone ends with b == e and
// gives "".
std::string trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Copies row by row, since the QImage's scan lines are addressed through scanLine while the source
// is one packed array of width * height pixels. A null QImage, as for a zero size, is returned
// before a row is touched.
QImage to_qimage(const platform::imageio::Image& image) {
  QImage out(image.width(), image.height(), QImage::Format_ARGB32);
  if (out.isNull()) return out;
  const std::size_t w = std::size_t(image.width());
  for (int y = 0; y < image.height(); ++y) {
    const std::uint32_t* src = image.pixels.data() + std::size_t(y) * w;
    auto* dst = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
    // Without an alpha channel the top byte is forced to 255: 0x00102030 becomes 0xFF102030.
    // Otherwise such a pixel would count as transparent in ARGB32.
    if (image.info.has_alpha)
      std::copy(src, src + w, dst);
    else
      for (std::size_t x = 0; x < w; ++x) dst[x] = src[x] | 0xFF000000u;
  }
  return out;
}

// A JPEG may be reduced in its decoder, as long as it still covers the
// thumbnail it is fitted into.
QImage decode_picture(const std::string& path, int w, int h) {
  platform::imageio::Image image;
  platform::imageio::DecodeOptions options;
  options.fit_width = std::max(0, w);
  options.fit_height = std::max(0, h);
  // A failed decode and a decode without pixels both become a null QImage, the one sign of failure
  // that on_thumbnail checks.
  if (!platform::imageio::decode_file(path, image, options) || image.pixels.empty()) return QImage();
  return to_qimage(image);
}

}  // namespace

// ---- the model both views share ----

class CImageListModel : public QAbstractTableModel {
 public:
  explicit CImageListModel(CImageListCtrl* ctrl) : QAbstractTableModel(ctrl), ctrl_(ctrl) {}

  // A valid parent means a cell, and cells have no children: the table is flat, also for the tree
  // view that shows it.
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : int(ctrl_->m_items.size());
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : std::max(1, ctrl_->get_report_column_count());
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole)
      return QString::fromStdString(ctrl_->get_report_column_title(section));
    return QAbstractTableModel::headerData(section, o, role);
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // Guards the m_items access below; rows past the end get an empty QVariant.
    if (!index.isValid() || index.row() >= int(ctrl_->m_items.size())) return {};
    const CImageListCtrl::Item& item = ctrl_->m_items[std::size_t(index.row())];
    const bool report = ctrl_->m_mode == 1;
    switch (role) {
      case Qt::DisplayRole:
        if (!report) return ctrl_->m_captions ? ctrl_->get_caption(index.row()) : QString();
        if (index.column() == 0) return ctrl_->report_name(index.row());
        return QString::fromStdString(ctrl_->get_report_column_text(index.row(), index.column()));
      case Qt::DecorationRole:
        // While an item waits for the loader its thumb is null, and the cell is drawn without a
        // picture. A failed item does have one, the placeholder.
        if (index.column() != 0 || item.thumb.isNull()) return {};
        // A report row shows the picture as a small icon beside its name.
        if (report)
          return QPixmap::fromImage(
              item.thumb.scaled(ctrl_->m_report_view->iconSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // The pixmap is made here, on the UI thread; the loader deals in QImage because QPixmap
        // belongs to the GUI thread.
        return QPixmap::fromImage(item.thumb);
      case Qt::ToolTipRole: {
        // The full path wins over the shortened-name test, as it already ends with the file's
        // name.
        if (ctrl_->m_path_tips) return platform::ui::plain_tip(QString::fromStdString(item.file));
        // The whole name, where the item shows it shortened.
        bool shortened = false;
        if (report)
          shortened = index.column() == 0 && ctrl_->report_name(index.row()) != ctrl_->report_name_whole(index.row());
        else if (ctrl_->m_captions)
          ctrl_->get_caption(index.row(), &shortened);
        if (!shortened) return {};
        return platform::ui::name_tip(QString::fromStdString(item.text));
      }
      case Qt::SizeHintRole:
        // Every cell of the grid, loaded or not: the thumbnail and its caption.
        if (report) return {};
        // Two pixels less than the grid cell each way, so an 80 x 102 cell gives a hint of 78 x
        // 100. It does not depend on the item, as setUniformItemSizes in the constructor requires.
        return ctrl_->m_cell - QSize(2, 2);
      default:
        return {};
    }
  }
  void reset() {
    beginResetModel();
    endResetModel();
  }
  // Covers the whole row, since a changed file alters the name, size and type columns together.
  void row_changed(int row) { emit dataChanged(index(row, 0), index(row, columnCount({}) - 1)); }
  void column_changed(int column) {
    // With no rows the last index would be row -1, which is invalid, so nothing is emitted.
    if (rowCount({}) > 0) emit dataChanged(index(0, column), index(rowCount({}) - 1, column));
  }
  // Texts change with the mode and the properties; rows and selection stay.
  void all_changed() {
    if (rowCount({}) > 0) emit dataChanged(index(0, 0), index(rowCount({}) - 1, columnCount({}) - 1));
  }

 private:
  CImageListCtrl* ctrl_;
};

// ---- the control ----

CImageListCtrl::CImageListCtrl(QWidget* parent) : QWidget(parent) {
  m_model = new CImageListModel(this);
  // One selection model serves both views. It is installed after setModel, because setModel gives
  // a view a fresh selection model of its own.
  m_selection = new QItemSelectionModel(m_model, this);

  m_icon_view = new QListView(this);
  m_icon_view->setObjectName(QStringLiteral("image_list_icons"));
  m_icon_view->setViewMode(QListView::IconMode);
  m_icon_view->setMovement(QListView::Static);
  m_icon_view->setWordWrap(true);
  m_icon_view->setUniformItemSizes(true);
  m_icon_view->setModel(m_model);
  m_icon_view->setSelectionModel(m_selection);

  m_report_view = new QTreeView(this);
  m_report_view->setObjectName(QStringLiteral("image_list_report"));
  m_report_view->setRootIsDecorated(false);
  m_report_view->setUniformRowHeights(true);
  m_report_view->setModel(m_model);
  m_report_view->setSelectionModel(m_selection);
  // A name too long for its column keeps its start and its extension.
  m_report_view->setTextElideMode(Qt::ElideMiddle);

  for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(m_icon_view),
                               static_cast<QAbstractItemView*>(m_report_view)}) {
    // Whole rows are selected because get_selected_indices relies on selectedRows, which reports a
    // row only when all its columns are selected.
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(v, &QWidget::customContextMenuRequested, this, [this, v](const QPoint& p) { context_menu(v, p); });
    connect(v, &QAbstractItemView::doubleClicked, this, &CImageListCtrl::double_clicked);
  }
  connect(m_selection, &QItemSelectionModel::selectionChanged, this, [this]() { emit selection_changed(); });
  // The names of report rows are fitted to their column's width.
  connect(m_report_view->header(), &QHeaderView::sectionResized, this, [this](int section) {
    if (section == 0 && m_mode == 1) m_model->column_changed(0);
  });

  // The order of the two addWidget calls is what set_mode depends on: stack index 0 is the icon
  // view and 1 the report view, the same numbers as m_mode.
  m_stack = new QStackedLayout(this);
  m_stack->setContentsMargins(0, 0, 0, 0);
  m_stack->addWidget(m_icon_view);
  m_stack->addWidget(m_report_view);
  // Comes last, as it sets up both views and notifies the model. Virtual calls made during
  // construction reach this class's versions; a derived class's columns are picked up at the model
  // reset in fill.
  apply_property();
}

// The loader is joined before anything else goes, since it uses m_stop, its mutex and its
// condition variable.
CImageListCtrl::~CImageListCtrl() {
  stop_thread();
  // The views go first: hidden as the control goes, they would ask the
  // model for texts that this object's overrides give.
  delete m_icon_view;
  delete m_report_view;
  // update_cells takes a null icon view as the sign that the control is going and returns at once.
  m_icon_view = nullptr;
  m_report_view = nullptr;
}

// The thumbnail size is copied into the loader when it starts, so this belongs before the first
// fill. Items already loaded keep pictures of the former size until begin_thread runs again.
void CImageListCtrl::init_once(CDevice* device, int thumb_w, int thumb_h, int space_x, int space_y) {
  m_device = device;
  m_thumb_w = std::max(1, thumb_w);
  m_thumb_h = std::max(1, thumb_h);
  m_space_x = std::max(0, space_x);
  m_space_y = std::max(0, space_y);
  apply_property();
}

void CImageListCtrl::set_property(int captions, int multi_select, int path_tips, int auto_arrange) {
  m_captions = captions ? 1 : 0;
  m_multi = multi_select ? 1 : 0;
  m_path_tips = path_tips ? 1 : 0;
  m_auto_arrange = auto_arrange ? 1 : 0;
  apply_property();
  m_model->all_changed();
}

// Pushes the stored settings into both views; the cells follow from the thumbnail size and the
// caption setting, so update_cells comes at the end.
void CImageListCtrl::apply_property() {
  const auto mode = m_multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
  m_icon_view->setSelectionMode(mode);
  m_report_view->setSelectionMode(mode);
  m_icon_view->setIconSize(QSize(m_thumb_w, m_thumb_h));
  m_icon_view->setResizeMode(m_auto_arrange ? QListView::Adjust : QListView::Fixed);
  update_cells();
}

namespace {

// Lines of a caption under its thumbnail; characters a cell has room for
// across at least, whatever its thumbnail.
constexpr int kCaptionLines = 2;
constexpr int kCaptionChars = 10;

// A name of several lines as the one line a caption starts from.
QString one_line(const std::string& text) {
  QString name = QString::fromStdString(text);
  // Replaced before the single characters, so "a\r\nb" becomes "a b" with one space and not two.
  name.replace(QLatin1String("\r\n"), QLatin1String(" "));
  // QChar::LineSeparator must go as well: get_caption splits the wrapped text at it, and one
  // inside a name would pass for a line break of the wrapping.
  for (QChar c : {QChar(u'\n'), QChar(u'\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
    name.replace(c, QLatin1Char(' '));
  return name;
}

}  // namespace

int CImageListCtrl::caption_margins() const {
  // The view draws a caption some pixels in from either side of its cell
  // (the cell's own pixel, the item's frame, the focus frame's margin and a
  // pixel), below the picture.
  return platform::ui::item_text_margin(m_icon_view) + 18;
}

// With captions on, update_cells makes the cell wide enough for kCaptionChars average characters
// plus these margins; the lower limit of 1 covers narrow cells when captions are off.
int CImageListCtrl::caption_room() const { return std::max(1, m_cell.width() - caption_margins()); }

// Wraps and shortens once per width and keeps the result in the item's mutable fields, as the view
// asks for captions often. A new text, font or cell must set caption_room to -1, or the old
// caption stays.
QString CImageListCtrl::get_caption(int index, bool* shortened) const {
  if (index < 0 || index >= get_item_count()) return {};
  const Item& item = m_items[std::size_t(index)];
  const int room = caption_room();
  if (item.caption_room != room) {
    // The name wrapped at the cell's width (at a space where there is one,
    // anywhere in a word too long for a line); what the last line cannot
    // hold is left out of its middle.
    const QFont font = m_icon_view->font();
    QStringList lines = platform::ui::wrap_text(one_line(item.text), font, room).split(QChar::LineSeparator);
    // With two caption lines and a name wrapped into four, the first line stays and lines two to
    // four are joined into one string, which is then shortened to fit the second line.
    const QString rest = lines.mid(kCaptionLines - 1).join(QString());
    lines = lines.mid(0, kCaptionLines - 1);
    const QString last = platform::ui::elided_item_text(rest, QFontMetrics(font), room, platform::ui::Elide::Middle);
    item.caption_shortened = last != rest;
    // A name that fits on the first line leaves rest empty, and no blank second line is added.
    if (!rest.isEmpty() || lines.isEmpty()) lines << last;
    item.caption = lines.join(QChar(QChar::LineSeparator));
    item.caption_room = room;
  }
  if (shortened) *shortened = item.caption_shortened;
  return item.caption;
}

QString CImageListCtrl::report_name_whole(int index) const {
  return one_line(get_report_column_text(index, 0));
}

// Computed afresh at each call from the current column width, which is why a resize of column 0 in
// report mode only has to announce that column as changed.
QString CImageListCtrl::report_name(int index) const {
  // What the row's cell leaves the name beside its icon.
  const int room = platform::ui::item_text_room(m_report_view, m_report_view->columnWidth(0), m_report_view->iconSize());
  return platform::ui::elided_item_text(report_name_whole(index), QFontMetrics(m_report_view->font()), room,
                                        platform::ui::Elide::Middle);
}

void CImageListCtrl::update_cells() {
  if (!m_icon_view) return;  // going
  const QFontMetrics fm(m_icon_view->font());
  const int base_w = m_thumb_w + m_space_x;
  // With the default 64 x 64 thumbnails and 16 x 30 spacing, a cell without captions is 80 x 68.
  QSize cell(base_w, m_thumb_h + (m_captions ? m_space_y : 4));
  if (m_captions) {
    cell.setWidth(std::max(base_w, kCaptionChars * fm.averageCharWidth() + caption_margins()));
    // Example: 64 high, 30 below and a line spacing of 15 need max(30, 2 * 15 + 8) = 38, so the
    // cell is 102 high. A larger font raises this and the picture keeps its size.
    cell.setHeight(m_thumb_h + std::max(m_space_y, kCaptionLines * fm.lineSpacing() + 8));
  }
  // The report rows' icons are as tall as their text.
  const int icon = std::max(16, QFontMetrics(m_report_view->font()).height());
  m_report_view->setIconSize(QSize(icon, icon));
  // Captions are fitted again to the font and the cells.
  for (const Item& item : m_items) item.caption_room = -1;
  // An unchanged cell spares the grid a new layout, yet the texts are still announced: the font or
  // the caption setting may have changed without changing the size.
  if (cell == m_cell) {
    m_model->all_changed();
    return;
  }
  // Stored before the grid is set, since the size hint and caption_room both read m_cell.
  m_cell = cell;
  m_icon_view->setGridSize(cell);
  m_model->all_changed();
}

void CImageListCtrl::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) update_cells();
}

// Affects the next init_with_path; items already listed stay. " *.jpg ;; *.bmp" gives the two
// patterns "*.jpg" and "*.bmp": blanks are trimmed and empty pieces dropped.
void CImageListCtrl::set_filter(const std::string& patterns) {
  m_patterns.clear();
  std::string cur;
  // The added ";" closes the last pattern, which would otherwise remain in cur.
  for (char c : patterns + ";") {
    if (c == ';' || c == ',') {
      const std::string p = trim(cur);
      if (!p.empty()) m_patterns.push_back(p);
      cur.clear();
    } else {
      cur += c;
    }
  }
}

// One matching pattern is enough: with "*.bmp" and "*.jpg", "A.JPG" is admitted.
bool CImageListCtrl::match_filter(const std::string& file_name) const {
  if (m_patterns.empty()) return true;
  for (const std::string& p : m_patterns)
    if (fnmatch(p.c_str(), file_name.c_str(), FNM_CASEFOLD) == 0) return true;
  return false;
}

int CImageListCtrl::init_with_path(const std::string& folder_in, int keep_selection) {
  // A copy: the caller may hand in get_cur_path(), which is cleared below.
  const std::string folder = folder_in;
  // Remembers paths and not rows, because files added or removed in the folder shift the rows.
  std::vector<std::string> keep;
  if (keep_selection)
    for (int i : get_selected_indices()) keep.push_back(get_filename(i));

  std::vector<Item> items;
  m_cur_path.clear();
  if (!folder.empty()) {
    std::string dir = filefun::normalize_path(folder);
    if (dir.back() != '/') dir += '/';
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) {
      // Set only once the folder is known to exist, so get_cur_path stays "" for a missing one.
      m_cur_path = dir;
      std::vector<std::string> names;
      // The error_code forms keep an unreadable folder from throwing: ec ends the loop and the
      // names found so far are listed.
      for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // Separate from ec, so a file whose type cannot be read is skipped without ending the
        // listing.
        std::error_code fec;
        if (!it->is_regular_file(fec)) continue;
        const std::string name = it->path().filename().string();
        if (match_filter(name)) names.push_back(name);
      }
      // Plain byte order: "B.jpg" comes before "a.jpg". Directory iteration itself has no defined
      // order.
      std::sort(names.begin(), names.end());
      for (const std::string& n : names) items.emplace_back(dir + n, n);
    }
  }
  // Must come before the reselection below, as fill clears the selection and replaces the items
  // that find_from_filename searches.
  fill(std::move(items));
  for (const std::string& f : keep)
    if (int i = find_from_filename(f); i >= 0) select_item(i, 0);
  return get_item_count();
}

// The filter is not applied and duplicates are kept, so item i always stands for files[i]. For a
// duplicate, find_from_filename gives the first.
void CImageListCtrl::init_with_files(const std::vector<std::string>& files) {
  std::vector<Item> items;
  items.reserve(files.size());
  for (const std::string& f : files) {
    const std::string file = filefun::normalize_path(f);
    items.emplace_back(file, filefun::get_pure_filename(file, 1));
  }
  m_cur_path.clear();
  fill(std::move(items));
}

// The order matters: the loader is stopped before the items change, and started last because
// begin_thread copies the paths from m_items.
void CImageListCtrl::fill(std::vector<Item> items) {
  stop_thread();
  ++m_generation;  // pictures still on their way belong to the old items
  // A model reset drops the selection without emitting selectionChanged; clearing it explicitly
  // lets listeners hear that it is gone.
  m_selection->clear();
  m_items = std::move(items);
  m_model->reset();
  update_cells();
  apply_column_widths();
  begin_thread();
}

int CImageListCtrl::get_item_count() const { return int(m_items.size()); }

std::string CImageListCtrl::get_filename(int index) const {
  return index >= 0 && index < get_item_count() ? m_items[std::size_t(index)].file : std::string();
}

// The stored paths went through normalize_path too, so both sides are compared in the same form.
// The search is linear.
int CImageListCtrl::find_from_filename(const std::string& file) const {
  const std::string f = filefun::normalize_path(file);
  if (f.empty()) return -1;
  for (int i = 0; i < get_item_count(); ++i)
    if (m_items[std::size_t(i)].file == f) return i;
  return -1;
}

std::string CImageListCtrl::get_item_text(int index) const {
  return index >= 0 && index < get_item_count() ? m_items[std::size_t(index)].text : std::string();
}

// Changes the shown text alone; the file, and with it the thumbnail and the path tip, stays.
void CImageListCtrl::set_item_text(int index, const std::string& text) {
  if (index < 0 || index >= get_item_count()) return;
  m_items[std::size_t(index)].text = text;
  m_items[std::size_t(index)].caption_room = -1;
  m_model->row_changed(index);
}

void CImageListCtrl::change_item_file(int index, const std::string& file, int reload) {
  if (index < 0 || index >= get_item_count()) return;
  Item& item = m_items[std::size_t(index)];
  item.file = filefun::normalize_path(file);
  item.text = filefun::get_pure_filename(item.file, 1);
  item.caption_room = -1;
  // Without reload the item keeps its present picture and state, as for a file that was merely
  // renamed.
  if (!reload) {
    m_model->row_changed(index);
    return;
  }
  stop_thread();
  ++m_generation;  // a picture of the old file must not land on the new one
  item.thumb = QImage();
  item.state = THUMB_WAITING;
  m_model->row_changed(index);
  // Starts over with the whole list, not just this item. The other items go on showing the
  // pictures they have until new ones replace them.
  begin_thread();
}

int CImageListCtrl::get_first_sel_index() const {
  const std::vector<int> sel = get_selected_indices();
  return sel.empty() ? -1 : sel.front();
}

// selectedRows gives no promise of row order, so the result is sorted; get_first_sel_index relies
// on that to return the topmost row.
std::vector<int> CImageListCtrl::get_selected_indices() const {
  std::vector<int> out;
  for (const QModelIndex& i : m_selection->selectedRows()) out.push_back(i.row());
  std::sort(out.begin(), out.end());
  return out;
}

void CImageListCtrl::clear_selected_items() { m_selection->clearSelection(); }

void CImageListCtrl::select_item(int index, int ensure_visible) {
  if (index < 0 || index >= get_item_count()) return;
  const QModelIndex mi = m_model->index(index, 0);
  // A selection model does not know the views' selection mode, so single selection has to be kept
  // here by clearing first.
  const auto flags = (m_multi ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
                     QItemSelectionModel::Rows;
  m_selection->select(mi, flags);
  // Moves the keyboard position to the item; NoUpdate leaves the selection just made as it is.
  m_selection->setCurrentIndex(mi, QItemSelectionModel::NoUpdate);
  if (ensure_visible) current_view()->scrollTo(mi);
}

void CImageListCtrl::set_mode(int mode) {
  // Values other than 1 count as 0, so m_mode can serve directly as the stack's index.
  m_mode = mode == 1 ? 1 : 0;
  m_stack->setCurrentIndex(m_mode);
  m_model->all_changed();
  apply_column_widths();
}

// Widths of 0, 80, 60 fix the last two columns and stretch the names; 0, 0, 0 stretches the names
// and fits the others to their contents; 200, 0, 0 sets the first and leaves the others as they
// are. A lone column without a width is left to the view.
void CImageListCtrl::apply_column_widths() {
  QHeaderView* header = m_report_view->header();
  const int columns = m_model->columnCount({});
  bool given = false;
  for (int c = 0; c < columns; ++c)
    if (const int w = get_report_column_width(c); w > 0) {
      header->setSectionResizeMode(c, QHeaderView::Interactive);
      header->resizeSection(c, w);
      given = true;
    }
  if (columns < 2 || (given && get_report_column_width(0) > 0)) return;
  // The names take the room the other columns leave them.
  header->setStretchLastSection(false);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  if (given) return;
  for (int c = 1; c < columns; ++c) header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
}

int CImageListCtrl::get_report_column_width(int) const { return 0; }

int CImageListCtrl::report_text_width(int column, int first, int last) const {
  // An out-of-range last means the final row, which is how the default of -1 covers the whole
  // list.
  if (last < 0 || last >= get_item_count()) last = get_item_count() - 1;
  const QFontMetricsF fm(m_report_view->font());
  qreal widest = 0;
  for (int i = std::max(0, first); i <= last; ++i)
    widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(get_report_column_text(i, column))));
  // The view draws a cell's text inside the focus frame's margin and a
  // pixel on either side; a text a fraction of a pixel short of room is
  // shortened, so a pixel more on each side.
  const int margin = platform::ui::item_text_margin(m_report_view) + 2;
  // The width is rounded up before the margin is added: 81.3 counts as 82. Where no row has text,
  // the title alone decides.
  const int cells = widest > 0 ? static_cast<int>(std::ceil(widest)) + margin : 0;
  return std::max(cells, m_report_view->header()->sectionSizeHint(column));
}

void CImageListCtrl::refresh_item_row(int index) {
  if (index >= 0 && index < get_item_count()) m_model->row_changed(index);
}

QAbstractItemView* CImageListCtrl::current_view() const {
  return m_mode == 1 ? static_cast<QAbstractItemView*>(m_report_view) : m_icon_view;
}

QImage CImageListCtrl::get_thumbnail(int index) const {
  return index >= 0 && index < get_item_count() ? m_items[std::size_t(index)].thumb : QImage();
}

// A bad index reports THUMB_FAILED, so a caller waiting for a picture does not wait for an item
// that is not there.
CImageListCtrl::ThumbState CImageListCtrl::get_thumb_state(int index) const {
  return index >= 0 && index < get_item_count() ? m_items[std::size_t(index)].state : THUMB_FAILED;
}

QImage CImageListCtrl::placeholder(int w, int h) {
  QImage img(std::max(1, w), std::max(1, h), QImage::Format_ARGB32);
  img.fill(QColor(200, 200, 200));
  QPainter p(&img);
  p.setPen(QPen(QColor(120, 120, 120), 2));
  // Inset by one pixel to keep the two-pixel pen inside the image: at 64 x 64 the frame runs from
  // 1 to 62.
  p.drawRect(1, 1, img.width() - 3, img.height() - 3);
  p.drawLine(4, 4, img.width() - 5, img.height() - 5);
  p.drawLine(img.width() - 5, 4, 4, img.height() - 5);
  return img;
}

int CImageListCtrl::get_report_column_count() const { return 3; }

std::string CImageListCtrl::get_report_column_title(int column) const {
  switch (column) {
    case 0: return "名称";
    case 1: return "大小";
    case 2: return "类型";
    default: return {};
  }
}

std::string CImageListCtrl::get_report_column_text(int index, int column) const {
  if (index < 0 || index >= get_item_count()) return {};
  const Item& item = m_items[std::size_t(index)];
  switch (column) {
    case 0: return item.text;
    case 1: {
      std::error_code ec;
      // Read from the disk at each request, so the column follows the file's present size; a
      // missing file gives an empty cell.
      const auto size = std::filesystem::file_size(item.file, ec);
      if (ec) return {};
      char buf[32];
      // Rounded up to whole KB: 1 byte shows as 1 KB, 1025 bytes as 2 KB, and an empty file as 0
      // KB.
      std::snprintf(buf, sizeof buf, "%llu KB", static_cast<unsigned long long>((size + 1023) / 1024));
      return buf;
    }
    case 2: {
      std::string ext = filefun::get_file_ext(item.file, 0);
      for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
      return ext;
    }
    default: return {};
  }
}

void CImageListCtrl::context_menu(QAbstractItemView* view, const QPoint& pos) {
  const QModelIndex mi = view->indexAt(pos);
  // The position arrives in viewport coordinates, the ones indexAt expects, so it is the viewport
  // that maps it to the screen.
  emit item_right_clicked(mi.isValid() ? mi.row() : -1, view->viewport()->mapToGlobal(pos));
}

void CImageListCtrl::double_clicked(const QModelIndex& index) {
  if (index.isValid()) emit item_double_clicked(index.row());
}

// ---- the loader ----

CImageListCtrl::DecodeHook CImageListCtrl::set_decode_hook(DecodeHook hook) {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  DecodeHook old = std::move(g_decode_hook);
  g_decode_hook = std::move(hook);
  return old;
}

// Uses no member of the control, which lets the loader thread call it while the UI thread works on
// the items.
QImage CImageListCtrl::load_thumbnail(const std::string& path, int w, int h) {
  if (path.empty()) return QImage();
  QImage picture;
  if (imgfun::get_img_file_type(path) == IMG_FILE_ATX) {
    // An animated texture shows its first frame; a first frame that is an
    // animated texture again is not followed.
    CAtxFile atx;
    if (!atx.load_atx_from_disk(path, nullptr, 0) || atx.get_child_files().empty()) return QImage();
    const std::string& first = atx.get_child_files().front();
    if (imgfun::get_img_file_type(first) == IMG_FILE_ATX) return QImage();
    picture = decode_picture(first, w, h);
  } else {
    picture = decode_picture(path, w, h);
  }
  if (picture.isNull() || w <= 0 || h <= 0) return picture;
  // Small pictures are not enlarged; larger ones shrink to fit, so 400 x 200 in a 64 x 64 box
  // becomes 64 x 32.
  if (picture.width() <= w && picture.height() <= h) return picture;
  return picture.scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void CImageListCtrl::begin_thread() {
  stop_thread();
  if (m_items.empty()) return;
  std::vector<std::string> paths;
  paths.reserve(m_items.size());
  for (const Item& item : m_items) paths.push_back(item.file);
  // May be cleared only after the previous thread has been joined above; earlier, that thread
  // could miss its request to stop.
  m_stop = false;
  // The arguments are copies, so the loader needs no lock on m_items and does not notice later
  // changes to it.
  m_thread = std::thread(&CImageListCtrl::loader_main, this, m_generation, std::move(paths), m_thumb_w, m_thumb_h);
}

void CImageListCtrl::stop_thread() {
  // A loader that has run through its list stays joinable until it is joined here, so
  // is_thread_running still says true for it.
  if (!m_thread.joinable()) return;
  {
    // Set under the mutex, so the change cannot fall between the waiting side's test of m_stop and
    // its sleep. The wake-up would then be lost and the join below would hang.
    std::lock_guard<std::mutex> lock(m_stop_mutex);
    m_stop = true;
  }
  m_stop_cv.notify_all();
  m_thread.join();
}

void CImageListCtrl::loader_main(std::uint64_t generation, std::vector<std::string> paths, int w, int h) {
  const std::function<void()> wait_for_stop = [this]() {
    std::unique_lock<std::mutex> lock(m_stop_mutex);
    m_stop_cv.wait(lock, [this]() { return m_stop.load(); });
  };
  const DecodeHook hook = current_hook();
  // m_stop is looked at between files, so a stop waits for the decode in progress to finish.
  for (std::size_t i = 0; i < paths.size() && !m_stop; ++i) {
    if (hook) hook(paths[i], wait_for_stop);
    QImage thumb = load_thumbnail(paths[i], w, h);
    // Queued to the control; a control destroyed meanwhile never receives it.
    const int index = int(i);
    // The generation travels with the picture, because one already queued can arrive after the
    // thread was joined and the items replaced.
    platform::ui::post(this, [this, generation, index, thumb]() { on_thumbnail(generation, index, thumb); });
  }
}

void CImageListCtrl::on_thumbnail(std::uint64_t generation, int index, const QImage& image) {
  // Row 3 of an old list may be another file in the new one; the generation tells them apart where
  // the index cannot.
  if (generation != m_generation || index < 0 || index >= get_item_count()) return;  // stale
  Item& item = m_items[std::size_t(index)];
  if (image.isNull()) {
    item.thumb = placeholder(m_thumb_w, m_thumb_h);
    item.state = THUMB_FAILED;
  } else {
    item.thumb = image;
    item.state = THUMB_LOADED;
  }
  m_model->row_changed(index);
}

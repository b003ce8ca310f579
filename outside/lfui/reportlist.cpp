/*
 * Shows records in a tree view used as a flat table, where a row holds an opaque pointer, an image
 * index and one caption per column. The rows live in the model; the widget appends, refills, sorts
 * or removes them there, has update_item_caption fill in the captions, then redraws and refits the
 * column widths. Fitting caches text widths per row and remembers the widest row per column, so
 * those remembered pointers must be renewed when such a row goes away. Columns are set up by
 * init_report_list, which ensure_init runs once, at the first show, append or refill.
 */
#include "outside/lfui/reportlist.h"

#include <QAbstractTableModel>
#include <QCursor>
#include <QHeaderView>
#include <QItemSelection>
#include <QLocale>
#include <QFontMetrics>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "core/log/busywork.h"
#include "platform/ui/plaintext.h"

struct ReportColumn {
  QString title;
  // 1 aligns right, 2 centres, and other values align left; header and cells share it.
  int format = 0;
  int type = CDT_TEXT;
};

// The rows live here; the view only reads them.
class CReportListModel : public QAbstractTableModel {
 public:
  // Held by pointer so that a record keeps its address while the vector grows or is sorted. The
  // widest-row cache and the index mapping in sort both identify rows by that address.
  std::vector<std::unique_ptr<ReportListItemData>> rows;
  std::vector<ReportColumn> columns;
  QList<QIcon> images;
  const platform::ui::NameColumns* name_columns = nullptr;

  static QString caption(const ReportListItemData& r, std::size_t col) {
    return col < r.captions.size() ? QString::fromStdString(r.captions[col]) : QString();
  }
  bool has_image(const ReportListItemData& r) const { return r.image >= 0 && r.image < images.size(); }

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(columns.size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= static_cast<int>(rows.size())) return {};
    const ReportListItemData& r = *rows[static_cast<std::size_t>(index.row())];
    const std::size_t col = static_cast<std::size_t>(index.column());
    // This local hides the member vector of the same name. When it is null the caption is shown
    // uncut; the tooltip gives the full caption in either case.
    const platform::ui::NameColumns* columns = name_columns;
    switch (role) {
      case Qt::DisplayRole:
        // A name as its column has room for it.
        return columns ? columns->shown(index.column(), caption(r, col), col == 0 && has_image(r)) : caption(r, col);
      case Qt::ToolTipRole:
        return platform::ui::plain_tip(caption(r, col));
      case Qt::DecorationRole:
        if (col == 0 && has_image(r)) return images[r.image];
        return {};
      case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignment(index.column()));
      default:
        return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns.size()))
      return {};
    if (role == Qt::DisplayRole) return columns[static_cast<std::size_t>(section)].title;
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(alignment(section));
    return {};
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }

  Qt::Alignment alignment(int column) const {
    const int f = columns[static_cast<std::size_t>(column)].format;
    const Qt::Alignment h = f == 1 ? Qt::AlignRight : f == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    return h | Qt::AlignVCenter;
  }

  // Both ends are clamped to the rows that exist, so callers may pass 0 and count - 1 even for an
  // empty list, where last becomes -1 and nothing is emitted.
  void redraw(int first, int last) {
    if (rows.empty() || columns.empty()) return;
    first = std::max(first, 0);
    last = std::min(last, static_cast<int>(rows.size()) - 1);
    if (first > last) return;
    emit dataChanged(index(first, 0), index(last, static_cast<int>(columns.size()) - 1));
  }

  void add_column(const ReportColumn& c) {
    const int n = static_cast<int>(columns.size());
    beginInsertColumns(QModelIndex(), n, n);
    columns.push_back(c);
    // Existing rows get an empty caption for the new column, so a row's captions can be indexed by
    // column number.
    for (auto& r : rows) r->captions.resize(columns.size());
    endInsertColumns();
  }

  void reset_rows(const std::vector<void*>& ptrs) {
    beginResetModel();
    rows.clear();
    for (void* p : ptrs) rows.push_back(make_row(p));
    endResetModel();
  }

  std::unique_ptr<ReportListItemData> make_row(void* p) const {
    auto r = std::make_unique<ReportListItemData>();
    r->ptr = p;
    r->captions.resize(columns.size());
    return r;
  }

  // Reorders the rows; selection and current row follow their records.
  void sort(int column, Qt::SortOrder order) override {
    if (column < 0 || column >= static_cast<int>(columns.size())) return;
    const std::size_t c = static_cast<std::size_t>(column);
    const bool number = columns[c].type == CDT_NUMBER;
    // Text that does not parse counts as minus infinity and so comes first in ascending order:
    // "12", "abc", "7" sort to "abc", "7", "12". NaN is mapped the same way because it compares
    // false with everything and would break the ordering std::stable_sort requires.
    auto key = [&](const ReportListItemData& r) {
      bool ok = false;
      const double v = c < r.captions.size()
                           ? QLocale::c().toDouble(QString::fromStdString(r.captions[c]).trimmed(), &ok)
                           : 0.0;
      return ok && !std::isnan(v) ? v : -std::numeric_limits<double>::infinity();
    };
    auto text = [&](const ReportListItemData& r) {
      return c < r.captions.size() ? QString::fromStdString(r.captions[c]) : QString();
    };
    auto less = [&](const std::unique_ptr<ReportListItemData>& a, const std::unique_ptr<ReportListItemData>& b) {
      if (number) return key(*a) < key(*b);
      return QString::compare(text(*a), text(*b), Qt::CaseInsensitive) < 0;
    };

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The persistent indexes, which carry the selection and the current row, hold row numbers that
    // the sort makes stale. The record behind each one is therefore noted before any row moves.
    const QModelIndexList old = persistentIndexList();
    std::vector<const ReportListItemData*> old_rec;
    for (const QModelIndex& i : old) old_rec.push_back(rows[static_cast<std::size_t>(i.row())].get());
    // Descending order swaps the arguments instead of reversing the result, so rows with equal
    // keys keep their present order in both directions.
    if (order == Qt::AscendingOrder)
      std::stable_sort(rows.begin(), rows.end(), less);
    else
      std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) { return less(b, a); });
    // Maps each record to its new row. If a selected record moves from row 2 to row 0, its old
    // index (2, column) is replaced by (0, column); old and now must stay parallel for
    // changePersistentIndexList.
    std::unordered_map<const ReportListItemData*, int> where;
    for (std::size_t i = 0; i < rows.size(); ++i) where[rows[i].get()] = static_cast<int>(i);
    QModelIndexList now;
    for (std::size_t i = 0; i < static_cast<std::size_t>(old.size()); ++i)
      now.push_back(index(where[old_rec[i]], old[static_cast<int>(i)].column()));
    changePersistentIndexList(old, now);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  }

  // The row must exist, since nothing is checked here. Erasing it destroys the record, so pointers
  // to it have to be dealt with by the caller.
  void remove(int row) {
    beginRemoveRows(QModelIndex(), row, row);
    rows.erase(rows.begin() + row);
    endRemoveRows();
  }

  int append(void* p) {
    const int n = static_cast<int>(rows.size());
    beginInsertRows(QModelIndex(), n, n);
    rows.push_back(make_row(p));
    endInsertRows();
    return n;
  }

  void clear() {
    beginResetModel();
    rows.clear();
    endResetModel();
  }
};

CReportList::CReportList(QWidget* parent)
    : QTreeView(parent), model_(new CReportListModel), columns_(new platform::ui::NameColumns(this)) {
  model_->setParent(this);
  // Set before setModel, so the view never reads captions from the model without the column helper
  // in place.
  model_->name_columns = columns_;
  setModel(model_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  header()->setSectionsClickable(true);
  header()->setStretchLastSection(false);
  connect(header(), &QHeaderView::sectionClicked, this, [this](int c) { header_clicked(c); });
}

CReportList::~CReportList() = default;

void CReportList::ensure_init() {
  // initing_ stops recursion: an init_report_list that appends items comes back here through
  // append_item, and must find the setup already under way.
  if (inited_ || initing_) return;
  initing_ = true;
  init_report_list();
  initing_ = false;
  inited_ = true;
}

void CReportList::init_report_list() { init_list(); }
void CReportList::update_item_caption(int index) { refresh_item_caption(index); }

int CReportList::insert_column(const std::string& title, int format, int width, int data_type) {
  ReportColumn c;
  c.title = QString::fromStdString(title);
  c.format = format;
  // Any type other than CDT_NUMBER is treated as text.
  c.type = data_type == CDT_NUMBER ? CDT_NUMBER : CDT_TEXT;
  model_->add_column(c);
  const int n = static_cast<int>(model_->columns.size()) - 1;
  given_widths_.resize(model_->columns.size(), 0);
  // The given width is a lower limit, not a fixed size: lay_out_columns widens the column for its
  // header or captions. Negative widths become 0.
  given_widths_[std::size_t(n)] = std::max(0, width);
  if (c.type == CDT_TEXT)
    columns_->set_name_column(n);
  else
    columns_->set_plain_column(n);
  fit_columns(0, get_item_count() - 1);
  return n;
}

void CReportList::set_column_elide(int column, platform::ui::Elide where) {
  if (column < 0 || column >= get_column_count() || !columns_->is_name_column(column)) return;
  columns_->set_name_column(column, where);
}

namespace {

// A key of what a row shows: its image and captions.
std::size_t caption_key(const ReportListItemData& r, std::size_t salt) {
  // The salt is mixed in so that raising it outdates the stored keys even though the captions are
  // the same. Multiplying after each caption makes their order matter, so swapping two captions
  // normally gives another key.
  std::size_t h = salt * 0x9E3779B97F4A7C15ull ^ std::hash<int>()(r.image);
  for (const std::string& c : r.captions) h = (h ^ std::hash<std::string>()(c)) * 0x100000001B3ull;
  return h ^ r.captions.size();
}

}  // namespace

void CReportList::measure_row(ReportListItemData& d) {
  const std::size_t columns = std::size_t(get_column_count());
  const std::size_t key = caption_key(d, measure_salt_);
  // Hashing the captions is the cheap path; the text is measured again only if the key or the
  // number of columns changed. Widths are those of the full captions, not of the shortened ones on
  // screen.
  if (d.measured_key == key && d.measured.size() == columns) return;
  const QFontMetrics metrics(font());
  d.measured.assign(columns, 0);
  for (std::size_t c = 0; c < columns && c < d.captions.size(); ++c)
    d.measured[c] = metrics.horizontalAdvance(QString::fromStdString(d.captions[c]));
  d.measured_key = key;
}

void CReportList::find_widest() {
  // Each column has two slots, 2c for rows without an image and 2c + 1 for rows with one, because
  // lay_out_columns adds a different padding to each. Only column 0 uses its second slot; for
  // column 1, slot 3 stays at -1, which means no such row.
  const std::size_t kinds = std::size_t(get_column_count()) * 2;
  widest_.assign(kinds, -1);
  widest_row_.assign(kinds, nullptr);
  for (const auto& row : model_->rows) {
    measure_row(*row);
    for (std::size_t c = 0; c * 2 < kinds; ++c) {
      const std::size_t slot = c * 2 + (c == 0 && row->image >= 0 ? 1 : 0);
      if (row->measured[c] > widest_[slot]) {
        widest_[slot] = row->measured[c];
        widest_row_[slot] = row.get();
      }
    }
    CBusyWork::poll();
  }
}

// The range 0 to count - 1 forces a full search. The range 0 to -1 measures nothing on a filled
// list and just lays out the columns again, but on an empty list it equals the full range, and so
// clears the remembered widths and rows.
void CReportList::fit_columns(int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, get_item_count() - 1);
  const std::size_t kinds = std::size_t(get_column_count()) * 2;
  // Each row's caption widths are kept until its captions or the font
  // change, so a refresh of a long list that changes few rows measures few
  // texts; the rows of a column's widest caption are kept too, so only a
  // widest caption that got narrower (or went) has every row looked at again.
  bool again = widest_.size() != kinds || (first == 0 && last == get_item_count() - 1);
  for (int r = first; r <= last && !again; ++r) {
    ReportListItemData& d = *model_->rows[static_cast<std::size_t>(r)];
    // Checked before measuring: a remembered row may have become narrower, and which row is second
    // widest is not kept. find_widest then rebuilds all slots, including any already raised in
    // this loop.
    for (std::size_t slot = 0; slot < kinds; ++slot)
      if (widest_row_[slot] == &d) again = true;
    if (again) break;
    measure_row(d);
    for (std::size_t c = 0; c * 2 < kinds; ++c) {
      const std::size_t slot = c * 2 + (c == 0 && d.image >= 0 ? 1 : 0);
      if (d.measured[c] > widest_[slot]) {
        widest_[slot] = d.measured[c];
        widest_row_[slot] = &d;
      }
    }
  }
  if (again) find_widest();
  lay_out_columns();
}

void CReportList::lay_out_columns() {
  const int columns = get_column_count();
  std::vector<int> needs(std::size_t(columns), 0);
  for (int c = 0; c < columns; ++c) {
    const std::size_t i = std::size_t(c);
    // The need is the largest of the given width, the header's hint and the padded captions. With
    // 80 given, a hint of 60, and a widest caption of 100 with padding 8, it is 108.
    int need = std::max(i < given_widths_.size() ? given_widths_[i] : 0, header()->sectionSizeHint(c));
    if (i * 2 + 1 < widest_.size()) {
      if (widest_[i * 2] >= 0) need = std::max(need, widest_[i * 2] + columns_->text_padding(c, false));
      if (widest_[i * 2 + 1] >= 0) need = std::max(need, widest_[i * 2 + 1] + columns_->text_padding(c, true));
    }
    needs[i] = need;
  }
  columns_->set_needs(std::move(needs));
}

int CReportList::get_column_count() const { return static_cast<int>(model_->columns.size()); }

void CReportList::set_use_match_info(int use) { match_info_ = use != 0; }

void CReportList::keyboardSearch(const QString& search) {
  if (match_info_) QTreeView::keyboardSearch(search);
}

void CReportList::set_image_list(const QList<QIcon>& images, QSize image_size) {
  model_->images = images;
  setIconSize(image_size);
  model_->redraw(0, get_item_count() - 1);
  fit_columns(0, get_item_count() - 1);
}

// Appending keeps existing image indexes valid. Unlike set_image_list, this neither redraws the
// rows nor refits the columns.
void CReportList::add_image(const QIcon& image) { model_->images.push_back(image); }
const QList<QIcon>& CReportList::image_list() const { return model_->images; }

int CReportList::append_item(void* ptr) {
  // The columns must exist first, because make_row sizes the captions by them. The new row goes to
  // the end, even in a sorted list.
  ensure_init();
  const int i = model_->append(ptr);
  refresh_item(i);
  return i;
}

void CReportList::refill_list(const std::vector<void*>& ptrs) {
  ensure_init();
  // The same objects in the same order keep their rows (their measured
  // captions, the selection and the place scrolled to); only the captions
  // are asked for again.
  const auto& rows = model_->rows;
  // Order counts too: after a sort, the same pointers passed in their earlier order rebuild the
  // rows, which drops the selection.
  bool same = rows.size() == ptrs.size();
  for (std::size_t i = 0; same && i < ptrs.size(); ++i) same = rows[i]->ptr == ptrs[i];
  if (!same) model_->reset_rows(ptrs);
  refresh_all_item_caption();
}

bool CReportList::remove_item(int index) {
  if (index < 0 || index >= get_item_count()) return false;
  const ReportListItemData* going = model_->rows[static_cast<std::size_t>(index)].get();
  // Looked up before the removal, while the record still exists. If it was not a widest row, no
  // column can become narrower and the refit is skipped.
  const bool widest = std::find(widest_row_.begin(), widest_row_.end(), going) != widest_row_.end();
  model_->remove(index);
  // Its column may be narrower now.
  if (widest) fit_columns(0, get_item_count() - 1);
  return true;
}

void CReportList::remove_all_items() {
  model_->clear();
  fit_columns(0, -1);
}

int CReportList::get_item_count() const { return static_cast<int>(model_->rows.size()); }

// The returned record stays at its address through sorting and appending, until its row is removed
// or the rows are cleared or rebuilt.
ReportListItemData* CReportList::get_binded_data(int index) {
  if (index < 0 || index >= get_item_count()) return nullptr;
  return model_->rows[static_cast<std::size_t>(index)].get();
}

const ReportListItemData* CReportList::get_binded_data(int index) const {
  return const_cast<CReportList*>(this)->get_binded_data(index);
}

// Returns the first match from the top, or -1; the second argument has no effect.
int CReportList::find_index_from_ptr_binded(const void* ptr, int /*whole_list*/) const {
  const auto& rows = model_->rows;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i]->ptr == ptr) return static_cast<int>(i);
  return -1;
}

void CReportList::refresh_all_item_caption() {
  // The hook may not add or remove rows; the count is taken each turn so a
  // misbehaving one cannot make this read past the end. A hook that redraws
  // its row waits for the one redraw of all rows below.
  refreshing_all_ = true;
  for (int i = 0; i < get_item_count(); ++i) {
    update_item_caption(i);
    CBusyWork::poll();
  }
  refreshing_all_ = false;
  model_->redraw(0, get_item_count() - 1);
  fit_columns(0, get_item_count() - 1);
}

void CReportList::refresh_item(int index) {
  if (index < 0 || index >= get_item_count()) return;
  update_item_caption(index);
  model_->redraw(index, index);
  fit_columns(index, index);
}

// For captions already changed in place: update_item_caption is not called here, unlike in
// refresh_item.
void CReportList::redraw_items(int first, int last) {
  if (refreshing_all_) return;
  model_->redraw(first, last);
  fit_columns(first, last);
}

void CReportList::selecte_items_by_ptr_binded(const std::vector<void*>& ptrs, int ensure_visible_flag) {
  const std::unordered_set<const void*> wanted(ptrs.begin(), ptrs.end());
  const std::vector<std::pair<int, int>> runs = runs_of_rows([&](int i) {
    return wanted.count(model_->rows[static_cast<std::size_t>(i)]->ptr) != 0;
  });
  // One range a run of rows: the view asks the selection about every row
  // it paints, and that costs a walk over its ranges each time.
  QItemSelection sel;
  const int last_col = std::max(0, get_column_count() - 1);
  for (const auto& [top, bottom] : runs) sel.select(model_->index(top, 0), model_->index(bottom, last_col));
  const int first = runs.empty() ? -1 : runs.front().first;
  // Replaces the earlier selection, so an empty list of pointers clears it. Pointers not found in
  // the list are ignored.
  selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
  if (first >= 0) {
    // NoUpdate moves the current row without touching the selection just made.
    selectionModel()->setCurrentIndex(model_->index(first, 0), QItemSelectionModel::NoUpdate);
    if (ensure_visible_flag) ensure_visible(first);
  }
}

// Returns inclusive, ascending ranges: wanted rows 1, 2, 3 and 7 give (1, 3) and (7, 7).
std::vector<std::pair<int, int>> CReportList::runs_of_rows(const std::function<bool(int)>& wanted) const {
  std::vector<std::pair<int, int>> runs;
  const int n = get_item_count();
  for (int i = 0; i < n; ++i) {
    if (!wanted(i)) continue;
    if (!runs.empty() && runs.back().second == i - 1)
      runs.back().second = i;
    else
      runs.emplace_back(i, i);
  }
  return runs;
}

std::vector<int> CReportList::get_selected_indices() const {
  // Read from the ranges themselves: asking the selection model row by row
  // walks all of its ranges for each row.
  std::vector<int> out, partial;
  const int last_col = get_column_count() - 1;
  for (const QItemSelectionRange& r : selectionModel()->selection()) {
    if (!r.isValid() || r.parent().isValid()) continue;
    // With three columns, a range over columns 0 to 2 selects whole rows, while one over 0 to 1
    // goes to partial, since another range may hold the missing cell.
    std::vector<int>& to = r.left() <= 0 && r.right() >= last_col ? out : partial;
    for (int row = r.top(); row <= r.bottom(); ++row) to.push_back(row);
  }
  // Ranges can repeat a row, and std::unique drops only neighbours, so sorting comes first. The
  // later binary searches rely on this order as well.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  // Rows selected cell by cell count when every cell of theirs is.
  std::sort(partial.begin(), partial.end());
  partial.erase(std::unique(partial.begin(), partial.end()), partial.end());
  for (int row : partial)
    if (!std::binary_search(out.begin(), out.end(), row) && selectionModel()->isRowSelected(row, QModelIndex()))
      out.insert(std::upper_bound(out.begin(), out.end(), row), row);
  return out;
}

std::vector<void*> CReportList::get_ptr_binded_from_selected_items() const {
  std::vector<void*> out;
  for (int i : get_selected_indices()) out.push_back(model_->rows[static_cast<std::size_t>(i)]->ptr);
  return out;
}

void CReportList::select_item(int index, int ensure_visible_flag) {
  if (index < 0 || index >= get_item_count()) {
    // An index such as -1 means select nothing; the current row is left as it was.
    selectionModel()->clearSelection();
    return;
  }
  const QModelIndex i = model_->index(index, 0);
  selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  if (ensure_visible_flag) ensure_visible(index);
}

void CReportList::ensure_visible(int index) {
  if (index < 0 || index >= get_item_count()) return;
  scrollTo(model_->index(index, 0), QAbstractItemView::EnsureVisible);
}

ReportListHit CReportList::get_item_index_under_mouse() const {
  ReportListHit hit;
  // Uses the pointer's position at the time of the call, not that of a mouse event. Over no item,
  // the hit keeps its default values.
  const QModelIndex i = indexAt(viewport()->mapFromGlobal(QCursor::pos()));
  if (i.isValid()) {
    hit.index = i.row();
    hit.column = i.column();
    hit.miss = 0;
  }
  return hit;
}

void CReportList::sort_items(int column, bool ascending) {
  if (column < 0 || column >= get_column_count()) return;
  // Remembered so that header_clicked can flip the direction. On column 2 the first click sorts
  // ascending and the second descending; a click on another column starts ascending again.
  sort_column_ = column;
  sort_ascending_ = ascending;
  model_->sort(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  header()->setSortIndicatorShown(true);
  header()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  // The headers now make room for the indicator.
  fit_columns(0, -1);
}

void CReportList::header_clicked(int column) {
  sort_items(column, column == sort_column_ ? !sort_ascending_ : true);
}

void CReportList::on_click(int index) { emit item_clicked(this, index); }
void CReportList::on_rclick(int index, const QPoint& global_pos) { emit item_right_clicked(this, index, global_pos); }
void CReportList::on_dbclick(int index) { emit item_double_clicked(this, index); }

void CReportList::changeEvent(QEvent* e) {
  QTreeView::changeEvent(e);
  if (e->type() == QEvent::FontChange) {
    // The captions have not changed, so without a new salt their keys would still match and the
    // widths of the old font would be reused.
    ++measure_salt_;
    fit_columns(0, get_item_count() - 1);
  }
}

void CReportList::showEvent(QShowEvent* e) {
  ensure_init();
  QTreeView::showEvent(e);
}

void CReportList::mouseReleaseEvent(QMouseEvent* e) {
  // The base class goes first, so the selection is up to date when on_click or on_rclick runs. A
  // release over no item passes row -1.
  QTreeView::mouseReleaseEvent(e);
  const QModelIndex i = indexAt(e->position().toPoint());
  const int row = i.isValid() ? i.row() : -1;
  if (e->button() == Qt::LeftButton) on_click(row);
  else if (e->button() == Qt::RightButton) on_rclick(row, e->globalPosition().toPoint());
}

// Qt sends a release both before and after the double-click event, so on_click also runs on either
// side of on_dbclick.
void CReportList::mouseDoubleClickEvent(QMouseEvent* e) {
  QTreeView::mouseDoubleClickEvent(e);
  if (e->button() != Qt::LeftButton) return;
  const QModelIndex i = indexAt(e->position().toPoint());
  on_dbclick(i.isValid() ? i.row() : -1);
}

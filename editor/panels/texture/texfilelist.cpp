/*
 * Supplies the report view with titles, widths and texts from a cell table that the owner fills by
 * item index. The table is tied to the base list's generation, so cells written for one set of
 * items are not shown for the next. After filling cells the owner calls fit_columns, since
 * set_cell does not measure.
 */
#include "editor/panels/texture/texfilelist.h"

#include <QEvent>

#include <algorithm>

namespace {

constexpr const char* kTitles[CTexFileListCtrl::kColumns] = {
    "文件名", "文件大小", "原始尺寸", "内存尺寸", "内存格式", "Mipmap", "内存占用",
};

}  // namespace

std::string CTexFileListCtrl::get_report_column_title(int column) const {
  return column >= 0 && column < kColumns ? kTitles[column] : "";
}

int CTexFileListCtrl::get_report_column_width(int column) const {
  return column > 0 && column < kColumns ? m_widths[std::size_t(column)] : 0;
}

void CTexFileListCtrl::fit_columns(int row) {
  // Column 0 is left at width 0. A full measure can shrink a column, while a single row can only
  // widen it: 80 stays 80 when the new text needs 60.
  for (int c = 1; c < kColumns; ++c) {
    int& width = m_widths[std::size_t(c)];
    width = row < 0 ? report_text_width(c) : std::max(width, report_text_width(c, row, row));
  }
  apply_column_widths();
}

void CTexFileListCtrl::changeEvent(QEvent* e) {
  CImageListCtrl::changeEvent(e);
  // Texts take another width in another font.
  if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) fit_columns();
}

std::string CTexFileListCtrl::get_report_column_text(int index, int column) const {
  if (index < 0 || index >= get_item_count()) return {};
  if (column == 0) return get_item_text(index);
  // A table from an older generation, or one too short for the index, reads as empty; this const
  // method leaves the clearing to set_cell.
  if (column < 1 || column >= kColumns || m_cells_generation != get_generation() ||
      std::size_t(index) >= m_cells.size())
    return {};
  return m_cells[std::size_t(index)][std::size_t(column)];
}

void CTexFileListCtrl::set_cell(int index, int column, const std::string& text) {
  if (index < 0 || index >= get_item_count() || column < 1 || column >= kColumns) return;
  // Cells of an earlier item set belong to other files.
  if (m_cells_generation != get_generation()) {
    m_cells.clear();
    m_cells_generation = get_generation();
  }
  // Grows the table to one entry per item; within a generation, cells already set are kept.
  m_cells.resize(std::size_t(get_item_count()));
  m_cells[std::size_t(index)][std::size_t(column)] = text;
  refresh_item_row(index);
}

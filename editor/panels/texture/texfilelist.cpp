#include "editor/panels/texture/texfilelist.h"

namespace {

struct Column {
  const char* title;
  int width;
};
constexpr Column kColumnDefs[CTexFileListCtrl::kColumns] = {
    {"文件名", 256}, {"文件大小", 80}, {"原始尺寸", 80}, {"内存尺寸", 80},
    {"内存格式", 80}, {"Mipmap", 80},  {"内存占用", 128},
};

}  // namespace

std::string CTexFileListCtrl::get_report_column_title(int column) const {
  return column >= 0 && column < kColumns ? kColumnDefs[column].title : "";
}

int CTexFileListCtrl::get_report_column_width(int column) const {
  return column >= 0 && column < kColumns ? kColumnDefs[column].width : 0;
}

std::string CTexFileListCtrl::get_report_column_text(int index, int column) const {
  if (index < 0 || index >= get_item_count()) return {};
  if (column == 0) return get_item_text(index);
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
  m_cells.resize(std::size_t(get_item_count()));
  m_cells[std::size_t(index)][std::size_t(column)] = text;
  refresh_item_row(index);
}

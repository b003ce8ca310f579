// The texture manager's list: lfui's thumbnail list whose report rows have
// the seven columns of a texture file (name, size on disk, image size, size,
// format, mip levels and bytes in video memory). The owner sets the cells.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "outside/lfui/imagelist.h"

class CTexFileListCtrl : public CImageListCtrl {
  Q_OBJECT
 public:
  static constexpr int kColumns = 7;
  using CImageListCtrl::CImageListCtrl;

  int get_report_column_count() const override { return kColumns; }
  std::string get_report_column_title(int column) const override;
  int get_report_column_width(int column) const override;
  // Column 0 is the item's caption; the others are what set_cell stored.
  std::string get_report_column_text(int index, int column) const override;

  // The text of one cell of columns 1 to 6 (the row is shown again).
  void set_cell(int index, int column, const std::string& text);

 private:
  // Cells by item, for the items as the list's generation knows them (a new
  // fill or a changed file starts empty cells).
  std::vector<std::array<std::string, kColumns>> m_cells;
  std::uint64_t m_cells_generation = 0;
};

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
  // The names take the room the others leave; each other column is as wide
  // as its title and its widest cell, as fit_columns measured them.
  int get_report_column_width(int column) const override;
  // Column 0 is the item's caption; the others are what set_cell stored.
  std::string get_report_column_text(int index, int column) const override;

  // The text of one cell of columns 1 to 6 (the row is shown again).
  void set_cell(int index, int column, const std::string& text);
  // Measures columns 1 to 6 by their titles and the cells of every row
  // (row -1), once the cells are filled; or widens them for one refilled
  // row. Setting a cell measures nothing, so filling stays linear.
  void fit_columns(int row = -1);

 protected:
  void changeEvent(QEvent* e) override;

 private:
  // Cells by item, for the items as the list's generation knows them (a new
  // fill or a changed file starts empty cells).
  std::vector<std::array<std::string, kColumns>> m_cells;
  std::uint64_t m_cells_generation = 0;
  // The measured widths; until the first measure a column keeps a width of
  // its own, so that the view never measures it row by row.
  std::array<int, kColumns> m_widths{0, 1, 1, 1, 1, 1, 1};
};

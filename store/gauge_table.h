// The gauge table: rows of text cells, row 0 the header row, columns by position
// (0 name, 1 ball diameter, 2 probe spacing). The single source of truth for the grid.
#pragma once

#include <string>
#include <vector>

namespace sagitor {

class GaugeTable {
 public:
  // Counts below 1 are taken as 1: the table always has a column and a header row.
  GaugeTable(int colCount = 3, int rowCount = 11);

  int ColCount() const { return colCount_; }
  int RowCount() const { return rowCount_; }
  // Both at least 1. Cells that still fit keep their texts; new cells are empty.
  void SetColCount(int colCount);
  void SetRowCount(int rowCount);

  // Outside columns 0..ColCount()-1 or rows 0..RowCount()-1: EGridException.
  const std::string& Cell(int col, int row) const;
  void SetCell(int col, int row, std::string text);

  // Moves column `from` to position `to`, taking all its cells, header included.
  void MoveColumn(int from, int to);

  // Replaces the size and every cell at once; `cells` is row-major. Missing cells are
  // empty and surplus ones dropped. Used by the file reader, so a load is one step.
  void Assign(int colCount, int rowCount, std::vector<std::string> cells);

  bool operator==(const GaugeTable&) const = default;

 private:
  std::size_t Index(int col, int row) const;

  int colCount_;
  int rowCount_;
  std::vector<std::string> cells_;  // row-major
};

}  // namespace sagitor

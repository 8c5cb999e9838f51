// The gauge table held in one row-major vector of texts. Every cell access goes through
// Index(), which is where a position outside the table becomes an EGridException.
#include "store/gauge_table.h"

#include <algorithm>
#include <utility>

#include "core/errors.h"

namespace sagitor {

namespace {

int AtLeastOne(int n) { return std::max(n, 1); }

std::size_t Size(int n) { return static_cast<std::size_t>(n); }

}  // namespace

GaugeTable::GaugeTable(int colCount, int rowCount)
    : colCount_(AtLeastOne(colCount)),
      rowCount_(AtLeastOne(rowCount)),
      cells_(Size(colCount_) * Size(rowCount_)) {}

void GaugeTable::SetColCount(int colCount) {
  colCount = AtLeastOne(colCount);
  if (colCount == colCount_) return;
  std::vector<std::string> cells(Size(colCount) * Size(rowCount_));
  const int kept = std::min(colCount, colCount_);
  for (int r = 0; r < rowCount_; ++r)
    for (int c = 0; c < kept; ++c)
      cells[Size(r) * Size(colCount) + Size(c)] = std::move(cells_[Index(c, r)]);
  cells_.swap(cells);
  colCount_ = colCount;
}

void GaugeTable::SetRowCount(int rowCount) {
  rowCount_ = AtLeastOne(rowCount);
  cells_.resize(Size(colCount_) * Size(rowCount_));
}

const std::string& GaugeTable::Cell(int col, int row) const { return cells_[Index(col, row)]; }

void GaugeTable::SetCell(int col, int row, std::string text) {
  cells_[Index(col, row)] = std::move(text);
}

void GaugeTable::MoveColumn(int from, int to) {
  Index(from, 0);
  Index(to, 0);
  for (int r = 0; r < rowCount_; ++r) {
    auto row = cells_.begin() + static_cast<std::ptrdiff_t>(Size(r) * Size(colCount_));
    if (from < to)
      std::rotate(row + from, row + from + 1, row + to + 1);
    else if (to < from)
      std::rotate(row + to, row + from, row + from + 1);
  }
}

void GaugeTable::Assign(int colCount, int rowCount, std::vector<std::string> cells) {
  colCount_ = AtLeastOne(colCount);
  rowCount_ = AtLeastOne(rowCount);
  cells.resize(Size(colCount_) * Size(rowCount_));
  cells_ = std::move(cells);
}

std::size_t GaugeTable::Index(int col, int row) const {
  if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_) throw EGridException(col, row);
  return Size(row) * Size(colCount_) + Size(col);
}

}  // namespace sagitor

// The gauge table: rows of text cells, row 0 the header row, columns by position
// (0 name, 1 ball diameter, 2 probe spacing). The single source of truth for the grid.
//
// A row keeps only the fields it holds, in one piece: their ends, then their bytes. Cells
// past a row's last non-empty field are empty without being stored, so a table costs
// memory in proportion to its text, not to its column count times its row count.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sagitor {

// The text with each line break (CR LF, a lone CR or a lone LF) replaced by one space:
// a cell holds a single line, as the cell editor shows it and the file can carry it.
std::string SingleLine(std::string_view text);

class GaugeTable {
 public:
  // Counts below 1 are taken as 1: the table always has a column and a header row.
  GaugeTable(int colCount = 3, int rowCount = 11);
  GaugeTable(const GaugeTable& other);
  GaugeTable& operator=(const GaugeTable& other);
  GaugeTable(GaugeTable&& other) noexcept;
  GaugeTable& operator=(GaugeTable&& other) noexcept;
  ~GaugeTable();

  int ColCount() const { return colCount_; }
  int RowCount() const { return rowCount_; }
  // Both at least 1. Cells that still fit keep their texts; new cells are empty.
  void SetColCount(int colCount);
  void SetRowCount(int rowCount);

  // Outside columns 0..ColCount()-1 or rows 0..RowCount()-1: EGridException. The view
  // stays valid until the table next changes.
  std::string_view Cell(int col, int row) const;
  // Line breaks in the text become spaces (SingleLine).
  void SetCell(int col, int row, std::string_view text);

  // How many cells of the row, from column 0 on, may hold text: every cell from this
  // column on is empty. EGridException outside the table.
  int StoredCells(int row) const;

  // Moves column `from` to position `to`, taking all its cells, header included.
  void MoveColumn(int from, int to);

  // Replaces the size and every cell at once; `cells` is row-major. Missing cells are
  // empty and surplus ones dropped.
  void Assign(int colCount, int rowCount, const std::vector<std::string>& cells);

  bool operator==(const GaugeTable& other) const;

  // Fills a new table row by row, each row's fields in order, straight into the table's
  // own storage: the file reader builds a load this way. Each row comes from a line of
  // `lineLength` bytes whose fields together hold at most that many bytes and number at
  // most one more. Fields past the column count are dropped; a row's cells past its
  // fields are empty. Fields hold no line break.
  class RowWriter {
   public:
    explicit RowWriter(int colCount);
    void BeginRow(std::size_t lineLength);
    void AddField(std::string_view text) {
      if (fields_ >= most_) return;
      CopySmall(bytes_ + used_, text);
      used_ += text.size();
      ends_[fields_++] = used_;
    }
    void EndRow();
    // The table of the rows ended so far (at least one row).
    GaugeTable Finish();

   private:
    // Fields are mostly a few bytes: copied by two overlapping moves of fixed size, which
    // is faster than a call for the copy.
    static void CopySmall(char* to, std::string_view text) {
      const char* from = text.data();
      const std::size_t n = text.size();
      if (n >= 8 && n <= 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
      } else if (n >= 4 && n < 8) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
      } else if (n > 0 && n < 4) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
      } else if (n > 16) {
        std::memcpy(to, from, n);
      }
    }

    std::unique_ptr<GaugeTable> table_;
    std::vector<std::size_t> ends_;  // of the current row's fields
    std::size_t fields_ = 0;         // in the current row
    std::size_t most_ = 0;           // fields the row has room for
    std::size_t width_ = 1;          // of its numbers
    std::size_t room_ = 0;           // bytes claimed for the row
    std::size_t used_ = 0;           // of its field bytes
    char* row_ = nullptr;
    char* bytes_ = nullptr;  // where its field bytes go
  };

 private:
  class Arena;

  // The stored row: its encoding in the arena, or null when every cell is empty.
  const char* RowData(int row) const;
  void CheckIndex(int col, int row) const;
  // Stores the fields (ends into text) as row `row`, trailing empty fields dropped.
  void StoreRow(int row, const std::vector<std::size_t>& ends, std::string_view text);
  void CompactIfWasteful();

  int colCount_;
  int rowCount_;
  // Per row; null for a row of empty cells. Grows without moving what it holds, so a
  // load never holds the rows twice.
  std::deque<const char*> rows_;
  std::unique_ptr<Arena> arena_;
};

}  // namespace sagitor

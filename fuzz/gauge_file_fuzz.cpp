// The gauge file reader and writer on any bytes, up to 64 KiB, which fuzz/run passes
// with a memory limit: a small file must read as a table of about its own size. The
// first byte chooses what the rest is:
// - even: the content of a file. Reading it must not crash and gives a table whose
//   cells hold no line break; writing that table and reading the result gives the same
//   table, and writing it again the same bytes (the writer's output is a fixed point of
//   the reader). A table of more than 20,000 cells is written with its first
//   rows only: its file would hold a comma per cell;
// - odd: the cells of a table (a byte 0x1F ends a cell, 0x1E a row; CR and LF are
//   taken out, a file cannot carry them inside a cell). Written and read back, the
//   table is the same.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "store/gauge_file.h"
#include "store/gauge_table.h"

namespace {

using namespace sagitor;

GaugeTable Reread(const std::string& content) {
  GaugeTable table(1, 1);
  ParseGaugeTable(content, table);
  return table;
}

// Cells past a row's stored ones are empty.
void CheckNoLineBreaks(const GaugeTable& table) {
  for (int r = 0; r < table.RowCount(); ++r)
    for (int c = 0; c < table.StoredCells(r); ++c)
      if (table.Cell(c, r).find_first_of("\r\n") != std::string_view::npos)
        fuzz::Fail("the reader made a cell with a line break");
}

constexpr long long kMostCellsWritten = 20'000;

void FromFileContent(std::string_view content) {
  GaugeTable table;  // the panel's 3 x 11 table, kept by content without lines
  ParseGaugeTable(content, table);
  CheckNoLineBreaks(table);
  if (static_cast<long long>(table.ColCount()) * table.RowCount() > kMostCellsWritten)
    table.SetRowCount(static_cast<int>(kMostCellsWritten / table.ColCount()));
  const std::string written = FormatGaugeTable(table);
  const GaugeTable again = Reread(written);
  if (!(again == table)) fuzz::Fail("the table read changes when written and read again");
  if (FormatGaugeTable(again) != written) fuzz::Fail("writing the table again changes the bytes");
}

void FromCells(std::string_view bytes) {
  std::vector<std::vector<std::string>> rows(1);
  rows.back().emplace_back();
  for (char c : bytes) {
    if (c == '\x1E') {
      rows.emplace_back(1);
    } else if (c == '\x1F') {
      rows.back().emplace_back();
    } else if (c != '\r' && c != '\n') {
      rows.back().back().push_back(c);
    }
  }
  std::size_t cols = 1;
  for (const auto& row : rows) cols = std::max(cols, row.size());
  if (cols > 64 || rows.size() > 256) return;
  GaugeTable table(static_cast<int>(cols), static_cast<int>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      table.SetCell(static_cast<int>(c), static_cast<int>(r), rows[r][c]);
  const std::string written = FormatGaugeTable(table);
  if (!(Reread(written) == table)) fuzz::Fail("a table without line breaks does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 65536) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0)
    FromFileContent(rest);
  else
    FromCells(rest);
  return 0;
}

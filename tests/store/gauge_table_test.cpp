/*
 * Checks GaugeTable against the behaviour the rest of the program relies on. A new table is 3
 * columns by 11 rows and never has fewer than one of each. Any cell outside the table raises
 * EGridException. Resizing keeps the cells that still fit, column moves carry whole columns, and
 * every cell holds a single line. Each check reads the table back through Rows, so expected values
 * are written as rows of texts. A very wide table checks that only filled cells are stored, and a
 * seeded random run compares the table with a plain vector of rows.
 */
#include "store/gauge_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "store/errors.h"
#include "tests/store/store_test_support.h"

namespace sagitor {
namespace {

using test::MakeTable;

class GaugeTableTest : public test::InTempDir {};

// Cell takes the column first and the row second, but the result is indexed row first, so
// rows[r][c] is Cell(c, r).
std::vector<std::vector<std::string>> Rows(const GaugeTable& table) {
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < table.RowCount(); ++r) {
    rows.emplace_back();
    for (int c = 0; c < table.ColCount(); ++c) rows.back().emplace_back(table.Cell(c, r));
  }
  return rows;
}

TEST_F(GaugeTableTest, NewTableHasItsSizeAndEmptyCells) {
  const GaugeTable panel;
  EXPECT_EQ(panel.ColCount(), 3);
  EXPECT_EQ(panel.RowCount(), 11);
  EXPECT_EQ(Rows(panel), std::vector<std::vector<std::string>>(11, {"", "", ""}));
  // There is always a column and a header row.
  const GaugeTable tiny(0, -2);
  // GaugeTable(0, -2) is raised to one column and one row rather than rejected or left empty.
  EXPECT_EQ(tiny.ColCount(), 1);
  EXPECT_EQ(tiny.RowCount(), 1);
}

TEST_F(GaugeTableTest, OutsideTheTableIsAnEGridException) {
  struct Case {
    int col, row;
    const char* message;
  };
  // Each case lies just past one edge, or past both; the message names the column and row exactly
  // as given, negative values included.
  const Case cases[] = {
      {3, 0, "Index Out of range Cell[Col=3 Row=0]"},
      {2, 11, "Index Out of range Cell[Col=2 Row=11]"},
      {-1, 1, "Index Out of range Cell[Col=-1 Row=1]"},
      {0, -1, "Index Out of range Cell[Col=0 Row=-1]"},
      {3, 11, "Index Out of range Cell[Col=3 Row=11]"},
  };
  GaugeTable table = test::ExampleTable();
  const GaugeTable before = table;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Outcome turns the thrown exception into "Exception: " plus its message, so the exact text is
    // checked; SetCell must throw as well and leave the table equal to the copy taken before the
    // loop.
    EXPECT_EQ(test::Outcome([&] { table.Cell(c.col, c.row); }),
              std::string("Exception: ") + c.message);
    EXPECT_THROW(table.SetCell(c.col, c.row, "x"), EGridException);
    EXPECT_EQ(table, before);
  }
  // After a two-field header line the table has no column 2.
  table.SetColCount(2);
  // Cell(2, 0) was valid before the cut, so the bound follows the current column count, not the
  // size at construction.
  EXPECT_EQ(test::Outcome([&] { table.Cell(2, 0); }),
            "Exception: Index Out of range Cell[Col=2 Row=0]");
}

TEST_F(GaugeTableTest, ResizingKeepsTheCellsThatStillFit) {
  GaugeTable table = MakeTable({{"a", "b", "c"}, {"d", "e", "f"}});
  // Narrowing drops column 2; widening again adds empty cells, and the dropped "c" and "f" do not
  // come back.
  table.SetColCount(2);
  EXPECT_EQ(Rows(table), (std::vector<std::vector<std::string>>{{"a", "b"}, {"d", "e"}}));
  table.SetColCount(4);
  EXPECT_EQ(Rows(table),
            (std::vector<std::vector<std::string>>{{"a", "b", "", ""}, {"d", "e", "", ""}}));
  table.SetRowCount(3);
  table.SetCell(3, 2, "z");
  // Shrinking to one row discards row 1 and the "z" in row 2, so growing back gives empty rows
  // rather than the old texts.
  table.SetRowCount(1);
  table.SetRowCount(3);  // rows that come back are empty
  EXPECT_EQ(Rows(table), (std::vector<std::vector<std::string>>{
                             {"a", "b", "", ""}, {"", "", "", ""}, {"", "", "", ""}}));
  // Counts of zero are raised to one, as in the constructor, which leaves only cell (0, 0) with
  // "a".
  table.SetColCount(0);
  table.SetRowCount(0);
  EXPECT_EQ(Rows(table), (std::vector<std::vector<std::string>>{{"a"}}));
}

TEST_F(GaugeTableTest, MovingAColumnTakesAllItsCells) {
  struct Case {
    int from, to;
    std::vector<std::string> header;
  };
  // MoveColumn removes the column at from and inserts it at to, counted after the removal: for {2,
  // 1}, "spacing" leaves index 2 and goes in at 1, giving name, spacing, diam; {1, 1} changes
  // nothing.
  const Case cases[] = {
      {2, 1, {"name", "spacing", "diam"}},
      {0, 2, {"diam", "spacing", "name"}},
      {2, 0, {"spacing", "name", "diam"}},
      {1, 1, {"name", "diam", "spacing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    GaugeTable table = MakeTable({{"name", "diam", "spacing"}, {"n1", "d1", "s1"}});
    table.MoveColumn(c.from, c.to);
    const auto rows = Rows(table);
    EXPECT_EQ(rows[0], c.header);
    // The data row moved the same way: each cell still sits under its own header.
    for (int col = 0; col < 3; ++col)
      EXPECT_EQ(rows[1][static_cast<std::size_t>(col)],
                std::string(1, rows[0][static_cast<std::size_t>(col)][0]) + "1");
  }
  GaugeTable table = MakeTable({{"a", "b"}});
  // An index of 2 in a two-column table, or of -1, throws, and the failed moves leave the table
  // unchanged.
  EXPECT_THROW(table.MoveColumn(0, 2), EGridException);
  EXPECT_THROW(table.MoveColumn(-1, 0), EGridException);
  EXPECT_EQ(Rows(table), (std::vector<std::vector<std::string>>{{"a", "b"}}));
}

// A cell holds one line: each CR LF, lone CR or lone LF becomes one space, whichever way
// the text comes in.
TEST_F(GaugeTableTest, CellsHoldASingleLine) {
  struct Case {
    std::string text, cell;
  };
  // A CR directly followed by an LF is one break; any other CR or LF is a break of its own. So
  // "a\r\r\nb" has a lone CR and then a pair, which gives two spaces. Tab and other control
  // characters pass through unchanged.
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a\r\nb", "a b"},
      {"a\rb", "a b"},
      {"a\nb", "a b"},
      {"\n\r", "  "},  // LF then CR: two breaks
      {"a\r\r\nb", "a  b"},
      {"\r\n\r\n", "  "},
      {"end\n", "end "},
      {"tab\tand\x01", "tab\tand\x01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    // SingleLine itself, SetCell and Assign must all give the same one-line text.
    EXPECT_EQ(SingleLine(c.text), c.cell);
    GaugeTable table(2, 2);
    table.SetCell(1, 1, c.text);
    EXPECT_EQ(table.Cell(1, 1), c.cell);
    // Assign passes its texts through the same conversion; the first of them lands in cell (0, 0).
    table.Assign(2, 1, {c.text, "x"});
    EXPECT_EQ(table.Cell(0, 0), c.cell);
  }
}

// A table of 10,000 columns and rows holds only what was put in it.
TEST_F(GaugeTableTest, WideTableStoresOnlyItsTexts) {
  GaugeTable table(10000, 10000);
  // StoredCells(row) counts the cells kept for that row: 0 before any text is set.
  EXPECT_EQ(table.StoredCells(9999), 0);
  table.SetCell(9999, 9999, "far");
  table.SetCell(2, 9999, "near");
  // With column 9999 filled, the row is kept up to its last filled cell, which is 10000 cells.
  // Once that cell is cleared, the row ends at "near" in column 2, which is 3 cells.
  EXPECT_EQ(table.StoredCells(9999), 10000);
  EXPECT_EQ(table.Cell(9999, 9999), "far");
  EXPECT_EQ(table.Cell(5000, 9999), "");
  EXPECT_EQ(table.Cell(9999, 0), "");
  const GaugeTable copy = table;
  EXPECT_EQ(copy, table);
  table.SetCell(9999, 9999, "");
  EXPECT_EQ(table.StoredCells(9999), 3);  // empty cells at the end are not kept
  EXPECT_FALSE(copy == table);
  table = copy;
  // Moving column 9999 to 0 shifts columns 0 to 9998 right by one, so "near" goes from column 2 to
  // column 3.
  table.MoveColumn(9999, 0);
  EXPECT_EQ(table.Cell(0, 9999), "far");
  EXPECT_EQ(table.Cell(3, 9999), "near");
  // Cutting to three columns drops "near" in column 3; after widening, the row ends at "far" in
  // column 0, so one cell is stored.
  table.SetColCount(3);
  table.SetColCount(10000);
  EXPECT_EQ(table.Cell(0, 9999), "far");
  EXPECT_EQ(table.Cell(3, 9999), "");  // cut off, and empty when the column comes back
  EXPECT_EQ(table.StoredCells(9999), 1);
}

// Random changes of every kind, also long texts and texts taken from the table itself,
// against a plain table of strings.
TEST_F(GaugeTableTest, AgreesWithAPlainTableUnderRandomChanges) {
  // The fixed seed makes every run perform the same changes, so a failure can be repeated.
  std::mt19937 random(99);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  std::vector<std::vector<std::string>> plain(3, std::vector<std::string>(4));
  GaugeTable table(4, 3);
  for (int step = 0; step < 20000; ++step) {
    const int cols = table.ColCount(), rows = table.RowCount();
    // Cases 0 to 3 each come up one time in twenty; the other sixteen values set a random text.
    switch (pick(0, 19)) {
      case 0: {
        const int n = pick(1, 12);
        table.SetColCount(n);
        for (auto& row : plain) row.resize(static_cast<std::size_t>(n));
        break;
      }
      case 1: {
        const int n = pick(1, 12);
        table.SetRowCount(n);
        // New plain rows get the column count read at the start of the step, which this case
        // leaves unchanged.
        plain.resize(static_cast<std::size_t>(n),
                     std::vector<std::string>(static_cast<std::size_t>(cols)));
        break;
      }
      case 2: {
        const int from = pick(0, cols - 1), to = pick(0, cols - 1);
        table.MoveColumn(from, to);
        for (auto& row : plain) {
          // Erasing and then inserting at to follows the same index rule as MoveColumn. The text
          // is copied first because the erase shifts the elements after it.
          std::string moved = row[static_cast<std::size_t>(from)];
          row.erase(row.begin() + from);
          row.insert(row.begin() + to, moved);
        }
        break;
      }
      case 3: {  // a text from another cell of the same table
        const int c = pick(0, cols - 1), r = pick(0, rows - 1);
        const int c2 = pick(0, cols - 1), r2 = pick(0, rows - 1);
        // When c2 and r2 equal c and r, the text comes from the very cell being overwritten.
        table.SetCell(c, r, table.Cell(c2, r2));
        plain[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
            plain[static_cast<std::size_t>(r2)][static_cast<std::size_t>(c2)];
        break;
      }
      default: {
        const int c = pick(0, cols - 1), r = pick(0, rows - 1);
        // One time in four the text is up to 70000 letters long, otherwise up to 4. A length of 0
        // clears the cell, which also exercises dropping empty cells at the end of a row.
        const int length = pick(0, 3) == 0 ? pick(0, 70000) : pick(0, 4);
        const std::string text(static_cast<std::size_t>(length),
                               static_cast<char>('a' + pick(0, 25)));
        table.SetCell(c, r, text);
        plain[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = text;
        break;
      }
    }
    // The full comparison runs every 500 steps and at the last step; the second check confirms
    // that a copied table equals its source.
    if (step % 500 == 0 || step == 19999) {
      ASSERT_EQ(Rows(table), plain) << "step " << step;
      ASSERT_EQ(GaugeTable(table), table);
    }
  }
}

}  // namespace
}  // namespace sagitor

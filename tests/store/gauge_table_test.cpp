#include "store/gauge_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "tests/store/store_test_support.h"

namespace sagitor {
namespace {

using test::MakeTable;

class GaugeTableTest : public test::InTempDir {};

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
  EXPECT_EQ(tiny.ColCount(), 1);
  EXPECT_EQ(tiny.RowCount(), 1);
}

TEST_F(GaugeTableTest, OutsideTheTableIsAnEGridException) {
  struct Case {
    int col, row;
    const char* message;
  };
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
    EXPECT_EQ(test::Outcome([&] { table.Cell(c.col, c.row); }),
              std::string("Exception: ") + c.message);
    EXPECT_THROW(table.SetCell(c.col, c.row, "x"), EGridException);
    EXPECT_EQ(table, before);
  }
  // After a two-field header line the table has no column 2.
  table.SetColCount(2);
  EXPECT_EQ(test::Outcome([&] { table.Cell(2, 0); }),
            "Exception: Index Out of range Cell[Col=2 Row=0]");
}

TEST_F(GaugeTableTest, ResizingKeepsTheCellsThatStillFit) {
  GaugeTable table = MakeTable({{"a", "b", "c"}, {"d", "e", "f"}});
  table.SetColCount(2);
  EXPECT_EQ(Rows(table), (std::vector<std::vector<std::string>>{{"a", "b"}, {"d", "e"}}));
  table.SetColCount(4);
  EXPECT_EQ(Rows(table),
            (std::vector<std::vector<std::string>>{{"a", "b", "", ""}, {"d", "e", "", ""}}));
  table.SetRowCount(3);
  table.SetCell(3, 2, "z");
  table.SetRowCount(1);
  table.SetRowCount(3);  // rows that come back are empty
  EXPECT_EQ(Rows(table), (std::vector<std::vector<std::string>>{
                             {"a", "b", "", ""}, {"", "", "", ""}, {"", "", "", ""}}));
  table.SetColCount(0);
  table.SetRowCount(0);
  EXPECT_EQ(Rows(table), (std::vector<std::vector<std::string>>{{"a"}}));
}

TEST_F(GaugeTableTest, MovingAColumnTakesAllItsCells) {
  struct Case {
    int from, to;
    std::vector<std::string> header;
  };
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
  EXPECT_THROW(table.MoveColumn(0, 2), EGridException);
  EXPECT_THROW(table.MoveColumn(-1, 0), EGridException);
  EXPECT_EQ(Rows(table), (std::vector<std::vector<std::string>>{{"a", "b"}}));
}

}  // namespace
}  // namespace sagitor

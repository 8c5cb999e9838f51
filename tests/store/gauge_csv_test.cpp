// The bytes of GaugeData.csv as written and the table they read as, without any file.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "store/gauge_file.h"
#include "tests/store/store_test_support.h"

namespace sagitor {
namespace {

using namespace std::string_literals;
using test::MakeTable;
using Rows = std::vector<std::vector<std::string>>;

class GaugeCsvTest : public test::InTempDir {};

GaugeTable Parsed(const std::string& content) {
  GaugeTable table;
  ParseGaugeTable(content, table);
  return table;
}

TEST_F(GaugeCsvTest, ExampleTableBytesAndBack) {
  const std::string content = FormatGaugeTable(test::ExampleTable());
  std::string expected =
      "\"Gauge name\",\"Ball diam\",\"Probe spacing\"\r\n"
      "Small,3,25.4\r\n"
      "\"Big, old\",6.35,50\r\n"
      "\"My \"\"best\"\"\",4,30\r\n";
  for (int row = 4; row <= 10; ++row) expected += ",,\r\n";
  EXPECT_EQ(content, expected);
  EXPECT_EQ(content.size(), 124u);
  EXPECT_EQ(content.substr(0, content.find('\n') + 1).size(), 42u);
  EXPECT_EQ(Parsed(content), test::ExampleTable());
}

TEST_F(GaugeCsvTest, FieldsAreQuotedOnlyWhenNeeded) {
  struct Case {
    std::string cell, field;
  };
  const Case cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"25.4", "25.4"},
      {"Ø 3 mm"s, "\"Ø 3 mm\""},
      {"Øx", "Øx"},        // bytes above 0x7F are plain text
      {"a\x7F", "a\x7F"},  // and so is DEL
      {"a,b", "\"a,b\""},
      {"a\"b", "\"a\"\"b\""},
      {"\"", "\"\"\"\""},
      {" ", "\" \""},
      {"a\tb", "\"a\tb\""},
      {"a\x01", "\"a\x01\""},
      {"a\0b"s, "\"a\0b\""s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    const GaugeTable table = MakeTable({{c.cell, "x"}});
    EXPECT_EQ(FormatGaugeTable(table), c.field + ",x\r\n");
    EXPECT_EQ(Parsed(FormatGaugeTable(table)), table);
  }
}

TEST_F(GaugeCsvTest, OneColumnWritesAnEmptyCellAsTwoQuotes) {
  const GaugeTable table = MakeTable({{""}, {"a"}, {""}});
  EXPECT_EQ(FormatGaugeTable(table), "\"\"\r\na\r\n\"\"\r\n");
  EXPECT_EQ(Parsed(FormatGaugeTable(table)), table);
  EXPECT_EQ(FormatGaugeTable(MakeTable({{"", ""}})), ",\r\n");
}

TEST_F(GaugeCsvTest, EveryLineEndReadsTheSame) {
  const char* contents[] = {
      "a,b\r\nc,d\r\n", "a,b\nc,d\n",   "a,b\rc,d\r",   "a,b\r\nc,d",
      "a,b\rc,d\n",     "a,b\n\rc,d\n", "a,b\r\r\nc,d", "\r\n\n\ra,b\r\n\r\nc,d\r\n\r\n",
  };
  for (const char* content : contents) {
    SCOPED_TRACE(::testing::PrintToString(std::string(content)));
    EXPECT_EQ(Parsed(content), MakeTable({{"a", "b"}, {"c", "d"}}));
  }
}

TEST_F(GaugeCsvTest, FieldReader) {
  struct Case {
    std::string line;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"\"ab\"cd,e", {"ab", "cd", "e"}},  // text after the closing quote
      {"\"a\" \"b\"", {"a", "b"}},        // a quote after the blanks opens a field
      {"\"abc", {"abc"}},                 // unterminated quote runs to the end
      {"\"a\"\"b,c", {"a\"b,c"}},
      {"\"a\"\"\"", {"a\""}},
      {"\"a,b\",c", {"a,b", "c"}},
      {"\"ab\"  \t,c", {"ab", "c"}},    // blanks after a quoted field are lost
      {"  a b  ,c", {"  a b  ", "c"}},  // unquoted spaces are kept
      {" \"a\",b", {" \"a\"", "b"}},    // a quote opens a field only at its start
      {"a\"b\",c", {"a\"b\"", "c"}},
      {"a, b", {"a", " b"}},
      {",,", {"", "", ""}},
      {",", {"", ""}},
      {"a,", {"a", ""}},
      {"\"a\",", {"a", ""}},
      {"a,,b", {"a", "", "b"}},
      {"\"\"", {""}},
      {"\"\",\"\"", {"", ""}},
      {"\" \"", {" "}},
      {"a\tb\0c"s, {"a\tb\0c"s}},  // tab and NUL stay inside a field
      {"a\001b", {"a", "b"}},      // other control bytes end one
      {"a\x1f \x02\tb,c", {"a", "b", "c"}},
      {"\001a", {"", "a"}},
      {"\xEF\xBB\xBF\"Gauge name\",\"Ball diam\"",  // a byte-order mark is text
       {"\xEF\xBB\xBF\"Gauge name\"", "Ball diam"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.line));
    const GaugeTable table = Parsed(c.line + "\r\n");
    ASSERT_EQ(table.ColCount(), static_cast<int>(c.fields.size()));
    ASSERT_EQ(table.RowCount(), 1);
    for (int col = 0; col < table.ColCount(); ++col)
      EXPECT_EQ(table.Cell(col, 0), c.fields[static_cast<std::size_t>(col)]) << col;
  }
}

TEST_F(GaugeCsvTest, HeaderLineSetsTheColumnsAndReplacesEverything) {
  struct Case {
    const char* name;
    std::string content;
    Rows rows;
  };
  const Case cases[] = {
      {"narrow header",
       "name,diam\r\nn1,d1,s1\r\nn2\r\n",
       {{"name", "diam"}, {"n1", "d1"}, {"n2", ""}}},
      {"wide header",
       "a,b,c,d\r\n1,2\r\n1,2,3,4,5\r\n",
       {{"a", "b", "c", "d"}, {"1", "2", "", ""}, {"1", "2", "3", "4"}}},
      {"header only",
       "\"Gauge name\",\"Ball diam\",\"Probe spacing\"\r\n",
       {{"Gauge name", "Ball diam", "Probe spacing"}}},
      {"one column", "h\n\"\"\nx\n", {{"h"}, {""}, {"x"}}},
      {"row of commas", "a,b,c\r\n,,\r\n  \r\n\t\r\n\x01\r\n", {{"a", "b", "c"}, {"", "", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GaugeTable table(5, 30);
    for (int r = 0; r < 30; ++r)
      for (int col = 0; col < 5; ++col) table.SetCell(col, r, "old");
    ParseGaugeTable(c.content, table);
    EXPECT_EQ(table, MakeTable(c.rows));
  }
}

TEST_F(GaugeCsvTest, ContentWithoutLinesLeavesTheTableAsItWas) {
  const std::string contents[] = {"",       "\r\n", "\n\n\r\r", " \t\r\n  \n", "\x01\x1f\x20\r\n"s,
                                  "\0\0\n"s};
  for (const std::string& content : contents) {
    SCOPED_TRACE(::testing::PrintToString(content));
    GaugeTable table = test::ExampleTable();
    table.SetColCount(4);
    table.SetRowCount(2);
    const GaugeTable before = table;
    ParseGaugeTable(content, table);
    EXPECT_EQ(table, before);
  }
}

// Any table whose cells hold no line break reads back exactly as it was written.
TEST_F(GaugeCsvTest, RandomTablesRoundTrip) {
  const std::string alphabet = "aZ09.- ,\"\t\x01\x1f\x7f\xc3\xa9"s + '\0';
  std::mt19937 random(20240611);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int i = 0; i < 2000; ++i) {
    GaugeTable table(pick(1, 4), pick(1, 6));
    for (int r = 0; r < table.RowCount(); ++r)
      for (int c = 0; c < table.ColCount(); ++c) {
        std::string text(static_cast<std::size_t>(pick(0, 5)), ' ');
        for (char& ch : text)
          ch = alphabet[static_cast<std::size_t>(pick(0, int(alphabet.size()) - 1))];
        table.SetCell(c, r, text);
      }
    const std::string content = FormatGaugeTable(table);
    ASSERT_EQ(Parsed(content), table) << ::testing::PrintToString(content);
  }
}

// Every sequence of bytes reads as some table, also when read piece by piece, and that
// table then round-trips.
TEST_F(GaugeCsvTest, AnyBytesReadAsSomeTable) {
  const std::string alphabet = "a ,\"\t\r\n\x01\xff"s + '\0';
  std::mt19937 random(7);
  for (int i = 0; i < 5000; ++i) {
    std::string content(std::uniform_int_distribution<std::size_t>(0, 30)(random), ' ');
    for (char& ch : content)
      ch = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    GaugeTable table(2, 2);
    table.SetCell(1, 1, "untouched");
    ParseGaugeTable(content, table);
    ASSERT_GE(table.ColCount(), 1);
    ASSERT_GE(table.RowCount(), 1);
    ASSERT_EQ(Parsed(FormatGaugeTable(table)), table) << ::testing::PrintToString(content);
    // Read in pieces, as a load reads the file, the content gives the same table.
    GaugeTable pieces(2, 2);
    pieces.SetCell(1, 1, "untouched");
    GaugeContentReader reader;
    for (std::size_t pos = 0; pos < content.size();) {
      const std::size_t n = std::uniform_int_distribution<std::size_t>(0, 4)(random);
      reader.Add(std::string_view(content).substr(pos, n));
      pos += n;
    }
    reader.Finish(pieces);
    ASSERT_EQ(pieces, table) << ::testing::PrintToString(content);
  }
}

// A header of 2,000 commas over 2,000 short lines: a table of 2,001 columns and rows
// whose rows keep their one text each, and the written file has all its commas.
TEST_F(GaugeCsvTest, WideHeaderOverShortLines) {
  const std::string content = std::string(2000, ',') + "\n" + [] {
    std::string lines;
    for (int i = 0; i < 2000; ++i) {
      lines += 'a';
      lines += std::to_string(i);
      lines += '\n';
    }
    return lines;
  }();
  const GaugeTable table = Parsed(content);
  ASSERT_EQ(table.ColCount(), 2001);
  ASSERT_EQ(table.RowCount(), 2001);
  EXPECT_EQ(table.Cell(0, 2000), "a1999");
  EXPECT_EQ(table.Cell(2000, 2000), "");
  EXPECT_EQ(table.StoredCells(0), 0);
  EXPECT_EQ(table.StoredCells(5), 1);
  const std::string written = FormatGaugeTable(table);
  EXPECT_EQ(written.substr(0, 2002), std::string(2000, ',') + "\r\n");
  EXPECT_EQ(written.substr(2002, 2004), "a0" + std::string(2000, ',') + "\r\n");
  EXPECT_EQ(Parsed(written), table);
}

// Rows of many fields, of which the reader keeps a few or all, read as the same table as
// one built cell by cell.
TEST_F(GaugeCsvTest, LongRowsReadAsBuiltCellByCell) {
  std::vector<std::string> numbers, trailing(100), sparse(100);
  std::string numbersLine;
  for (int i = 0; i < 100; ++i) {
    numbers.push_back(std::to_string(i));
    numbersLine += (i > 0 ? "," : "") + numbers.back();
  }
  trailing[0] = "a";
  sparse[99] = "x";
  const std::string longText(70000, 'y');
  const Rows rows = {numbers, trailing, sparse, {longText, "z"}};
  const std::string content = numbersLine + "\r\na" + std::string(99, ',') + "\r\n" +
                              std::string(99, ',') + "x\r\n" + longText + ",z\r\n";
  EXPECT_EQ(Parsed(content), MakeTable(rows));
  EXPECT_EQ(Parsed(FormatGaugeTable(MakeTable(rows))), MakeTable(rows));
}

// The fields of one line by the reading rules, step by step and byte by byte, as a
// reference for the reader, which takes shortcuts.
std::vector<std::string> FieldsStepByStep(const std::string& line) {
  std::vector<std::string> fields;
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  std::size_t pos = 0;
  bool fieldRead = false;
  while (pos < line.size()) {
    if (fieldRead && line[pos] == ',') ++pos;
    if (pos >= line.size()) {
      if (fieldRead) fields.emplace_back();
    } else if (line[pos] == '"') {
      std::string field;
      std::size_t i = pos + 1;
      for (; i < line.size(); ++i) {
        if (line[i] != '"') {
          field += line[i];
        } else if (i + 1 < line.size() && line[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          break;
        }
      }
      fields.push_back(field);
      pos = i < line.size() ? i + 1 : line.size();
    } else {
      std::size_t end = pos;
      while (
          end < line.size() && line[end] != ',' &&
          !(static_cast<unsigned char>(line[end]) < 0x20 && line[end] != '\t' && line[end] != '\0'))
        ++end;
      fields.push_back(line.substr(pos, end - pos));
      pos = end;
    }
    while (pos < line.size() && line[pos] != ',' && blank(line[pos])) ++pos;
    fieldRead = true;
  }
  return fields;
}

TEST_F(GaugeCsvTest, ReaderAgreesWithTheRulesStepByStep) {
  const std::string alphabet = "ab ,,\"\"\t\x01\x1f\x7f\xc3"s + '\0';
  std::mt19937 random(11);
  for (int i = 0; i < 20000; ++i) {
    std::string line(std::uniform_int_distribution<std::size_t>(1, 40)(random), ' ');
    for (char& ch : line)
      ch = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    if (std::all_of(line.begin(), line.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= 0x20; }))
      continue;  // a blank line gives no row
    const GaugeTable table = Parsed(line);
    const std::vector<std::string> expected = FieldsStepByStep(line);
    std::vector<std::string> fields;
    for (int c = 0; c < table.ColCount(); ++c) fields.emplace_back(table.Cell(c, 0));
    ASSERT_EQ(fields, expected) << ::testing::PrintToString(line);
  }
}

}  // namespace
}  // namespace sagitor

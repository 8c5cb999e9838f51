// The gauge table file's format: the bytes a table is written as, and the table any
// bytes read as. Nothing here touches a file.
//
// The reader splits the content into lines and each line into fields in one pass, and
// hands the fields straight to the table row by row, so a load holds the content and
// the table's own compact rows, never a cell per column and row.
#include "store/gauge_csv.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

namespace sagitor {

namespace {

constexpr char kComma = ',';
constexpr char kQuote = '"';

// Bytes 0x00 to 0x20: control characters and the space.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Ends an unquoted field: a control character other than tab and NUL.
bool EndsUnquotedField(char c) {
  return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\0';
}

void AppendField(std::string& out, std::string_view text) {
  bool quote = false;
  for (char c : text)
    if (IsBlank(c) || c == kQuote || c == kComma) {
      quote = true;
      break;
    }
  // 1. A text without blanks, quotes or commas is the field itself.
  if (!quote) {
    out += text;
    return;
  }
  // 2. Otherwise it is quoted, each quote inside doubled.
  out += kQuote;
  for (char c : text) {
    if (c == kQuote) out += kQuote;
    out += c;
  }
  out += kQuote;
}

// Calls visit(line) for each line of the content that holds more than blanks, in order,
// without its line end: a line ends at the first CR or LF, after which one CR and then
// one LF are consumed where present.
template <typename Visit>
void ForEachNonBlankLine(std::string_view content, Visit&& visit) {
  const char* const data = content.data();
  const std::size_t size = content.size();
  std::size_t pos = 0;
  while (pos < size) {
    // A line ends at the first CR or LF; whether it holds anything but blanks is
    // noted on the way.
    std::size_t end = pos;
    bool blank = true;
    for (; end < size; ++end) {
      const char c = data[end];
      if (c == '\r' || c == '\n') break;
      blank = blank && IsBlank(c);
    }
    const std::string_view line(data + pos, end - pos);
    pos = end;
    if (pos < size && data[pos] == '\r') ++pos;
    if (pos < size && data[pos] == '\n') ++pos;
    if (!blank && !visit(line)) return;
  }
}

// Reads the fields of one line (which holds no CR or LF) in order, handing each to
// addField as a string_view (valid during the call only).
template <typename AddField>
void ReadFields(std::string_view line, AddField&& addField) {
  const std::size_t n = line.size();
  std::size_t pos = 0;
  bool fieldRead = false;
  std::string unquoted;  // a quoted field with doubled quotes inside
  while (pos < n) {
    // 1. Step over the comma after a field.
    if (fieldRead && line[pos] == kComma) ++pos;
    if (pos >= n) {
      // 2. The line ended with a comma: its last field is empty.
      if (fieldRead) addField(std::string_view());
    } else if (line[pos] == kQuote) {
      // 3. A quoted field runs to the first quote not followed by another one, or to the
      //    end of the line; each pair of quotes inside stands for one.
      std::size_t i = pos + 1;
      const std::size_t start = i;
      bool pairs = false;
      unquoted.clear();
      std::size_t runStart = i;
      while (i < n) {
        if (line[i] == kQuote) {
          if (i + 1 >= n || line[i + 1] != kQuote) break;
          unquoted.append(line.substr(runStart, i + 1 - runStart));  // up to and with one quote
          pairs = true;
          i += 2;
          runStart = i;
        } else {
          ++i;
        }
      }
      if (pairs) {
        unquoted.append(line.substr(runStart, i - runStart));
        addField(std::string_view(unquoted));
      } else {
        addField(line.substr(start, i - start));
      }
      pos = i < n ? i + 1 : n;
    } else {
      // 4. An unquoted field runs to a comma, the end of the line or a control character
      //    other than tab and NUL; spaces and quotes inside belong to it.
      std::size_t end = pos;
      while (end < n && line[end] != kComma && !EndsUnquotedField(line[end])) ++end;
      addField(line.substr(pos, end - pos));
      pos = end;
    }
    // 5. Pass over blanks up to the next comma (the comma itself is not blank).
    while (pos < n && IsBlank(line[pos])) ++pos;
    fieldRead = true;
  }
}

}  // namespace

std::string FormatGaugeTable(const GaugeTable& table) {
  const int cols = table.ColCount();
  const int rows = table.RowCount();
  // Cells past a row's stored ones are empty: they cost their comma only.
  std::size_t size = 0;
  for (int r = 0; r < rows; ++r) {
    const int stored = table.StoredCells(r);
    for (int c = 0; c < stored; ++c) size += table.Cell(c, r).size() + 2;
    size += static_cast<std::size_t>(cols) + 4;
  }
  std::string content;
  content.reserve(size);
  for (int r = 0; r < rows; ++r) {
    const int stored = table.StoredCells(r);
    if (stored == 0 && cols == 1) {
      // No written line is empty: a one-column row with an empty cell is two quotes.
      content += "\"\"";
    } else {
      for (int c = 0; c < stored; ++c) {
        if (c > 0) content += kComma;
        AppendField(content, table.Cell(c, r));
      }
      content.append(static_cast<std::size_t>(cols - std::max(stored, 1)), kComma);
    }
    content += "\r\n";
  }
  return content;
}

void ParseGaugeTable(std::string_view content, GaugeTable& table) {
  constexpr std::size_t kMost = static_cast<std::size_t>(std::numeric_limits<int>::max());
  // 1. The first line that holds more than blanks is the header line; without one the
  //    table keeps its size and texts.
  std::string_view header;
  ForEachNonBlankLine(content, [&](std::string_view line) {
    header = line;
    return false;
  });
  if (header.data() == nullptr) return;
  // 2. Its fields set the column count (a non-blank line has at least one).
  std::size_t cols = 0;
  ReadFields(header, [&](std::string_view) { ++cols; });
  cols = std::min(cols, kMost);
  // 3. Every line, the header line first, fills its row from cell 0 on; surplus fields
  //    are dropped, missing ones leave cells empty. Lines end at CR or LF, so their
  //    count bounds the rows.
  std::size_t ends = 0;
  for (const char c : content) ends += static_cast<std::size_t>(c == '\r' || c == '\n');
  GaugeTable::RowWriter rows(static_cast<int>(cols), std::min(ends + 1, kMost));
  std::size_t rowCount = 0;
  ForEachNonBlankLine(content, [&](std::string_view line) {
    ReadFields(line, [&](std::string_view field) { rows.AddField(field); });
    rows.EndRow();
    return ++rowCount < kMost;
  });
  table = rows.Finish();
}

}  // namespace sagitor

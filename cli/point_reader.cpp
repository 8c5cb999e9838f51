/*
 * Reads points line by line through LineReader, splits each line into fields, and hands each
 * point's coordinates to the caller's sink as doubles. Read numbers the lines and skips blank
 * lines and comments. Line applies the header rule to the first line not skipped, checks the field
 * count against the names or columns, converts the fields, and keeps the finest last-digit
 * exponent of each coordinate. A bad line is reported on standard error and makes the read return
 * false, but reading goes on to the end, so every bad line is told.
 */
#include "cli/point_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "cli/command.h"
#include "cli/line_reader.h"
#include "cli/output.h"
#include "core/errors.h"
#include "core/gauge_reading.h"
#include "store/errors.h"

namespace sagitor::calc {

namespace {

bool IsComment(std::string_view text) { return text.starts_with('#') || text.starts_with("//"); }

// "X and Y", "X, Y and Z".
std::string Listed(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
    list += names[i];
  }
  return list;
}

const char* CountWord(std::size_t n) {
  static const char* const kWords[] = {"no", "one", "two", "three", "four"};
  // Counts up to four are spelled out in messages; 5 and more read "several".
  return n < std::size(kWords) ? kWords[n] : "several";
}

}  // namespace

// Numbers are given from 1 and stored from 0. With count 2, "1,3" gives {0, 2}. "0,1" and "1,1"
// are refused, and so is "1,", because its empty last part fails. "1,2,3" is refused by the final
// size check.
std::vector<std::size_t> ParseColumns(std::string_view text, std::size_t count) {
  const auto refuse = [&] {
    return UsageError("--columns", "\"" + std::string(text) + "\" is not " + CountWord(count) +
                                       " different field numbers from 1, parted by commas");
  };
  std::vector<std::size_t> columns;
  std::string_view rest = text;
  for (;;) {
    const std::size_t comma = rest.find(',');
    const std::string_view part = rest.substr(0, comma);
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
    if (part.empty() || error != std::errc() || end != part.data() + part.size() || number == 0)
      throw refuse();
    if (std::find(columns.begin(), columns.end(), number - 1) != columns.end()) throw refuse();
    columns.push_back(number - 1);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (columns.size() != count) throw refuse();
  return columns;
}

// finest_ starts each coordinate at the largest long long, so under std::min the first point's
// exponent replaces it; with no point it stays there.
PointReader::PointReader(std::vector<std::string> names, std::vector<std::size_t> columns,
                         const RegionalNumberFormat& format)
    : names_(std::move(names)),
      columns_(std::move(columns)),
      format_(format),
      separators_(PointSeparators(format.decimalSeparator)),
      finest_(names_.size(), std::numeric_limits<long long>::max()),
      point_(names_.size()) {}

bool PointReader::ReadFile(const std::string& file, const Sink& sink) {
  if (file.empty() || file == "-") return Read(STDIN_FILENO, "standard input", sink);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Report("", EFOpenError(file).Message());
    return false;
  }
  const bool ok = Read(fd, file, sink);
  ::close(fd);
  return ok;
}

bool PointReader::Read(int fd, std::string_view source, const Sink& sink) {
  bool ok = true;
  bool first = true;
  LineReader in(fd);
  std::string_view line;
  bool tooLong = false;
  for (std::size_t number = 1; in.Next(line, tooLong); ++number) {
    if (tooLong) {
      Report("line " + std::to_string(number), LineTooLongMessage());
      ok = false;
      // A line that is too long counts as the first line, so a header line after it is read as
      // data.
      first = false;
      continue;
    }
    const std::string_view text = TrimBlanksAndTabs(line);
    if (text.empty() || IsComment(text)) continue;
    if (!Line(text, number, first, sink)) ok = false;
    first = false;
  }
  if (in.Error() != 0) {
    Report(source, std::strerror(in.Error()));
    ok = false;
  }
  return ok;
}

bool PointReader::Line(std::string_view line, std::size_t number, bool first, const Sink& sink) {
  const std::string where = "line " + std::to_string(number);
  SplitFields(line, separators_, fields_);
  // A row of empty cells, as a spreadsheet writes one, is a blank line.
  if (fields_.empty()) return true;
  if (first) {
    // A first line of which no field is a number is a header.
    const bool anyNumber = std::any_of(fields_.begin(), fields_.end(), [&](std::string_view f) {
      try {
        TextToReal(f, format_);
        return true;
      } catch (const Exception&) {
        return false;
      }
    });
    if (!anyNumber) {
      Report(where, "Skipped as a header: \"" + std::string(line) + "\"");
      return true;
    }
  }
  // Without --columns a line needs exactly one field per name. With them it needs only enough
  // fields for the highest index, and extra fields are ignored: for columns {0, 2}, a line of two
  // fields fails.
  if (columns_.empty() ? fields_.size() != names_.size()
                       : *std::max_element(columns_.begin(), columns_.end()) >= fields_.size()) {
    Report(where, PointMessage(line));
    return false;
  }
  try {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      const std::string_view field = fields_[columns_.empty() ? i : columns_[i]];
      point_[i] = ToDouble(TextToReal(field, format_));
      finest_[i] = std::min(finest_[i], LastDigitExponent(field, format_));
    }
  } catch (const Exception& e) {
    Report(where, e.Message());
    return false;
  }
  // This is set before the sink runs, so the caller can ask for LineNumber() inside it.
  line_ = number;
  sink(point_);
  return true;
}

std::string PointReader::PointMessage(std::string_view line) const {
  const std::string quoted = ": \"" + std::string(line) + "\"";
  if (columns_.empty())
    return std::string("A point is ") + CountWord(names_.size()) + " numbers, " + Listed(names_) +
           (fields_.size() > names_.size() ? " (--columns picks them from more fields)" : "") +
           quoted;
  std::vector<std::string> taken;
  for (std::size_t i = 0; i < names_.size(); ++i)
    taken.push_back(names_[i] + " from field " + std::to_string(columns_[i] + 1));
  return "A point takes " + Listed(taken) + "; the line has " + std::to_string(fields_.size()) +
         (fields_.size() == 1 ? " field" : " fields") + quoted;
}

}  // namespace sagitor::calc

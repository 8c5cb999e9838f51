// Points read as measuring machines and spreadsheets export them, one point a line, from
// a file or standard input. The circle fit reads X and Y through it; a point of three
// coordinates (X, Y, Z) reads the same way with three names and three columns.
//
// - A point's coordinates are the fields that --columns names (field numbers from 1, in
//   the order of the coordinates), or without it the line's fields in order: exactly as
//   many as the point has coordinates. Fields are parted as cli/fields.h says: blanks,
//   tabs, semicolons, and commas unless the comma is the decimal separator.
// - Blank lines (rows of empty fields too), and lines whose first characters after
//   blanks are "#" or "//", are skipped.
// - The first line that is not skipped, when none of its fields is a number, is a header:
//   skipped, with a note on standard error.
// - Any other line that is not a point is told with its number, and the read fails: a
//   fit of only the readable points would pass for a fit of them all.
// Coordinates are converted as the window converts a box (TextToReal under the command's
// number format) and rounded to doubles. Nothing is held per point: each goes to the
// caller as it is read.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/fields.h"
#include "core/number_text.h"

namespace sagitor::calc {

// The field numbers of --columns ("1,2" gives the field indices 0 and 1): `count`
// different numbers from 1, parted by commas. Raises UsageError naming --columns.
std::vector<std::size_t> ParseColumns(std::string_view text, std::size_t count);

class PointReader {
 public:
  // `names` are the coordinates' names ("X", "Y"); `columns` their field indices, or
  // empty for the line's fields in order.
  PointReader(std::vector<std::string> names, std::vector<std::size_t> columns,
              const RegionalNumberFormat& format);

  using Sink = std::function<void(std::span<const double> point)>;

  // Reads every point of `file` ("" or "-": standard input) into `sink`. False, with
  // every failing line told, when a line is not a point, the file cannot be opened or
  // the input cannot be read.
  bool ReadFile(const std::string& file, const Sink& sink);

  // For each coordinate, the power of ten of the finest last digit any point was written
  // with (LastDigitExponent): the precision the digits state.
  std::span<const long long> FinestDigits() const { return finest_; }

  // The number of the line, from 1, of the point the sink is given.
  std::size_t LineNumber() const { return line_; }

 private:
  bool Read(int fd, std::string_view source, const Sink& sink);
  // One line that is not skipped; false when it is not a point (told).
  bool Line(std::string_view line, std::size_t number, bool first, const Sink& sink);
  std::string PointMessage(std::string_view line) const;

  std::vector<std::string> names_;
  std::vector<std::size_t> columns_;
  const RegionalNumberFormat& format_;
  FieldSeparators separators_;
  std::vector<long long> finest_;
  std::vector<std::string_view> fields_;
  std::vector<double> point_;
  std::size_t line_ = 0;
};

}  // namespace sagitor::calc

#include "cli/batch.h"

#include <unistd.h>

#include <cstring>

#include "cli/command.h"
#include "cli/line_reader.h"
#include "core/errors.h"

namespace sagitor::calc {

namespace {

// One line's fields through `one`; false when it failed (told, its row left empty). A
// blank line of a batch has its empty row, and nothing to tell.
bool OneLine(std::span<const std::string_view> fields, std::size_t number, std::size_t columns,
             Output& out, const LineFunction& one, bool blankIsEmpty) {
  if (fields.empty() && blankIsEmpty) {
    out.EmptyRow(columns);
    return true;
  }
  try {
    one(fields, number);
    return true;
  } catch (const Exception& e) {
    Report(LineName(number), e.Message());
    out.EmptyRow(columns);
    return false;
  }
}

}  // namespace

std::string LineName(std::size_t number) {
  return number == 0 ? std::string() : "line " + std::to_string(number);
}

int RunLines(const std::vector<std::string>& arguments, FieldSeparators separators,
             std::size_t columns, Output& out, const LineFunction& one) {
  std::vector<std::string_view> fields, part;
  if (!arguments.empty()) {
    for (const std::string& argument : arguments) {
      SplitFields(argument, separators, part);
      fields.insert(fields.end(), part.begin(), part.end());
    }
    // The arguments are what the user typed: none at all is the empty box.
    return OneLine(fields, 0, columns, out, one, false) ? kSuccess : kFailed;
  }
  int status = kSuccess;
  LineReader in(STDIN_FILENO);
  std::string_view line;
  bool tooLong = false;
  for (std::size_t number = 1; in.Next(line, tooLong); ++number) {
    if (tooLong) {
      Report(LineName(number), LineTooLongMessage());
      out.EmptyRow(columns);
      status = kFailed;
      continue;
    }
    SplitFields(line, separators, fields);
    if (!OneLine(fields, number, columns, out, one, true)) status = kFailed;
  }
  if (in.Error() != 0) {
    Report("standard input", std::strerror(in.Error()));
    status = kFailed;
  }
  return status;
}

}  // namespace sagitor::calc

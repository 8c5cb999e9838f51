// The lines of a command that reads gauge readings or radii: its arguments taken as one
// line, or else each line of standard input. Line n of the output belongs to line n of
// the input: a blank line gives an empty result line and no message, a line that fails
// gives an empty result line and its message with the line's number.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/fields.h"
#include "cli/output.h"

namespace sagitor::calc {

// Calls `one` with the fields of each line that is not blank and the line's number (0
// for the arguments, which `one` gets even when they hold nothing but blanks); `one`
// writes the line's result row, or raises Exception for a line that fails. `columns` is the number
// of fields of a result row. Returns kSuccess, or kFailed when a line failed or standard input
// could not be read (the output still to be finished by the caller).
using LineFunction =
    std::function<void(std::span<const std::string_view> fields, std::size_t number)>;
// The name of line `number` in messages: "line 3", or "" for the arguments (0).
std::string LineName(std::size_t number);

int RunLines(const std::vector<std::string>& arguments, FieldSeparators separators,
             std::size_t columns, Output& out, const LineFunction& one);

}  // namespace sagitor::calc

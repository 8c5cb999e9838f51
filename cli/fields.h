// The fields of an input line.
//
// Readings of one surface on a line are parted by blanks and tabs. Points are parted as
// measuring machines and spreadsheets export them: by blanks, tabs, semicolons, or
// commas where the comma is no decimal separator. A run of blanks and tabs is one
// separator, and may hold one semicolon or comma; two semicolons or commas with nothing
// but blanks between them enclose an empty field ("1;;3" has three fields, the second
// empty), as a spreadsheet writes an empty cell. Blanks and tabs at either end of the
// line part nothing, and empty fields at its end are dropped (some programs end every
// line with a separator).
#pragma once

#include <string_view>
#include <vector>

namespace sagitor::calc {

enum class FieldSeparators {
  Blanks,            // blanks and tabs
  BlanksSemicolons,  // and semicolons (the comma is the decimal separator)
  All,               // and semicolons and commas
};

// The fields of `line` into `fields` (cleared first). A line of nothing but blanks and
// tabs has no fields.
void SplitFields(std::string_view line, FieldSeparators separators,
                 std::vector<std::string_view>& fields);

// The separators for points under a decimal separator.
FieldSeparators PointSeparators(std::string_view decimalSeparator);

// The line without blanks and tabs at either end.
std::string_view TrimBlanksAndTabs(std::string_view line);

}  // namespace sagitor::calc

/*
 * Splits an input line into fields. Blanks and tabs always part fields, and the chosen
 * FieldSeparators adds semicolons, or semicolons and commas, as marks that may sit inside a run of
 * blanks.
 */
#include "cli/fields.h"

namespace sagitor::calc {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsMark(char c, FieldSeparators separators) {
  switch (separators) {
    case FieldSeparators::Blanks:
      return false;
    case FieldSeparators::BlanksSemicolons:
      return c == ';';
    case FieldSeparators::All:
      return c == ';' || c == ',';
  }
  return false;
}

}  // namespace

std::string_view TrimBlanksAndTabs(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

void SplitFields(std::string_view line, FieldSeparators separators,
                 std::vector<std::string_view>& fields) {
  fields.clear();
  const std::string_view s = TrimBlanksAndTabs(line);
  if (s.empty()) return;
  std::size_t start = 0;
  std::size_t i = 0;
  // Example: "1;;3" under BlanksSemicolons gives "1" at the first mark, then an empty field
  // between the two marks (start 2, length 0), then "3" after the loop. "1 2;" also ends with an
  // empty field, which the last loop drops.
  while (i < s.size()) {
    if (!IsBlank(s[i]) && !IsMark(s[i], separators)) {
      ++i;
      continue;
    }
    // A separator: blanks, at most one mark, blanks.
    fields.push_back(s.substr(start, i - start));
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i < s.size() && IsMark(s[i], separators)) {
      ++i;
      while (i < s.size() && IsBlank(s[i])) ++i;
    }
    start = i;
  }
  fields.push_back(s.substr(start));
  while (!fields.empty() && fields.back().empty()) fields.pop_back();
}

// With a comma decimal separator only semicolons mark fields, so "1,5;2,5" gives "1,5" and "2,5".
FieldSeparators PointSeparators(std::string_view decimalSeparator) {
  return decimalSeparator == "," ? FieldSeparators::BlanksSemicolons : FieldSeparators::All;
}

}  // namespace sagitor::calc

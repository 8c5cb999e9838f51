// The reading in an indicator's line. The line is scanned once from its start; every
// number found replaces the one before, so the last one is kept with where it began
// and whether a sign belonged to it.
#include "instrument/reading_line.h"

#include <cmath>

#include "core/errors.h"
#include "core/float_env.h"
#include "core/number_text.h"

namespace sagitor::instrument {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view word, std::string_view lower) {
  if (word.size() != lower.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (Lower(word[i]) != lower[i]) return false;
  return true;
}

// One number of the line, as positions in it.
struct Found {
  char sign = 0;           // '+', '-' or 0
  std::size_t start = 0;   // first byte of the sign, or of the digits when unsigned
  std::string_view whole;  // integer digits
  std::string_view fraction;
  bool point = false;  // a decimal point was written ("5." too)
  char exponentSign = 0;
  std::string_view exponent;  // exponent digits, empty when none
  std::size_t end = 0;        // one past the last byte
};

// "12.5", "-.5", "+007", "1.5E-3" from the digit (or point) at `i`.
Found ScanNumber(std::string_view line, std::size_t i, char decimalPoint) {
  Found f;
  f.start = i;
  // A sign before the digits, perhaps with blanks between.
  std::size_t back = i;
  while (back > 0 && IsBlank(line[back - 1])) --back;
  if (back > 0 && (line[back - 1] == '+' || line[back - 1] == '-')) {
    f.sign = line[back - 1];
    f.start = back - 1;
  }
  std::size_t p = i;
  while (p < line.size() && IsDigit(line[p])) ++p;
  f.whole = line.substr(i, p - i);
  if (p < line.size() && line[p] == decimalPoint) {
    f.point = true;
    const std::size_t q = ++p;
    while (p < line.size() && IsDigit(line[p])) ++p;
    f.fraction = line.substr(q, p - q);
  }
  // An exponent joined to the digits, not followed by a decimal point.
  if (p < line.size() && (line[p] == 'E' || line[p] == 'e')) {
    std::size_t q = p + 1;
    char expSign = 0;
    if (q < line.size() && (line[q] == '+' || line[q] == '-')) expSign = line[q++];
    const std::size_t digits = q;
    while (q < line.size() && IsDigit(line[q])) ++q;
    const bool pointAfter = q < line.size() && (line[q] == '.' || line[q] == ',');
    if (q > digits && !pointAfter) {
      f.exponentSign = expSign;
      f.exponent = line.substr(digits, q - digits);
      p = q;
    }
  }
  f.end = p;
  return f;
}

std::string_view WithoutLeadingZeros(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view() : digits.substr(first);
}

std::string Normalised(const Found& f) {
  std::string text;
  const bool zero = WithoutLeadingZeros(f.whole).empty() && WithoutLeadingZeros(f.fraction).empty();
  // An indicator's "-0.000" is a zero: no sign, so the text never reads as a negative zero.
  if (f.sign == '-' && !zero) text += '-';
  const std::string_view whole = WithoutLeadingZeros(f.whole);
  text += whole.empty() ? std::string_view("0") : whole;
  if (!f.fraction.empty()) {
    text += '.';
    text += f.fraction;
  }
  if (!f.exponent.empty()) {
    text += 'E';
    if (f.exponentSign == '-') text += '-';
    const std::string_view exponent = WithoutLeadingZeros(f.exponent);
    text += exponent.empty() ? std::string_view("0") : exponent;
  }
  return text;
}

Unit UnitAfter(std::string_view line, std::size_t p) {
  while (p < line.size() && IsBlank(line[p])) ++p;
  const std::size_t start = p;
  while (p < line.size() && IsLetter(line[p])) ++p;
  const std::string_view word = line.substr(start, p - start);
  if (EqualsIgnoringCase(word, "mm")) return Unit::Millimetre;
  if (EqualsIgnoringCase(word, "in") || EqualsIgnoringCase(word, "inch")) return Unit::Inch;
  return Unit::None;
}

}  // namespace

std::string_view UnitName(Unit unit) {
  switch (unit) {
    case Unit::Millimetre:
      return "mm";
    case Unit::Inch:
      return "in";
    case Unit::None:
      break;
  }
  return "";
}

std::string InRegionalFormat(std::string_view number, std::string_view decimalSeparator) {
  std::string text(number);
  if (const std::size_t p = text.find('.'); p != std::string::npos)
    text.replace(p, 1, decimalSeparator);
  return text;
}

bool LineSplitter::DropPartial() {
  const bool had = !held_.empty();
  held_.clear();
  skipping_ = false;
  afterCr_ = false;
  return had;
}

std::optional<LineNumber> NumberInLine(std::string_view line, char decimalPoint) {
  std::optional<Found> last;
  std::size_t i = 0;
  while (i < line.size()) {
    const bool startsNumber = IsDigit(line[i]) || (line[i] == decimalPoint && i + 1 < line.size() &&
                                                   IsDigit(line[i + 1]));
    if (!startsNumber) {
      ++i;
      continue;
    }
    last = ScanNumber(line, i, decimalPoint);
    i = last->end;
  }
  if (!last) return std::nullopt;

  // Unsigned, and a digit with a '.' or ',' between: "1,234.5", "1.2.3", "0.347" read
  // with a decimal comma. Such a number may be a piece of a larger one.
  const std::size_t s = last->start;
  if (!last->sign && s > 0 && IsDigit(line[s - 1])) return std::nullopt;
  if (!last->sign && s > 1 && (line[s - 1] == '.' || line[s - 1] == ',') && IsDigit(line[s - 2]))
    return std::nullopt;

  LineNumber result;
  result.number = Normalised(*last);
  try {
    const RegionalNumberFormat point{".", std::string(1, '\0')};
    result.value = ToDouble(TextToReal(result.number, point));
  } catch (const Exception&) {
    return std::nullopt;  // beyond the double range, or more digits than a number takes
  }
  result.unit = UnitAfter(line, last->end);
  return result;
}

}  // namespace sagitor::instrument

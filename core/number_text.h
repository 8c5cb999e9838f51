// Edit-box text to real number and real number to display text, under a pair of
// regional separators. These are pure functions of their arguments; the wrappers in
// regional_format.h supply the process-wide separators.
#pragma once

#include <string>
#include <string_view>

#include "core/float_env.h"

namespace sagitor {

// The user's decimal and thousands separators, each one whole UTF-8 character.
// A thousands separator of the single character 0 stands for "none": it never occurs
// in text, so nothing is rejected for it.
struct RegionalNumberFormat {
  std::string decimalSeparator = ".";
  std::string thousandsSeparator = ",";
};

// Text to an 80-bit real. Raises EConvertError (message quoting `text` as given) for
// text that is not a number and EOverflow for a number beyond the 80-bit range.
Real TextToReal(std::string_view text, const RegionalNumberFormat& format);

// A double to display text with 15 significant digits. Never fails.
std::string RealToText(double value, std::string_view decimalSeparator);

// The decimal digits 0 to 9, the only digits a number text holds.
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text without the characters of codes 0 to 32 (blanks and control characters) at
// either end, which TextToReal ignores around a number. Others, such as a no-break
// space, stay.
constexpr std::string_view TrimBlanksAndControls(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  return text;
}

// The largest power of ten in the extended range (about 1.19E4932).
inline constexpr long long kMaxPowerOfTen = 4932;

// 10 to the power j, for 0 <= j <= kMaxPowerOfTen, formed as TextToReal forms its powers
// of ten: 1.0 multiplied by 10, j times over, each product rounded to 80 bits. From 10^28
// on the products round, so this is not always the nearest value to 10^j; it is the
// value the text "1E<j>" reads as. Raises EOverflow for j above kMaxPowerOfTen.
Real PowerOfTen(long long j);

}  // namespace sagitor

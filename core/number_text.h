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

}  // namespace sagitor

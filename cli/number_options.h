// Numbers given as option values, and the number format a command reads and writes.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>

#include "core/float_env.h"
#include "core/number_text.h"

namespace sagitor::calc {

// Adds --decimal-point .|, to a command: the decimal separator of its input and output,
// in place of the one of LC_NUMERIC.
void AddDecimalPointOption(CLI::App& command, std::string& decimalPoint);

// The number format for --decimal-point's value: "." (with "," as the thousands
// separator, which no number may hold) or "," (with "."); `regional` when it is empty.
RegionalNumberFormat NumberFormatFor(const std::string& decimalPoint,
                                     const RegionalNumberFormat& regional);

// An option's value as a number, converted as the window converts a box's text. Raise
// UsageError naming the option for a text that is no number (or one beyond the double
// range, for OptionDouble).
Real OptionReal(std::string_view option, const std::string& text,
                const RegionalNumberFormat& format);
double OptionDouble(std::string_view option, const std::string& text,
                    const RegionalNumberFormat& format);

// A half-width or a standard uncertainty: a number of 0 or more (beyond the double range
// refused too). Raises UsageError naming the option otherwise.
Real OptionNonNegative(std::string_view option, const std::string& text,
                       const RegionalNumberFormat& format);

// A factor such as k: a number above 0 within the double range.
Real OptionPositive(std::string_view option, const std::string& text,
                    const RegionalNumberFormat& format);

}  // namespace sagitor::calc

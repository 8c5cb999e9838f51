// The process-wide regional number format: the user's decimal and thousands
// separators, read from the LC_NUMERIC category of the user's locale at start-up and
// again whenever the desktop announces a change of its settings.
#pragma once

#include <string>
#include <string_view>

#include "core/number_text.h"

namespace sagitor {

// The separators every conversion of the program uses (initially "." and ",").
const RegionalNumberFormat& CurrentNumberFormat();

// Reads the separators of the named locale ("" = the user's locale from the
// environment). The first character of each symbol is taken; a query that fails gives
// "." and ","; an empty grouping symbol gives the character 0 (no separator).
RegionalNumberFormat ReadNumberFormat(const char* localeName);

// ReadNumberFormat("") into the process-wide format.
void LoadRegionalNumberFormat();

// The conversions under the process-wide separators.
Real TextToReal(std::string_view text);
std::string RealToText(double value);

}  // namespace sagitor

// The plain step-by-step number text conversion the fuzzers compare the program with.
#pragma once

#include <string>
#include <string_view>

#include "core/number_text.h"

namespace sagitor::reference {

Real TextToReal(std::string_view text, const RegionalNumberFormat& format);
std::string RealToText(double value, std::string_view decimalSeparator);
Real PowerOfTen(long long j);

}  // namespace sagitor::reference

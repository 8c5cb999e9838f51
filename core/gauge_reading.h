// What is asked of a gauge reading besides its radius: the resolution its text was
// written to, and what the dial shows on a surface of a given radius.
#pragma once

#include <string_view>

#include "core/float_env.h"
#include "core/gauge_radius.h"
#include "core/number_text.h"

namespace sagitor {

// The power of ten of the last digit a number text was written with: "0.347" gives -3,
// "5" 0, "1.5E-3" -4, "2e3" 3 (saturated far beyond any double's range). `text` is one
// that TextToReal accepts under `format`.
long long LastDigitExponent(std::string_view text, const RegionalNumberFormat& format);

// Half a unit of the last digit a number text was written with: "0.347" gives 0.0005,
// "5" 0.5, "1.5E-3" 0.00005.
Real DefaultResolution(std::string_view text, const RegionalNumberFormat& format);

// Half a unit of the digit of the power of ten `exponent`: 0.0005 for -3.
Real HalfUnitOfDigit(long long exponent);

// The displacement a gauge shows on a surface of the given radius: the sagitta of the
// probe spacing c on the circle of the ball centres (radius + d/2 for External,
// radius - d/2 for Internal), with that circle's sign. Of the two displacements that give
// the same radius it is the one not beyond the half circle, |s| <= |c|/2. Raises
// ENoReading when the circle is shorter than half the spacing or the spacing is 0, and
// EOverflow beyond the double range; the error names its numbers with `decimalSeparator`.
double ReadingForRadius(double c, Real d, double radius, MeasurementType type,
                        std::string_view decimalSeparator);

}  // namespace sagitor

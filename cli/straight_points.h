// Points that lie on one straight line within the precision of their digits: the circle
// and fit commands refuse them, for the digits cannot tell a circle from a line.
#pragma once

#include <span>

#include "core/circle_fit.h"

namespace sagitor::calc {

inline constexpr const char* kStraightPointsMessage =
    "The points lie on one straight line within the precision of their digits (half a unit "
    "of the last digit written): the radius is not determined";
inline constexpr const char* kStraightThreePointsMessage =
    "The three points lie on one straight line within the precision of their digits (half a "
    "unit of the last digit written): the radius is not determined";

// StraightWithin with each axis's box half a unit of the finest last digit written for
// that coordinate (`finestDigits`: the powers of ten of X's and Y's, as LastDigitExponent
// gives them).
bool StraightWithinDigits(std::span<const FitPoint> points,
                          std::span<const long long> finestDigits);

}  // namespace sagitor::calc

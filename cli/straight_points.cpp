/*
 * Turns the exponents in finestDigits[0] (X) and finestDigits[1] (Y) into half-unit boxes for
 * StraightWithin.
 */
#include "cli/straight_points.h"

#include "core/gauge_reading.h"
#include "core/straightness.h"

namespace sagitor::calc {

bool StraightWithinDigits(std::span<const FitPoint> points,
                          std::span<const long long> finestDigits) {
  return StraightWithin(points, HalfUnitOfDigit(finestDigits[0]), HalfUnitOfDigit(finestDigits[1]));
}

}  // namespace sagitor::calc

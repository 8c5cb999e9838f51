// The surface radius from one reading of a three-probe radius gauge.
#pragma once

#include "core/float_env.h"

namespace sagitor {

// External: a convex surface, the balls touch its outside (ball radius subtracted).
// Internal: a concave surface, the balls touch its inside (ball radius added).
enum class MeasurementType { External, Internal };

// Probe spacing c, ball diameter d (extended, as converted), displacement s.
// Raises EDivByZero, EInvalidOp or EOverflow for a reading the formula cannot take.
double GaugeRadius(double c, Real d, double s, MeasurementType type);

}  // namespace sagitor

// Every spherometer the program reads, and what a mirror maker asks of its radius.
//
// Two instruments share one formula. The linear gauge has two outer balls a spacing c
// apart and the plunger between them; the three-leg (ring) spherometer has three balls on
// a circle of radius A around the plunger. Seen in the plane through the plunger and one
// leg, the three-leg instrument is a linear gauge whose outer balls lie A on either side
// of the plunger, so its ball-centre circle is
//   Rc = (A^2 + s^2) / (2 s),
// the gauge formula's (c^2 + 4 s^2) / (8 s) with c = 2 A. The three-leg radius is
// therefore computed by the gauge formula itself with c = 2 A (doubling is exact), step
// for step, and a three-leg reading gives the very double a linear gauge of spacing 2 A
// gives: the same ball correction, the same signs, the same errors.
//
// A zero is a reading taken on a flat: it is subtracted from every reading before the
// formula and added to a computed displacement before it is shown as a dial reading.
#pragma once

#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/float_env.h"
#include "core/gauge_radius.h"

namespace sagitor {

// How the size of a gauge is stated.
enum class GaugeSize {
  Spacing,     // c: the linear gauge's distance between its two outer ball centres
  LegCircle,   // A: the radius of the circle through a three-leg spherometer's leg-ball centres
  LegSpacing,  // D: the distance between two legs of an equilateral tripod, A = D / sqrt 3
};

// A gauge as the formulas take it: its size as stated, its ball diameter (extended, as
// converted) and its zero.
struct Gauge {
  GaugeSize kind = GaugeSize::Spacing;
  double size = 0;
  Real ball = 0;
  double zero = 0;
};

// The leg-circle radius A of a size: c / 2 for a spacing (exact), A itself, or D / sqrt 3
// rounded to a double. Raises nothing for finite sizes.
double LegCircleRadius(GaugeSize kind, double size);

// The linear-gauge spacing c that gives the same radius as the size: c itself, 2 A, or
// 2 (D / sqrt 3). Raises EOverflow when 2 A is beyond the double range.
double EquivalentSpacing(GaugeSize kind, double size);

// The displacement the formula takes: the reading less the zero, rounded to a double
// (exactly the reading when the zero is 0). Raises EOverflow beyond the double range.
double DisplacementFromReading(double reading, double zero);

// The surface radius from one dial reading: GaugeRadius with the equivalent spacing, the
// ball and the reading less the zero. Raises what GaugeRadius raises.
double SpherometerRadius(const Gauge& gauge, double reading, MeasurementType type);

// The dial reading on a surface of the given radius: ReadingForRadius with the equivalent
// spacing, plus the zero. Raises what ReadingForRadius raises (ENoReading, EOverflow).
double SpherometerReading(const Gauge& gauge, double radius, MeasurementType type,
                          std::string_view decimalSeparator);

// Calibration on a master of known radius: the gauge size (stated as `kind`) for which the
// gauge formula turns `displacement` (already less the zero) into `masterRadius`. With Rc
// the circle of the ball centres (the master radius less the signed ball radius that
// GaugeRadius adds), the chord of half-length A at sagitta s is
//   A = sqrt(s (2 Rc - s)),   c = 2 A,   D = sqrt 3 A.
// Raises ENoSpacing when s is not strictly between 0 and 2 Rc (a flat reading, a reading
// of the wrong sign, one deeper than the ball-centre circle), EOverflow beyond the double
// range; `decimalSeparator` serves the message.
double CalibratedSize(GaugeSize kind, Real ball, double masterRadius, double displacement,
                      MeasurementType type, std::string_view decimalSeparator);

// Mirrors: the focal length of a spherical mirror of radius R is R / 2 (paraxial, with
// the radius's sign), its focal ratio is f / D for a clear diameter D. Raise EDivByZero
// for D = 0 and EOverflow beyond the double range.
double FocalLength(double radius);
double FocalRatio(double radius, double diameter);

// The radius of a mirror of focal ratio N and diameter D: 2 N D.
double MirrorRadius(double focalRatio, double diameter);

// The dial reading a mirror of focal ratio N and diameter D shows on the gauge.
double MirrorReading(const Gauge& gauge, double focalRatio, double diameter, MeasurementType type,
                     std::string_view decimalSeparator);

}  // namespace sagitor

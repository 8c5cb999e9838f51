// What is asked of a gauge reading after its radius: how far the radius may be off, and
// what the dial shows on a surface of a given radius.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/float_env.h"
#include "core/gauge_radius.h"
#include "core/number_text.h"

namespace sagitor {

// Half a unit of the last digit a number text was written with: "0.347" gives 0.0005,
// "5" 0.5, "1.5E-3" 0.00005. `text` is one that TextToReal accepts under `format`.
Real DefaultResolution(std::string_view text, const RegionalNumberFormat& format);

// First-order uncertainty of the radius GaugeRadius gives for spacing c and displacement
// s, when s is known to within `resolution` and c to within `spacingTolerance`:
//   u = sqrt((dR/ds * U)^2 + (dR/dc * T)^2),  dR/ds = 1/2 - c^2 / (8 s^2),  dR/dc = c / (4 s)
// (the ball diameter only shifts the radius; with c = 0 the radius does not depend on s,
// and dR/ds is 0). nullopt when u is beyond the double range
// or s is zero; it raises nothing.
std::optional<double> RadiusUncertainty(double c, double s, Real resolution,
                                        Real spacingTolerance = 0);

// An uncertainty as display text, rounded to two significant digits ("0.37").
std::string UncertaintyText(double u, std::string_view decimalSeparator);

// The note beside a radius in the window, for the displacement as typed:
// "± 0.37 if the displacement is read to ± 0.0005". Empty when there is no finite
// uncertainty. `displacementText` is the text the displacement was converted from.
std::string UncertaintyNote(double spacing, double displacement, std::string_view displacementText,
                            const RegionalNumberFormat& format);

// The displacement a gauge shows on a surface of the given radius: the sagitta of the
// probe spacing c on the circle of the ball centres (radius + d/2 for External,
// radius - d/2 for Internal), with that circle's sign. Of the two displacements that give
// the same radius it is the one not beyond the half circle, |s| <= |c|/2. Raises
// ENoReading when the circle is shorter than half the spacing or the spacing is 0, and
// EOverflow beyond the double range; the error names its numbers with `decimalSeparator`.
double ReadingForRadius(double c, Real d, double radius, MeasurementType type,
                        std::string_view decimalSeparator);

}  // namespace sagitor

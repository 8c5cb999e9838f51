// The reference circles of roundness (ISO 12181) for measured points, and what goes
// with a fit: each point's radial deviation, the standard uncertainties of the
// least-squares circle, the arc the points span and the points that stand out.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "core/circle_fit.h"

namespace sagitor {

enum class ReferenceCircle {
  // Least squares (LSCI): the circle of the smallest sum of squared radial deviations
  // (FitCircle).
  LeastSquares,
  // Minimum zone (MZCI): the two concentric circles of the smallest radial separation
  // that hold every point between them. The result's radius is their mean, its
  // peak-to-valley their separation, the roundness deviation RONt.
  MinimumZone,
  // Minimum circumscribed (MCCI): the smallest circle holding every point.
  MinimumCircumscribed,
  // Maximum inscribed (MICI): the largest circle with no point inside it, among those
  // whose centre the points surround (every half-plane through the centre holds one of
  // the points on the circle, so that at least three of them touch it around the
  // centre): the circle inscribed in the profile the points trace around it.
  MaximumInscribed,
};

// "ls", "mz", "mc", "mi".
std::string_view ReferenceCircleName(ReferenceCircle kind);
std::optional<ReferenceCircle> ReferenceCircleFromName(std::string_view name);

struct ReferenceCircleResult {
  // Radius, centre, and the RMS and peak-to-valley of the radial deviations from this
  // circle; for the minimum zone, its mean radius and its width.
  CircleFitResult circle;
  // The points the circle rests on, as indices into the points, in increasing order:
  // on the outer circle (minimum circumscribed: two or three; minimum zone: two) and on
  // the inner one (maximum inscribed: three; minimum zone: two), more where distances
  // tie. Both empty for least squares. Of points at the same place only the first is
  // named.
  std::vector<std::size_t> outerContacts;
  std::vector<std::size_t> innerContacts;
};

// The reference circle of the points. The minimum zone, the minimum circumscribed and
// the maximum inscribed circle are found exactly, by the points they rest on:
// - minimum circumscribed: the points' smallest enclosing circle (there is one only);
// - minimum zone: the narrowest of all zones with a centre (points close to a straight
//   line have narrower bands than any zone); two points on each circle, alternating
//   around the centre (outer, inner, outer, inner), and none outside the zone;
// - maximum inscribed: three points on the circle around its centre and none inside it;
//   the one reached from the least-squares centre by moving away from the nearest
//   points. Points spread around a circle have one such circle about their middle;
//   points far from any circle may have others, elsewhere.
// Points whose distances from the centre differ by less than 2^-50 of the radius count
// as equally far, and then more than two (or three) points may rest on a circle.
// Raises ENoCircle as FitCircle does (fewer than three different points, points on one
// line), and for the maximum inscribed circle when the points do not surround one about
// their least-squares centre (an arc of less than half a turn, for one).
ReferenceCircleResult FitReferenceCircle(const std::vector<FitPoint>& points, ReferenceCircle kind);

// The same, given the points' least-squares circle (FitCircle(points)), when the caller
// has it already.
ReferenceCircleResult FitReferenceCircle(const std::vector<FitPoint>& points, ReferenceCircle kind,
                                         const CircleFitResult& leastSquares);

// Each point's signed radial deviation from the circle: its distance from the centre
// minus the radius, positive outside. For a minimum zone they run from minus to plus
// half its width.
std::vector<double> RadialDeviations(const std::vector<FitPoint>& points,
                                     const CircleFitResult& circle);

// Standard uncertainties (k = 1) of the least-squares circle, a Type A evaluation: the
// covariance of the fitted parameters, s^2 (J^T J)^-1, with J the Jacobian of the radial
// deviations at the solution and s^2 their sum of squares over n - 3 degrees of freedom.
// It takes the deviations as independent, of one normal distribution, and says nothing
// of errors common to all points (the instrument's scale, its probe). With form
// deviations that repeat around the part (lobes) it is a model, not a measurement.
struct CircleFitUncertainty {
  double radius = 0, x0 = 0, y0 = 0;  // u(radius), u(x0), u(y0)
  // The covariance matrix in the order radius, x0, y0.
  std::array<std::array<double, 3>, 3> covariance{};
  std::size_t degreesOfFreedom = 0;  // n - 3
};

// Nothing for three points or fewer (no degrees of freedom). `fit` is FitCircle(points).
std::optional<CircleFitUncertainty> LeastSquaresUncertainty(const std::vector<FitPoint>& points,
                                                            const CircleFitResult& fit);

// The angle, in radians from 0 to 2 pi, of the arc the points span seen from (x0, y0):
// a full turn less the widest gap between the directions of neighbouring points. Points
// at (x0, y0) itself have no direction and are left out.
double ArcSpan(const std::vector<FitPoint>& points, double x0, double y0);

// The indices of the points whose radial deviation from the circle exceeds three times
// the circle's RMS deviation, in increasing order (deviations within 2^-50 of the radius
// are rounding, never counted). Meant for the least-squares circle, whose deviations
// have a mean of zero.
std::vector<std::size_t> OutlyingPoints(const std::vector<FitPoint>& points,
                                        const CircleFitResult& circle);

}  // namespace sagitor

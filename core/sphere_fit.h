// The sphere that fits many measured 3-D points best: least squares of the orthogonal
// (radial) distances, with the form error the points leave and the standard
// uncertainties of the fitted values. Points from a whole ball and points from a shallow
// cap (the face of a mirror or a lens) are fitted alike.
//
// The points stay where the caller keeps them: the fit reads them a few times over and
// holds nothing per point, so a million points cost their own 24 MB and no more.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace sagitor {

struct FitPoint3 {
  double x = 0;
  double y = 0;
  double z = 0;
};

// Standard uncertainties (coverage factor k = 1) of the fitted values, from the
// covariance of the least-squares estimate: the inverse of J^T J, J the Jacobian of the
// radial deviations at the solution, times the residual variance, the sum of the squared
// deviations over n - 4 degrees of freedom. They hold for independent deviations of equal
// spread; a systematic form error of the surface shows in rms and peakToValley, not here.
// They are first-order: on a cap whose depth is not large against the noise the fitted
// values spread more widely than they say.
struct SphereFitUncertainty {
  double radius = 0;
  double x0 = 0, y0 = 0, z0 = 0;
  std::size_t degreesOfFreedom = 0;  // points - 4
};

struct SphereFitResult {
  double radius = 0;              // never negative
  double x0 = 0, y0 = 0, z0 = 0;  // the centre
  double rms = 0;                 // root mean square of the radial deviations
  double peakToValley = 0;        // largest minus smallest radial deviation (the form error)
  std::size_t points = 0;
  // Absent for exactly four points: the sphere passes through them and leaves no
  // degree of freedom to estimate a spread from.
  std::optional<SphereFitUncertainty> uncertainty;
};

// Fits a sphere to the points: an algebraic start (Taubin's fit, which stays close to the
// geometric fit on shallow caps) refined by Newton's method on the orthogonal distances,
// all in extended precision. The result is the least-squares sphere to within a unit or
// two in the last place of its values, or, where the points pin it down poorly, to within
// 1e-8 of its standard uncertainty; on caps from a whole sphere down to a thousandth of
// a degree alike. Four points give the sphere through them to within an ulp, on a cap
// of a degree too. Repeated points count as points.
// Raises ENoSphere for fewer than four different points and for points that lie in one
// plane or on one line within the precision of their coordinates (none farther from it
// than 64 x 2^-52 times the largest coordinate), EInvalidOp for a coordinate that is not finite,
// EOverflow for a result beyond the double range.
SphereFitResult FitSphere(std::span<const FitPoint3> points);

// The signed radial deviation of a point from a fitted sphere, in extended precision:
// its distance from the centre minus the radius, positive outside. The rms and the
// peak-to-valley of a fit are those of exactly these values over its points, so a list
// of them agrees with the summary. Raises EOverflow for a deviation beyond the double
// range.
double SphereDeviation(const SphereFitResult& sphere, const FitPoint3& point);

}  // namespace sagitor

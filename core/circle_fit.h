// The circle that fits many measured points best: least squares of the orthogonal
// (radial) distances, with the form error the points leave.
#pragma once

#include <cstddef>
#include <vector>

namespace sagitor {

struct FitPoint {
  double x = 0;
  double y = 0;
};

struct CircleFitResult {
  double radius = 0;        // never negative: a fit has no middle point to give a sign
  double x0 = 0, y0 = 0;    // the centre
  double rms = 0;           // root mean square of the radial deviations
  double peakToValley = 0;  // largest minus smallest radial deviation (the form error)
  std::size_t points = 0;
};

// Fits a circle to the points: an algebraic start (Taubin's fit) refined by
// Levenberg-Marquardt on the orthogonal distances, all in extended precision. Exactly
// three different points give the circle through them as CircleFrom3Points finds it.
// Raises ENoCircle for fewer than three different points or points on one straight
// line, EOverflow for a result beyond the double range.
CircleFitResult FitCircle(const std::vector<FitPoint>& points);

}  // namespace sagitor

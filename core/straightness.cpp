// The best straight line of the points and their distances from it, in extended
// precision about the centroid so that points far from the origin keep their digits.
#include "core/straightness.h"

#include <cmath>

namespace sagitor {

bool StraightWithin(std::span<const FitPoint> points, Real hx, Real hy) {
  if (points.size() < 2) return false;
  // 1. The centroid.
  Real sx = 0, sy = 0;
  for (const FitPoint& p : points) {
    sx += p.x;
    sy += p.y;
  }
  const Real n = static_cast<Real>(points.size());
  const Real mx = sx / n, my = sy / n;
  // 2. The scatter about it.
  Real sxx = 0, syy = 0, sxy = 0;
  for (const FitPoint& p : points) {
    const Real dx = p.x - mx, dy = p.y - my;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
  }
  if (sxx == 0 && syy == 0) return false;
  // 3. The principal axis at angle theta, tan 2 theta = 2 sxy / (sxx - syy); the normal
  //    is perpendicular to it.
  const Real theta = std::atan2(2 * sxy, sxx - syy) / 2;
  const Real nx = -std::sin(theta), ny = std::cos(theta);
  // 4. Every point within its box's reach along the normal.
  const Real reach = std::fabs(nx) * hx + std::fabs(ny) * hy;
  for (const FitPoint& p : points)
    if (std::fabs((p.x - mx) * nx + (p.y - my) * ny) > reach) return false;
  return true;
}

}  // namespace sagitor

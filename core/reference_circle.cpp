// Reference circles: the least-squares fit first, then the points moved so that its
// centre is the origin and handed to the search; the result is measured on the
// caller's points from the centre found. The deviations, the uncertainty, the arc and
// the outlying points are single passes over the points in extended precision.
#include "core/reference_circle.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/errors.h"
#include "core/float_env.h"
#include "core/reference_circle_search.h"

namespace sagitor {

namespace {

using reference_search::Found;
using reference_search::kTie;
using reference_search::Point;

// Squares of differences of doubles stay far inside the extended range.
Real Length(Real dx, Real dy) { return std::sqrt(dx * dx + dy * dy); }

// The points relative to (ox, oy), in extended precision.
std::vector<Point> Relative(const std::vector<FitPoint>& points, double ox, double oy) {
  std::vector<Point> relative;
  relative.reserve(points.size());
  for (const FitPoint& p : points) relative.push_back({Real{p.x} - ox, Real{p.y} - oy});
  return relative;
}

// The result for the centre (cx, cy): the radius from the extreme distances of all the
// points (the largest for the circumscribed circle, the smallest for the inscribed one,
// their mean for the zone) and the deviations from it.
CircleFitResult Measure(const std::vector<FitPoint>& points, ReferenceCircle kind, Real cx,
                        Real cy) {
  Real low = std::numeric_limits<Real>::infinity(), high = 0;
  for (const FitPoint& p : points) {
    const Real r = Length(p.x - cx, p.y - cy);
    low = std::min(low, r);
    high = std::max(high, r);
  }
  const Real radius = kind == ReferenceCircle::MinimumCircumscribed ? high
                      : kind == ReferenceCircle::MaximumInscribed   ? low
                                                                    : (low + high) / 2;
  Real sum = 0;
  for (const FitPoint& p : points) {
    const Real d = Length(p.x - cx, p.y - cy) - radius;
    sum += d * d;
  }
  CircleFitResult fit;
  fit.radius = ToDouble(radius);
  fit.x0 = ToDouble(cx);
  fit.y0 = ToDouble(cy);
  fit.rms = ToDouble(std::sqrt(sum / static_cast<Real>(points.size())));
  fit.peakToValley = ToDouble(high - low);
  fit.points = points.size();
  return fit;
}

// The contacts, each named by the first of the points at its place, in increasing order.
std::vector<std::size_t> FirstAtTheirPlaces(const std::vector<FitPoint>& points,
                                            std::vector<std::size_t> contacts) {
  for (std::size_t& c : contacts) {
    std::size_t i = 0;
    while (points[i].x != points[c].x || points[i].y != points[c].y) ++i;
    c = i;
  }
  std::sort(contacts.begin(), contacts.end());
  contacts.erase(std::unique(contacts.begin(), contacts.end()), contacts.end());
  return contacts;
}

}  // namespace

std::string_view ReferenceCircleName(ReferenceCircle kind) {
  switch (kind) {
    case ReferenceCircle::MinimumZone:
      return "mz";
    case ReferenceCircle::MinimumCircumscribed:
      return "mc";
    case ReferenceCircle::MaximumInscribed:
      return "mi";
    case ReferenceCircle::LeastSquares:
      break;
  }
  return "ls";
}

std::optional<ReferenceCircle> ReferenceCircleFromName(std::string_view name) {
  for (ReferenceCircle kind :
       {ReferenceCircle::LeastSquares, ReferenceCircle::MinimumZone,
        ReferenceCircle::MinimumCircumscribed, ReferenceCircle::MaximumInscribed})
    if (ReferenceCircleName(kind) == name) return kind;
  return std::nullopt;
}

ReferenceCircleResult FitReferenceCircle(const std::vector<FitPoint>& points,
                                         ReferenceCircle kind) {
  return FitReferenceCircle(points, kind, FitCircle(points));
}

ReferenceCircleResult FitReferenceCircle(const std::vector<FitPoint>& points, ReferenceCircle kind,
                                         const CircleFitResult& leastSquares) {
  if (kind == ReferenceCircle::LeastSquares) return {leastSquares, {}, {}};
  const std::vector<Point> relative = Relative(points, leastSquares.x0, leastSquares.y0);
  const Real scale = leastSquares.radius;
  Found found;
  if (kind == ReferenceCircle::MinimumCircumscribed) {
    found = reference_search::SmallestEnclosing(relative);
  } else if (kind == ReferenceCircle::MaximumInscribed) {
    found = reference_search::LargestInscribed(relative, scale);
  } else if (points.size() == 3) {
    // Three points: the circle through them, a zone of no width.
    if (!reference_search::Circumcentre(relative[0], relative[1], relative[2], found.centre))
      throw ENoCircle("The points lie on a straight line: no circle fits them");
    found.outer = found.inner = {0, 1, 2};
  } else {
    found = reference_search::NarrowestZone(relative, scale);
  }
  ReferenceCircleResult result;
  result.circle =
      Measure(points, kind, found.centre.x + leastSquares.x0, found.centre.y + leastSquares.y0);
  result.outerContacts = FirstAtTheirPlaces(points, found.outer);
  result.innerContacts = FirstAtTheirPlaces(points, found.inner);
  return result;
}

std::vector<double> RadialDeviations(const std::vector<FitPoint>& points,
                                     const CircleFitResult& circle) {
  std::vector<double> deviations;
  deviations.reserve(points.size());
  for (const FitPoint& p : points)
    deviations.push_back(
        ToDouble(Length(p.x - Real{circle.x0}, p.y - Real{circle.y0}) - Real{circle.radius}));
  return deviations;
}

std::optional<CircleFitUncertainty> LeastSquaresUncertainty(const std::vector<FitPoint>& points,
                                                            const CircleFitResult& fit) {
  if (points.size() <= 3) return std::nullopt;
  using Matrix3 = Eigen::Matrix<Real, 3, 3>;
  // J has the rows d(deviation_i)/d(radius, x0, y0) = (-1, -(x - x0) / rho, -(y - y0) / rho).
  Matrix3 jtj = Matrix3::Zero();
  Real sum = 0;
  for (const FitPoint& p : points) {
    const Real dx = p.x - Real{fit.x0}, dy = p.y - Real{fit.y0};
    const Real rho = Length(dx, dy);
    const Real jx = rho > 0 ? -dx / rho : 0, jy = rho > 0 ? -dy / rho : 0;
    jtj(0, 0) += 1;
    jtj(0, 1) -= jx;
    jtj(0, 2) -= jy;
    jtj(1, 1) += jx * jx;
    jtj(1, 2) += jx * jy;
    jtj(2, 2) += jy * jy;
    const Real d = rho - fit.radius;
    sum += d * d;
  }
  jtj(1, 0) = jtj(0, 1);
  jtj(2, 0) = jtj(0, 2);
  jtj(2, 1) = jtj(1, 2);
  const Eigen::LDLT<Matrix3> ldlt(jtj);
  if (ldlt.info() != Eigen::Success || !ldlt.isPositive()) return std::nullopt;
  const std::size_t dof = points.size() - 3;
  const Matrix3 covariance = ldlt.solve(Matrix3::Identity()) * (sum / static_cast<Real>(dof));
  CircleFitUncertainty u;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      u.covariance[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
          ToDouble(covariance(i, j));
  u.radius = ToDouble(std::sqrt(std::max<Real>(covariance(0, 0), 0)));
  u.x0 = ToDouble(std::sqrt(std::max<Real>(covariance(1, 1), 0)));
  u.y0 = ToDouble(std::sqrt(std::max<Real>(covariance(2, 2), 0)));
  u.degreesOfFreedom = dof;
  return u;
}

double ArcSpan(const std::vector<FitPoint>& points, double x0, double y0) {
  // The widest gap in O(n): n directions in n equal buckets of the turn leave a gap at
  // least one bucket wide, and a gap inside one bucket is narrower, so the widest gap
  // runs from the last direction of a bucket to the first of the next one not empty.
  const double pi = static_cast<double>(kPi);
  std::vector<double> angles;
  angles.reserve(points.size());
  for (const FitPoint& p : points) {
    // A difference beyond the double range becomes infinite and keeps its direction.
    const auto dx = static_cast<double>(p.x - Real{x0}), dy = static_cast<double>(p.y - Real{y0});
    if (dx != 0 || dy != 0) angles.push_back(std::atan2(dy, dx));
  }
  const std::size_t n = angles.size();
  if (n < 2) return 0;
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> low(n, inf), high(n, -inf);
  for (double a : angles) {
    const auto b =
        std::min(n - 1, static_cast<std::size_t>((a + pi) / (2 * pi) * static_cast<double>(n)));
    low[b] = std::min(low[b], a);
    high[b] = std::max(high[b], a);
  }
  double widest = 0, last = 0, first = 0;
  bool any = false;
  for (std::size_t b = 0; b < n; ++b) {
    if (low[b] == inf) continue;
    if (any)
      widest = std::max(widest, low[b] - last);
    else
      first = low[b];
    last = high[b];
    any = true;
  }
  widest = std::max(widest, first + 2 * pi - last);
  return std::max(0.0, 2 * pi - widest);
}

std::vector<std::size_t> OutlyingPoints(const std::vector<FitPoint>& points,
                                        const CircleFitResult& circle) {
  const Real limit = std::max<Real>(3 * Real{circle.rms}, kTie * circle.radius);
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Real d =
        Length(points[i].x - Real{circle.x0}, points[i].y - Real{circle.y0}) - Real{circle.radius};
    if (std::fabs(d) > limit) out.push_back(i);
  }
  return out;
}

}  // namespace sagitor

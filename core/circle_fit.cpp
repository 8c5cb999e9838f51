// Geometric circle fit. The points are moved to their centroid and scaled to unit mean
// square distance, so the numbers the solver sees are of order one whatever the units.
// Taubin's algebraic fit (the right singular vector of the smallest singular value of
// the centred [z, x, y] matrix, after Al-Sharadqah and Chernov) gives a start close to
// the geometric optimum; Levenberg-Marquardt then minimises the sum of the squared radial
// distances, sqrt((x - a)^2 + (y - b)^2) - r, over the centre (a, b) and radius r, until
// the sum changes less than its own rounding, and Gauss-Newton steps take the circle on
// to where the sum's gradient vanishes, to the last digits of extended precision.
#include "core/circle_fit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "core/circle.h"
#include "core/errors.h"
#include "core/float_env.h"

namespace sagitor {

namespace {

using Vector3 = Eigen::Matrix<Real, 3, 1>;
using Matrix3 = Eigen::Matrix<Real, 3, 3>;

constexpr std::size_t kMaxIterations = 500;

struct Circle {
  Real a, b, r;
};

ENoCircle TooFewPoints() { return ENoCircle("A circle needs at least three different points"); }
ENoCircle OnALine() { return ENoCircle("The points lie on a straight line: no circle fits them"); }

// Whether the points hold at least three different ones, in one pass: the first point,
// the first one unlike it, and any one unlike both.
bool HasThreeDifferent(const std::vector<FitPoint>& points) {
  auto same = [](const FitPoint& p, const FitPoint& q) { return p.x == q.x && p.y == q.y; };
  const FitPoint* first = nullptr;
  const FitPoint* second = nullptr;
  for (const FitPoint& p : points) {
    if (first == nullptr) {
      first = &p;
    } else if (!same(p, *first)) {
      if (second == nullptr) second = &p;
      if (!same(p, *second)) return true;
    }
  }
  return false;
}

// The points centred at their centroid and scaled to about unit root mean square
// distance, worked out as each pass reads them rather than held: a fit of millions of
// points keeps nothing per point beyond the caller's doubles. The scale is a power of
// two, so scaling is exact and costs a multiplication.
class Centred {
 public:
  explicit Centred(const std::vector<FitPoint>& points) : points_(points) {
    for (const FitPoint& p : points) {
      mx_ += p.x;
      my_ += p.y;
    }
    const auto n = static_cast<Real>(points.size());
    mx_ /= n;
    my_ /= n;
    Real spread = 0;
    for (const FitPoint& p : points) {
      const Real u = p.x - mx_, v = p.y - my_;
      spread += u * u + v * v;
    }
    int exponent = 0;
    std::frexp(std::sqrt(spread / n), &exponent);
    scale_ = std::ldexp(1.0L, exponent);
    inverse_ = std::ldexp(1.0L, -exponent);
  }

  std::size_t size() const { return points_.size(); }

  // Calls f(u, v) for each point in order.
  template <class F>
  void ForEach(F&& f) const {
    for (const FitPoint& p : points_) f((p.x - mx_) * inverse_, (p.y - my_) * inverse_);
  }

  // A circle of the centred, scaled points in the points' own units.
  Real X(Real a) const { return a * scale_ + mx_; }
  Real Y(Real b) const { return b * scale_ + my_; }
  Real Length(Real r) const { return r * scale_; }

 private:
  const std::vector<FitPoint>& points_;
  Real mx_ = 0, my_ = 0, scale_ = 1, inverse_ = 1;
};

// The distance of (dx, dy) from the origin. Squares of differences of doubles stay far
// inside the extended range, so no scaling is needed (hypot's costs four times as much).
inline Real Length(Real dx, Real dy) { return std::sqrt(dx * dx + dy * dy); }

// Whether the (centred) points lie on one line to within the precision of doubles: the
// spread across their principal axis against the spread along it.
bool OnOneLine(const Centred& points) {
  Eigen::Matrix<Real, 2, 2> scatter = Eigen::Matrix<Real, 2, 2>::Zero();
  points.ForEach([&](Real u, Real v) {
    scatter(0, 0) += u * u;
    scatter(0, 1) += u * v;
    scatter(1, 1) += v * v;
  });
  scatter(1, 0) = scatter(0, 1);
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix<Real, 2, 2>> solver(scatter);
  const Real across = std::sqrt(std::max<Real>(solver.eigenvalues()(0), 0));
  const Real along = std::sqrt(solver.eigenvalues()(1));
  return across <= along * 64 * std::numeric_limits<double>::epsilon();
}

// Taubin's algebraic fit of the centred, scaled points.
Circle AlgebraicStart(const Centred& points) {
  Real zMean = 0;
  points.ForEach([&](Real u, Real v) { zMean += u * u + v * v; });
  zMean /= static_cast<Real>(points.size());
  const Real zScale = 2 * std::sqrt(zMean);
  // The right singular vector of the smallest singular value of the matrix of rows
  // [(z - zMean) / zScale, u, v] is the eigenvector of the smallest eigenvalue of its
  // 3 x 3 scatter matrix. Squaring the condition costs nothing that matters here: the
  // start only has to lie in the geometric optimum's basin, and extended precision
  // keeps even noise-free points' eigenvector exact to far below that.
  Matrix3 scatter = Matrix3::Zero();
  points.ForEach([&](Real u, Real v) {
    const Real z = (u * u + v * v - zMean) / zScale;
    scatter(0, 0) += z * z;
    scatter(0, 1) += z * u;
    scatter(0, 2) += z * v;
    scatter(1, 1) += u * u;
    scatter(1, 2) += u * v;
    scatter(2, 2) += v * v;
  });
  scatter(1, 0) = scatter(0, 1);
  scatter(2, 0) = scatter(0, 2);
  scatter(2, 1) = scatter(1, 2);
  const Eigen::SelfAdjointEigenSolver<Matrix3> solver(scatter);
  const Vector3 p = solver.eigenvectors().col(0);
  // The circle A (x^2 + y^2) + B x + C y + D = 0 with D = -zMean A.
  const Real a = p(0) / zScale;
  const Real d = -zMean * a;
  return {-p(1) / (2 * a), -p(2) / (2 * a),
          std::sqrt(p(1) * p(1) + p(2) * p(2) - 4 * a * d) / (2 * std::fabs(a))};
}

Real SumOfSquares(const Centred& points, const Circle& c) {
  Real sum = 0;
  points.ForEach([&](Real u, Real v) {
    const Real d = Length(u - c.a, v - c.b) - c.r;
    sum += d * d;
  });
  return sum;
}

// The normal equations J^T J and J^T d of the radial deviations d_i = rho_i - r at c,
// with J's rows (-dx / rho, -dy / rho, -1); the products are summed term by term.
void NormalEquations(const Centred& points, const Circle& c, Matrix3& jtj, Vector3& jtd) {
  Real jxx = 0, jxy = 0, jxr = 0, jyy = 0, jyr = 0, jrr = 0, gx = 0, gy = 0, gr = 0;
  points.ForEach([&](Real u, Real v) {
    const Real dx = u - c.a, dy = v - c.b;
    const Real rho = Length(dx, dy);
    const Real jx = rho > 0 ? -dx / rho : 0;
    const Real jy = rho > 0 ? -dy / rho : 0;
    const Real d = rho - c.r;
    jxx += jx * jx;
    jxy += jx * jy;
    jxr -= jx;
    jyy += jy * jy;
    jyr -= jy;
    jrr += 1;
    gx += jx * d;
    gy += jy * d;
    gr -= d;
  });
  jtj << jxx, jxy, jxr, jxy, jyy, jyr, jxr, jyr, jrr;
  jtd << gx, gy, gr;
}

// How much rounding alone can move the sum of squares at c: each deviation
// rho_i - r is the difference of two numbers near r, so it carries an error of about
// eps (|r| + |a| + |b|), and the sum 2 sum |d_i| times that, at most
// 2 sqrt(n cost) eps (...) by Cauchy-Schwarz; a factor of four covers the squares and
// the summation. Near the optimum of a flat arc the true change of the cost is far below
// this, so a comparison of costs must not read it as a rise.
Real CostRounding(const Circle& c, Real cost, std::size_t n) {
  const Real eps = std::numeric_limits<Real>::epsilon();
  return 8 * eps * (std::fabs(c.r) + std::fabs(c.a) + std::fabs(c.b)) *
             std::sqrt(static_cast<Real>(n) * cost) +
         64 * eps * cost;
}

Real Size(const Vector3& step) {
  return std::fabs(step(0)) + std::fabs(step(1)) + std::fabs(step(2));
}

Real Size(const Circle& c) { return std::fabs(c.a) + std::fabs(c.b) + std::fabs(c.r); }

// Levenberg-Marquardt on the orthogonal distances, from `start`, then Gauss-Newton.
Circle Refine(const Centred& points, Circle c) {
  Matrix3 jtj;
  Vector3 jtd;
  Real lambda = 1e-3L;
  Real cost = SumOfSquares(points, c);
  for (std::size_t iteration = 0; iteration < kMaxIterations; ++iteration) {
    NormalEquations(points, c, jtj, jtd);
    // Try steps with growing damping until one lowers the cost.
    bool improved = false;
    while (lambda < 1e30L) {
      Matrix3 damped = jtj;
      damped.diagonal().array() += lambda * (1 + jtj.diagonal().array());
      const Vector3 step = damped.ldlt().solve(-jtd);
      // A step below the extended precision of the circle moves nothing a double shows,
      // and more damping only shortens it: the fit has converged.
      if (!(Size(step) > Size(c) * 1e-18L)) break;
      const Circle trial{c.a + step(0), c.b + step(1), c.r + step(2)};
      const Real trialCost = SumOfSquares(points, trial);
      if (std::isfinite(trialCost) && trialCost <= cost) {
        c = trial;
        cost = trialCost;
        lambda = std::max<Real>(lambda / 10, 1e-30L);
        // Close to the optimum the cost changes less than its own rounding: the rest is
        // Gauss-Newton's.
        improved = Size(step) > Size(c) * 1e-10L;
        break;
      }
      lambda *= 10;
    }
    if (!improved) break;
  }
  // Gauss-Newton steps to where the gradient vanishes, as long as they shrink (it
  // converges) and raise the cost by no more than its rounding (CostRounding). Damped steps can
  // stall far along the narrow valley of a short arc (a millionth of the radius on 0.6 degrees of
  // arc); the undamped step crosses it. At the rounding floor steps stop shrinking.
  Real previous = std::numeric_limits<Real>::infinity();
  for (int polish = 0; polish < 32; ++polish) {
    NormalEquations(points, c, jtj, jtd);
    const Vector3 step = jtj.ldlt().solve(-jtd);
    const Real size = Size(step);
    if (!(size < previous)) break;
    const Circle trial{c.a + step(0), c.b + step(1), c.r + step(2)};
    const Real trialCost = SumOfSquares(points, trial);
    if (!(trialCost <= cost + CostRounding(c, cost, points.size()))) break;
    c = trial;
    cost = std::min(cost, trialCost);
    previous = size;
    if (size <= Size(c) * 1e-19L) break;  // below the extended precision
  }
  return c;
}

// Deviations and the result in the points' own units. The radius may come signed (the
// three-point circle's): the deviations are from the circle of its size.
CircleFitResult Finish(const std::vector<FitPoint>& points, Real a, Real b, Real signedRadius) {
  const Real r = std::fabs(signedRadius);
  Real sum = 0;
  Real low = std::numeric_limits<Real>::infinity();
  Real high = -low;
  for (const FitPoint& p : points) {
    const Real d = Length(p.x - a, p.y - b) - r;
    sum += d * d;
    low = std::min(low, d);
    high = std::max(high, d);
  }
  CircleFitResult fit;
  fit.radius = ToDouble(r);
  fit.x0 = ToDouble(a);
  fit.y0 = ToDouble(b);
  fit.rms = ToDouble(std::sqrt(sum / static_cast<Real>(points.size())));
  fit.peakToValley = ToDouble(high - low);
  fit.points = points.size();
  return fit;
}

}  // namespace

CircleFitResult FitCircle(const std::vector<FitPoint>& points) {
  if (!HasThreeDifferent(points)) throw TooFewPoints();

  // Three different points: the circle through them, as the three-point panel finds it.
  if (points.size() == 3) {
    const std::optional<ThreePointCircle> c = CircleFrom3Points(
        points[0].x, points[0].y, points[1].x, points[1].y, points[2].x, points[2].y);
    if (!c) throw OnALine();
    return Finish(points, c->x0, c->y0, ToDouble(c->radius));
  }

  const Centred centred(points);
  if (OnOneLine(centred)) throw OnALine();
  const Circle start = AlgebraicStart(centred);
  if (!std::isfinite(start.a) || !std::isfinite(start.b) || !std::isfinite(start.r))
    throw OnALine();
  const Circle c = Refine(centred, start);
  return Finish(points, centred.X(c.a), centred.Y(c.b), centred.Length(c.r));
}

}  // namespace sagitor

// Geometric circle fit. The points are moved to their centroid and scaled to unit mean
// square distance, so the numbers the solver sees are of order one whatever the units.
// Taubin's algebraic fit (the right singular vector of the smallest singular value of
// the centred [z, x, y] matrix, after Al-Sharadqah and Chernov) gives a start close to
// the geometric optimum; Levenberg-Marquardt then minimises the sum of the squared radial
// distances, sqrt((x - a)^2 + (y - b)^2) - r, over the centre (a, b) and radius r, and
// Gauss-Newton steps finish where the sum itself no longer tells better from worse.
// Nothing is held per point but the points themselves: the centred coordinates are worked
// out again on each pass, and the algebraic fit's matrix is reduced row by row to its
// 3 x 3 triangular factor.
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
constexpr int kMaxPolishSteps = 20;

struct Circle {
  Real a, b, r;
};

ENoCircle TooFewPoints() { return ENoCircle("A circle needs at least three different points"); }
ENoCircle OnALine() { return ENoCircle("The points lie on a straight line: no circle fits them"); }

bool Same(const FitPoint& p, const FitPoint& q) { return p.x == q.x && p.y == q.y; }

// Whether at least three of the points differ: the first point, the first one unlike
// it, and one unlike both.
bool HasThreeDifferent(const std::vector<FitPoint>& points) {
  const FitPoint* first = nullptr;
  const FitPoint* second = nullptr;
  for (const FitPoint& p : points) {
    if (first == nullptr || Same(p, *first)) {
      if (first == nullptr) first = &p;
    } else if (second == nullptr) {
      second = &p;
    } else if (!Same(p, *second)) {
      return true;
    }
  }
  return false;
}

// The points moved to their centroid and scaled to unit root mean square distance,
// (u, v) = ((x - mx) / scale, (y - my) / scale). They are worked out afresh on every pass
// instead of being held, so that a fit holds nothing per point but the points.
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
    scale_ = std::sqrt(spread / n);
  }

  std::size_t Size() const { return points_.size(); }
  Real U(std::size_t i) const { return (points_[i].x - mx_) / scale_; }
  Real V(std::size_t i) const { return (points_[i].y - my_) / scale_; }

  // A circle of the centred points in the points' own units.
  Real X(Real u) const { return u * scale_ + mx_; }
  Real Y(Real v) const { return v * scale_ + my_; }
  Real Length(Real r) const { return r * scale_; }

 private:
  const std::vector<FitPoint>& points_;
  Real mx_ = 0, my_ = 0, scale_ = 0;
};

// Whether the (centred) points lie on one line to within the precision of doubles: the
// spread across their principal axis against the spread along it.
bool OnOneLine(const Centred& c) {
  Eigen::Matrix<Real, 2, 2> scatter = Eigen::Matrix<Real, 2, 2>::Zero();
  for (std::size_t i = 0; i < c.Size(); ++i) {
    const Real u = c.U(i), v = c.V(i);
    scatter(0, 0) += u * u;
    scatter(0, 1) += u * v;
    scatter(1, 1) += v * v;
  }
  scatter(1, 0) = scatter(0, 1);
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix<Real, 2, 2>> solver(scatter);
  const Real across = std::sqrt(std::max<Real>(solver.eigenvalues()(0), 0));
  const Real along = std::sqrt(solver.eigenvalues()(1));
  return across <= along * 64 * std::numeric_limits<double>::epsilon();
}

// Adds the row to the upper triangular R of the rows so far (R^T R = the sum of the
// rows' outer products) by Givens rotations: the QR decomposition of the whole matrix,
// row by row, without holding it.
void AddRow(Matrix3& r, Vector3 row) {
  for (Eigen::Index j = 0; j < 3; ++j) {
    if (row(j) == 0) continue;
    const Real rho = std::hypot(r(j, j), row(j));
    const Real cosine = r(j, j) / rho, sine = row(j) / rho;
    for (Eigen::Index k = j; k < 3; ++k) {
      const Real t = r(j, k);
      r(j, k) = cosine * t + sine * row(k);
      row(k) = cosine * row(k) - sine * t;
    }
  }
}

// Taubin's algebraic fit of the centred, scaled points: the right singular vector of the
// smallest singular value of the matrix of rows [(z - zMean) / zScale, u, v], taken from
// its triangular factor R, which has the same right singular vectors.
Circle AlgebraicStart(const Centred& c) {
  Real zMean = 0;
  for (std::size_t i = 0; i < c.Size(); ++i) {
    const Real u = c.U(i), v = c.V(i);
    zMean += u * u + v * v;
  }
  zMean /= static_cast<Real>(c.Size());
  const Real zScale = 2 * std::sqrt(zMean);
  Matrix3 r = Matrix3::Zero();
  for (std::size_t i = 0; i < c.Size(); ++i) {
    const Real u = c.U(i), v = c.V(i);
    AddRow(r, Vector3((u * u + v * v - zMean) / zScale, u, v));
  }
  const Eigen::JacobiSVD<Matrix3> svd(r, Eigen::ComputeFullV);
  const Vector3 p = svd.matrixV().col(2);
  // The circle A (x^2 + y^2) + B x + C y + D = 0 with D = -zMean A.
  const Real a = p(0) / zScale;
  const Real d = -zMean * a;
  return {-p(1) / (2 * a), -p(2) / (2 * a),
          std::sqrt(p(1) * p(1) + p(2) * p(2) - 4 * a * d) / (2 * std::fabs(a))};
}

Real SumOfSquares(const Centred& points, const Circle& c) {
  Real sum = 0;
  for (std::size_t i = 0; i < points.Size(); ++i) {
    const Real d = std::hypot(points.U(i) - c.a, points.V(i) - c.b) - c.r;
    sum += d * d;
  }
  return sum;
}

// The normal equations J^T J and J^T d of the residuals d_i = rho_i - r at circle c.
void NormalEquations(const Centred& points, const Circle& c, Matrix3& jtj, Vector3& jtd) {
  jtj = Matrix3::Zero();
  jtd = Vector3::Zero();
  for (std::size_t i = 0; i < points.Size(); ++i) {
    const Real dx = points.U(i) - c.a, dy = points.V(i) - c.b;
    const Real rho = std::hypot(dx, dy);
    Vector3 row;
    if (rho > 0)
      row << -dx / rho, -dy / rho, -1;
    else
      row << 0, 0, -1;
    jtj.noalias() += row * row.transpose();
    jtd += row * (rho - c.r);
  }
}

Real Size(const Vector3& step) {
  return std::fabs(step(0)) + std::fabs(step(1)) + std::fabs(step(2));
}

Real Size(const Circle& c) { return std::fabs(c.a) + std::fabs(c.b) + std::fabs(c.r); }

// Levenberg-Marquardt on the orthogonal distances, from `start`.
Circle Refine(const Centred& points, Circle c) {
  Real lambda = 1e-3L;
  Real cost = SumOfSquares(points, c);
  for (std::size_t iteration = 0; iteration < kMaxIterations; ++iteration) {
    Matrix3 jtj;
    Vector3 jtd;
    NormalEquations(points, c, jtj, jtd);
    // Try steps with growing damping until one lowers the cost.
    bool improved = false;
    while (lambda < 1e30L) {
      Matrix3 damped = jtj;
      damped.diagonal().array() += lambda * (1 + jtj.diagonal().array());
      const Vector3 step = damped.ldlt().solve(-jtd);
      const Circle trial{c.a + step(0), c.b + step(1), c.r + step(2)};
      const Real trialCost = SumOfSquares(points, trial);
      if (std::isfinite(trialCost) && trialCost <= cost) {
        const Real size = Size(step);
        const Real scale = Size(c);
        c = trial;
        cost = trialCost;
        lambda = std::max<Real>(lambda / 10, 1e-30L);
        improved = size > scale * 1e-18L;
        break;
      }
      lambda *= 10;
    }
    if (!improved) break;
  }
  return c;
}

// Gauss-Newton steps from where Levenberg-Marquardt stopped. Near the optimum the sum of
// squares changes by less than its own rounding, so steps judged by it stop short: on a
// short arc, where radius and centre can move far together at almost no cost, by parts in
// 10^10. The gradient still points the way; its steps are taken while they shrink, from
// a first one within that distance.
Circle Polish(const Centred& points, Circle c) {
  Real previous = Size(c) * 1e-8L;
  for (int iteration = 0; iteration < kMaxPolishSteps; ++iteration) {
    Matrix3 jtj;
    Vector3 jtd;
    NormalEquations(points, c, jtj, jtd);
    const Vector3 step = jtj.ldlt().solve(-jtd);
    const Real size = Size(step);
    if (!(size < previous)) break;
    c = {c.a + step(0), c.b + step(1), c.r + step(2)};
    previous = size;
    if (size <= Size(c) * 1e-18L) break;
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
    const Real d = std::hypot(p.x - a, p.y - b) - r;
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
  const Circle c = Polish(centred, Refine(centred, start));
  return Finish(points, centred.X(c.a), centred.Y(c.b), centred.Length(c.r));
}

}  // namespace sagitor

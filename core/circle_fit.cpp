// Geometric circle fit. The points are moved to their centroid and scaled to unit mean
// square distance, so the numbers the solver sees are of order one whatever the units.
// Taubin's algebraic fit (the right singular vector of the smallest singular value of
// the centred [z, x, y] matrix, after Al-Sharadqah and Chernov) gives a start close to
// the geometric optimum; Levenberg-Marquardt then minimises the sum of the squared radial
// distances, sqrt((x - a)^2 + (y - b)^2) - r, over the centre (a, b) and radius r.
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
using MatrixX3 = Eigen::Matrix<Real, Eigen::Dynamic, 3>;

constexpr std::size_t kMaxIterations = 500;

struct Circle {
  Real a, b, r;
};

ENoCircle TooFewPoints() { return ENoCircle("A circle needs at least three different points"); }
ENoCircle OnALine() { return ENoCircle("The points lie on a straight line: no circle fits them"); }

std::size_t DistinctCount(std::vector<FitPoint> points) {
  auto less = [](const FitPoint& p, const FitPoint& q) {
    return p.x < q.x || (p.x == q.x && p.y < q.y);
  };
  auto same = [](const FitPoint& p, const FitPoint& q) { return p.x == q.x && p.y == q.y; };
  std::sort(points.begin(), points.end(), less);
  return static_cast<std::size_t>(std::unique(points.begin(), points.end(), same) - points.begin());
}

// Whether the (centred) points lie on one line to within the precision of doubles: the
// spread across their principal axis against the spread along it.
bool OnOneLine(const std::vector<Real>& u, const std::vector<Real>& v) {
  Eigen::Matrix<Real, 2, 2> scatter = Eigen::Matrix<Real, 2, 2>::Zero();
  for (std::size_t i = 0; i < u.size(); ++i) {
    scatter(0, 0) += u[i] * u[i];
    scatter(0, 1) += u[i] * v[i];
    scatter(1, 1) += v[i] * v[i];
  }
  scatter(1, 0) = scatter(0, 1);
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix<Real, 2, 2>> solver(scatter);
  const Real across = std::sqrt(std::max<Real>(solver.eigenvalues()(0), 0));
  const Real along = std::sqrt(solver.eigenvalues()(1));
  return across <= along * 64 * std::numeric_limits<double>::epsilon();
}

// Taubin's algebraic fit of the centred, scaled points.
Circle AlgebraicStart(const std::vector<Real>& u, const std::vector<Real>& v) {
  const auto n = static_cast<Eigen::Index>(u.size());
  Real zMean = 0;
  for (std::size_t i = 0; i < u.size(); ++i) zMean += u[i] * u[i] + v[i] * v[i];
  zMean /= static_cast<Real>(u.size());
  const Real zScale = 2 * std::sqrt(zMean);
  MatrixX3 m(n, 3);
  for (Eigen::Index i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    m(i, 0) = (u[k] * u[k] + v[k] * v[k] - zMean) / zScale;
    m(i, 1) = u[k];
    m(i, 2) = v[k];
  }
  const Eigen::JacobiSVD<MatrixX3> svd(m, Eigen::ComputeFullV);
  const Vector3 p = svd.matrixV().col(2);
  // The circle A (x^2 + y^2) + B x + C y + D = 0 with D = -zMean A.
  const Real a = p(0) / zScale;
  const Real d = -zMean * a;
  return {-p(1) / (2 * a), -p(2) / (2 * a),
          std::sqrt(p(1) * p(1) + p(2) * p(2) - 4 * a * d) / (2 * std::fabs(a))};
}

Real SumOfSquares(const std::vector<Real>& u, const std::vector<Real>& v, const Circle& c) {
  Real sum = 0;
  for (std::size_t i = 0; i < u.size(); ++i) {
    const Real d = std::hypot(u[i] - c.a, v[i] - c.b) - c.r;
    sum += d * d;
  }
  return sum;
}

// Levenberg-Marquardt on the orthogonal distances, from `start`.
Circle Refine(const std::vector<Real>& u, const std::vector<Real>& v, Circle c) {
  Real lambda = 1e-3L;
  Real cost = SumOfSquares(u, v, c);
  for (std::size_t iteration = 0; iteration < kMaxIterations; ++iteration) {
    // Normal equations J^T J and J^T d of the residuals d_i = rho_i - r.
    Matrix3 jtj = Matrix3::Zero();
    Vector3 jtd = Vector3::Zero();
    for (std::size_t i = 0; i < u.size(); ++i) {
      const Real dx = u[i] - c.a, dy = v[i] - c.b;
      const Real rho = std::hypot(dx, dy);
      Vector3 row;
      if (rho > 0)
        row << -dx / rho, -dy / rho, -1;
      else
        row << 0, 0, -1;
      jtj.noalias() += row * row.transpose();
      jtd += row * (rho - c.r);
    }
    // Try steps with growing damping until one lowers the cost.
    bool improved = false;
    while (lambda < 1e30L) {
      Matrix3 damped = jtj;
      damped.diagonal().array() += lambda * (1 + jtj.diagonal().array());
      const Vector3 step = damped.ldlt().solve(-jtd);
      const Circle trial{c.a + step(0), c.b + step(1), c.r + step(2)};
      const Real trialCost = SumOfSquares(u, v, trial);
      if (std::isfinite(trialCost) && trialCost <= cost) {
        const Real size = std::fabs(step(0)) + std::fabs(step(1)) + std::fabs(step(2));
        const Real scale = std::fabs(c.a) + std::fabs(c.b) + std::fabs(c.r);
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
  const std::size_t distinct = DistinctCount(points);
  if (distinct < 3) throw TooFewPoints();

  // Three different points: the circle through them, as the three-point panel finds it.
  if (points.size() == 3) {
    const std::optional<ThreePointCircle> c = CircleFrom3Points(
        points[0].x, points[0].y, points[1].x, points[1].y, points[2].x, points[2].y);
    if (!c) throw OnALine();
    return Finish(points, c->x0, c->y0, ToDouble(c->radius));
  }

  // Centred at the centroid, scaled to unit root mean square distance.
  Real mx = 0, my = 0;
  for (const FitPoint& p : points) {
    mx += p.x;
    my += p.y;
  }
  const auto n = static_cast<Real>(points.size());
  mx /= n;
  my /= n;
  std::vector<Real> u, v;
  u.reserve(points.size());
  v.reserve(points.size());
  Real spread = 0;
  for (const FitPoint& p : points) {
    u.push_back(p.x - mx);
    v.push_back(p.y - my);
    spread += u.back() * u.back() + v.back() * v.back();
  }
  const Real scale = std::sqrt(spread / n);
  for (std::size_t i = 0; i < u.size(); ++i) {
    u[i] /= scale;
    v[i] /= scale;
  }
  if (OnOneLine(u, v)) throw OnALine();

  const Circle start = AlgebraicStart(u, v);
  if (!std::isfinite(start.a) || !std::isfinite(start.b) || !std::isfinite(start.r))
    throw OnALine();
  const Circle c = Refine(u, v, start);
  return Finish(points, c.a * scale + mx, c.b * scale + my, c.r * scale);
}

}  // namespace sagitor

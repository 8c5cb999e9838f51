// Geometric sphere fit, in a few passes over the caller's points and O(1) memory.
//
// The solver works in a frame with its origin at the centroid, its axes the principal
// axes of the points (the last one across them: the axis of a cap) and a power of two near
// the points' root mean square distance from the centroid as its unit, so that its numbers
// are of order one whatever the units, the offset and the orientation.
//
// 1. Survey: every coordinate finite, at least four different points, the centroid and
//    the scatter about it (the frame's unit and axes).
// 2. The points' largest distances from the principal plane and from the principal axis,
//    against the precision of the coordinates, tell points in a plane or on a line; the
//    same pass gathers the moments of Taubin's fit. Taubin's algebraic sphere is the
//    eigenvector of the smallest eigenvalue of the moment matrix of the centred
//    [(|u|^2 - mean |u|^2) / (2 sqrt(mean |u|^2)), u, v, w] (after Al-Sharadqah and
//    Chernov's circle fit). Its normalisation, the mean squared gradient of the algebraic
//    distance, keeps it close to the geometric fit on shallow caps, where the plain
//    algebraic (Kasa) fit pulls the radius short, and lets it pass continuously to a plane.
// 3. Newton's method on the sum of the squared radial distances d_i = |p_i - c| - r over
//    the centre (a, b, c) and the radius r: Gauss-Newton's J^T J plus the curvature of
//    the distances, sum d_i (I - n_i n_i^T) / rho_i, so that it converges quadratically
//    also where the deviations are large against the sphere (Gauss-Newton alone crawls
//    there). Where that matrix is not positive definite the Gauss-Newton step serves;
//    Marquardt's damping comes in only when a full step fails to lower the sum of squares.
//    On a cap the centre's height c and the radius r move together: over them J^T J has a
//    condition number near 3e10 for a cap of one degree, growing as the fourth power of
//    the aperture's inverse, beyond what 64 bits solve below a few hundredths of a degree.
//    So the sphere is held, and the steps are taken, by the height of the cap's vertex,
//    t = c - sigma r (sigma the side of the centre), and r: the columns of J are then -n
//    and -(1 + sigma n_z), the latter computed without cancellation, and J^T J keeps a
//    condition number below 15 at every aperture. The deviations, computed as
//    (rho^2 - r^2) / (rho + r) from the height over the vertex, keep their digits too:
//    no two numbers as large as the radius are subtracted.
//    The iteration stops when the next step would move the deviations by less than their
//    own rounding errors, or by less than 1e-8 of their spread: the fitted values are then
//    within about 1e-8 of their standard uncertainty of the least-squares solution. Steps
//    are judged by the gradient, not by the sum of squares alone, which on an
//    ill-conditioned cap stops resolving a better sphere at half the digits: a step whose
//    sum of squares rises by less than that sum's rounding noise is taken.
// 4. The covariance (J^T J)^-1 s^2, s^2 the sum of squares over n - 4, and the deviations
//    of the points from the sphere as stored in doubles.
#include "core/sphere_fit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/errors.h"
#include "core/float_env.h"

namespace sagitor {

namespace {

using Vector3 = Eigen::Matrix<Real, 3, 1>;
using Matrix3 = Eigen::Matrix<Real, 3, 3>;
using Vector4 = Eigen::Matrix<Real, 4, 1>;
using Matrix4 = Eigen::Matrix<Real, 4, 4>;

static_assert(sizeof(FitPoint3) == 3 * sizeof(double), "points are three doubles, no padding");

constexpr std::size_t kMaxIterations = 100;
constexpr Real kEpsilon = std::numeric_limits<Real>::epsilon();
// Points no farther from a plane (or a line) than 64 x 2^-52 times their largest
// coordinate lie in it within the precision of doubles: no sphere is to be had from them.
constexpr Real kFlat = 64 * std::numeric_limits<double>::epsilon();
// A step that would take less than this share of the sum of squares per degree of freedom
// off the sum (it moves the deviations by less than 1e-8 of their spread) ends the
// iteration.
constexpr Real kConverged = 1e-16L;

ENoSphere TooFewPoints() { return ENoSphere("A sphere needs at least four different points"); }
ENoSphere InAPlane() { return ENoSphere("The points lie in one plane: no sphere fits them"); }
ENoSphere OnALine() { return ENoSphere("The points lie on a straight line: no sphere fits them"); }

// A sphere in the solver's frame: centre (a, b, t + side r) and radius r, t the height of
// the vertex on the points' side. Held by t rather than by the centre's height, the
// deviations of points on a shallow cap come out without the cancellation of two numbers
// as large as the radius.
struct Sphere {
  Vector4 p;      // a, b, t, r
  Real side = 1;  // +1 with the centre above the points' plane, -1 below it

  Vector3 Centre() const { return {p(0), p(1), p(2) + side * p(3)}; }
  // The same sphere with `side` the side its centre is on.
  Sphere Normalised() const {
    Sphere s = *this;
    if (p(2) + side * p(3) < 0 ? side > 0 : side < 0) {
      s.side = -side;
      s.p(2) += 2 * side * p(3);
    }
    return s;
  }
};

// Origin at the centroid, axes the columns of `axes` (orthonormal), one unit is `size` of
// the caller's units (a power of two), `toLocal` the axes' transpose over the size.
struct Frame {
  Real x = 0, y = 0, z = 0;
  Real size = 1;
  Matrix3 axes = Matrix3::Identity();
  Matrix3 toLocal = Matrix3::Identity();

  Vector3 Local(const FitPoint3& q) const { return toLocal * Vector3{q.x - x, q.y - y, q.z - z}; }
};

double Largest(const FitPoint3& q) {
  return std::max({std::fabs(q.x), std::fabs(q.y), std::fabs(q.z)});
}

// Adds r r^T to the lower triangle of m.
template <int N>
void AddOuter(Eigen::Matrix<Real, N, N>& m, const Eigen::Matrix<Real, N, 1>& r) {
  for (int i = 0; i < N; ++i)
    for (int j = 0; j <= i; ++j) m(i, j) += r(i) * r(j);
}

// 1. Every coordinate finite, four different points, the largest coordinate, the centroid
//    and the scatter about it. The sums run about the first point, which lies within the
//    points' extent of the centroid; moving the scatter to the centroid loses a few of
//    the 64 bits, which the frame's unit and the principal axes can spare: the distances
//    from the plane and the axis are measured again, point by point.
Frame Survey(std::span<const FitPoint3> points, double& largest, Matrix3& scatter) {
  std::array<FitPoint3, 4> found{};
  std::size_t distinct = 0;
  const FitPoint3 first = points.empty() ? FitPoint3{} : points.front();
  Vector3 sum = Vector3::Zero();
  scatter.setZero();
  largest = 0;
  for (const FitPoint3& q : points) {
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) RaiseInvalidOp();
    largest = std::max(largest, Largest(q));
    if (distinct < found.size() &&
        std::none_of(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(distinct),
                     [&](const FitPoint3& f) { return f.x == q.x && f.y == q.y && f.z == q.z; }))
      found[distinct++] = q;
    const Vector3 u{Real{q.x} - first.x, Real{q.y} - first.y, Real{q.z} - first.z};
    sum += u;
    AddOuter(scatter, u);
  }
  if (distinct < 4) throw TooFewPoints();
  const auto n = static_cast<Real>(points.size());
  const Vector3 shift = sum / n;
  Frame frame;
  frame.x = first.x + shift(0);
  frame.y = first.y + shift(1);
  frame.z = first.z + shift(2);
  scatter = scatter.selfadjointView<Eigen::Lower>();
  scatter -= n * shift * shift.transpose();
  return frame;
}

// 2. The frame's unit, the test for points in a plane or on a line, and Taubin's sphere.
Sphere AlgebraicStart(std::span<const FitPoint3> points, Frame& frame, double largest,
                      Matrix3 scatter) {
  const auto n = static_cast<Real>(points.size());
  // Four different points are never all at the centroid: the trace is positive.
  const int exponent = std::ilogb(std::sqrt(scatter.trace() / n));
  frame.size = std::ldexp(Real{1}, exponent);
  const Real unit = std::ldexp(Real{1}, -exponent);
  scatter *= unit * unit;
  const Real zMean = scatter.trace() / n;
  const Real zScale = 2 * std::sqrt(zMean);
  // Eigenvectors by rising spread: the local axes are the widest, the middle, the normal.
  const Matrix3 e = Eigen::SelfAdjointEigenSolver<Matrix3>(scatter).eigenvectors();
  frame.axes << e.col(2), e.col(1), e.col(0);
  frame.toLocal = frame.axes.transpose() * unit;

  Real offPlane = 0, offLine = 0;  // largest distance, largest squared distance
  Matrix4 moments = Matrix4::Zero();
  for (const FitPoint3& q : points) {
    const Vector3 u = frame.Local(q);
    offPlane = std::max(offPlane, std::fabs(u(2)));
    offLine = std::max(offLine, u(1) * u(1) + u(2) * u(2));
    Vector4 row;
    row << (u.squaredNorm() - zMean) / zScale, u;
    AddOuter(moments, row);
  }
  const Real flat = kFlat * largest * unit;
  if (offLine <= flat * flat) throw OnALine();
  if (offPlane <= flat) throw InAPlane();

  // The sphere A |u|^2 + B u + C v + D w + E = 0 with A = p0 / zScale and E = -zMean A;
  // |p| = 1 makes its radius sqrt(zMean) / |p0|.
  const Eigen::SelfAdjointEigenSolver<Matrix4> taubin(moments, Eigen::ComputeEigenvectors);
  const Vector4 p = taubin.eigenvectors().col(0);
  const Real a = p(0) / zScale;
  if (!(std::fabs(a) > 0)) throw InAPlane();
  Sphere s;
  s.p << -p(1) / (2 * a), -p(2) / (2 * a), -p(3) / (2 * a), std::sqrt(zMean) / std::fabs(p(0));
  if (!s.p.allFinite()) throw InAPlane();
  s.side = s.p(2) < 0 ? -1 : 1;
  s.p(2) -= s.side * s.p(3);
  return s;
}

// The normal equations of the radial deviations at a sphere over (a, b, t, r): J^T J, J^T d
// and the sum of squares, with a bound on the sum of the squared rounding errors of the
// d_i; and the second-order part of the Hessian of half the sum of squares,
// sum d_i (I - n n^T) / rho_i over the centre, carried over to (a, b, t, r), which
// Newton's method adds where the deviations are not small.
struct Normals {
  Matrix4 jtj;
  Vector4 jtd;
  Matrix4 curvature;
  Real cost = 0;
  Real roundoff = 0;
};

Normals Linearise(std::span<const FitPoint3> points, const Frame& frame, const Sphere& s) {
  const Real a = s.p(0), b = s.p(1), t = s.p(2), r = s.p(3), side = s.side;
  // The row of J is (-nx, -ny, -nz, -g), n the unit vector from the centre to the point,
  // g = 1 + side nz, which is small on the cap's side of the sphere: there it is computed
  // as (nx^2 + ny^2) / (1 - side nz).
  Real xx = 0, xy = 0, xz = 0, xg = 0, yy = 0, yz = 0, yg = 0, zz = 0, zg = 0, gg = 0;
  Real dx = 0, dy = 0, dz = 0, dg = 0, cost = 0;
  Real w = 0, wxx = 0, wxy = 0, wxz = 0, wyy = 0, wyz = 0, wzz = 0;
  for (const FitPoint3& q : points) {
    const Vector3 u = frame.Local(q);
    const Real x = u(0) - a, y = u(1) - b, h = u(2) - t, z = h - side * r;
    const Real rho = std::sqrt(x * x + y * y + z * z);
    // rho - r as (rho^2 - r^2) / (rho + r), with rho^2 - r^2 = x^2 + y^2 + h (h - 2 side r):
    // h, the height over the vertex, is small where the points are.
    const Real sum = rho + r;
    const Real d = sum > 0 ? (x * x + y * y + h * (h - 2 * side * r)) / sum : 0;
    cost += d * d;
    if (rho > 0) {
      const Real inverse = 1 / rho;
      const Real nx = x * inverse, ny = y * inverse, nz = z * inverse;
      const Real across = nx * nx + ny * ny;
      const Real g = side * nz < 0 ? across / (1 - side * nz) : 1 + side * nz;
      xx += nx * nx;
      xy += nx * ny;
      xz += nx * nz;
      xg += nx * g;
      yy += ny * ny;
      yz += ny * nz;
      yg += ny * g;
      zz += nz * nz;
      zg += nz * g;
      gg += g * g;
      dx += nx * d;
      dy += ny * d;
      dz += nz * d;
      dg += g * d;
      const Real bend = d * inverse;
      w += bend;
      wxx += bend * nx * nx;
      wxy += bend * nx * ny;
      wxz += bend * nx * nz;
      wyy += bend * ny * ny;
      wyz += bend * ny * nz;
      wzz += bend * across;
    }
  }
  const auto n = static_cast<Real>(points.size());
  Normals e;
  e.jtj << xx, xy, xz, xg, xy, yy, yz, yg, xz, yz, zz, zg, xg, yg, zg, gg;
  e.jtd << -dx, -dy, -dz, -dg;
  // sum d (I - n n^T) / rho over (a, b, c), with 1 - nz^2 summed as nx^2 + ny^2; and
  // c = t + side r carries it over to (a, b, t, r).
  Matrix3 bent;
  bent << w - wxx, -wxy, -wxz, -wxy, w - wyy, -wyz, -wxz, -wyz, wzz;
  e.curvature.topLeftCorner<3, 3>() = bent;
  e.curvature.topRightCorner<3, 1>() = side * bent.col(2);
  e.curvature.bottomLeftCorner<1, 3>() = side * bent.col(2).transpose();
  e.curvature(3, 3) = bent(2, 2);
  e.cost = cost;
  // Each d_i carries a few roundings of numbers as large as itself and the point's own
  // local coordinates, of order one.
  e.roundoff = 256 * kEpsilon * kEpsilon * (n + cost);
  return e;
}

// The inverse square roots of the diagonal: J^T J scaled by them has a unit diagonal.
Vector4 Equilibration(const Matrix4& jtj) {
  Vector4 d;
  for (int i = 0; i < 4; ++i) d(i) = jtj(i, i) > 0 ? 1 / std::sqrt(jtj(i, i)) : 1;
  return d;
}

// Newton's step over (a, b, t, r), (J^T J + curvature + lambda diag(J^T J)) step = -J^T d,
// where that matrix is positive definite; the Gauss-Newton step without the curvature
// elsewhere.
Vector4 Step(const Normals& at, Real lambda) {
  const Vector4 d = Equilibration(at.jtj);
  Matrix4 m = at.jtj + at.curvature;
  for (int pass = 0; pass < 2; ++pass) {
    Matrix4 scaled = d.asDiagonal() * m * d.asDiagonal();
    scaled.diagonal().array() += lambda;
    const Eigen::LDLT<Matrix4> solver(scaled);
    if (solver.info() == Eigen::Success && (solver.vectorD().array() > 0).all())
      return d.asDiagonal() * solver.solve(-(d.asDiagonal() * at.jtd));
    m = at.jtj;
  }
  return Vector4::Zero();
}

// 3. Newton or Gauss-Newton, damped where needed; `at` ends as the normal equations at
//    the result.
Sphere Refine(std::span<const FitPoint3> points, const Frame& frame, Sphere s, Normals& at) {
  const auto dof = static_cast<Real>(std::max<std::size_t>(points.size() - 4, 1));
  at = Linearise(points, frame, s);
  Real lambda = 0;
  for (std::size_t iteration = 0; iteration < kMaxIterations; ++iteration) {
    const Vector4 newton = Step(at, 0);
    // What the full step would take off the sum of squares (|J step|^2 for Gauss-Newton).
    const Real gain = -at.jtd.dot(newton);
    if (!(gain > at.roundoff) || !(gain > kConverged * at.cost / dof)) {
      if (newton.allFinite()) s.p += newton;
      break;
    }
    Sphere trial = s;
    trial.p += lambda > 0 ? Step(at, lambda) : newton;
    trial = trial.Normalised();
    const Normals next = Linearise(points, frame, trial);
    const Real noise = 2 * std::sqrt(at.cost * at.roundoff) + at.roundoff;
    if (std::isfinite(next.cost) && next.cost <= at.cost + noise) {
      s = trial;
      at = next;
      lambda = lambda > 1e-9L ? lambda / 10 : 0;
    } else {
      lambda = lambda > 0 ? lambda * 10 : 1e-3L;
      if (lambda > 1e30L) break;
    }
  }
  return s;
}

// |p - c| - r of a point and a sphere held in doubles.
Real Deviation(const FitPoint3& q, double x0, double y0, double z0, double r) {
  const Real x = Real{q.x} - x0, y = Real{q.y} - y0, z = Real{q.z} - z0;
  return std::sqrt(x * x + y * y + z * z) - r;
}

}  // namespace

SphereFitResult FitSphere(std::span<const FitPoint3> points) {
  double largest = 0;
  Matrix3 scatter;
  Frame frame = Survey(points, largest, scatter);
  const Sphere start = AlgebraicStart(points, frame, largest, scatter);
  Normals at;
  const Sphere s = Refine(points, frame, start, at);

  // 4. The result in the caller's units.
  const Vector3 centre = Vector3{frame.x, frame.y, frame.z} + frame.axes * s.Centre() * frame.size;
  SphereFitResult fit;
  fit.x0 = ToDouble(centre(0));
  fit.y0 = ToDouble(centre(1));
  fit.z0 = ToDouble(centre(2));
  fit.radius = ToDouble(std::fabs(s.p(3)) * frame.size);
  fit.points = points.size();
  if (points.size() > 4) {
    const std::size_t dof = points.size() - 4;
    const Vector4 d = Equilibration(at.jtj);
    const Matrix4 scaled = d.asDiagonal() * at.jtj * d.asDiagonal();
    // (J^T J)^-1 s^2 over (a, b, t, r), carried over to (a, b, c, r) and the caller's axes.
    Matrix4 toCentre = Matrix4::Identity();
    toCentre(2, 3) = s.side;
    const Matrix4 inverse = toCentre * d.asDiagonal() * scaled.ldlt().solve(Matrix4::Identity()) *
                            d.asDiagonal() * toCentre.transpose();
    const Real variance = at.cost / static_cast<Real>(dof) * frame.size * frame.size;
    const Matrix3 centres = frame.axes * inverse.topLeftCorner<3, 3>() * frame.axes.transpose();
    auto u = [&](Real v) { return ToDouble(std::sqrt(std::max<Real>(variance * v, 0))); };
    fit.uncertainty = SphereFitUncertainty{u(inverse(3, 3)), u(centres(0, 0)), u(centres(1, 1)),
                                           u(centres(2, 2)), dof};
  }

  Real sum = 0;
  Real low = std::numeric_limits<Real>::infinity();
  Real high = -low;
  for (const FitPoint3& q : points) {
    const Real d = Deviation(q, fit.x0, fit.y0, fit.z0, fit.radius);
    sum += d * d;
    low = std::min(low, d);
    high = std::max(high, d);
  }
  fit.rms = ToDouble(std::sqrt(sum / static_cast<Real>(points.size())));
  fit.peakToValley = ToDouble(high - low);
  return fit;
}

double SphereDeviation(const SphereFitResult& sphere, const FitPoint3& point) {
  return ToDouble(Deviation(point, sphere.x0, sphere.y0, sphere.z0, sphere.radius));
}

}  // namespace sagitor

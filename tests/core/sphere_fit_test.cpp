// The least-squares sphere: points on whole spheres and on caps down to a degree, near and
// far from the origin, exact and with noise of a known spread; the sphere through four
// points against its exact rational solution; the uncertainties against a Monte Carlo;
// the point sets no sphere fits.
#include "core/sphere_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/errors.h"

namespace sagitor {
namespace {

// A sphere, and the part of it the points cover: a cap of the given aperture (the angle
// its rim subtends at the centre; 360 degrees is the whole sphere) around a tilted axis.
struct Construction {
  const char* name;
  double x0, y0, z0, r;
  double aperture;  // degrees
  int n;
  double noise;  // standard deviation of the radial noise
};

// Points spread evenly over the cap (a golden-angle spiral, equal areas), computed in
// extended precision and rounded to doubles, as a measuring machine would write them.
std::vector<FitPoint3> OnCap(const Construction& c, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> error(0, c.noise > 0 ? c.noise : 1);
  const long double pi = 3.141592653589793238462643383279502884L;
  // The cap's axis (1, 2, 2) / 3 and two directions across it.
  const long double ax = 1.0L / 3, ay = 2.0L / 3, az = 2.0L / 3;
  const long double bx = -ay / std::sqrt(ax * ax + ay * ay), by = ax / std::sqrt(ax * ax + ay * ay);
  const long double cx = -az * by, cy = az * bx, cz = ax * by - ay * bx;
  const long double lowest = std::cos(static_cast<long double>(c.aperture) / 360 * pi);
  std::vector<FitPoint3> points;
  for (int i = 0; i < c.n; ++i) {
    const long double h = 1 - (i + 0.5L) / c.n * (1 - lowest);  // cosine of the polar angle
    const long double s = std::sqrt(1 - h * h);
    const long double phi = i * pi * (3 - std::sqrt(5.0L));
    const long double u = s * std::cos(phi), v = s * std::sin(phi);
    const long double radial = c.r + (c.noise > 0 ? error(random) : 0.0);
    points.push_back({static_cast<double>(c.x0 + radial * (h * ax + u * bx + v * cx)),
                      static_cast<double>(c.y0 + radial * (h * ay + u * by + v * cy)),
                      static_cast<double>(c.z0 + radial * (h * az + v * cz))});
  }
  return points;
}

double Ulp(double x) {
  return std::nextafter(std::fabs(x), std::numeric_limits<double>::infinity()) - std::fabs(x);
}

TEST(FitSphere, ExactPointsOnSpheresAndCaps) {
  // Points rounded to doubles lie off their sphere by half a unit in the last place of
  // their coordinates. The fit recovers the sphere to within what that allows, which its
  // uncertainty states: a cap narrower by ten makes the radius about a hundred times less
  // certain, an offset far from the origin makes the rounding coarser.
  struct Case {
    Construction c;
    double certainTo;  // the radius's uncertainty, relative, is at most this
  };
  const Case cases[] = {
      {{"whole sphere", 0, 0, 0, 25, 360, 500, 0}, 1e-17},
      {{"whole sphere 1e3 away", 1e3, -2e3, 5e2, 25, 360, 500, 0}, 3e-16},
      {{"whole sphere 1e6 away", 1e6, 2e6, -1e6, 25, 360, 500, 0}, 3e-13},
      {{"hemisphere", 0, 0, 0, 50, 180, 400, 0}, 1e-17},
      {{"90 degree cap", -3, 4, 12, 50, 90, 400, 0}, 1e-16},
      {{"30 degree cap", 0, 0, 0, 200, 30, 400, 0}, 1e-15},
      {{"5 degree cap of a lens", 0, 0, -500, 500, 5, 400, 0}, 2e-14},
      {{"1 degree cap of a mirror", 0, 0, -2000, 2000, 1, 400, 0}, 1e-12},
      {{"1 degree cap 1e3 away", 1e3, 1e3, -1e3, 2000, 1, 400, 0}, 1e-12},
      {{"1 degree cap 1e6 away", 1e6, -1e6, 1e6, 2000, 1, 400, 0}, 3e-10},
      {{"0.01 degree cap of a test plate", 0, 0, -20000, 20000, 0.01, 400, 0}, 1e-8},
      {{"0.001 degree cap", 10, 10, -990, 1000, 0.001, 400, 0}, 1e-6},
  };
  for (const Case& t : cases) {
    const Construction& c = t.c;
    SCOPED_TRACE(c.name);
    const std::vector<FitPoint3> points = OnCap(c, 1);
    const SphereFitResult fit = FitSphere(points);
    ASSERT_TRUE(fit.uncertainty.has_value());
    const SphereFitUncertainty& u = *fit.uncertainty;
    EXPECT_LT(u.radius, t.certainTo * c.r);
    EXPECT_EQ(u.degreesOfFreedom, points.size() - 4);
    const double floor = 2 * Ulp(c.r);
    EXPECT_NEAR(fit.radius, c.r, 5 * u.radius + floor);
    EXPECT_NEAR(fit.x0, c.x0, 5 * u.x0 + floor);
    EXPECT_NEAR(fit.y0, c.y0, 5 * u.y0 + floor);
    EXPECT_NEAR(fit.z0, c.z0, 5 * u.z0 + floor);
    // The deviations are the rounding of the coordinates, no more.
    const double largest = std::fabs(c.x0) + std::fabs(c.y0) + std::fabs(c.z0) + c.r;
    EXPECT_LT(fit.rms, Ulp(largest));
    EXPECT_LT(fit.peakToValley, 4 * Ulp(largest));
    EXPECT_EQ(fit.points, points.size());
  }
}

// The least-squares sphere is where the sum of squared deviations has no slope: the
// deviations sum to zero (the slope along the radius) and so do the deviations times the
// unit vectors from the centre (along the centre). Rounding the sphere to doubles leaves
// the deviations off by a unit in the last place of the coordinates at most. Returns the
// larger of the two sums' sizes over the number of points.
double Slope(const std::vector<FitPoint3>& points, const SphereFitResult& fit) {
  long double d = 0, dx = 0, dy = 0, dz = 0;
  for (const FitPoint3& p : points) {
    const long double x = p.x - static_cast<long double>(fit.x0);
    const long double y = p.y - static_cast<long double>(fit.y0);
    const long double z = p.z - static_cast<long double>(fit.z0);
    const long double rho = std::sqrt(x * x + y * y + z * z);
    const long double e = rho - fit.radius;
    d += e;
    dx += e * x / rho;
    dy += e * y / rho;
    dz += e * z / rho;
  }
  const long double n = static_cast<long double>(points.size());
  return static_cast<double>(std::max({std::fabs(d), std::sqrt(dx * dx + dy * dy + dz * dz)}) / n);
}

TEST(FitSphere, NoisyPointsGiveTheLeastSquaresSphere) {
  // An algebraic fit alone comes close on these points, but it is not the least-squares
  // sphere: its deviations do not sum to zero.
  struct Case {
    Construction c;
    bool certain;  // the noise is small against the cap's depth: the sphere is pinned down
  };
  const Case cases[] = {
      {{"whole sphere", 10, 20, 30, 12.5, 360, 2000, 0.01}, true},
      {{"hemisphere 1e6 away", 1e6, 1e6, 1e6, 40, 180, 2000, 0.002}, true},
      {{"30 degree cap", 0, 0, -100, 100, 30, 2000, 0.005}, true},
      {{"5 degree cap of a lens", 0, 0, -500, 500, 5, 2000, 0.001}, true},
      {{"1 degree cap of a mirror", 0, 0, 2400, 2400, 1, 2000, 0.0005}, true},
      {{"0.1 degree cap of a long-radius lens", 0, 0, 5000, 5000, 0.1, 2000, 0.00002}, true},
      // Noise as deep as the cap: the least-squares sphere of these points is small and
      // the deviations are not small against it.
      {{"1 degree cap under noise as deep as itself", 0, 0, 0, 100, 1, 300, 0.004}, false},
      {{"whole sphere under noise a tenth of its radius", 0, 0, 0, 1, 360, 300, 0.1}, false},
  };
  unsigned seed = 7;
  for (const Case& t : cases) {
    const Construction& c = t.c;
    SCOPED_TRACE(c.name);
    const std::vector<FitPoint3> points = OnCap(c, ++seed);
    const SphereFitResult fit = FitSphere(points);
    const double largest = std::max({std::fabs(fit.x0), std::fabs(fit.y0), std::fabs(fit.z0)});
    EXPECT_LT(Slope(points, fit), 2 * Ulp(largest + fit.radius));
    if (!t.certain) continue;
    ASSERT_TRUE(fit.uncertainty.has_value());
    const SphereFitUncertainty& u = *fit.uncertainty;
    EXPECT_NEAR(fit.radius, c.r, 4 * u.radius);
    EXPECT_NEAR(fit.x0, c.x0, 4 * u.x0);
    EXPECT_NEAR(fit.y0, c.y0, 4 * u.y0);
    EXPECT_NEAR(fit.z0, c.z0, 4 * u.z0);
    EXPECT_NEAR(fit.rms, c.noise, 0.05 * c.noise);
    // The range of 2000 normal deviates is about 7 standard deviations.
    EXPECT_GT(fit.peakToValley, 5.5 * c.noise);
    EXPECT_LT(fit.peakToValley, 9 * c.noise);
  }
}

TEST(FitSphere, UncertaintiesAgreeWithAMonteCarlo) {
  // The spread of the fitted values over many sets of noisy points against the
  // uncertainties each fit states. 400 trials know a standard deviation to about 3.5 %.
  const Construction cases[] = {
      {"whole sphere, 60 points", 1, 2, 3, 10, 360, 60, 0.05},
      {"20 degree cap, 100 points", 0, 0, -300, 300, 20, 100, 0.002},
  };
  constexpr int kTrials = 400;
  for (const Construction& c : cases) {
    SCOPED_TRACE(c.name);
    const double truth[4] = {c.r, c.x0, c.y0, c.z0};
    double sum[4] = {}, squares[4] = {}, stated[4] = {};
    for (int trial = 0; trial < kTrials; ++trial) {
      const SphereFitResult fit = FitSphere(OnCap(c, 100 + static_cast<unsigned>(trial)));
      ASSERT_TRUE(fit.uncertainty.has_value());
      const double value[4] = {fit.radius, fit.x0, fit.y0, fit.z0};
      const SphereFitUncertainty& u = *fit.uncertainty;
      const double given[4] = {u.radius, u.x0, u.y0, u.z0};
      for (int k = 0; k < 4; ++k) {
        sum[k] += value[k] - truth[k];
        squares[k] += (value[k] - truth[k]) * (value[k] - truth[k]);
        stated[k] += given[k] * given[k];
      }
    }
    const char* names[4] = {"radius", "x0", "y0", "z0"};
    for (int k = 0; k < 4; ++k) {
      const double mean = sum[k] / kTrials;
      const double spread = std::sqrt((squares[k] - kTrials * mean * mean) / (kTrials - 1));
      const double u = std::sqrt(stated[k] / kTrials);
      EXPECT_NEAR(spread / u, 1, 0.12) << names[k];
      // And no bias beyond what the trials can show.
      EXPECT_LT(std::fabs(mean), 4 * spread / std::sqrt(kTrials)) << names[k];
    }
  }
}

TEST(FitSphere, FourPointsGiveTheSphereThroughThem) {
  // Expected values: the circumsphere of the four points solved in exact rational
  // arithmetic, its radius as the square root of the exact rational to 60 digits, each
  // rounded to the nearest double. The fit is to give them to within an ulp, of the
  // radius and of the largest centre coordinate, even on a cap of one degree, where the
  // radius moves some ten thousand times as far as a point moved along the axis.
  struct Case {
    const char* name;
    std::vector<FitPoint3> points;
    double x0, y0, z0, r;
  };
  const Case cases[] = {
      {"integers", {{3, 5, 9}, {7, 0, 6}, {4, -4, 5}, {-1, -1, -3}}, 1, 2, 3, 7},
      {"tenths", {{0.1, 0, 0}, {0, 0.1, 0}, {0, 0, 0.1}, {-0.1, 0, 0}}, 0, 0, 0, 0.1},
      {"90 degree cap",
       {{0, -479, 878}, {676, -156, 721}, {-521, 80, 850}, {-217, -930, 298}},
       0.31366750826760326,
       0.27005119183747683,
       -0.7307912703668482,
       1000.9334063180114},
      {"10 degree cap",
       {{0, -4794, 8776}, {833, -4550, 8866}, {-643, -4259, 9025}, {-268, -5504, 8345}},
       -0.43709074769351275,
       17.236077517322617,
       -33.055625793311364,
       10037.303114032842},
      {"10 degree cap 1e6 away",
       {{1000000, 1999521, -499122},
        {1000083, 1999545, -499113},
        {999936, 1999574, -499098},
        {999973, 1999450, -499166}},
       1000005.2550592134,
       1999959.3081610112,
       -499920.06286433083,
       910.519629157085},
      {"1 degree cap",
       {{0, -479426, 877583},
        {8337, -477144, 878786},
        {-6435, -474234, 880375},
        {-2682, -486695, 873568}},
       39.24743103593137,
       -6487.588731459428,
       11836.940692139531,
       986502.3981727877},
      {"1 degree cap 3e6 away",
       {{3000000, -1047943, 2087758},
        {3000834, -1047714, 2087879},
        {2999357, -1047423, 2088038},
        {2999732, -1048669, 2087357}},
       3000003.3465667674,
       -998266.8397547357,
       1996871.1179103353,
       103576.76498082609},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SphereFitResult fit = FitSphere(c.points);
    const double unit = Ulp(std::max({c.r, std::fabs(c.x0), std::fabs(c.y0), std::fabs(c.z0)}));
    EXPECT_NEAR(fit.radius, c.r, Ulp(c.r));
    EXPECT_NEAR(fit.x0, c.x0, unit);
    EXPECT_NEAR(fit.y0, c.y0, unit);
    EXPECT_NEAR(fit.z0, c.z0, unit);
    EXPECT_LE(fit.rms, 2 * unit);
    // Four points leave no degree of freedom to estimate a spread from.
    EXPECT_FALSE(fit.uncertainty.has_value());
    EXPECT_EQ(fit.points, 4u);
  }
  // Repeated points are points: four places, seven points, one sphere, three degrees of
  // freedom.
  const SphereFitResult repeated = FitSphere(std::vector<FitPoint3>{
      {3, 5, 9}, {7, 0, 6}, {3, 5, 9}, {4, -4, 5}, {-1, -1, -3}, {7, 0, 6}, {3, 5, 9}});
  EXPECT_EQ(repeated.radius, 7);
  EXPECT_EQ(repeated.points, 7u);
  ASSERT_TRUE(repeated.uncertainty.has_value());
  EXPECT_EQ(repeated.uncertainty->degreesOfFreedom, 3u);
}

TEST(FitSphere, NoSphereForPointsInAPlaneOnALineOrTooFew) {
  struct Case {
    const char* name;
    std::vector<FitPoint3> points;
    const char* message;
  };
  const char* const few = "A sphere needs at least four different points";
  const char* const plane = "The points lie in one plane: no sphere fits them";
  const char* const line = "The points lie on a straight line: no sphere fits them";
  const Case cases[] = {
      {"none", {}, few},
      {"one", {{1, 2, 3}}, few},
      {"three", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, few},
      {"four, two of them the same", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}}, few},
      {"six on three places",
       {{1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}},
       few},
      {"a square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, plane},
      {"a circle in a tilted plane",
       {{3, 0, 4}, {0, 5, 0}, {-3, 0, -4}, {0, -5, 0}, {1.8, 4, 2.4}},
       plane},
      {"a plane up to the rounding of decimals",  // z = x + y
       {{0.1, 0.2, 0.3}, {0.7, 0.2, 0.9}, {0.4, 0.7, 1.1}, {0.3, 0.3, 0.6}, {0.9, 0.8, 1.7}},
       plane},
      {"a plane 1e6 away",
       {{1e6 + 0.1, 1e6 + 0.2, 0.3},
        {1e6 + 0.7, 1e6 + 0.2, 0.9},
        {1e6 + 0.4, 1e6 + 0.7, 1.1},
        {1e6 + 0.3, 1e6 + 0.3, 0.6}},
       plane},
      {"four on a line", {{0, 0, 0}, {1, 2, 3}, {2, 4, 6}, {3, 6, 9}}, line},
      {"a line up to the rounding of decimals",
       {{0.1, 0.2, 0.3}, {0.2, 0.4, 0.6}, {0.3, 0.6, 0.9}, {0.4, 0.8, 1.2}, {0.7, 1.4, 2.1}},
       line},
      {"a line 1e6 away",
       {{1e6, 2e6, 3e6},
        {1e6 + 0.1, 2e6 + 0.2, 3e6 + 0.3},
        {1e6 + 0.3, 2e6 + 0.6, 3e6 + 0.9},
        {1e6 + 0.4, 2e6 + 0.8, 3e6 + 1.2}},
       line},
  };
  for (const Case& c : cases) {
    try {
      FitSphere(c.points);
      ADD_FAILURE() << c.name;
    } catch (const ENoSphere& e) {
      EXPECT_EQ(e.Message(), c.message) << c.name;
    }
  }
}

TEST(FitSphere, NoNumberBeyondTheDoubles) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<FitPoint3> square{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
  auto with = [&](FitPoint3 p) {
    std::vector<FitPoint3> points = square;
    points.push_back(p);
    return points;
  };
  EXPECT_THROW(FitSphere(with({0, 0, nan})), EInvalidOp);
  EXPECT_THROW(FitSphere(with({inf, 0, 1})), EInvalidOp);
  EXPECT_THROW(FitSphere(with({0, -inf, 1})), EInvalidOp);
  // A rim of radius 1e300 and an apex 1e291 above it: a sphere of radius 5e308.
  const std::vector<FitPoint3> flat{
      {1e300, 0, 0}, {0, 1e300, 0}, {-1e300, 0, 0}, {0, -1e300, 0}, {0, 0, 1e291}};
  EXPECT_THROW(FitSphere(flat), EOverflow);
}

TEST(SphereDeviation, SignedDistanceFromTheFittedSurface) {
  const std::vector<FitPoint3> axes{{10, 0, 0},  {-10, 0, 0}, {0, 10, 0},
                                    {0, -10, 0}, {0, 0, 10},  {0, 0, -10}};
  const SphereFitResult ball = FitSphere(axes);
  ASSERT_EQ(ball.radius, 10);
  struct Case {
    const char* name;
    FitPoint3 p;
    double deviation;
  };
  const Case cases[] = {
      {"on the surface", {6, 0, 8}, 0},     {"outside", {10.25, 0, 0}, 0.25},
      {"inside", {0, 0, -9.5}, -0.5},       {"the centre", {0, 0, 0}, -10},
      {"far out", {0, 3e8, 4e8}, 5e8 - 10},
  };
  for (const Case& c : cases) EXPECT_EQ(SphereDeviation(ball, c.p), c.deviation) << c.name;

  // A fit's rms and peak-to-valley are those of the deviations listed point by point.
  const std::vector<FitPoint3> points = OnCap({"", 5, -5, 1, 30, 120, 300, 0.01}, 3);
  const SphereFitResult fit = FitSphere(points);
  double squares = 0, low = 0, high = 0;
  for (const FitPoint3& p : points) {
    const double d = SphereDeviation(fit, p);
    squares += d * d;
    low = std::min(low, d);
    high = std::max(high, d);
  }
  EXPECT_NEAR(fit.rms, std::sqrt(squares / static_cast<double>(points.size())), 1e-15);
  EXPECT_NEAR(fit.peakToValley, high - low, 1e-15);
  EXPECT_LT(low, 0);
  EXPECT_GT(high, 0);
}

}  // namespace
}  // namespace sagitor

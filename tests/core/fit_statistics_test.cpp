// What goes with a fit: the least-squares circle to its last digits against an
// independent solution in quadruple precision, its standard uncertainties against a
// Monte Carlo simulation, the radial deviations, the arc the points span and the points
// that stand out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/reference_circle.h"

namespace sagitor {
namespace {

const double kPi = std::acos(-1.0);

std::vector<FitPoint> OnArc(int n, double r, double x0, double y0, double from, double to,
                            double noise, std::mt19937& random) {
  std::normal_distribution<double> error(0, noise > 0 ? noise : 1);
  std::vector<FitPoint> points;
  for (int i = 0; i < n; ++i) {
    const double t = from + (to - from) * i / n;
    const double radial = r + (noise > 0 ? error(random) : 0);
    points.push_back({x0 + radial * std::cos(t), y0 + radial * std::sin(t)});
  }
  return points;
}

// The least-squares circle by Gauss-Newton in quadruple precision (113-bit significand),
// from a start near it: the exact optimum of the points as given, to far below a double.
__extension__ typedef __float128 Quad;

Quad Root(Quad x) {
  Quad y = std::sqrt(static_cast<long double>(x));
  for (int i = 0; i < 3; ++i) y = (y + x / y) / 2;
  return y;
}

void Optimum(const std::vector<FitPoint>& points, Quad& a, Quad& b, Quad& r) {
  // From a start within a few units of a double, each step gains several digits.
  for (int iteration = 0; iteration < 6; ++iteration) {
    Quad m[3][4] = {};  // J^T J | -J^T d, unknowns (a, b, r)
    for (const FitPoint& p : points) {
      const Quad dx = p.x - a, dy = p.y - b, rho = Root(dx * dx + dy * dy);
      const Quad j[3] = {-dx / rho, -dy / rho, -1}, d = rho - r;
      for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) m[i][k] += j[i] * j[k];
        m[i][3] -= j[i] * d;
      }
    }
    for (int i = 0; i < 3; ++i)  // Gauss elimination; J^T J is positive definite
      for (int k = i + 1; k < 3; ++k)
        for (int c = 3; c >= i; --c) m[k][c] -= m[i][c] * m[k][i] / m[i][i];
    Quad step[3];
    for (int i = 2; i >= 0; --i) {
      step[i] = m[i][3];
      for (int k = i + 1; k < 3; ++k) step[i] -= m[i][k] * step[k];
      step[i] /= m[i][i];
    }
    a += step[0], b += step[1], r += step[2];
  }
}

TEST(FitStatistics, LeastSquaresToTheLastDigit) {
  struct Case {
    const char* name;
    int n;
    double r, x0, y0, from, to, noise;
  };
  const Case cases[] = {
      {"full circle", 200, 40, 12.5, -3, 0, 2 * kPi, 0.01},
      {"a third of a circle", 120, 400, -250, 80, 0.2, 0.2 + 2 * kPi / 3, 0.002},
      {"a bore, form error of microns", 2000, 25, 0, 0, 0, 2 * kPi, 0.0005},
      {"far from the origin", 60, 3, 1e6, 2e6, 1, 4, 0.001},
      {"twenty thousand points", 20000, 50, 1, 2, 0, 2 * kPi, 0.002},
  };
  std::mt19937 random(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<FitPoint> points = OnArc(c.n, c.r, c.x0, c.y0, c.from, c.to, c.noise, random);
    const CircleFitResult fit = FitCircle(points);
    Quad a = fit.x0, b = fit.y0, r = fit.radius;
    Optimum(points, a, b, r);
    // Within two units in the last place of the largest of the three.
    const double ulp = std::ldexp(
        1.0, std::ilogb(std::max({fit.radius, std::fabs(fit.x0), std::fabs(fit.y0)})) - 52);
    EXPECT_NEAR(fit.radius, static_cast<double>(r), 2 * ulp);
    EXPECT_NEAR(fit.x0, static_cast<double>(a), 2 * ulp);
    EXPECT_NEAR(fit.y0, static_cast<double>(b), 2 * ulp);
  }
}

TEST(FitStatistics, UncertaintyAgreesWithAMonteCarloSimulation) {
  // Points with normal radial noise on a known circle, fitted again and again: the
  // spread of the fitted radius and centre is what the covariance predicts.
  struct Case {
    const char* name;
    int n;
    double from, to;
  };
  const Case cases[] = {
      {"twenty points around", 20, 0, 2 * kPi},
      {"forty points on a third of a circle", 40, 0.5, 0.5 + 2 * kPi / 3},
  };
  constexpr int kTrials = 1000;
  const double r = 25, noise = 0.01;
  std::mt19937 random(2024);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> values[3];
    double predicted[3] = {}, correlation = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
      const std::vector<FitPoint> points = OnArc(c.n, r, 3, -1, c.from, c.to, noise, random);
      const CircleFitResult fit = FitCircle(points);
      const std::optional<CircleFitUncertainty> u = LeastSquaresUncertainty(points, fit);
      ASSERT_TRUE(u);
      EXPECT_EQ(u->degreesOfFreedom, static_cast<std::size_t>(c.n - 3));
      values[0].push_back(fit.radius);
      values[1].push_back(fit.x0);
      values[2].push_back(fit.y0);
      // u^2 is s^2 (J^T J)^-1, so its mean is the variance the simulation shows.
      predicted[0] += u->radius * u->radius / kTrials;
      predicted[1] += u->x0 * u->x0 / kTrials;
      predicted[2] += u->y0 * u->y0 / kTrials;
      correlation += u->covariance[0][2] / (u->radius * u->y0) / kTrials;
    }
    double mean[3], sd[3];
    for (int k = 0; k < 3; ++k) {
      mean[k] = 0;
      for (double v : values[k]) mean[k] += v / kTrials;
      double sum = 0;
      for (double v : values[k]) sum += (v - mean[k]) * (v - mean[k]);
      sd[k] = std::sqrt(sum / (kTrials - 1));
      // A standard deviation from 1000 trials is good to about 2.2 %.
      EXPECT_NEAR(sd[k] / std::sqrt(predicted[k]), 1, 0.1) << k;
    }
    double ry = 0;
    for (std::size_t i = 0; i < kTrials; ++i)
      ry += (values[0][i] - mean[0]) * (values[2][i] - mean[2]) / ((kTrials - 1) * sd[0] * sd[2]);
    EXPECT_NEAR(ry, correlation, 0.1);
  }
  std::mt19937 once(1);
  EXPECT_FALSE(
      LeastSquaresUncertainty({{0, 1}, {1, 0}, {0, -1}}, FitCircle({{0, 1}, {1, 0}, {0, -1}})));
  const std::vector<FitPoint> exact = OnArc(12, 5, 0, 0, 0, 2 * kPi, 0, once);
  const std::optional<CircleFitUncertainty> none = LeastSquaresUncertainty(exact, FitCircle(exact));
  ASSERT_TRUE(none);
  EXPECT_LT(none->radius, 1e-14);
}

TEST(FitStatistics, RadialDeviations) {
  // Points on two concentric circles: the zone's deviations are plus and minus half the
  // gap, each point's sign telling on which circle it lies.
  std::vector<FitPoint> points;
  for (int i = 0; i < 8; ++i) {
    const double t = 2 * kPi * i / 8 + 0.2;
    const double radius = i % 2 ? 9.9 : 10;
    points.push_back({1 + radius * std::cos(t), 2 + radius * std::sin(t)});
  }
  const ReferenceCircleResult mz = FitReferenceCircle(points, ReferenceCircle::MinimumZone);
  const std::vector<double> deviations = RadialDeviations(points, mz.circle);
  ASSERT_EQ(deviations.size(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i)
    EXPECT_NEAR(deviations[i], i % 2 ? -0.05 : 0.05, 1e-13) << i;
  EXPECT_TRUE(RadialDeviations({}, mz.circle).empty());
}

TEST(FitStatistics, ArcSpan) {
  struct Case {
    const char* name;
    std::vector<double> degrees;  // directions of the points from the centre
    double span;
  };
  std::vector<double> everyDegree;
  for (int i = 0; i < 360; ++i) everyDegree.push_back(i);
  const Case cases[] = {
      {"a full circle, a degree apart", everyDegree, 359},
      {"a half circle", {0, 45, 90, 135, 180}, 180},
      {"across the negative axis", {170, 180, 190, -170}, 20},
      {"over the start of the turn", {350, 355, 0, 5, 10}, 20},
      {"three points", {0, 120, 240}, 240},
      {"twice the same direction", {30, 30}, 0},
      {"one point", {77}, 0},
      {"none", {}, 0},
  };
  for (const Case& c : cases) {
    std::vector<FitPoint> points;
    for (double d : c.degrees)
      points.push_back({5 + 3 * std::cos(d * kPi / 180), -1 + 3 * std::sin(d * kPi / 180)});
    EXPECT_NEAR(ArcSpan(points, 5, -1) * 180 / kPi, c.span, 1e-9) << c.name;
  }
  // A point at the centre has no direction.
  EXPECT_NEAR(ArcSpan({{5, -1}, {8, -1}, {5, 2}}, 5, -1), kPi / 2, 1e-12);
}

TEST(FitStatistics, OutlyingPoints) {
  // 360 points on a circle of radius 30 with uniform noise, which stays within 1.8 times
  // its RMS; some points moved 20 noise widths out or in.
  struct Case {
    const char* name;
    std::vector<std::size_t> spikes;
    double noise;
  };
  const Case cases[] = {
      {"a noisy profile", {}, 0.001},
      {"two spikes", {17, 250}, 0.001},
      {"a spike on a perfect circle", {100}, 0},
  };
  for (const Case& c : cases) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> error(-c.noise, c.noise);
    std::vector<FitPoint> points;
    for (int i = 0; i < 360; ++i) {
      double radial = 30 + error(random);
      for (std::size_t k = 0; k < c.spikes.size(); ++k)
        if (c.spikes[k] == static_cast<std::size_t>(i)) radial += (k % 2 ? -20 : 20) * 0.001;
      points.push_back(
          {1 + radial * std::cos(i * kPi / 180), 1 + radial * std::sin(i * kPi / 180)});
    }
    EXPECT_EQ(OutlyingPoints(points, FitCircle(points)), c.spikes) << c.name;
  }
}

}  // namespace
}  // namespace sagitor

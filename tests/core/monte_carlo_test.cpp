#include "core/monte_carlo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/coverage.h"

namespace sagitor {
namespace {

constexpr auto Ext = MeasurementType::External;
const Real kP = CoverageProbability(2);

Model GaugeModel(std::vector<double> readings, Real resolution, Real uBall = 0,
                 Real uDisplacement = 0) {
  Statements st;
  st.resolution = resolution;
  st.uBall = uBall;
  st.uDisplacement = uDisplacement;
  return RadiusModel({GaugeSize::Spacing, 50, 2, 0}, Ext, readings, st);
}

// The gauge formula in closed form for spacing 50 and 2 mm balls, external.
double Radius(double s) { return 312.5 / s + s / 2 - 1; }

TEST(MonteCarlo, SameSeedSameResult) {
  const Model model = GaugeModel({0.347}, 0.0005L, 0.001L);
  MonteCarloOptions options;
  options.trials = 50000;
  const MonteCarloResult a = PropagateDistributions(model, kP, options);
  const MonteCarloResult b = PropagateDistributions(model, kP, options);
  EXPECT_EQ(a.trials, 50000u);
  EXPECT_EQ(*a.estimate, *b.estimate);
  EXPECT_EQ(*a.u, *b.u);
  EXPECT_EQ(a.low, b.low);
  EXPECT_EQ(a.high, b.high);
  options.seed = 2;
  const MonteCarloResult c = PropagateDistributions(model, kP, options);
  EXPECT_NE(a.low, c.low);
  EXPECT_NEAR(*a.u, *c.u, 0.02 * *a.u);
}

// A reading of 0.01 read to 0.005: the displacement is uniform on 0.005 .. 0.015 and the
// radius 312.5 / s + s / 2 - 1 is far from linear. Its moments and quantiles are known in
// closed form.
TEST(MonteCarlo, NearZeroReadingIsSkewed) {
  const double a = 0.005, b = 0.015, k = 312.5;
  const double inverse = std::log(b / a) / (b - a);  // E[1/s]
  const double mean = k * inverse + (a + b) / 4 - 1;
  const double variance = k * k * (1 / (a * b) - inverse * inverse) + (b - a) * (b - a) / 48 +
                          k * (1 - inverse * (a + b) / 2);
  const double low = Radius(a + (b - a) * static_cast<double>(1 + kP) / 2);
  const double high = Radius(a + (b - a) * static_cast<double>(1 - kP) / 2);

  MonteCarloOptions options;
  options.tolerance = 50;
  const MonteCarloResult r = PropagateDistributions(GaugeModel({0.01}, 0.005L), kP, options);
  EXPECT_TRUE(r.converged);
  EXPECT_EQ(r.beyondTrials, 0u);
  // Each within twice the tolerance: the adaptive stop leaves a standard deviation of a
  // quarter of that.
  EXPECT_NEAR(*r.estimate, mean, 100);
  EXPECT_NEAR(*r.u, std::sqrt(variance), 100);
  EXPECT_NEAR(r.low, low, 100);
  EXPECT_NEAR(r.high, high, 100);
  // About the gauge's radius 31249.005 the interval runs from -10095.8 to +28530.0.
  EXPECT_GT(r.high - 31249.005, 2.5 * (31249.005 - r.low));
}

// A reading of 0.003 read to 0.005: a fifth of the displacements are zero or negative, the
// surface flat or curved the other way. The interval reaches a flat surface; the radius
// has no mean or standard deviation.
TEST(MonteCarlo, ReadingThatMayBeFlat) {
  const MonteCarloResult r = PropagateDistributions(GaugeModel({0.003}, 0.005L), kP);
  EXPECT_FALSE(r.estimate.has_value());
  EXPECT_FALSE(r.u.has_value());
  EXPECT_TRUE(std::isinf(r.high) && r.high > 0);
  EXPECT_NEAR(static_cast<double>(r.beyondTrials) / static_cast<double>(r.trials), 0.2, 0.01);
  EXPECT_NEAR(r.low, Radius(0.008 - 0.01 * static_cast<double>(1 - kP) / 2), 100);
  // The same reading negative: the interval reaches the flat from the other side.
  EXPECT_TRUE(std::isinf(PropagateDistributions(GaugeModel({-0.003}, 0.005L), kP).low));
}

// Repeated readings enter as a t-distribution with n - 1 degrees of freedom: with nothing
// else, the interval is the first-order u times t_p(n - 1) (2.87 for n = 5).
TEST(MonteCarlo, RepeatedReadingsFollowStudentsT) {
  MonteCarloOptions options;
  options.trials = 400000;
  const Model five = GaugeModel({0.347, 0.348, 0.346, 0.3472, 0.3468}, 0);
  const FirstOrderResult first = EvaluateFirstOrder(five, 2, ".");
  const MonteCarloResult r = PropagateDistributions(five, kP, options);
  EXPECT_NEAR((r.high - r.low) / 2 / first.u, 2.87, 0.03);
  // The t-distribution's standard deviation is sqrt(nu / (nu - 2)) times its scale.
  EXPECT_NEAR(*r.u / first.u, std::sqrt(2.0), 0.05);
  // Two degrees of freedom leave no variance, one no mean (readings far from a flat, so
  // that no trial of the long tails passes through it).
  options.trials = 20000;
  const MonteCarloResult three =
      PropagateDistributions(GaugeModel({4.999, 5, 5.001}, 0), kP, options);
  EXPECT_EQ(three.beyondTrials, 0u);
  EXPECT_TRUE(three.estimate.has_value());
  EXPECT_FALSE(three.u.has_value());
  const MonteCarloResult two = PropagateDistributions(GaugeModel({4.999, 5.001}, 0), kP, options);
  EXPECT_FALSE(two.estimate.has_value());
  EXPECT_TRUE(std::isfinite(two.low) && std::isfinite(two.high));
}

TEST(MonteCarlo, TrialCounts) {
  const Model model = GaugeModel({0.347}, 0.0005L);
  MonteCarloOptions options;
  options.trials = 25000;  // whole batches
  EXPECT_EQ(PropagateDistributions(model, kP, options).trials, 30000u);
  options.trials = 0;
  options.tolerance = 1e-9L;
  options.maxTrials = 40000;
  const MonteCarloResult capped = PropagateDistributions(model, kP, options);
  EXPECT_EQ(capped.trials, 40000u);
  EXPECT_FALSE(capped.converged);
}

struct ValidationCase {
  const char* name;
  Model model;
  bool uAgrees;
  bool intervalAgrees;
  void (*more)(const CheckedUncertainty&);
};

// JCGM 101's validation of the first-order result to the two digits printed.
TEST(CheckFirstOrder, AgreesWhereTheModelIsLinearAndNormal) {
  const ValidationCase cases[] = {
      {"ball certificate: linear and normal", GaugeModel({0.347}, 0, 0.01L), true, true, nullptr},
      {"indicator certificate: near linear, normal", GaugeModel({0.347}, 0, 0, 0.0004L), true, true,
       nullptr},
      // The radius is close to uniform: its 95.45 % interval is 0.9545 of the half-width
      // |dR/ds| a, 1.24, not 2 u = 1.50.
      {"resolution alone: rectangular", GaugeModel({0.347}, 0.0005L), true, false,
       [](const CheckedUncertainty& c) {
         const double half = (312.5 / (0.347 * 0.347) - 0.5) * 0.0005 * static_cast<double>(kP);
         EXPECT_NEAR(c.validation.halfWidth, half, 0.005);
         EXPECT_EQ(RoundedUp(c.validation.halfWidth), 1.3);
         EXPECT_EQ(RoundedUp(c.firstOrder.expanded), 1.5);
       }},
      {"near zero: skewed", GaugeModel({0.01}, 0.005L), false, false,
       [](const CheckedUncertainty& c) {
         EXPECT_GT(c.validation.above, 2.5 * c.validation.below);
       }},
      {"may be flat", GaugeModel({0.003}, 0.005L), false, false,
       [](const CheckedUncertainty& c) { EXPECT_TRUE(std::isinf(c.validation.halfWidth)); }},
  };
  MonteCarloOptions options;
  options.maxTrials = 500000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CheckedUncertainty checked = CheckFirstOrder(c.model, 2, ".", options);
    EXPECT_EQ(checked.validation.uAgrees, c.uAgrees);
    EXPECT_EQ(checked.validation.intervalAgrees, c.intervalAgrees);
    EXPECT_EQ(checked.validation.tolerance, NumericalTolerance(checked.firstOrder.u));
    if (c.more) c.more(checked);
  }
}

TEST(CheckFirstOrder, CalibrationOnAMaster) {
  Statements st;
  st.uMasterRadius = 0.0005L;  // the master's U = 0.001 at k = 2
  st.ballTolerance = 0.0005L;
  st.uDisplacement = 0.0003L;
  const double readings[] = {0.347, 0.3472, 0.3469, 0.3471, 0.347, 0.3468, 0.3471, 0.347};
  const Model model = CalibrationModel({GaugeSize::Spacing, 0, 2, 0}, 900, Ext, readings, st);
  const CheckedUncertainty checked = CheckFirstOrder(model, 2, ".");
  const double s = MeanDisplacement(readings, 0);
  EXPECT_NEAR(checked.firstOrder.estimate, 2 * std::sqrt(s * (2 * 901 - s)), 1e-12);
  EXPECT_TRUE(checked.validation.uAgrees);
  EXPECT_GT(checked.firstOrder.dof, 7);
}

}  // namespace
}  // namespace sagitor

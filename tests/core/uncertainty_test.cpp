/*
 * Checks the first-order uncertainty of the radius and calibration models against independent
 * computations. These are a midpoint-rule standard deviation of the gauge formula over the dial's
 * interval, and a seeded Monte Carlo sample of the shown formulas under the stated distributions.
 * Further tests cover the mean and repeatability of repeated readings, effective degrees of
 * freedom, Student coverage factors against a two-decimal table, and how printed uncertainties
 * round up. The sampling helpers draw each input straight from the Statements fields, not from the
 * model's components, so agreement does not rest on how the model builds its budget.
 */
#include "core/uncertainty.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/coverage.h"
#include "core/number_text.h"

namespace sagitor {
namespace {

constexpr auto Ext = MeasurementType::External;
constexpr auto Int = MeasurementType::Internal;

// The line: spacing 50, ball 2, reading 0.347 read to the default half digit.
TEST(FirstOrder, DialReadToItsLastDigit) {
  Statements st;
  // Half the last digit of 0.001: the true displacement is taken as uniform over 0.3465 .. 0.3475.
  st.resolution = 0.0005L;
  const double reading[] = {0.347};
  const FirstOrderResult r =
      EvaluateFirstOrder(RadiusModel({GaugeSize::Spacing, 50, 2, 0}, Ext, reading, st), 2, ".");
  EXPECT_EQ(RealToText(r.estimate, "."), "899.749868876081");
  EXPECT_EQ(RoundedUp(r.u), 0.75);
  EXPECT_EQ(RoundedUp(r.expanded), 1.5);
  EXPECT_EQ(r.k, 2);
  // Only the rectangular resolution term enters, and a rectangular term alone has infinite degrees
  // of freedom, as the budget test below also shows.
  EXPECT_TRUE(std::isinf(r.dof));
  // Independently: the standard deviation of the gauge formula itself over the dial's
  // interval 0.3465 .. 0.3475, a uniform distribution, by the midpoint rule.
  const int n = 20000;
  long double sum = 0, squares = 0;
  for (int i = 0; i < n; ++i) {
    // Centre of each of n cells of width 0.001 / n; for i = 0 this is 0.346500025.
    const double s = 0.3465 + 0.001 * (i + 0.5) / n;
    const long double radius = GaugeRadius(50, 2, s, Ext);
    sum += radius;
    squares += radius * radius;
  }
  const long double mean = sum / n;
  // Population variance as E[R^2] - mean^2, summed in long double to limit cancellation; 1e-4
  // relative leaves room for the linearisation's error.
  EXPECT_NEAR(r.u, static_cast<double>(std::sqrt(squares / n - mean * mean)), 1e-4 * r.u);
}

// What the user states, drawn as the statements say (independently of the model's own
// components), for a Monte Carlo sample of the formulas the program shows.
struct CrossCheckCase {
  const char* name;
  Measurand measurand;
  Gauge gauge;
  // Used only when the measurand is Size.
  double master;  // calibration only
  MeasurementType type;
  std::vector<double> readings;
  Statements st;
};

// One draw of the result: rect(a) is uniform on [-a, a], normal(u) is N(0, u), and a zero
// statement of 0 leaves its input fixed.
double SampleResult(const CrossCheckCase& c, std::mt19937_64& engine) {
  const auto rect = [&](long double a) {
    return static_cast<double>(a) * std::uniform_real_distribution<double>(-1, 1)(engine);
  };
  const auto normal = [&](long double u) {
    return static_cast<double>(u) * std::normal_distribution<double>(0, 1)(engine);
  };
  // The gauge's zero is subtracted from the first reading, and reading it adds its own rectangular
  // term beside the reading's resolution.
  const double s = c.readings[0] - c.gauge.zero + rect(c.st.resolution) +
                   rect(c.st.zeroResolution) + normal(c.st.uDisplacement);
  const long double ball = c.gauge.ball + rect(c.st.ballTolerance) + normal(c.st.uBall);
  // A radius perturbs the gauge size; a calibration instead perturbs the master's radius and
  // solves for the size.
  if (c.measurand == Measurand::Radius) {
    const double size = c.gauge.size + rect(c.st.sizeTolerance) + normal(c.st.uSize);
    return SpherometerRadius({c.gauge.kind, size, ball, 0}, s, c.type);
  }
  return CalibratedSize(c.gauge.kind, ball, c.master + normal(c.st.uMasterRadius), s, c.type, ".");
}

// Positional builder; the last two default to 0 so most cases pass six values.
Statements Stated(long double resolution, long double sizeTolerance, long double ballTolerance,
                  long double uDisplacement, long double uSize, long double uBall,
                  long double uMaster = 0, long double zeroResolution = 0) {
  Statements st;
  st.resolution = resolution;
  st.sizeTolerance = sizeTolerance;
  st.ballTolerance = ballTolerance;
  st.uDisplacement = uDisplacement;
  st.uSize = uSize;
  st.uBall = uBall;
  st.uMasterRadius = uMaster;
  st.zeroResolution = zeroResolution;
  return st;
}

// The law of propagation against the spread of the formulas under the stated
// distributions, on ordinary readings where the model is close to linear.
TEST(FirstOrder, AgreesWithASampleOfTheFormulas) {
  const auto R = Measurand::Radius;
  const auto S = Measurand::Size;
  const CrossCheckCase cases[] = {
      {"resolution alone",
       R,
       {GaugeSize::Spacing, 50, 2, 0},
       0,
       Ext,
       {0.347},
       Stated(0.0005L, 0, 0, 0, 0, 0)},
      {"spacing tolerance, ball certificate",
       R,
       {GaugeSize::Spacing, 50, 2, 0},
       0,
       Ext,
       {0.347},
       Stated(0.0005L, 0.01L, 0, 0, 0, 0.001L)},
      {"indicator certificate, internal",
       R,
       {GaugeSize::Spacing, 63.5, 3.175L, 0},
       0,
       Int,
       {1.2},
       Stated(0, 0, 0.002L, 0.0004L, 0.003L, 0)},
      {"negative displacement",
       R,
       {GaugeSize::Spacing, 40, 2, 0},
       0,
       Int,
       {-0.5},
       Stated(0.0005L, 0.005L, 0.001L, 0, 0, 0)},
      {"three legs",
       R,
       {GaugeSize::LegCircle, 40, 3, 0},
       0,
       Int,
       {0.5},
       Stated(0.0005L, 0.005L, 0, 0.0002L, 0, 0)},
      {"tripod",
       R,
       {GaugeSize::LegSpacing, 86.6, 3, 0},
       0,
       Ext,
       {0.8},
       Stated(0.00005L, 0.01L, 0.002L, 0.0002L, 0, 0)},
      {"with a zero",
       R,
       {GaugeSize::Spacing, 50, 2, 0.012},
       0,
       Ext,
       {0.359},
       Stated(0.0005L, 0, 0, 0, 0, 0, 0, 0.0005L)},
      {"calibration on a ring",
       S,
       {GaugeSize::Spacing, 0, 2, 0},
       900,
       Int,
       {0.347},
       Stated(0.0005L, 0, 0, 0, 0, 0, 0.5L)},
      {"calibration of three legs on a sphere",
       S,
       {GaugeSize::LegCircle, 0, 3, 0},
       250,
       Ext,
       {0.8},
       Stated(0.00005L, 0, 0.001L, 0.0001L, 0, 0, 0.05L)},
      {"calibration of a tripod",
       S,
       {GaugeSize::LegSpacing, 0, 1, 0},
       25,
       Int,
       {10},
       Stated(0.005L, 0, 0.04L, 0, 0, 0, 0.01L)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Model model = c.measurand == Measurand::Radius
                            ? RadiusModel(c.gauge, c.type, c.readings, c.st)
                            : CalibrationModel(c.gauge, c.master, c.type, c.readings, c.st);
    const FirstOrderResult r = EvaluateFirstOrder(model, 2, ".");
    // The fixed seed makes each case's sample reproducible; with 40000 draws the spread's relative
    // standard error is about 1 / sqrt(80000) = 0.35 %, well inside the 1.5 % allowed.
    std::mt19937_64 engine(7);
    const int n = 40000;
    long double sum = 0, squares = 0;
    for (int i = 0; i < n; ++i) {
      const long double y = SampleResult(c, engine);
      sum += y;
      squares += y * y;
    }
    const long double mean = sum / n;
    // Sample standard deviation with n - 1 in the divisor, from the running sums.
    const auto spread = static_cast<double>(std::sqrt((squares - n * mean * mean) / (n - 1)));
    EXPECT_NEAR(r.u, spread, 0.015 * spread);
    // With one reading every budget has infinite degrees of freedom, so k = 2 stays exactly 2.
    EXPECT_NEAR(r.expanded, 2 * r.u, 1e-15 * r.u);
  }
}

TEST(FirstOrder, RepeatedReadingsAndDegreesOfFreedom) {
  const double readings[] = {0.346, 0.347, 0.348};
  EXPECT_DOUBLE_EQ(MeanDisplacement(readings, 0), 0.347);
  // The zero is taken off the mean: 0.347 - 0.012 = 0.335.
  EXPECT_DOUBLE_EQ(MeanDisplacement(readings, 0.012), 0.335);
  // s = 0.001, so s / sqrt 3.
  EXPECT_NEAR(static_cast<double>(RepeatabilityOfMean(readings)), 0.001 / std::sqrt(3.0), 1e-15);
  const Gauge gauge{GaugeSize::Spacing, 50, 2, 0};
  // Type A alone: n - 1 degrees of freedom.
  EXPECT_NEAR(
      static_cast<double>(EvaluateFirstOrder(RadiusModel(gauge, Ext, readings, {}), 2, ".").dof), 2,
      1e-12);
  // With the resolution on the same input, u_B = u_A / 2:
  // nu = 2 (u_A^2 + u_B^2)^2 / u_A^4 = 2 * 1.25^2 = 3.125.
  Statements st;
  st.resolution = 0.0005L;
  EXPECT_NEAR(
      static_cast<double>(EvaluateFirstOrder(RadiusModel(gauge, Ext, readings, st), 2, ".").dof),
      3.125, 1e-12);
  // One reading has no Type A component.
  const double one[] = {0.347};
  EXPECT_EQ(RepeatabilityOfMean(one), 0);
  // Equal contributions, one Student-t term with 4 degrees of freedom and one rectangular:
  // Welch-Satterthwaite gives (1 + 1)^2 / (1^2 / 4) = 16, the rectangular term adding nothing to
  // the denominator.
  const Contribution budget[] = {
      {{Input::Displacement, Source::Repeatability, Distribution::StudentT, 1, 4}, 1, 1},
      {{Input::Size, Source::Tolerance, Distribution::Rectangular, 1}, 1, 1}};
  EXPECT_EQ(EffectiveDegreesOfFreedom(budget), 16);
  // The rectangular term alone leaves the denominator at zero, hence infinity.
  EXPECT_TRUE(std::isinf(EffectiveDegreesOfFreedom(std::span(budget).subspan(1))));
}

TEST(FirstOrder, ZeroSpacingLeavesTheBallAlone) {
  Statements st;
  st.resolution = 0.0005L;
  st.ballTolerance = 0.01L;
  const double reading[] = {5};
  const FirstOrderResult r =
      EvaluateFirstOrder(RadiusModel({GaugeSize::Spacing, 0, 3, 0}, Int, reading, st), 2, ".");
  // With zero spacing the result is half the ball, 3 / 2, and the displacement drops out, so the
  // resolution adds nothing.
  EXPECT_EQ(r.estimate, 1.5);
  // Ball tolerance 0.01 gives u = 0.01 / sqrt 3, halved by the sensitivity of 1/2.
  EXPECT_NEAR(r.u, 0.005 / std::sqrt(3.0), 1e-17);
}

TEST(Coverage, StudentFactorsOfTheUsualTable) {
  // Two-decimal factors t_p(nu) as the usual tables print them.
  const struct {
    double p, nu, t;
  } cases[] = {{0.9545, 1, 13.97}, {0.9545, 2, 4.53},  {0.9545, 3, 3.31},  {0.9545, 4, 2.87},
               {0.9545, 5, 2.65},  {0.9545, 10, 2.28}, {0.9545, 20, 2.13}, {0.9545, 50, 2.05},
               {0.95, 1, 12.71},   {0.95, 2, 4.30},    {0.95, 10, 2.23},   {0.99, 1, 63.66},
               {0.99, 5, 4.03},    {0.6827, 1, 1.84},  {0.6827, 10, 1.05}};
  // 0.005 is half the table's last decimal.
  for (const auto& c : cases)
    EXPECT_NEAR(static_cast<double>(StudentCoverageFactor(c.p, c.nu)), c.t, 0.005)
        << c.p << " " << c.nu;
  const long double inf = std::numeric_limits<long double>::infinity();
  // CoverageProbability(2) is the normal probability within two standard deviations, so infinite
  // degrees of freedom give back exactly 2.
  EXPECT_NEAR(static_cast<double>(StudentCoverageFactor(CoverageProbability(2), inf)), 2, 1e-15);
  EXPECT_NEAR(static_cast<double>(StudentCoverageFactor(0.95L, inf)), 1.959964, 1e-6);
  // A million degrees of freedom sit just above the normal quantile 1.959964.
  EXPECT_NEAR(static_cast<double>(StudentCoverageFactor(0.95L, 1e6)), 1.959966, 1e-6);
  EXPECT_NEAR(static_cast<double>(CoverageProbability(1)), 0.682689, 1e-6);
  EXPECT_NEAR(static_cast<double>(CoverageProbability(2)), 0.954500, 1e-6);
  EXPECT_NEAR(static_cast<double>(CoverageProbability(3)), 0.997300, 1e-6);
}

// Uncertainties round up to two significant digits, judged on the 15 significant digits a double
// shows.
TEST(Coverage, PrintedDigitsRoundUp) {
  const struct {
    double u;
    double printed;
    const char* text;
  } cases[] = {
      {0.7490602863, 0.75, "0.75"},
      {1.498120573, 1.5, "1.5"},
      {0.75, 0.75, "0.75"},  // a two-digit value stays
      {0.01, 0.01, "0.01"},  // the double above 0.01 is 0.01 as shown
      {0.7500000001, 0.76, "0.76"},
      {0.750000000000006, 0.76, "0.76"},   // the 15th digit counts
      {0.7500000000000004, 0.75, "0.75"},  // beyond the 15 shown does not
      {9.91, 10, "10"},
      {99.01, 100, "100"},
      {9021.096513, 9100, "9100"},
      {18042.19303, 19000, "19000"},
      {1.2e-7, 1.2e-7, "1.2E-7"},
      {3, 3, "3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundedUp(c.u), c.printed) << c.u;
    EXPECT_EQ(RealToText(RoundedUp(c.u), "."), c.text) << c.u;
  }
  EXPECT_EQ(RoundedUp(0), 0);
  // 1.795e308 rounds up to 1.8e308, which is above the largest double.
  EXPECT_THROW(RoundedUp(1.795e308), EOverflow);

  const struct {
    double u, tolerance;
  } tolerances[] = {{0.749, 0.005}, {16000, 500}, {0.996, 0.05}, {1, 0.05}, {9.4e-6, 5e-8}};
  for (const auto& t : tolerances) EXPECT_EQ(NumericalTolerance(t.u), t.tolerance) << t.u;
  // With one significant digit 0.749 rounds up to 0.8, whose unit 0.1 halves to 0.05.
  EXPECT_EQ(NumericalTolerance(0.749, 1), 0.05);
  EXPECT_EQ(NumericalTolerance(0), 0);
}

}  // namespace
}  // namespace sagitor

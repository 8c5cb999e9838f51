// The statement made of a checked uncertainty: when the first order's stands, what the
// Monte Carlo's says instead, and the texts of both.
#include "core/uncertainty_statement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/coverage.h"

namespace sagitor {
namespace {

constexpr auto Ext = MeasurementType::External;
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kP = static_cast<double>(CoverageProbability(2));

Model GaugeModel(std::vector<double> readings, Real resolution) {
  Statements st;
  st.resolution = resolution;
  return RadiusModel({GaugeSize::Spacing, 50, 2, 0}, Ext, readings, st);
}

// The gauge formula in closed form for spacing 50 and 2 mm balls, external: decreasing in
// s below the half circle, so a uniform s +- a has the interval ends R(s + p a), R(s - p a).
double Radius(double s) { return 312.5 / s + s / 2 - 1; }

struct StateCase {
  const char* name;
  Model model;
  bool firstOrder;
  bool uFromMonteCarlo;
  double printedU;  // RoundedUp of the stated u, or 0 to leave it
  double printedExpanded;
  double below, above;  // the interval's ends about the radius, in closed form (0: not known)
};

TEST(StateUncertainty, FirstOrderWhereItHoldsMonteCarloWhereNot) {
  const double a = 0.005, s = 0.01;
  const StateCase cases[] = {
      // Close to rectangular: +-2u is wider than the 95.45 % interval, and stays.
      {"one reading read to its digit", GaugeModel({0.347}, 0.0005L), true, false, 0.75, 1.5,
       Radius(0.347) - Radius(0.347 + kP * 0.0005), Radius(0.347 - kP * 0.0005) - Radius(0.347)},
      // 0.01 read to 0.005: -10096/+28531 about 31249.005; U is the larger side.
      {"near a flat: lopsided", GaugeModel({s}, a), false, true, 12000, 29000,
       Radius(s) - Radius(s + kP * a), Radius(s - kP * a) - Radius(s)},
      // 0.003 read to 0.005: the interval reaches a flat surface.
      {"may be flat", GaugeModel({0.003}, 0.005L), false, false, 0, kInf, 0, kInf},
      // Three readings alone: Student's t with 2 degrees of freedom has no variance, and
      // its 95.45 % quantile is 4.53, not 2.
      {"three readings", GaugeModel({0.346, 0.347, 0.348}, 0), false, false, 0, 0, 0, 0},
      // At the half circle dR/ds = 0: the first-order u is 0, the spread is second order.
      {"half circle", GaugeModel({25}, 0.0005L), false, true, 0, 0, 0, 0},
  };
  MonteCarloOptions options;
  options.maxTrials = 300000;
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CheckedUncertainty checked = CheckFirstOrder(c.model, 2, ".", options);
    const StatedUncertainty st = StateUncertainty(checked);
    EXPECT_EQ(st.firstOrder, c.firstOrder);
    EXPECT_EQ(st.uFromMonteCarlo, c.uFromMonteCarlo);
    EXPECT_EQ(st.estimate, checked.firstOrder.estimate);
    if (c.printedU != 0) {
      EXPECT_EQ(RoundedUp(st.u), c.printedU);
    }
    if (c.printedExpanded != 0) {
      EXPECT_EQ(RoundedUp(st.expanded), c.printedExpanded);
    }
    if (!st.firstOrder) {
      EXPECT_EQ(st.expanded, std::max(st.below, st.above));
    }
    if (!st.uFromMonteCarlo && !st.firstOrder) {
      EXPECT_EQ(st.u, checked.firstOrder.u);
    }
    // The Monte Carlo ends against their closed forms, within the propagation's noise.
    if (c.below != 0) {
      EXPECT_NEAR(st.below, c.below, 0.01 * c.below);
    }
    if (std::isinf(c.above)) {
      EXPECT_TRUE(std::isinf(st.above));
    } else if (c.above != 0) {
      EXPECT_NEAR(st.above, c.above, 0.01 * c.above);
    }
  }
  const StatedUncertainty three =
      StateUncertainty(CheckFirstOrder(GaugeModel({0.346, 0.347, 0.348}, 0), 2, ".", options));
  EXPECT_NEAR(three.expanded / three.firstOrderU, 4.53, 0.1);
  const StatedUncertainty half =
      StateUncertainty(CheckFirstOrder(GaugeModel({25}, 0.0005L), 2, ".", options));
  EXPECT_EQ(half.firstOrderU, 0);
  EXPECT_GT(half.u, 0);
}

TEST(UncertaintyChecker, RemembersEachModelByAllItsInputs) {
  UncertaintyChecker checker(2);
  const Model coarse = GaugeModel({0.347}, 0.0005L);
  const Model fine = GaugeModel({0.347}, 0.00005L);
  const StatedUncertainty first = checker.Check(coarse, 2, ".");
  // A model that differs in one component only, or in k, is checked for itself.
  EXPECT_EQ(RoundedUp(checker.Check(fine, 2, ".").u), 0.075);
  EXPECT_EQ(RoundedUp(checker.Check(coarse, 3, ".").expanded), 2.3);
  // Past the capacity the memory starts afresh, and gives the same statement.
  const StatedUncertainty again = checker.Check(coarse, 2, ".");
  EXPECT_EQ(again.u, first.u);
  EXPECT_EQ(again.expanded, first.expanded);
  EXPECT_EQ(again.below, first.below);
  EXPECT_THROW(checker.Check(GaugeModel({0}, 0.0005L), 2, "."), EDivByZero);
}

TEST(UncertaintyStatement, Texts) {
  StatedUncertainty first;
  first.estimate = 899.749868876081;
  first.u = 0.7490602863;
  first.expanded = 1.498120573;
  first.coverage = CoverageProbability(2);
  StatedUncertainty mc = first;
  mc.firstOrder = false;
  mc.uFromMonteCarlo = true;
  mc.u = 11107;
  mc.below = 10096.1;
  mc.above = 28526.9;
  mc.expanded = mc.above;
  StatedUncertainty flat = mc;
  flat.uFromMonteCarlo = false;
  flat.above = flat.expanded = kInf;
  StatedUncertainty negativeFlat = flat;
  negativeFlat.below = kInf;
  negativeFlat.above = 64015.7;
  StatedUncertainty beyond = mc;  // an end on the other side of the value
  beyond.below = -2.16451e-6;
  beyond.above = 0.00478377;
  StatedUncertainty size = mc;
  size.measurand = Measurand::Size;
  size.below = kInf;
  size.above = 0.0123;
  struct Case {
    const char* name;
    const StatedUncertainty* stated;
    const char* interval;
    const char* tooltip;
  };
  const Case cases[] = {
      {"first order", &first, nullptr,
       "U = 1.5 (k = 2): expanded uncertainty of the radius, U = k·u with standard "
       "uncertainty u = 0.75; displacement read to ± 0.0005"},
      {"Monte Carlo", &mc, "from 11000 below the radius to 29000 above it",
       "U = 29000 (k = 2): by a Monte Carlo propagation the 95.45 % interval runs from 11000 "
       "below the radius to 29000 above it; standard uncertainty u = 12000; displacement read "
       "to ± 0.0005"},
      {"reaching a flat", &flat, "from 11000 below the radius to a flat surface",
       "U = inf (k = 2): by a Monte Carlo propagation the 95.45 % interval runs from 11000 "
       "below the radius to a flat surface; displacement read to ± 0.0005"},
      {"reaching a flat from a negative radius", &negativeFlat,
       "from a flat surface to 65000 above the radius", nullptr},
      {"an end beyond the value", &beyond, "from 2.1E-6 above the radius to 0.0048 above it",
       nullptr},
      {"readings that give no size", &size,
       "from readings that give no size to 0.013 above the size", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.interval != nullptr) {
      EXPECT_EQ(IntervalInWords(*c.stated, "."), c.interval);
    }
    if (c.tooltip != nullptr) {
      EXPECT_EQ(UncertaintyTooltip(*c.stated, 0.0005L, "."), c.tooltip);
    }
  }
  EXPECT_EQ(UncertaintyTooltip(first, 0, ","),
            "U = 1,5 (k = 2): expanded uncertainty of the radius, U = k·u with standard "
            "uncertainty u = 0,75");
  EXPECT_EQ(IntervalInWords(size, ".", "spacing"),
            "from readings that give no spacing to 0.013 above the spacing");
  EXPECT_EQ(UncertaintyText(kInf, "."), "inf");
  EXPECT_EQ(CoveragePercent(CoverageProbability(3), ","), "99,73");
  EXPECT_EQ(RoundedDown(2.16451e-6), 2.1e-6);
  EXPECT_EQ(RoundedDown(0.75), 0.75);
  EXPECT_EQ(RoundedDown(0.7599999), 0.75);
}

}  // namespace
}  // namespace sagitor

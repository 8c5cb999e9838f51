#include "core/spherometer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/errors.h"
#include "core/number_text.h"
#include "tests/core/exact_dyadic.h"

namespace sagitor {
namespace {

using test::Dyadic;

constexpr auto Ext = MeasurementType::External;
constexpr auto Int = MeasurementType::Internal;

double Ulp(double x) {
  return std::nextafter(std::fabs(x), std::numeric_limits<double>::infinity()) - std::fabs(x);
}

double SignedBallRadius(long double d, MeasurementType type) {
  const double r = static_cast<double>(d / 2);
  return type == Ext ? -r : r;
}

struct ThreeLegCase {
  const char* name;
  double a;
  long double d;
  double s;
  MeasurementType type;
};

// The three-leg radius against Rc = (A^2 + s^2) / (2 s) and the ball correction, with the
// exact value formed without rounding. The result is within half a unit in the last place
// of the double, plus the extended-precision error of the trigonometric steps, which grows
// with q = A / s for shallow readings and with s / A for deep ones.
TEST(ThreeLegRadius, AgreesWithTheClosedFormExactly) {
  const ThreeLegCase cases[] = {
      {"long-focus mirror, internal", 50, 3, 0.625, Int},
      {"dial digits, internal", 31.7, 2.5, 0.347, Int},
      {"dial digits, external", 31.7, 2.5, 0.347, Ext},
      {"shallow, q 10^4", 50, 0, 0.005, Ext},
      {"half sphere", 10, 0, 10, Ext},
      {"beyond the half sphere", 10, 0, 20, Ext},
      {"deep, q 0.1", 5, 2, 50, Int},
      {"negative displacement, external", 40, 4, -0.5, Ext},
      {"negative displacement, internal", 40, 4, -0.5, Int},
      {"tiny instrument", 1e-3, 1e-4L, 3e-6, Int},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double r = SignedBallRadius(c.d, c.type);
    const double radius = SpherometerRadius({GaugeSize::LegCircle, c.a, c.d, 0}, c.s, c.type);
    // radius - exact = E / (2 s) with E = radius 2s - (A^2 + s^2) - r 2s.
    const Dyadic a = Dyadic::Of(c.a), s = Dyadic::Of(c.s), two = Dyadic::Of(2);
    const Dyadic twoS = two * s;
    const Dyadic e = Dyadic::Of(radius) * twoS - (a * a + s * s) - Dyadic::Of(r) * twoS;
    const long double q = std::fabs(static_cast<long double>(c.a) / c.s);
    const long double rc =
        (static_cast<long double>(c.a) * c.a + static_cast<long double>(c.s) * c.s) /
        (2 * static_cast<long double>(c.s));
    const long double allowance = std::fabs(rc) * std::ldexp(4 * q + 4 / q + 16, -64);
    const Dyadic bound = Dyadic::Of(Ulp(radius) / 2) + Dyadic::Of(allowance);
    EXPECT_LE(Compare(e.Abs(), bound * twoS.Abs()), 0) << RealToText(radius, ".");
  }
}

// A linear gauge of spacing c is the three-leg spherometer with A = c / 2, to the bit.
TEST(ThreeLegRadius, IsTheLinearGaugeWithHalfTheSpacing) {
  const struct {
    double c;
    long double d;
    double s;
  } cases[] = {
      {50, 2, 5},  {40, 4, 0.5},          {30, 5, 0.25},          {50, 0, 0.01},   {20, 0, 20},
      {50, 2, -5}, {63.5, 3.175L, 0.347}, {101.6, 6.35L, 0.0123}, {25.4, 0, 1e-5}, {7, 0.5L, 3.5},
      {0, 3, 5}};
  for (const auto& c : cases)
    for (const MeasurementType type : {Ext, Int}) {
      SCOPED_TRACE(RealToText(c.c, ".") + " " + RealToText(c.s, "."));
      EXPECT_EQ(SpherometerRadius({GaugeSize::LegCircle, c.c / 2, c.d, 0}, c.s, type),
                GaugeRadius(c.c, c.d, c.s, type));
    }
  EXPECT_THROW(SpherometerRadius({GaugeSize::LegCircle, 25, 0, 0}, 0, Ext), EDivByZero);
}

TEST(ThreeLegRadius, LegSpacingIsTheTripodsSide) {
  // An equilateral tripod of side D stands on a circle of radius D / sqrt 3, so its
  // radius is D^2 / (6 s) + s / 2 and the ball correction.
  const struct {
    double legSpacing;
    long double d;
    double s;
    MeasurementType type;
  } cases[] = {{86.6, 3, 0.5, Int}, {60, 0, 0.2, Ext}, {120, 6, -1.25, Ext}};
  for (const auto& c : cases) {
    const long double closed = static_cast<long double>(c.legSpacing) * c.legSpacing / (6 * c.s) +
                               static_cast<long double>(c.s) / 2 + SignedBallRadius(c.d, c.type);
    const double radius =
        SpherometerRadius({GaugeSize::LegSpacing, c.legSpacing, c.d, 0}, c.s, c.type);
    EXPECT_NEAR(radius, static_cast<double>(closed), 4 * Ulp(radius)) << c.legSpacing;
  }
}

TEST(Zero, IsSubtractedFromReadingsAndAddedToDisplacements) {
  const Gauge gauge{GaugeSize::Spacing, 50, 2, 0.012};
  // 0.359 on the dial less the zero 0.012 is the displacement 0.347.
  EXPECT_EQ(RealToText(SpherometerRadius(gauge, 0.359, Ext), "."), "899.749868876081");
  EXPECT_EQ(SpherometerRadius(gauge, 0.359, Ext), GaugeRadius(50, 2, 0.359 - 0.012, Ext));
  EXPECT_NEAR(SpherometerReading(gauge, 899.749868876081, Ext, "."), 0.359, 1e-15);
  // A negative zero (the plunger below the line on a flat) adds.
  EXPECT_EQ(DisplacementFromReading(0.3, -0.05), 0.35);
  // No zero leaves the reading as it is, to the bit.
  EXPECT_EQ(DisplacementFromReading(0.347, 0), 0.347);
}

struct CalibrationCase {
  const char* name;
  GaugeSize kind;
  double size;
  long double d;
  double master;
  MeasurementType type;
};

// The calibrated size makes the gauge formula give the master's radius for the reading.
TEST(CalibratedSize, RoundTripsThroughTheGaugeFormula) {
  const CalibrationCase cases[] = {
      {"ring gauge, linear", GaugeSize::Spacing, 50.0069, 2, 900, Int},
      {"master sphere, linear", GaugeSize::Spacing, 50.0069, 2, 900, Ext},
      {"ring gauge, three legs", GaugeSize::LegCircle, 31.75, 3.175L, 250, Int},
      {"optical flat-ish sphere, tripod", GaugeSize::LegSpacing, 86.6, 3, 12000, Ext},
      {"small plug, deep reading", GaugeSize::Spacing, 20, 1, 12, Ext},
      {"negative radius, negative reading", GaugeSize::Spacing, 40, 2, -500, Int},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Gauge gauge{c.kind, c.size, c.d, 0};
    const double s = SpherometerReading(gauge, c.master, c.type, ".");
    const double size = CalibratedSize(c.kind, c.d, c.master, s, c.type, ".");
    EXPECT_NEAR(size, c.size, 1e-14 * c.size);
    const double radius = SpherometerRadius({c.kind, size, c.d, 0}, s, c.type);
    EXPECT_NEAR(radius, c.master, 1e-14 * std::fabs(c.master));
  }
}

// The closed form c = 2 sqrt(s (2 Rc - s)) with the sign of the ball correction that the
// gauge formula applies: a 40 mm chord at 10 mm depth lies on a 25 mm ball-centre circle,
// which is a 26 mm ring (internal, balls inside) or a 24 mm sphere (external) with 2 mm
// balls.
TEST(CalibratedSize, IsTheInverseInClosedForm) {
  const struct {
    const char* name;
    double master;
    MeasurementType type;
  } masters[] = {{"ring", 26, Int}, {"sphere", 24, Ext}};
  for (const auto& m : masters) {
    SCOPED_TRACE(m.name);
    EXPECT_EQ(CalibratedSize(GaugeSize::Spacing, 2, m.master, 10, m.type, "."), 40);
    EXPECT_EQ(CalibratedSize(GaugeSize::LegCircle, 2, m.master, 10, m.type, "."), 20);
    EXPECT_NEAR(CalibratedSize(GaugeSize::LegSpacing, 2, m.master, 10, m.type, "."),
                20 * std::sqrt(3.0), 1e-14);
  }
  // Ordinary readings: within half a unit in the last place (and a hair) of the exact
  // root, checked as (c - h)^2 <= 4 s (2 Rc - s) <= (c + h)^2.
  const struct {
    double master;
    long double d;
    double s;
    MeasurementType type;
  } readings[] = {{900, 2, 0.347, Ext}, {250, 3.175L, 0.3, Int}, {12.7, 1, 2.9, Ext}};
  for (const auto& r : readings) {
    const double c = CalibratedSize(GaugeSize::Spacing, r.d, r.master, r.s, r.type, ".");
    const Dyadic rc = Dyadic::Of(r.master) - Dyadic::Of(SignedBallRadius(r.d, r.type));
    const Dyadic s = Dyadic::Of(r.s);
    const Dyadic square = Dyadic::Of(4) * s * (Dyadic::Of(2) * rc - s);
    const Dyadic h = Dyadic::Of(Ulp(c) / 2 * (1 + 0x1p-8));
    const Dyadic below = Dyadic::Of(c) - h, above = Dyadic::Of(c) + h;
    EXPECT_LE(Compare(below * below, square), 0) << r.master;
    EXPECT_GE(Compare(above * above, square), 0) << r.master;
  }
}

TEST(CalibratedSize, RefusesReadingsNoGaugeGives) {
  const struct {
    const char* name;
    double s;
  } cases[] = {{"flat", 0}, {"wrong sign", -0.2}, {"the full diameter", 52}, {"beyond", 60}};
  for (const auto& c : cases)
    EXPECT_THROW(CalibratedSize(GaugeSize::Spacing, 2, 25, c.s, Ext, "."), ENoSpacing) << c.name;
  try {
    CalibratedSize(GaugeSize::Spacing, 2, 25, -0.5, Int, ",");
    ADD_FAILURE() << "no error";
  } catch (const ENoSpacing& e) {
    EXPECT_EQ(e.Message(),
              "No spacing: the displacement -0,5 does not lie between 0 and 48, the diameter "
              "of the circle of the ball centres");
  }
}

TEST(Mirror, FocalRatioRoundTripsThroughTheDial) {
  // Known numbers: three legs on a 50 mm circle with 1 mm balls read 1 on a convex
  // 1250 mm face: Rc = (2500 + 1) / 2 = 1250.5, less the ball radius.
  const Gauge legs{GaugeSize::LegCircle, 50, 1, 0};
  EXPECT_EQ(SpherometerRadius(legs, 1, Ext), 1250);
  EXPECT_EQ(FocalLength(1250), 625);
  EXPECT_EQ(FocalRatio(1250, 125), 5);
  EXPECT_EQ(MirrorRadius(5, 125), 1250);
  EXPECT_EQ(MirrorReading(legs, 5, 125, Ext, "."), 1);
  EXPECT_EQ(MirrorReading({GaugeSize::Spacing, 100, 1, 0}, 5, 125, Ext, "."), 1);
  EXPECT_THROW(FocalRatio(1250, 0), EDivByZero);

  const struct {
    const char* name;
    Gauge gauge;
    MeasurementType type;
    double ratio;
    double diameter;
  } cases[] = {
      {"f/8 150 mm on three legs", {GaugeSize::LegCircle, 40, 3, 0}, Int, 8, 150},
      {"f/4.5 254 mm on a tripod", {GaugeSize::LegSpacing, 86.6, 3.175L, 0}, Int, 4.5, 254},
      {"f/10 on a linear gauge with a zero", {GaugeSize::Spacing, 50, 2, 0.021}, Int, 10, 100},
      {"fast f/1.5 lens face, external", {GaugeSize::Spacing, 30, 1, 0}, Ext, 1.5, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double reading = MirrorReading(c.gauge, c.ratio, c.diameter, c.type, ".");
    const double radius = SpherometerRadius(c.gauge, reading, c.type);
    EXPECT_NEAR(FocalRatio(radius, c.diameter), c.ratio, 1e-13 * c.ratio);
    EXPECT_NEAR(FocalLength(radius), c.ratio * c.diameter, 1e-13 * c.ratio * c.diameter);
  }
}

}  // namespace
}  // namespace sagitor

/*
 * Checks the closed-form geometry: the gauge radius from probe spacing, ball diameter and
 * displacement for external and internal measurement, the floating-point failures it raises, the
 * intersection of two lines, and the signed circle through three points. It also checks the point
 * sets with no circle and a centre beyond the double range. Each table row names itself in the
 * failure output, and results are compared exactly or as 15-digit text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "core/circle.h"
#include "core/errors.h"
#include "core/gauge_radius.h"
#include "core/number_text.h"

namespace sagitor {
namespace {

constexpr auto Ext = MeasurementType::External;
constexpr auto Int = MeasurementType::Internal;

struct GaugeCase {
  const char* name;
  double c;
  long double d;
  double s;
  MeasurementType type;
  double radius;
};

// Worked row: point probes, c = 50, s = 5 give c^2 / 8s + s / 2 = 62.5 + 2.5 = 65. Balls of 2 take
// half the diameter off the external radius (64) and add it to the internal one (66).
TEST(GaugeRadius, Lines) {
  const GaugeCase cases[] = {
      {"point probes, external", 50, 0, 5, Ext, 65},
      {"point probes, internal", 50, 0, 5, Int, 65},
      {"2 mm balls, external", 50, 2, 5, Ext, 64},
      {"2 mm balls, internal", 50, 2, 5, Int, 66},
      {"shallow, external", 40, 4, 0.5, Ext, 398.25},
      {"shallow, internal", 40, 4, 0.5, Int, 402.25},
      {"shallower, external", 30, 5, 0.25, Ext, 447.625},
      {"shallower, internal", 30, 5, 0.25, Int, 452.625},
      {"half circle", 20, 0, 10, Ext, 10},
      {"deeper than half", 20, 0, 20, Ext, 12.5},
      {"negative displacement, external", 50, 2, -5, Ext, -66},
      {"negative displacement, internal", 50, 2, -5, Int, -64},
      {"negative shallow, internal", 40, 4, -0.5, Int, -398.25},
      {"negative spacing", -50, 0, 5, Ext, 65},
      {"negative ball", 50, -2, 5, Ext, 66},
      {"zero spacing, external", 0, 3, 5, Ext, -1.5},
      {"zero spacing, internal", 0, 3, 5, Int, 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double r = GaugeRadius(c.c, c.d, c.s, c.type);
    // Equal at the 15 digits shown, and within a few units of the last place.
    EXPECT_EQ(RealToText(r, "."), RealToText(c.radius, "."));
    // A relative 1e-15 bound catches errors that the 15-digit text would round away.
    EXPECT_NEAR(r, c.radius, std::fabs(c.radius) * 1e-15);
  }
  // 2500 / 0.08 + 0.005: the half-displacement term must survive next to a radius of 31250.
  EXPECT_EQ(RealToText(GaugeRadius(50, 0, 0.01, Ext), "."), "31250.005");
}

TEST(GaugeRadius, Failures) {
  EXPECT_THROW(GaugeRadius(50, 0, 0, Ext), EDivByZero);
  EXPECT_THROW(GaugeRadius(50, 0, -0.0, Int), EDivByZero);
  // Zero spacing with zero displacement is 0 / 0, an invalid operation rather than a division by
  // zero.
  EXPECT_THROW(GaugeRadius(0, 0, 0, Ext), EInvalidOp);
  // So small a displacement that a * 2 rounds to pi itself: beta is 0.
  EXPECT_THROW(GaugeRadius(50, 0, 1e-300, Ext), EDivByZero);
  // Half the ball diameter beyond the double range.
  EXPECT_THROW(GaugeRadius(50, 1e4000L, 5, Ext), EOverflow);
  // A radius beyond the double range: about 1e600 / 8e290.
  EXPECT_THROW(GaugeRadius(1e300, 0, 1e290, Ext), EOverflow);
  try {
    GaugeRadius(0, 0, 0, Ext);
    ADD_FAILURE() << "0 / 0 raised nothing";
  } catch (const Exception& e) {
    // The message comes through the common Exception base, whatever the derived type.
    EXPECT_EQ(e.Message(), "Invalid floating point operation");
  }
  // The environment is clean again: the next computation works.
  EXPECT_EQ(GaugeRadius(50, 2, 5, Ext), 64);
}

struct LineCase {
  Real ax, ay, bx, by, cx, cy, dx, dy;
  Real x, y;
};

// Rows three and four are pairs of parallel lines; the expected point lies midway between them at
// 1e8, e.g. between y = x and y = x + 2 it is (1e8, 1e8 + 1).
TEST(LineIntersection, Cases) {
  const LineCase cases[] = {
      {2, 0, 2, 5, 0, 0, 4, 8, 2, 4},    {0, 0, 1, 1, 0, 2, 1, 3, 1e8L, 100000001},
      {1, 0, 1, 5, 3, 0, 3, 1, 2, 1e8L}, {1, 1, 3, 3, 1, 1, 5, 0, 1, 1},
      {0, 0, 4, 2, 1, 0, 1, 9, 1, 0.5L},
  };
  for (const auto& c : cases) {
    // Starting at -1 makes an output left unwritten fail the comparison.
    Real x = -1, y = -1;
    LineIntersection(c.ax, c.ay, c.bx, c.by, c.cx, c.cy, c.dx, c.dy, x, y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

struct CircleCase {
  const char* name;
  Real x1, y1, x2, y2, x3, y3;
  double radius, x0, y0;
};

// The radius is signed: (-10, 20), (0, 15), (10, 20) give centre (0, 27.5) and radius -12.5, while
// a middle point at (0, 25) gives centre (0, 12.5) and +12.5. P1 = P2 still yields a circle here.
TEST(CircleFrom3Points, Circles) {
  const CircleCase cases[] = {
      {"quarter points", 0, 10, 10, 0, 0, -10, 10, 0, 0},
      {"bulging to origin", -10, 20, 0, 15, 10, 20, -12.5, 0, 27.5},
      {"bulging away", -10, 20, 0, 25, 10, 20, 12.5, 0, 12.5},
      {"branch D", -7, 6, 0, 5, 7, 6, -25, 0, 30},
      {"branch A", -7, 6, 7, 6, 15, 10, 25, 0, 30},
      {"branch B", -15, 10, -7, 6, 7, 6, 25, 0, 30},
      {"A level", 1, 2, 3, 2, 5, 7, 3.4481879299133333, 2, 5.3},
      {"B level", 1, 2, 3, 7, 5, 7, 3.4481879299133333, 4, 3.7},
      {"P1 = P2", 0, 0, 0, 0, 4, 2, 5, 0, 5},
      {"nearly collinear", 0.1, 0.3, 0.2, 0.6, 0.3, 0.9, 2279017295168587.5, -2162065643894696.5,
       720688547964899.4},
      {"P2 at origin", -10, 20, 0, 0, 10, 20, -12.5, 0, 12.5},
      {"P1 at origin", 0, 0, 5, 5, 10, 0, 5, 5, 0},
      {"parallel sign line", -10, 0, 5, 5, 0, 10, -7.905694150420948, -2.5, 2.5},
      {"vertical sign lines", 10, -5, 0, 10, 10, 5, -10.077822185373186, 1.25, 0},
      {"genuine -50", -30, 20, 0, 10, 30, 20, -50, 0, 60},
      {"unit circle", 1, 0, 0.7071067811865476L, 0.7071067811865476L, 0, 1, 0.9999999999999999,
       1.6504267570660586E-16, 1.6501557065229377E-16},
  };
  for (const auto& c : cases) {
    // The unit-circle case passes doubles widened, as the panel does.
    const std::optional<ThreePointCircle> circle = CircleFrom3Points(
        static_cast<double>(c.x1), static_cast<double>(c.y1), static_cast<double>(c.x2),
        static_cast<double>(c.y2), static_cast<double>(c.x3), static_cast<double>(c.y3));
    ASSERT_TRUE(circle.has_value()) << c.name;
    // The radius is narrowed to double before the exact comparison; the centre is compared as
    // Real.
    EXPECT_EQ(static_cast<double>(circle->radius), c.radius) << c.name;
    EXPECT_EQ(circle->x0, c.x0) << c.name;
    EXPECT_EQ(circle->y0, c.y0) << c.name;
  }
}

// Collinear points, or P1 equal to P3, give an empty optional instead of throwing.
TEST(CircleFrom3Points, NoCircle) {
  struct NoCircleCase {
    const char* name;
    Real x1, y1, x2, y2, x3, y3;
  };
  const NoCircleCase cases[] = {
      {"on a sloping line", 0, 0, 1, 1, 2, 2},  {"on a horizontal line", 0, 5, 1, 5, 2, 5},
      {"on a vertical line", 3, 0, 3, 1, 3, 2}, {"P1 = P3", 1, 1, 2, 2, 1, 1},
      {"all three the same", 4, 4, 4, 4, 4, 4},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(CircleFrom3Points(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3).has_value()) << c.name;
}

TEST(CircleFrom3Points, CentreBeyondDoubleRangeOverflows) {
  // A centre past the double range throws EOverflow instead of returning an empty optional.
  EXPECT_THROW(CircleFrom3Points(0, 0, 1e300, 1e300, 2e300, 2.0000000000000004e300), EOverflow);
}

}  // namespace
}  // namespace sagitor

// The least-squares circle: known circles recovered from noisy points, three points as
// the three-point panel gives them, and the point sets no circle fits.
#include "core/circle_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/calculations.h"
#include "core/errors.h"

namespace sagitor {
namespace {

std::vector<FitPoint> OnArc(double x0, double y0, double r, double from, double to, int n,
                            double noise, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> error(0, noise);
  std::vector<FitPoint> points;
  for (int i = 0; i < n; ++i) {
    const double t = from + (to - from) * i / (n - 1);
    const double radial = r + (noise > 0 ? error(random) : 0);
    points.push_back({x0 + radial * std::cos(t), y0 + radial * std::sin(t)});
  }
  return points;
}

TEST(FitCircle, RecoversAKnownCircleWithinTheNoise) {
  struct Case {
    const char* name;
    double x0, y0, r, from, to;
    int n;
    double noise;
    bool wideArc;  // centre and radius themselves pinned down to within the noise
  };
  const double pi = std::acos(-1.0);
  const Case cases[] = {
      {"full circle", 12.5, -3, 40, 0, 2 * pi, 200, 0.01, true},
      {"a third of a circle", -250, 80, 400, 0.2, 0.2 + 2 * pi / 3, 120, 0.002, true},
      {"a lens: 10 degrees of a 1 m radius", 0, -1000, 1000, pi / 2 - 0.0873, pi / 2 + 0.0873, 400,
       0.0005, false},
      {"far from the origin", 1e6, 2e6, 3, 1, 4, 60, 0.001, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<FitPoint> points = OnArc(c.x0, c.y0, c.r, c.from, c.to, c.n, c.noise, 7);
    const CircleFitResult fit = FitCircle(points);
    // Over the measured arc the fitted circle stays within the noise of the true one. On a
    // short arc radius and centre move together along the arc's normal, far more than the
    // curve does, so they are held to the noise only on wide arcs.
    for (const FitPoint& p : OnArc(c.x0, c.y0, c.r, c.from, c.to, 50, 0, 1))
      EXPECT_LT(std::fabs(std::hypot(p.x - fit.x0, p.y - fit.y0) - fit.radius), c.noise);
    if (c.wideArc) {
      EXPECT_NEAR(fit.radius, c.r, c.noise);
      EXPECT_NEAR(fit.x0, c.x0, c.noise);
      EXPECT_NEAR(fit.y0, c.y0, c.noise);
    } else {
      EXPECT_NEAR(fit.radius, c.r, c.r * 1e-4);
    }
    // The RMS deviation close to the noise, the form error a few times it.
    EXPECT_NEAR(fit.rms, c.noise, c.noise * 0.2);
    EXPECT_GT(fit.peakToValley, 2 * c.noise);
    EXPECT_LT(fit.peakToValley, 10 * c.noise);
    EXPECT_EQ(fit.points, static_cast<std::size_t>(c.n));

    // Without noise the same circle, up to the rounding of the coordinates.
    const CircleFitResult exact = FitCircle(OnArc(c.x0, c.y0, c.r, c.from, c.to, c.n, 0, 7));
    const double scale = (c.r + std::fabs(c.x0) + std::fabs(c.y0)) * 1e-12;
    EXPECT_NEAR(exact.radius, c.r, scale);
    EXPECT_NEAR(exact.x0, c.x0, scale);
    EXPECT_NEAR(exact.y0, c.y0, scale);
    EXPECT_LT(exact.rms, scale);
  }
}

TEST(FitCircle, ReachesTheLeastSquaresOptimumOnAShortArc) {
  // Twelve points on 10 degrees of a circle of radius 1000, up to half a micrometre off
  // it. On so short an arc radius and centre can move far together at almost no cost in
  // the sum of squares: a fit that stops when the sum no longer falls stops 3 parts in
  // 10^11 short. The optimum was worked out by Gauss-Newton in 50-digit arithmetic from
  // the points' double values.
  const std::vector<FitPoint> points = {
      {87.189109, -3.808724},  {71.366553, -2.549843},  {55.526001, -1.542258},
      {39.671395, -0.787470},  {23.806847, -0.283173},  {7.936276, -0.031993},
      {-7.936280, -0.031493},  {-23.806853, -0.282923}, {-39.671395, -0.787470},
      {-55.525987, -1.542507}, {-71.366517, -2.550342}, {-87.189152, -3.808225},
  };
  const CircleFitResult fit = FitCircle(points);
  const double tolerance = 1e-13 * 1000;
  EXPECT_NEAR(fit.radius, 999.93068483961116, tolerance);
  EXPECT_NEAR(fit.x0, -0.0001122725088717978, tolerance);
  EXPECT_NEAR(fit.y0, -999.93062242950899, tolerance);
}

TEST(FitCircle, ReachesTheLeastSquaresOptimumOnAVeryShortArc) {
  // A 10 mm chord of a 1000 mm circle read to a micrometre: 0.6 degrees of arc, a
  // sagitta of 0.013. The sum of squares is so flat along the valley that its rounding
  // is larger than the change a step makes; a fit that compares costs without allowing
  // for that stops three parts in a million short. Optimum by Gauss-Newton in 60-digit
  // arithmetic from the points' double values.
  const std::vector<FitPoint> points = {
      {-5, 0.013}, {-4, 0.008}, {-3, 0.005}, {-2, 0.002}, {-1, 0.001}, {0, 0},
      {1, 0.001},  {2, 0.002},  {3, 0.005},  {4, 0.008},  {5, 0.013},
  };
  const CircleFitResult fit = FitCircle(points);
  const double tolerance = 1e-14 * 1000;
  EXPECT_NEAR(fit.radius, 988.48558770345457823, tolerance);
  EXPECT_NEAR(fit.x0, 0, tolerance);
  EXPECT_NEAR(fit.y0, 988.48580216499857534, tolerance);
}

TEST(FitCircle, ThreePointsAgreeWithTheThreePointPanel) {
  const RegionalNumberFormat point{".", ","};
  const std::vector<std::array<const char*, 6>> cases = {
      {"-10", "20", "0", "15", "10", "20"},
      {"1", "2", "3", "2", "5", "7"},
      {"1", "2", "3", "7", "5", "7"},
      {"-7", "6", "0", "5", "7", "6"},
      {"-30", "20", "0", "10", "30", "20"},
      {"0.1", "0.3", "0.2", "0.6", "0.3", "0.9"},
      {"1", "0", "0.7071067811865476", "0.7071067811865476", "0", "1"},
  };
  for (const auto& t : cases) {
    const std::optional<CircleResult> found =
        CircleFromTexts({t[0], t[1], t[2], t[3], t[4], t[5]}, point);
    ASSERT_TRUE(found.has_value());
    const CircleResult& panel = *found;
    std::vector<FitPoint> points;
    for (int i = 0; i < 6; i += 2)
      points.push_back({ToDouble(TextToReal(t[static_cast<std::size_t>(i)], point)),
                        ToDouble(TextToReal(t[static_cast<std::size_t>(i) + 1], point))});
    const CircleFitResult fit = FitCircle(points);
    // The fit's radius has no sign: a fit has no middle point to give one.
    EXPECT_EQ(RealToText(fit.radius, "."), RealToText(std::fabs(panel.radius), ".")) << t[0];
    EXPECT_EQ(RealToText(fit.x0, "."), RealToText(panel.x0, ".")) << t[0];
    EXPECT_EQ(RealToText(fit.y0, "."), RealToText(panel.y0, ".")) << t[0];
    // The three points lie on their circle: no deviation beyond rounding, whatever the sign.
    EXPECT_LT(fit.rms, 1e-12 * fit.radius) << t[0];
    EXPECT_LT(fit.peakToValley, 1e-12 * fit.radius) << t[0];
  }
}

TEST(FitCircle, NoCircleForALineOrTooFewPoints) {
  struct Case {
    const char* name;
    std::vector<FitPoint> points;
    const char* message;
  };
  const char* const line = "The points lie on a straight line: no circle fits them";
  const char* const few = "A circle needs at least three different points";
  const Case cases[] = {
      {"three on a line", {{0, 0}, {1, 1}, {2, 2}}, line},
      {"three on a horizontal line", {{0, 5}, {1, 5}, {2, 5}}, line},
      {"many on a line", {{0, 0}, {1, 2}, {2, 4}, {3, 6}, {4, 8}}, line},
      {"on a line up to rounding", {{0.1, 0.3}, {0.2, 0.6}, {0.3, 0.9}, {0.4, 1.2}}, line},
      {"two points", {{0, 0}, {1, 1}}, few},
      {"none", {}, few},
      {"three, two of them the same", {{0, 0}, {0, 0}, {4, 2}}, few},
      {"five, on two places", {{0, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 0}}, few},
  };
  for (const Case& c : cases) {
    try {
      FitCircle(c.points);
      ADD_FAILURE() << c.name;
    } catch (const ENoCircle& e) {
      EXPECT_EQ(e.Message(), c.message) << c.name;
    }
  }
  // Repeated points are points: four places, nine points, one circle.
  const CircleFitResult repeated =
      FitCircle({{6, 2}, {1, 7}, {-4, 2}, {1, -3}, {6, 2}, {6, 2}, {1, 7}, {1, -3}, {-4, 2}});
  EXPECT_NEAR(repeated.radius, 5, 1e-12);
  EXPECT_EQ(repeated.points, 9u);
}

}  // namespace
}  // namespace sagitor

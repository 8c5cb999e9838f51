#include "core/straightness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace sagitor {
namespace {

// Points on the circle of radius r about (0, r) over a chord of `span` about x = 0,
// rounded to `step`: a short arc whose sagitta is about span^2 / (8 r).
std::vector<FitPoint> Arc(double r, double span, int n, double step) {
  std::vector<FitPoint> points;
  for (int i = 0; i < n; ++i) {
    const double x = -span / 2 + span * i / (n - 1);
    const double y = r - std::sqrt(r * r - x * x);
    points.push_back({std::round(x / step) * step, std::round(y / step) * step});
  }
  return points;
}

TEST(StraightWithin, TheBestLineThroughEveryPointsBox) {
  struct Case {
    const char* name;
    std::vector<FitPoint> points;
    double hx, hy;
    bool straight;
  };
  const Case cases[] = {
      // On a line in their decimals, not in their doubles.
      {"decimals on a line", {{0.1, 0.3}, {0.2, 0.6}, {0.3, 0.9}}, 0.05, 0.05, true},
      {"their doubles are not", {{0.1, 0.3}, {0.2, 0.6}, {0.3, 0.9}}, 0, 0, false},
      {"far from the origin",
       {{1e6 + 0.1, 2e6 + 0.3}, {1e6 + 0.2, 2e6 + 0.6}, {1e6 + 0.3, 2e6 + 0.9}},
       0.05,
       0.05,
       true},
      {"vertical", {{5, 0}, {5.0004, 1}, {5, 2}}, 0.0005, 0.5, true},
      {"vertical, finer x", {{5, 0}, {5.0004, 1}, {5, 2}}, 0.0001, 0.5, false},
      {"one point beyond its box", {{0, 0}, {1, 0}, {2, 0.06}}, 0.005, 0.005, false},
      {"within it", {{0, 0}, {1, 0}, {2, 0.006}}, 0.005, 0.005, true},
      // The box reaches along the line's normal: a steep line takes the reach of x.
      {"steep line, coarse x", {{0, 0}, {0.3, 10}, {0, 20}}, 0.5, 0.0005, true},
      {"steep line, fine x", {{0, 0}, {0.3, 10}, {0, 20}}, 0.0005, 0.5, false},
      // A 10 mm chord of a 1000 mm radius has a sagitta of 0.0125: read to 0.001 it is a
      // circle; on a radius of 10^6 the sagitta is 0.0000125, below the digits.
      {"short arc read to its digits", Arc(1000, 10, 11, 0.001), 0.0005, 0.0005, false},
      {"flatter than its digits", Arc(1e6, 10, 11, 0.001), 0.0005, 0.0005, true},
      {"one point", {{1, 2}}, 1, 1, false},
      {"all the same", {{1, 2}, {1, 2}, {1, 2}}, 1, 1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(StraightWithin(c.points, c.hx, c.hy), c.straight) << c.name;
}

}  // namespace
}  // namespace sagitor

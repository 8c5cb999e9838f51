#include "core/flatness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace sagitor {
namespace {

// Points of the plane z = (x + 2 y) / 3 over a 6 x 6 grid of step 0.1, z rounded to
// `zStep`, all moved by `offset`.
std::vector<FitPoint3> SlantedPlane(double zStep, double offset) {
  std::vector<FitPoint3> points;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      const double x = i / 10.0, y = j / 10.0;
      points.push_back(
          {offset + x, offset + y, offset + std::round((x + 2 * y) / 3 / zStep) * zStep});
    }
  return points;
}

// Points of the cap of a sphere of radius 1000 about (0, 0, 1000) over a disc of radius
// 5 (sagitta 0.0125), z rounded to `zStep`.
std::vector<FitPoint3> ShallowCap(double zStep) {
  std::vector<FitPoint3> points;
  for (int i = -5; i <= 5; ++i)
    for (int j = -5; j <= 5; ++j) {
      if (i * i + j * j > 25) continue;
      const double z = 1000 - std::sqrt(1e6 - i * i - j * j);
      points.push_back({double(i), double(j), std::round(z / zStep) * zStep});
    }
  return points;
}

TEST(FlatWithin, TheBestPlaneThroughEveryPointsBox) {
  struct Case {
    const char* name;
    std::vector<FitPoint3> points;
    double hx, hy, hz;
    bool flat;
  };
  const Case cases[] = {
      {"a plane in its decimals", SlantedPlane(0.01, 0), 0.05, 0.05, 0.005, true},
      {"its doubles are not", SlantedPlane(0.01, 0), 0, 0, 0, false},
      {"far from the origin", SlantedPlane(0.01, 1e6), 0.05, 0.05, 0.005, true},
      // Only z is off the plane x + 2 y - 3 z = 0, by up to 0.005: the box must reach it
      // along the normal (1, 2, -3) / sqrt 14, and boxes of 0.001 do not.
      {"boxes too small for z's rounding", SlantedPlane(0.01, 0), 0.001, 0.001, 0.001, false},
      {"a shallow cap read to 0.001", ShallowCap(0.001), 0.5, 0.5, 0.0005, false},
      {"the cap read to 0.1, all z 0", ShallowCap(0.1), 0.5, 0.5, 0.05, true},
      // The best plane leans to share the step: 0.00025 from each point.
      {"a vertical plane, one x off by 0.001",
       {{5, 0, 0}, {5, 1, 0}, {5, 0, 1}, {5.001, 1, 1}},
       0.0005,
       0.5,
       0.5,
       true},
      {"every coordinate read to 0.0001",
       {{5, 0, 0}, {5, 1, 0}, {5, 0, 1}, {5.001, 1, 1}},
       0.0001,
       0.0001,
       0.0001,
       false},
      // Points on a line lie in every plane through it (boxes of 1e-9 take the rounding
      // of the plane's normal).
      {"on a line", {{0, 0, 0}, {1, 2, 3}, {2, 4, 6}, {3, 6, 9}}, 1e-9, 1e-9, 1e-9, true},
      {"two different points", {{0, 0, 0}, {1, 2, 3}, {1, 2, 3}, {0, 0, 0}}, 1, 1, 1, false},
      {"no points", {}, 1, 1, 1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(FlatWithin(c.points, c.hx, c.hy, c.hz), c.flat) << c.name;
}

}  // namespace
}  // namespace sagitor

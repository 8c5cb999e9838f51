// sagitor-calc fit --sphere: spheres from 3-D points, against constructions whose sphere
// is known: points on caps from a degree to a whole sphere, far from the origin, four
// points, and deviations of a known spread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "run_tool.h"

namespace sagitor::testing {
namespace {

struct Vec {
  double x, y, z;
};

std::string Line(const Vec& p) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.17g %.17g %.17g\n", p.x, p.y, p.z);
  return buf;
}

std::vector<double> Numbers(const std::string& line) {
  std::vector<double> values;
  const char* p = line.c_str();
  for (;;) {
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p) break;
    values.push_back(v);
    p = end;
  }
  return values;
}

// `n` points spread evenly (a Fibonacci spiral) over the cap of half-angle `degrees`
// about the unit `axis`, on the sphere of radius r about c.
std::string Cap(double degrees, Vec axis, double r, Vec c, int n) {
  const double pi = std::acos(-1.0), rim = std::cos(degrees * pi / 180);
  // Two unit vectors across the axis.
  const Vec u = std::fabs(axis.x) < 0.9 ? Vec{0, -axis.z, axis.y} : Vec{-axis.z, 0, axis.x};
  const double nu = std::hypot(u.x, u.y, u.z);
  const Vec e1{u.x / nu, u.y / nu, u.z / nu};
  const Vec e2{axis.y * e1.z - axis.z * e1.y, axis.z * e1.x - axis.x * e1.z,
               axis.x * e1.y - axis.y * e1.x};
  std::string lines;
  for (int i = 0; i < n; ++i) {
    const double h = 1 - (1 - rim) * (i + 0.5) / n;  // cos of the angle from the axis
    const double across = std::sqrt(1 - h * h), turn = i * pi * (3 - std::sqrt(5.0));
    const double a = across * std::cos(turn), b = across * std::sin(turn);
    lines += Line({c.x + r * (h * axis.x + a * e1.x + b * e2.x),
                   c.y + r * (h * axis.y + a * e1.y + b * e2.y),
                   c.z + r * (h * axis.z + a * e1.z + b * e2.z)});
  }
  return lines;
}

TEST(ToolSphere, ExactPointsOnCapsGiveTheirSphere) {
  const Vec z{0, 0, 1}, slant{1.0 / 3, 2.0 / 3, 2.0 / 3};
  const struct {
    const char* name;
    double degrees;
    Vec axis;
    double r;
    Vec c;
    int n;
  } cases[] = {
      {"a mirror's face: a cap of 1 degree", 1, z, 1600, {0, 0, -1600}, 400},
      {"a cap of 5 degrees on a slant", 5, slant, 250, {3, -4, 5}, 300},
      {"a lens: 30 degrees", 30, z, 40, {0, 0, 12}, 200},
      {"a hemisphere", 90, slant, 12.5, {1, 2, 3}, 150},
      {"a whole ball", 180, z, 10, {0, 0, 0}, 100},
      {"far from the origin", 20, slant, 25, {1e4, -2e4, 5e3}, 200},
      {"a tiny ball far out", 180, slant, 0.001, {1000, 1000, 1000}, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = RunTool({"fit", "--sphere"}, Cap(c.degrees, c.axis, c.r, c.c, c.n));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<double> f = Numbers(run.out);
    ASSERT_EQ(f.size(), 7u) << run.out;
    // The coordinates carry 17 digits; a shallow cap magnifies their rounding by about the
    // inverse square of its angle.
    const double tolerance = 1e-9 * c.r + 1e-13 * std::fabs(c.c.x);
    EXPECT_NEAR(f[0], c.r, tolerance);
    EXPECT_NEAR(f[1], c.c.x, tolerance);
    EXPECT_NEAR(f[2], c.c.y, tolerance);
    EXPECT_NEAR(f[3], c.c.z, tolerance);
    EXPECT_LT(f[4], tolerance);
    EXPECT_LT(f[5], 4 * tolerance);
    EXPECT_EQ(f[6], c.n);
  }
}

// Four points give the sphere through them, whichever four.
TEST(ToolSphere, FourPointsGiveTheSphereThroughThem) {
  const struct {
    const char* name;
    std::string points;
    Vec c;
    double r;
  } cases[] = {
      {"on the axes of the centre", "1 2 8\n1 2 -2\n6 2 3\n1 7 3\n", {1, 2, 3}, 5},
      {"askew", "4 6 3\n1 5 7\n-3 2 6\n1 2 8\n", {1, 2, 3}, 5},
      {"a degree of a large sphere",
       Cap(1, {0, 0, 1}, 1000, {0, 0, -1000}, 4),
       {0, 0, -1000},
       1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = RunTool({"fit", "--sphere"}, c.points);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<double> f = Numbers(run.out);
    ASSERT_EQ(f.size(), 7u) << run.out;
    EXPECT_NEAR(f[0], c.r, 1e-10 * c.r);
    EXPECT_NEAR(f[1], c.c.x, 1e-10 * c.r);
    EXPECT_NEAR(f[2], c.c.y, 1e-10 * c.r);
    EXPECT_NEAR(f[3], c.c.z, 1e-10 * c.r);
    EXPECT_EQ(f[6], 4);
  }
}

// The twelve directions to the middles of a cube's edges, in two centrally symmetric
// halves: one half d outside the sphere, the other d inside. By symmetry the fit is the
// sphere itself, every deviation is +-d (rms d, peak-to-valley 2 d), and its covariance
// has a closed form: the directions u sum to 0 and their outer products to 4 I, so
// J^T J = diag(4, 4, 4, 12) and with the residual variance 12 d^2 / (12 - 4),
// u(radius) = d sqrt(1.5 / 12) and u(centre) = d sqrt(1.5 / 4) per coordinate.
TEST(ToolSphere, KnownSpreadWithResidualsAndUncertainty) {
  const double r = 80, d = 0.01, s = 1 / std::sqrt(2.0);
  const Vec c{10, -20, 30};
  const Vec outside[] = {{s, s, 0}, {-s, -s, 0}, {s, 0, s}, {-s, 0, -s}, {0, s, s}, {0, -s, -s}};
  const Vec inside[] = {{s, -s, 0}, {-s, s, 0}, {s, 0, -s}, {-s, 0, s}, {0, s, -s}, {0, -s, s}};
  std::string points;
  for (int i = 0; i < 6; ++i) {
    for (const auto& [u, rr] : {std::pair{outside[i], r + d}, std::pair{inside[i], r - d}})
      points += Line({c.x + rr * u.x, c.y + rr * u.y, c.z + rr * u.z});
  }
  const ToolRun run = RunTool({"fit", "--sphere", "--residuals", "--uncertainty"}, points);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string first = run.out.substr(0, run.out.find('\n'));
  const std::vector<double> f = Numbers(first);
  ASSERT_EQ(f.size(), 11u) << first;
  EXPECT_NEAR(f[0], r, 1e-12 * r);
  EXPECT_NEAR(f[1], c.x, 1e-12 * r);
  EXPECT_NEAR(f[2], c.y, 1e-12 * r);
  EXPECT_NEAR(f[3], c.z, 1e-12 * r);
  EXPECT_NEAR(f[4], d, 1e-9 * d);
  EXPECT_NEAR(f[5], 2 * d, 2e-9 * d);
  EXPECT_EQ(f[6], 12);
  EXPECT_NEAR(f[7], d * std::sqrt(1.5 / 12), 1e-9 * d);
  for (std::size_t i = 8; i < 11; ++i) EXPECT_NEAR(f[i], d * std::sqrt(1.5 / 4), 1e-9 * d) << i;
  // One line per point, in the order read: its coordinates and +-d.
  std::size_t at = first.size() + 1;
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const std::size_t end = run.out.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    const std::vector<double> line = Numbers(run.out.substr(at, end - at));
    const std::vector<double> given = Numbers(
        Line(i % 2 == 0 ? Vec{c.x + (r + d) * outside[i / 2].x, c.y + (r + d) * outside[i / 2].y,
                              c.z + (r + d) * outside[i / 2].z}
                        : Vec{c.x + (r - d) * inside[i / 2].x, c.y + (r - d) * inside[i / 2].y,
                              c.z + (r - d) * inside[i / 2].z}));
    ASSERT_EQ(line.size(), 4u);
    EXPECT_NEAR(line[0], given[0], 1e-13 * r);
    EXPECT_NEAR(line[1], given[1], 1e-13 * r);
    EXPECT_NEAR(line[2], given[2], 1e-13 * r);
    EXPECT_NEAR(line[3], i % 2 == 0 ? d : -d, 1e-9 * d);
    at = end + 1;
  }
  EXPECT_EQ(at, run.out.size());
}

// Radial noise of a known spread on caps: the rms is the spread, and the fitted radius and
// centre lie within a few of their stated standard uncertainties of the construction's.
TEST(ToolSphere, NoiseOfAKnownSpread) {
  const struct {
    const char* name;
    double degrees, r, sigma;
    Vec c;
  } cases[] = {
      {"a mirror's face, 5 degrees", 5, 1200, 0.0005, {10, 20, -1200}},
      {"a lens, 40 degrees", 40, 25, 0.002, {-3, 4, 5}},
      {"a whole ball far out", 180, 12.7, 0.001, {500, -700, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937_64 random(20261216);
    std::normal_distribution<double> noise(0, c.sigma);
    const Vec z{0, 0, 1};
    std::string points;
    const std::string exact = Cap(c.degrees, z, 1, {0, 0, 0}, 2000);
    // Each point of the unit cap moved out to the radius plus its noise.
    const char* p = exact.c_str();
    for (int i = 0; i < 2000; ++i) {
      char* end = nullptr;
      const double ux = std::strtod(p, &end), uy = std::strtod(end, &end),
                   uz = std::strtod(end, &end);
      p = end;
      const double rr = c.r + noise(random);
      points += Line({c.c.x + rr * ux, c.c.y + rr * uy, c.c.z + rr * uz});
    }
    const ToolRun run = RunTool({"fit", "--sphere", "-u"}, points);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<double> f = Numbers(run.out);
    ASSERT_EQ(f.size(), 11u) << run.out;
    EXPECT_NEAR(f[4], c.sigma, 0.05 * c.sigma);
    EXPECT_NEAR(f[0], c.r, 4 * f[7]);
    EXPECT_NEAR(f[1], c.c.x, 4 * f[8]);
    EXPECT_NEAR(f[2], c.c.y, 4 * f[9]);
    EXPECT_NEAR(f[3], c.c.z, 4 * f[10]);
    // The shallower the cap, the less it pins the radius down.
    EXPECT_GT(f[7], 0.9 * c.sigma / std::sqrt(2000.0));
  }
}

TEST(ToolSphere, OutputsAndRefusals) {
  const std::string four = "1 2 8\n1 2 -2\n6 2 3\n1 7 3\n";
  // A plane z = (x + 2 y) / 3 with z written to two decimals: not exactly one plane, but
  // within the digits.
  std::string slantedPlane;
  for (int i = 0; i <= 5; ++i)
    for (int j = 0; j <= 5; ++j) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.1f %.1f %.2f\n", i / 10.0, j / 10.0,
                    (i / 10.0 + 2 * j / 10.0) / 3);
      slantedPlane += buf;
    }
  const ToolCase cases[] = {
      {"columns, a header, decimal commas, CSV",
       {"fit", "--sphere", "--columns", "4,2,3", "--decimal-point", ",", "--csv"},
       "P;Y;Z;X\nP1;2;8;1\nP2;2;-2;1\nP3;2;3;6\nP4;7;3;1\n",
       0,
       "radius,x0,y0,z0,rms,peak_to_valley,points\n5,1,2,3,0,0,4\n",
       "sagitor-calc: line 1: Skipped as a header: \"P;Y;Z;X\".\n"},
      {"residuals in CSV",
       {"fit", "--sphere", "--residuals", "--csv"},
       four,
       0,
       "radius,x0,y0,z0,rms,peak_to_valley,points\n5,1,2,3,0,0,4\nx,y,z,deviation\n1,2,8,0\n1,2,"
       "-2,0\n6,2,3,0\n1,7,3,0\n",
       ""},
      {"four points leave no uncertainty",
       {"fit", "--sphere", "-u"},
       four,
       1,
       "5\t1\t2\t3\t0\t0\t4\t\t\t\t\n",
       "sagitor-calc: --uncertainty: Four points leave no degrees of freedom for an uncertainty: "
       "it "
       "takes five points or more.\n"},
      {"three points",
       {"fit", "--sphere"},
       "1 2 8\n1 2 -2\n6 2 3\n",
       1,
       "",
       "sagitor-calc: A sphere needs at least four different points.\n"},
      {"four points, one of them twice",
       {"fit", "--sphere"},
       "1 2 8\n1 2 -2\n6 2 3\n1 2 -2\n",
       1,
       "",
       "sagitor-calc: A sphere needs at least four different points.\n"},
      {"a circle's points, all in one plane",
       {"fit", "--sphere"},
       "6 2 1\n1 7 1\n-4 2 1\n1 -3 1\n4 6 1\n",
       1,
       "",
       "sagitor-calc: The points lie in one plane: no sphere fits them.\n"},
      {"on a line",
       {"fit", "--sphere"},
       "0 0 0\n1 1 1\n2 2 2\n3 3 3\n",
       1,
       "",
       "sagitor-calc: The points lie on a straight line: no sphere fits them.\n"},
      {"in one plane within their digits",
       {"fit", "--sphere"},
       slantedPlane,
       1,
       "",
       "sagitor-calc: The points lie in one plane within the precision of their digits (half a "
       "unit of the last digit written): the radius is not determined.\n"},
      {"a point of two numbers",
       {"fit", "--sphere"},
       "1 2 8\n1 2\n",
       1,
       "",
       "sagitor-calc: line 2: A point is three numbers, X, Y and Z: \"1 2\".\n"},
      {"a reference circle of roundness",
       {"fit", "--sphere", "--reference", "mz"},
       four,
       2,
       "",
       "sagitor-calc: --reference: A sphere is fitted by least squares only.\n"},
      {"two columns",
       {"fit", "--sphere", "--columns", "1,2"},
       "",
       2,
       "",
       "sagitor-calc: --columns: \"1,2\" is not three different field numbers from 1, parted by "
       "commas.\n"},
  };
  for (const ToolCase& c : cases) ExpectTool(c);
}

}  // namespace
}  // namespace sagitor::testing

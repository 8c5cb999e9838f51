// sagitor-calc's uncertainties end to end: what each statement adds, the Monte Carlo's
// statement where the first order's does not hold, the values against distributions
// known in closed form, and the calibration on a master.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/coverage.h"
#include "core/gauge_radius.h"
#include "run_tool.h"

namespace sagitor::testing {
namespace {

std::vector<std::string> Radius(std::vector<std::string> more) {
  std::vector<std::string> args = {"radius", "--spacing", "50", "--ball", "2"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

std::vector<std::string> Calibrate(std::vector<std::string> more) {
  std::vector<std::string> args = {"calibrate", "--ball", "2", "--radius", "900", "--internal"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

const std::string kThreeReadingsNote =
    "The first-order uncertainty (u = 1.7, U = 3.4) does not hold: by a Monte Carlo "
    "propagation the radius has no standard deviation (u is the first order's) and the "
    "95.45 % interval runs from 6.9 below the radius to 7 above it, so U = 7; the "
    "propagation had not settled after 2000000 trials.\n";

// With dR/ds = 1/2 - 50^2 / (8 s^2) (-2594.8 at s = 0.347, -12 at s = 5), dR/dC = C / (4 s)
// (2.5 at s = 5) and dR/dD = -1/2, each statement's share of u is |c_i| u_i.
TEST(ToolUncertainty, EachStatementCounts) {
  const ToolCase cases[] = {
      // 2594.8 * 0.0005 / sqrt 3 = 0.749; U = 1.498. The radius is nearly rectangular here,
      // and +-2u holds more than 95.45 % of it: the first order stands.
      {"half a unit of the last digit", Radius({"-u", "0.347"}), "", 0,
       "899.749868876081\t0.75\t1.5\t2\n", ""},
      {"CSV header", Radius({"--csv", "-u", "0.347"}), "", 0,
       "radius,u,U,k\n899.749868876081,0.75,1.5,2\n", ""},
      {"coverage factor 3", Radius({"--coverage-factor", "3", "0.347"}), "", 0,
       "899.749868876081\t0.75\t2.3\t3\n", ""},
      // 12 * 0.01 / sqrt 3 = 0.0693.
      {"resolution given", Radius({"--resolution", "0.01", "5"}), "", 0, "64\t0.07\t0.14\t2\n", ""},
      // sqrt((12 * 0.01)^2 + (2.5 * 0.1)^2) / sqrt 3 = 0.1601.
      {"spacing tolerance", Radius({"--resolution", "0.01", "--spacing-tolerance", "0.1", "5"}), "",
       0, "64\t0.17\t0.33\t2\n", ""},
      // 0.5 * 0.01 / sqrt 3 = 0.00289.
      {"ball tolerance", Radius({"--resolution", "0", "--ball-tolerance", "0.01", "5"}), "", 0,
       "64\t0.0029\t0.0058\t2\n", ""},
      {"ball certificate", Radius({"--resolution", "0", "--u-ball", "0.01", "5"}), "", 0,
       "64\t0.005\t0.01\t2\n", ""},
      {"spacing certificate", Radius({"--resolution", "0", "--u-spacing", "0.01", "5"}), "", 0,
       "64\t0.025\t0.05\t2\n", ""},
      // 2594.8 * 0.0004 = 1.038.
      {"indicator certificate",
       Radius({"--resolution", "0", "--u-displacement", "0.0004", "0.347"}), "", 0,
       "899.749868876081\t1.1\t2.1\t2\n", ""},
      // The zero's half digit as well as the reading's: sqrt 2 * 0.749 = 1.059.
      {"zero", Radius({"-u", "--zero", "0.012", "0.359"}), "", 0, "899.749868876081\t1.1\t2.2\t2\n",
       ""},
      // The window's rule: the radius takes the reading's sign, --internal adds the ball
      // radius to it as it is.
      {"negative reading, internal", Radius({"--internal", "-u", "--", "-0.347"}), "", 0,
       "-899.749868876081\t0.75\t1.5\t2\n", ""},
      // Three readings: their mean, with Type A; Student's t with 2 degrees of freedom
      // widens the interval far beyond 2u.
      {"readings of one surface", Radius({"-u", "0.347", "0.348", "0.346"}), "", 0,
       "899.749868876081\t1.7\t7\t2\n", "sagitor-calc: " + kThreeReadingsNote},
      {"a batch line of readings", Radius({"-u"}), "0.347 0.348 0.346\n0.347\n", 0,
       "899.749868876081\t1.7\t7\t2\n899.749868876081\t0.75\t1.5\t2\n",
       "sagitor-calc: line 1: " + kThreeReadingsNote},
      {"near a flat", Radius({"--resolution", "0.005", "0.01"}), "", 0,
       "31249.005\t12000\t29000\t2\n",
       "sagitor-calc: The first-order uncertainty (u = 9100, U = 19000) does not hold: by a "
       "Monte Carlo propagation u = 12000 and the 95.45 % interval runs from 11000 below the "
       "radius to 29000 above it, so U = 29000.\n"},
      {"may be flat", Radius({"--resolution", "0.005", "0.003"}), "", 0,
       "104165.668166667\t110000\tinf\t2\n",
       "sagitor-calc: The first-order uncertainty (u = 110000, U = 210000) does not hold: by a "
       "Monte Carlo propagation the radius has no standard deviation (u is the first order's) "
       "and the 95.45 % interval runs from 65000 below the radius to a flat surface, so U = "
       "inf.\n"},
      {"a failing line", Radius({"-u"}), "0.347\n0.0\n", 1,
       "899.749868876081\t0.75\t1.5\t2\n\t\t\t\n", "sagitor-calc: line 2: Division by zero.\n"},
      // Statements that are no half-width, standard uncertainty or factor.
      {"negative resolution", Radius({"--resolution", "-0.001", "5"}), "", 2, "",
       "sagitor-calc: --resolution: \"-0.001\" is negative.\n"},
      {"negative tolerance", Radius({"--spacing-tolerance", "-1", "5"}), "", 2, "",
       "sagitor-calc: --spacing-tolerance: \"-1\" is negative.\n"},
      {"negative ball tolerance", Radius({"--ball-tolerance", "-1", "5"}), "", 2, "",
       "sagitor-calc: --ball-tolerance: \"-1\" is negative.\n"},
      {"negative certificate", Radius({"--u-displacement", "-0.1", "5"}), "", 2, "",
       "sagitor-calc: --u-displacement: \"-0.1\" is negative.\n"},
      {"coverage factor 0", Radius({"--coverage-factor", "0", "5"}), "", 2, "",
       "sagitor-calc: --coverage-factor: \"0\" is not above 0.\n"},
      {"resolution no number", Radius({"--resolution", "0.01x", "5"}), "", 2, "",
       "sagitor-calc: --resolution: \"0.01x\" is an invalid float.\n"},
      {"resolution beyond doubles", Radius({"--resolution", "1e400", "5"}), "", 2, "",
       "sagitor-calc: --resolution: Floating point overflow.\n"},
  };
  for (const ToolCase& c : cases) ExpectTool(c);
}

// The printed u and U against the spread of the gauge formula itself under distributions
// whose moments and quantiles are known in closed form. Printed values are rounded up to
// two digits: each must lie at or above the exact value and within two units of its
// second digit (the propagation's own noise may carry it one unit further).
TEST(ToolUncertainty, AgreesWithDistributionsKnownInClosedForm) {
  const double p = static_cast<double>(CoverageProbability(2));
  const double k = 312.5;  // R = k / s + s / 2 - 1 for spacing 50 and 2 mm balls, external
  const auto radius = [&](double s) { return k / s + s / 2 - 1; };
  // A uniform s on [a, b]: the mean and variance of k / s + s / 2.
  const auto uniformU = [&](double a, double b) {
    const double inverse = std::log(b / a) / (b - a);
    return std::sqrt(k * k * (1 / (a * b) - inverse * inverse) + (b - a) * (b - a) / 48 +
                     k * (1 - inverse * (a + b) / 2));
  };
  struct Case {
    const char* name;
    std::vector<std::string> args;
    double u, expanded;  // exact
  };
  const double s = 0.01, a = 0.005;
  const double nearBelow = radius(s) - radius(s + p * a), nearAbove = radius(s - p * a) - radius(s);
  // Five readings of spread 0.0008, nothing else: Student's t with 4 degrees of freedom
  // of scale u_A |dR/ds|; its standard deviation is sqrt 2 times the scale, its 95.45 %
  // quantile 2.87 (the tables' value). The model is linear to 10^-5 over that spread.
  const double readings[] = {0.347, 0.348, 0.346, 0.3472, 0.3468};
  double mean = 0, squares = 0;
  for (double r : readings) mean += r / 5;
  for (double r : readings) squares += (r - mean) * (r - mean);
  const double scale = std::sqrt(squares / 4 / 5) * (k / (mean * mean) - 0.5);
  const Case cases[] = {
      // The first order's statement: u to first order (0.7491), and U = 2u wider than the
      // exact interval, whose larger side is 1.2413.
      {"one reading", Radius({"-u", "0.347"}), uniformU(0.3465, 0.3475),
       radius(0.347 - p * 0.0005) - radius(0.347)},
      {"near a flat", Radius({"--resolution", "0.005", "0.01"}), uniformU(s - a, s + a),
       std::max(nearBelow, nearAbove)},
      {"five readings",
       Radius({"--resolution", "0", "0.347", "0.348", "0.346", "0.3472", "0.3468"}),
       std::sqrt(2.0) * scale, 2.87 * scale},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = RunTool(c.args);
    ASSERT_EQ(run.status, 0);
    const std::size_t t1 = run.out.find('\t'), t2 = run.out.find('\t', t1 + 1),
                      t3 = run.out.find('\t', t2 + 1);
    const double u = std::strtod(run.out.substr(t1 + 1, t2 - t1 - 1).c_str(), nullptr);
    const double expanded = std::strtod(run.out.substr(t2 + 1, t3 - t2 - 1).c_str(), nullptr);
    // The unit of the second digit.
    const auto unit = [](double x) { return std::pow(10.0, std::floor(std::log10(x)) - 1); };
    EXPECT_GE(u, c.u * 0.995);
    EXPECT_LE(u, c.u + 2 * unit(c.u));
    EXPECT_GE(expanded, c.expanded * 0.995);
    EXPECT_LE(expanded, RoundedUp(c.expanded) + 2 * unit(c.expanded));
  }
}

TEST(ToolCalibrate, SpacingFromAMaster) {
  const ToolCase cases[] = {
      // c = 2 sqrt(s (2 Rc - s)) with Rc = 900 - 1 for a ring.
      {"ring", Calibrate({"0.347"}), "", 0, "49.9514000204198\t0.021\t0.042\t2\n", ""},
      {"sphere",
       {"calibrate", "--ball", "2", "--radius", "900", "0.3469"},
       "",
       0,
       "49.9997384149157\t0.0021\t0.0042\t2\n",
       ""},
      {"CSV header", Calibrate({"--csv", "0.347"}), "", 0,
       "spacing,u,U,k\n49.9514000204198,0.021,0.042,2\n", ""},
      // The master's certificate U = 0.002 at k = 2 alone: dc/dRc = 2 s / (c / 2) times
      // 0.001.
      {"master's certificate",
       Calibrate({"--u-radius", "0.002", "--k-radius", "2", "--resolution", "0", "0.347"}), "", 0,
       "49.9514000204198\t0.000028\t0.000056\t2\n", ""},
      {"zero", Calibrate({"--zero", "0.012", "0.359"}), "", 0, "49.9514000204198\t0.03\t0.059\t2\n",
       ""},
      {"batch with a blank line", Calibrate({}), "0.347\n\n", 0,
       "49.9514000204198\t0.021\t0.042\t2\n\t\t\t\n", ""},
      {"a reading no spacing gives", Calibrate({"--", "-0.347"}), "", 1, "\t\t\t\n",
       "sagitor-calc: No spacing: the displacement -0.347 does not lie between 0 and 1798, the "
       "diameter of the circle of the ball centres.\n"},
      {"certificate without its k", Calibrate({"--u-radius", "0.002", "0.347"}), "", 2, "",
       "--u-radius requires --k-radius\nRun with --help for more information.\n"},
      {"master's k of 0", Calibrate({"--u-radius", "0.002", "--k-radius", "0", "0.347"}), "", 2, "",
       "sagitor-calc: --k-radius: \"0\" is not above 0.\n"},
  };
  for (const ToolCase& c : cases) ExpectTool(c);
}

// The spacing found on a master gives the master's radius back from the same reading.
TEST(ToolCalibrate, SpacingGivesTheMastersRadiusBack) {
  struct Case {
    const char* master;
    const char* reading;
    bool internal;
  };
  const Case cases[] = {{"900", "0.347", true}, {"25", "6.25", false}, {"250.5", "1.2345", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.master);
    std::vector<std::string> args = {"calibrate", "--ball", "2", "--radius", c.master};
    if (c.internal) args.push_back("--internal");
    args.push_back(c.reading);
    const ToolRun calibrated = RunTool(args);
    ASSERT_EQ(calibrated.status, 0);
    const double spacing = std::strtod(calibrated.out.c_str(), nullptr);
    const double radius =
        GaugeRadius(spacing, 2, std::strtod(c.reading, nullptr),
                    c.internal ? MeasurementType::Internal : MeasurementType::External);
    EXPECT_NEAR(radius, std::strtod(c.master, nullptr), 1e-9 * radius);
  }
}

}  // namespace
}  // namespace sagitor::testing

// sagitor-calc for three-leg spherometers and mirrors: the leg circle and the leg
// spacing in place of the probe spacing, the focal length and focal ratio of a mirror,
// and the reading a mirror of a given focal ratio shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run_tool.h"
#include "tests/core/exact_dyadic.h"

namespace sagitor::testing {
namespace {

using test::Dyadic;

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The tab-separated fields of a line.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  if (!fields.empty() && !fields.back().empty() && fields.back().back() == '\n')
    fields.back().pop_back();
  return fields;
}

// A printed number exactly, as digits / 10^k: "-899.749868876081" gives -899749868876081
// and 10^12; an exponent shifts k.
struct Decimal {
  Dyadic digits;
  Dyadic scale;  // 10^k, k >= 0
  int lastDigit = 0;
};

Decimal ParseDecimal(const std::string& text) {
  long double digits = 0;
  int fraction = 0, exponent = 0;
  bool point = false;
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  for (; i < text.size() && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      point = true;
      continue;
    }
    digits = digits * 10 + (text[i] - '0');  // exact: at most 15 digits
    if (point) ++fraction;
  }
  if (i < text.size()) exponent = std::atoi(text.c_str() + i + 1);
  const int k = fraction - exponent;
  Decimal d;
  d.digits = Dyadic::Of(negative ? -digits : digits);
  d.scale = Dyadic::Of(1);
  d.lastDigit = -k;
  for (int j = 0; j < std::abs(k); ++j) {
    if (k > 0)
      d.scale = d.scale * Dyadic::Of(10);
    else
      d.digits = d.digits * Dyadic::Of(10);
  }
  return d;
}

// The radius a three-leg spherometer or a linear gauge gives, printed, against the exact
// closed form. Each size x has its own m: Rc = x^2 / (m s) + s / 2, m = 2 for the leg
// circle A, 6 for the leg spacing L (A = L / sqrt 3), 8 for the probe spacing C; so
// m s (R - r) = x^2 + m s^2 / 2 holds exactly for the exact radius R. The printed radius
// must be that R to within half a unit of its last digit, plus the double's rounding
// (2^-52 of R). Every input is a binary fraction, so that the texts are the numbers.
TEST(ToolThreeLeg, RadiusIsTheClosedFormToTheLastDigit) {
  const struct {
    const char* name;
    const char* option;
    double size;
    int m;
    double ball;
    bool internal;
    double s;
  } cases[] = {
      {"leg circle, concave mirror", "--leg-circle", 40, 2, 5, true, 0.6875},
      {"leg circle, convex lens", "--leg-circle", 31.75, 2, 2.5, false, 0.34765625},
      {"leg circle, shallow", "--leg-circle", 50, 2, 3, true, 0.0009765625},
      {"leg circle, deeper than the half sphere", "--leg-circle", 10, 2, 0, false, 20},
      {"leg circle, negative reading", "--leg-circle", 40, 2, 4, true, -0.5},
      {"leg spacing, concave", "--leg-spacing", 86.5, 6, 3, true, 0.5},
      {"leg spacing, convex, tiny", "--leg-spacing", 0.0625, 6, 0.015625, false, 0.0001220703125},
      {"probe spacing", "--spacing", 50, 8, 2, false, 0.34765625},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char size[64], ball[64], s[64];
    std::snprintf(size, sizeof size, "%.17g", c.size);
    std::snprintf(ball, sizeof ball, "%.17g", c.ball);
    std::snprintf(s, sizeof s, "%.17g", c.s);
    std::vector<std::string> args = {"radius", c.option, size, "--ball", ball};
    if (c.internal) args.push_back("--internal");
    args.insert(args.end(), {"--", s});
    const ToolRun run = RunTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = Fields(run.out)[0];
    const Decimal printed = ParseDecimal(text);
    // R = digits / scale; r the signed ball radius.
    const double r = c.internal ? c.ball / 2 : -c.ball / 2;
    const Dyadic x = Dyadic::Of(c.size), sd = Dyadic::Of(c.s), m = Dyadic::Of(c.m);
    const Dyadic ms = m * sd;
    // ms (R - r) scale - (x^2 + m s^2 / 2) scale = error ms scale.
    const Dyadic exact = x * x + m * sd * sd * Dyadic::Of(0.5) + ms * Dyadic::Of(r);
    const Dyadic e = ms * printed.digits - exact * printed.scale;
    const long double radius = std::strtold(text.c_str(), nullptr);
    const long double allowed =
        std::pow(10.0L, printed.lastDigit) / 2 + std::fabs(radius) * std::ldexp(1.0L, -52);
    EXPECT_LE(Compare(e.Abs(), Dyadic::Of(allowed) * ms.Abs() * printed.scale), 0) << text;
  }
}

// A linear gauge of spacing C is a three-leg spherometer whose leg circle is A = C / 2:
// every output is the same, digit for digit, readings, batches, zeros, uncertainties
// (the size's tolerance and certificate are A's, half of C's) and dial readings alike.
TEST(ToolThreeLeg, LegCircleIsHalfTheSpacingDigitForDigit) {
  const struct {
    const char* name;
    std::vector<std::string> linear, threeLeg, rest;
    std::string input;
  } cases[] = {
      {"one reading", {"--spacing", "50"}, {"--leg-circle", "25"}, {"--ball", "2", "6"}, ""},
      {"concave, a zero, three readings",
       {"--spacing", "63.5"},
       {"--leg-circle", "31.75"},
       {"--ball", "3.175", "--internal", "--zero", "0.012", "0.359", "0.361", "0.358"},
       ""},
      {"a batch with a failing line",
       {"--spacing", "101.6"},
       {"--leg-circle", "50.8"},
       {"--ball", "6.35", "--csv"},
       "0.347\n0\n\n-0.5 -0.52\n"},
      {"the size's tolerance and certificate",
       {"--spacing", "50", "--spacing-tolerance", "0.01", "--u-spacing", "0.004"},
       {"--leg-circle", "25", "--spacing-tolerance", "0.005", "--u-spacing", "0.002"},
       {"--ball", "2", "--u-ball", "0.001", "0.347"},
       ""},
      {"a mirror",
       {"--spacing", "80"},
       {"--leg-circle", "40"},
       {"--ball", "5", "--internal", "--diameter", "150", "0.667"},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun linear = RunTool(Joined(Joined({"radius"}, c.linear), c.rest), c.input);
    const ToolRun threeLeg = RunTool(Joined(Joined({"radius"}, c.threeLeg), c.rest), c.input);
    EXPECT_FALSE(linear.out.empty());
    EXPECT_EQ(threeLeg.status, linear.status);
    EXPECT_EQ(threeLeg.out, linear.out);
    EXPECT_EQ(threeLeg.err, linear.err);
  }
  // The dial readings for radii, concave and convex, with a zero.
  for (const char* internal : {"--internal", "--zero=0.0125"}) {
    const std::string radii = "900\n64\n-250\n24.5\n";
    const ToolRun linear = RunTool({"reading", "--spacing", "50", "--ball", "2", internal}, radii);
    const ToolRun threeLeg =
        RunTool({"reading", "--leg-circle", "25", "--ball", "2", internal}, radii);
    EXPECT_EQ(threeLeg.out, linear.out);
    // The same messages, a radius beyond reach told with the length each gauge has.
    std::string told = linear.err;
    for (std::size_t at; (at = told.find("half the probe spacing")) != std::string::npos;)
      told.replace(at, 22, "the radius of the leg circle");
    EXPECT_EQ(threeLeg.err, told);
  }
}

// A calibration finds the size as asked: the leg circle A = C / 2 and the leg spacing
// L = sqrt 3 A of the gauge whose spacing it finds as C.
TEST(ToolThreeLeg, CalibrationFindsTheSizeAsked) {
  const std::vector<std::string> master = {"--ball", "5", "--radius", "50.8", "1.2155"};
  const ToolRun spacing = RunTool(Joined({"calibrate"}, master));
  const ToolRun circle = RunTool(Joined({"calibrate", "--find", "leg-circle"}, master));
  const ToolRun legs = RunTool(Joined({"calibrate", "--find", "leg-spacing", "--csv"}, master));
  ASSERT_EQ(spacing.status, 0);
  ASSERT_EQ(circle.status, 0);
  ASSERT_EQ(legs.status, 0);
  const double c = std::strtod(Fields(spacing.out)[0].c_str(), nullptr);
  const double a = std::strtod(Fields(circle.out)[0].c_str(), nullptr);
  EXPECT_NEAR(a, c / 2, 1e-14 * c);
  EXPECT_EQ(legs.out.substr(0, legs.out.find('\n')), "leg_spacing,u,U,k");
  const double l = std::strtod(legs.out.substr(legs.out.find('\n') + 1).c_str(), nullptr);
  EXPECT_NEAR(l, std::sqrt(3.0) * a, 1e-14 * l);
  // The found leg circle gives the master's radius back.
  const ToolRun back =
      RunTool({"radius", "--leg-circle", Fields(circle.out)[0], "--ball", "5", "1.2155"});
  EXPECT_NEAR(std::strtod(back.out.c_str(), nullptr), 50.8, 1e-12);
}

// A gauge of the table lends its ball to a three-leg calibration; the table holds probe
// spacings, so the leg circle found is not saved into it.
TEST(ToolThreeLeg, GaugeTableHoldsProbeSpacings) {
  const std::filesystem::path table =
      std::filesystem::temp_directory_path() / ("sagitor-legs-" + std::to_string(::getpid()));
  const std::string text = "Gauge name,Ball diam,Probe spacing\nR1,5,80\n";
  std::ofstream(table) << text;
  const std::vector<std::string> master = {"--radius", "100", "8.1271"};
  const ToolRun byName = RunTool(Joined(
      {"calibrate", "--find", "leg-circle", "--gauge", "R1", "--table", table.string()}, master));
  const ToolRun byBall =
      RunTool(Joined({"calibrate", "--find", "leg-circle", "--ball", "5"}, master));
  EXPECT_EQ(byName.status, 0);
  EXPECT_EQ(byName.out, byBall.out);
  const ToolRun save = RunTool(Joined(
      {"calibrate", "--find", "leg-circle", "--gauge", "R1", "--table", table.string(), "--save"},
      master));
  EXPECT_EQ(save.status, 2);
  EXPECT_EQ(save.out, "");
  EXPECT_EQ(save.err,
            "sagitor-calc: --save: The gauge table holds probe spacings: --save takes --find "
            "spacing.\n");
  std::ifstream in(table);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
  std::filesystem::remove(table);
}

TEST(ToolThreeLeg, OneSizeExactly) {
  const ToolCase cases[] = {
      {"no size",
       {"radius", "--ball", "2", "6"},
       "",
       2,
       "",
       "sagitor-calc: --spacing, --leg-circle, --leg-spacing: The gauge's size is missing: give "
       "the probe spacing C of a linear gauge, the leg circle's radius A or the leg spacing L of "
       "a three-leg spherometer, or --gauge NAME.\n"},
      {"a size and a gauge by name",
       {"radius", "--gauge", "G1", "--leg-circle", "25", "6"},
       "",
       2,
       "",
       "--leg-circle excludes --gauge\nRun with --help for more information.\n"},
      {"two sizes",
       {"reading", "--spacing", "50", "--leg-circle", "25", "--ball", "2", "--radius", "64"},
       "",
       2,
       "",
       "sagitor-calc: --spacing, --leg-circle: A gauge has one size: give only one of them.\n"},
      {"three sizes",
       {"radius", "--leg-spacing", "80", "--spacing", "50", "--leg-circle", "25", "--ball", "2",
        "6"},
       "",
       2,
       "",
       "sagitor-calc: --spacing, --leg-circle, --leg-spacing: A gauge has one size: give only one "
       "of them.\n"},
      {"a size that is no number",
       {"radius", "--leg-spacing", "8O", "--ball", "2", "6"},
       "",
       2,
       "",
       "sagitor-calc: --leg-spacing: \"8O\" is an invalid float.\n"},
      {"a calibration finds the size",
       {"calibrate", "--leg-circle", "25", "--ball", "2", "--radius", "900", "0.347"},
       "",
       2,
       "",
       "The following argument was not expected: --leg-circle\nRun with --help for more "
       "information.\n"},
  };
  for (const ToolCase& c : cases) ExpectTool(c);
}

// A radius beyond a three-leg gauge's reach is told with the leg circle, the length that
// gauge has, not with a probe spacing it does not have.
TEST(ToolThreeLeg, NoReadingNamesTheLegCircle) {
  const ToolCase cases[] = {
      {"leg circle",
       {"reading", "--leg-circle", "30", "--ball", "2", "--radius", "10"},
       "",
       1,
       "",
       "sagitor-calc: No reading: the ball centres lie on a circle of radius 11, less than the "
       "radius of the leg circle, 30.\n"},
      {"leg circle of 0",
       {"reading", "--leg-circle", "0", "--ball", "2", "--radius", "10"},
       "",
       1,
       "",
       "sagitor-calc: No reading: with a leg circle of radius 0 every reading gives the same "
       "radius.\n"},
      {"linear gauge as before",
       {"reading", "--spacing", "60", "--ball", "2", "--radius", "10"},
       "",
       1,
       "",
       "sagitor-calc: No reading: the ball centres lie on a circle of radius 11, less than half "
       "the probe spacing, 30.\n"},
  };
  for (const ToolCase& c : cases) ExpectTool(c);
}

// Columns of a mirror: focal length and focal ratio after the radius's, from the radius
// as shown.
TEST(ToolMirror, FocalLengthAndRatioFollowTheRadius) {
  const ToolCase cases[] = {
      {"an f/4 mirror",
       {"radius", "--leg-circle", "40", "--ball", "5", "--internal", "--diameter", "150", "--csv",
        "0.667"},
       "",
       0,
       "radius,focal_length,focal_ratio\n1202.23379985008,601.116899925038,4.00744599950025\n",
       ""},
      {"with the uncertainty, a failing line and a blank one",
       {"radius", "--spacing", "50", "--ball", "2", "--diameter", "100", "-u"},
       "0.347\nx\n\n",
       1,
       // 899.749868876081 / 2 is 449.87493443804 to 15 digits.
       "899.749868876081\t0.75\t1.5\t2\t449.87493443804\t4.4987493443804\n\t\t\t\t\t\n\t\t\t\t\t\n",
       "sagitor-calc: line 2: \"x\" is an invalid float.\n"},
      {"a convex surface has a negative focal length",
       {"radius", "--spacing", "50", "--ball", "0", "--diameter", "50", "--", "-5"},
       "",
       0,
       "-65\t-32.5\t-0.65\n",
       ""},
      {"a diameter of 0",
       {"radius", "--spacing", "50", "--ball", "2", "--diameter", "0", "6"},
       "",
       2,
       "",
       "sagitor-calc: --diameter: \"0\" is not above 0.\n"},
      {"a focal ratio needs a diameter",
       {"reading", "--spacing", "50", "--ball", "2", "--focal-ratio", "8"},
       "",
       2,
       "",
       "--focal-ratio requires --diameter\nRun with --help for more information.\n"},
      {"a focal ratio or a radius",
       {"reading", "--spacing", "50", "--ball", "2", "--focal-ratio", "8", "--diameter", "100",
        "--radius", "1600"},
       "",
       2,
       "",
       "--radius excludes --focal-ratio\nRun with --help for more information.\n"},
      {"a mirror too steep for the gauge",
       {"reading", "--leg-circle", "40", "--ball", "0", "--focal-ratio", "0.1", "--diameter",
        "150"},
       "",
       1,
       "",
       "sagitor-calc: No reading: the ball centres lie on a circle of radius 30, less than the "
       "radius of the leg circle, 40.\n"},
  };
  for (const ToolCase& c : cases) ExpectTool(c);
}

// The reading a mirror of focal ratio N shows gives N back through radius.
TEST(ToolMirror, FocalRatioRoundTripsThroughTheDial) {
  const struct {
    const char* name;
    std::vector<std::string> gauge;
    const char* ratio;
    const char* diameter;
  } cases[] = {
      {"f/8 on a linear gauge", {"--spacing", "50", "--ball", "2", "--internal"}, "8", "150"},
      {"f/4.5 on a leg circle", {"--leg-circle", "40", "--ball", "5", "--internal"}, "4.5", "200"},
      {"f/3 on a leg spacing, with a zero",
       {"--leg-spacing", "86.6", "--ball", "3", "--internal", "--zero", "0.0125"},
       "3",
       "300"},
      {"f/12 of a convex test plate", {"--leg-circle", "25", "--ball", "2"}, "12", "100"},
      {"f/1 on a small ring", {"--leg-circle", "10", "--ball", "1", "--internal"}, "1", "40"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun reading = RunTool(
        Joined(Joined({"reading"}, c.gauge), {"--focal-ratio", c.ratio, "--diameter", c.diameter}));
    ASSERT_EQ(reading.status, 0) << reading.err;
    const std::string dial = reading.out.substr(0, reading.out.size() - 1);
    const ToolRun radius =
        RunTool(Joined(Joined({"radius"}, c.gauge), {"--diameter", c.diameter, "--", dial}));
    ASSERT_EQ(radius.status, 0) << radius.err;
    const std::vector<std::string> fields = Fields(radius.out);
    ASSERT_EQ(fields.size(), 3u);
    const double n = std::strtod(c.ratio, nullptr), m = std::strtod(c.diameter, nullptr);
    // The dial's 15 digits carry the ratio to about 10^-13 of itself.
    EXPECT_NEAR(std::strtod(fields[2].c_str(), nullptr), n, 1e-12 * n) << dial;
    EXPECT_NEAR(std::strtod(fields[1].c_str(), nullptr), n * m, 1e-12 * n * m);
    EXPECT_NEAR(std::strtod(fields[0].c_str(), nullptr), 2 * n * m, 1e-12 * n * m);
  }
}

}  // namespace
}  // namespace sagitor::testing

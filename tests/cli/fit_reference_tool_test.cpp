// sagitor-calc fit's reference circles, residuals, uncertainties and warnings, through
// the real binary, against constructions whose circles are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "run_tool.h"

namespace sagitor::testing {
namespace {

// Four points at radius 3 on the axes and four at radius 5 between them, about (10, -20):
// the inner and outer points alternate around the centre. By the symmetry about both
// axes the least-squares centre is (10, -20), the radius the mean distance 4; the
// minimum zone holds them between radii 3 and 5 (mean 4, width 2); the minimum
// circumscribed circle has radius 5 and the maximum inscribed radius 3, both about the
// same centre.
const std::string kRings = "13 -20\n14 -17\n10 -17\n6 -17\n7 -20\n6 -23\n10 -23\n14 -23\n";

std::vector<std::vector<double>> Rows(const std::string& out) {
  std::vector<std::vector<double>> rows;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<double> row;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');)
      row.push_back(field.empty() ? NAN : std::strtod(field.c_str(), nullptr));
    rows.push_back(row);
  }
  return rows;
}

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_NEAR(got[i], want[i], 1e-12 * std::max(1.0, std::abs(want[i]))) << "column " << i;
}

TEST(ToolFitReference, CirclesOfAKnownConstruction) {
  const double root2 = std::sqrt(2.0);
  struct Case {
    const char* reference;
    // radius, x0, y0, rms, peak_to_valley, points
    std::vector<double> result;
    // the deviation of the first (inner) and the second (outer) point
    double inner, outer;
  };
  const Case cases[] = {
      {"ls", {4, 10, -20, 1, 2, 8}, -1, 1},
      {"mz", {4, 10, -20, 1, 2, 8}, -1, 1},
      {"mc", {5, 10, -20, root2, 2, 8}, -2, 0},
      {"mi", {3, 10, -20, root2, 2, 8}, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    const ToolRun run = RunTool({"fit", "--reference", c.reference, "--residuals"}, kRings);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const auto rows = Rows(run.out);
    ASSERT_EQ(rows.size(), 9u);
    ExpectNear(rows[0], c.result);
    // One line per point: the point as read, its signed deviation, inner and outer
    // points alternating.
    for (std::size_t i = 1; i < rows.size(); ++i)
      ExpectNear(rows[i], {rows[i][0], rows[i][1], i % 2 == 1 ? c.inner : c.outer});
    ExpectNear(rows[2], {14, -17, c.outer});
  }
}

// Points on a circle of radius 25 and one pushed out: the minimum zone is narrower than
// the least-squares circle's peak-to-valley, and its deviations run from minus to plus
// half its width.
TEST(ToolFitReference, MinimumZoneIsTheNarrowest) {
  const std::string points =
      "25 0\n24 7\n20 15\n15 20\n7 24\n0 27\n-7 24\n-15 20\n-20 15\n-24 7\n-25 0\n"
      "-24 -7\n-20 -15\n-15 -20\n-7 -24\n0 -25\n7 -24\n15 -20\n20 -15\n24 -7\n";
  const auto ls = Rows(RunTool({"fit"}, points).out);
  const ToolRun mz = RunTool({"fit", "--reference", "mz", "--residuals"}, points);
  ASSERT_EQ(mz.status, 0);
  const auto rows = Rows(mz.out);
  ASSERT_EQ(rows.size(), 21u);
  const double width = rows[0][4];
  EXPECT_LT(width, ls[0][4]);
  double low = 0, high = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    low = std::min(low, rows[i][2]);
    high = std::max(high, rows[i][2]);
  }
  EXPECT_NEAR(low, -width / 2, 1e-12);
  EXPECT_NEAR(high, width / 2, 1e-12);
}

TEST(ToolFitReference, Uncertainty) {
  // The least-squares deviations are -1 and +1, s^2 = 8 / (8 - 3); the unit vectors from
  // the centre give J^T J = diag(8, 2 + 4 * 0.64, 2 + 4 * 0.36), so u = s / sqrt of each.
  const double s2 = 8.0 / 5;
  const std::vector<double> want = {
      4, 10, -20, 1, 2, 8, std::sqrt(s2 / 8), std::sqrt(s2 / 4.56), std::sqrt(s2 / 3.44)};
  for (const char* reference : {"ls", "mz"}) {
    SCOPED_TRACE(reference);
    const ToolRun run = RunTool({"fit", "-u", "--reference", reference}, kRings);
    EXPECT_EQ(run.status, 0);
    ExpectNear(Rows(run.out)[0], want);
    EXPECT_EQ(run.err,
              std::string(reference) == "ls"
                  ? ""
                  : "sagitor-calc: --uncertainty: u_radius, u_x0 and u_y0 are the "
                    "standard uncertainties of the least-squares circle, not of the minimum "
                    "zone circle.\n");
  }
  const ToolRun csv = RunTool({"fit", "-u", "--csv", "--residuals"}, kRings);
  EXPECT_EQ(csv.out.substr(0, csv.out.find('\n') + 1),
            "radius,x0,y0,rms,peak_to_valley,points,u_radius,u_x0,u_y0\n");
  EXPECT_NE(csv.out.find("\nx,y,deviation\n13,-20,-1\n14,-17,1\n"), std::string::npos);
}

TEST(ToolFitReference, WarningsAndRefusals) {
  const std::string arc = "25 0\n24 7\n20 15\n15 20\n";    // 53.13 degrees of arc
  const std::string wider = "25 0\n20 15\n0 25\n-7 24\n";  // 106.26 degrees
  const std::string spiked =
      "# a spike on line 8\n25 0\n24 7\n20 15\n15 20\n7 24\n0 25\n-7 30\n-15 20\n-20 15\n"
      "-24 7\n-25 0\n-24 -7\n-20 -15\n-15 -20\n-7 -24\n0 -25\n7 -24\n15 -20\n20 -15\n24 -7\n";
  const ToolCase cases[] = {
      {"a short arc, least squares",
       {"fit"},
       arc,
       0,
       "",
       "sagitor-calc: The points span an arc of 53.1 degrees, less than 90: the centre and "
       "radius are poorly determined.\n"},
      {"no short arc for least squares", {"fit"}, wider, 0, "", ""},
      {"a short arc for roundness",
       {"fit", "--reference", "mc"},
       wider,
       0,
       "",
       "sagitor-calc: The points span an arc of 106.2 degrees, less than 180: the centre "
       "and radius are poorly determined.\n"},
      {"a short arc has no inscribed circle",
       {"fit", "--reference", "mi"},
       arc,
       1,
       "",
       "sagitor-calc: The points span an arc of 53.1 degrees, less than 180: the centre and "
       "radius are poorly determined.\n"
       "sagitor-calc: The points do not surround a circle: no circle is inscribed in them.\n"},
      {"an outlier by its line, kept",
       {"fit", "--reference", "mz"},
       spiked,
       0,
       "",
       "sagitor-calc: A point deviates from the least-squares circle by more than 3 times the "
       "RMS deviation (kept in the fit): line 8.\n"},
      {"a reference of no name",
       {"fit", "--reference", "lsq"},
       kRings,
       2,
       "",
       "sagitor-calc: --reference: \"lsq\" is not ls, mz, mc or mi.\n"},
      {"three points leave no uncertainty",
       {"fit", "-u"},
       "5 0\n0 5\n-5 0\n",
       1,
       "5\t0\t0\t0\t0\t3\t\t\t\n",
       "sagitor-calc: --uncertainty: Three points leave no degrees of freedom for an "
       "uncertainty: it takes four points or more.\n"},
  };
  for (const ToolCase& c : cases) {
    if (c.out.empty() && c.status == 0) {
      // Only the message is the point here; the result is checked elsewhere.
      SCOPED_TRACE(c.name);
      const ToolRun run = RunTool(c.args, c.input);
      EXPECT_EQ(run.status, c.status);
      EXPECT_EQ(run.err, c.err);
      continue;
    }
    ExpectTool(c);
  }
}

}  // namespace
}  // namespace sagitor::testing

// sagitor-calc's points as measuring machines and spreadsheets export them, and points
// whose digits cannot tell a circle from a straight line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_tool.h"

namespace sagitor::testing {
namespace {

// Four points on the circle of radius 5 about (1, 2).
const std::string kFit = "5\t1\t2\t0\t0\t4\n";

TEST(ToolPoints, ReadAsInstrumentsExportThem) {
  const std::string header = "sagitor-calc: line 1: Skipped as a header: ";
  const ToolCase cases[] = {
      {"X;Y;Z, a header, a comment, decimal commas",
       {"fit", "--decimal-point", ",", "--columns", "1,2"},
       "X;Y;Z\n# probed 2026-12-16\n6;2;0,5\n1;7;0,5\n-4;2;0,5\n1;-3;0,5\n",
       0,
       "5\t1\t2\t0\t0\t4\n",
       header + "\"X;Y;Z\".\n"},
      {"decimal commas written with them",
       {"fit", "--decimal-point", ",", "--columns", "1,2"},
       "6,0;2,0;9\n1,0;7,0;9\n-4,0;2,0;9\n1,0;-3,0;9\n",
       0,
       kFit,
       ""},
      {"the locale's decimal comma",
       {"fit", "--columns", "2,3"},
       "P1;6,0;2,0\nP2;1,0;7,0\nP3;-4,0;2,0\nP4;1,0;-3,0\n",
       0,
       kFit,
       "",
       "de_DE.UTF-8"},
      {"a decimal point over the locale's comma",
       {"fit", "--decimal-point", "."},
       "6.0 2.0\n1.0 7.0\n-4.0 2.0\n1.0 -3.0\n",
       0,
       kFit,
       "",
       "de_DE.UTF-8"},
      // X from the third field, Y from the first.
      {"columns in another order",
       {"fit", "--columns", "3,1"},
       "2,9,6\n7,9,1\n2,9,-4\n-3,9,1\n",
       0,
       kFit,
       ""},
      {"blanks, tabs, commas, semicolons, a trailing separator, empty cells",
       {"fit"},
       "6 2\n1,7;\n -4\t2\n// a comment\n\n;;\n1 ; -3\n",
       0,
       kFit,
       ""},
      // A comma that is the decimal separator parts nothing.
      {"under a decimal comma a comma parts nothing",
       {"fit", "--decimal-point", ","},
       "6 2\n1,7\n-4 2\n1 -3\n",
       1,
       "",
       "sagitor-calc: line 2: A point is two numbers, X and Y: \"1,7\".\n"},
      {"a field too few for the columns",
       {"fit", "--columns", "1,4"},
       "6;0;0;2\n1;0;7\n",
       1,
       "",
       "sagitor-calc: line 2: A point takes X from field 1 and Y from field 4; the line has 3 "
       "fields: \"1;0;7\".\n"},
      {"an empty field",
       {"fit", "--columns", "1,2"},
       "6;;2\n",
       1,
       "",
       "sagitor-calc: line 1: \"\" is an invalid float.\n"},
      // Only a first line is a header; a later line without numbers is no point.
      {"a header later on",
       {"fit"},
       "6 2\nX Y\n1 7\n-4 2\n1 -3\n",
       1,
       "",
       "sagitor-calc: line 2: \"X\" is an invalid float.\n"},
      {"columns of no field",
       {"fit", "--columns", "0,1"},
       "",
       2,
       "",
       "sagitor-calc: --columns: \"0,1\" is not two different field numbers from 1, parted by "
       "commas.\n"},
      {"one column",
       {"fit", "--columns", "2"},
       "",
       2,
       "",
       "sagitor-calc: --columns: \"2\" is not two different field numbers from 1, parted by "
       "commas.\n"},
      {"a column twice",
       {"fit", "--columns", "1,1"},
       "",
       2,
       "",
       "sagitor-calc: --columns: \"1,1\" is not two different field numbers from 1, parted by "
       "commas.\n"},
  };
  for (const ToolCase& c : cases) ExpectTool(c);
}

TEST(ToolPoints, AHeaderInAFileIsToldWithItsLine) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("sagitor-points-" + std::to_string(::getpid()));
  std::ofstream(file) << "// export\r\nX,Y\r\n6,2\r\n1,7\r\n-4,2\r\n1,-3\r\n";
  const ToolRun run = RunTool({"fit", "--csv", file.string()});
  std::filesystem::remove(file);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "radius,x0,y0,rms,peak_to_valley,points\n5,1,2,0,0,4\n");
  EXPECT_EQ(run.err, "sagitor-calc: line 2: Skipped as a header: \"X,Y\".\n");
}

// Points whose digits cannot tell a circle from a straight line: a line passes within
// half a unit of the last digit of each. Points that are a circle in their digits, however
// short the arc, are fitted.
TEST(ToolPoints, StraightWithinTheirDigits) {
  const std::string straight =
      "sagitor-calc: The points lie on one straight line within the precision of their "
      "digits (half a unit of the last digit written): the radius is not determined.\n";
  const std::string straightThree =
      "sagitor-calc: The three points lie on one straight line within the precision of their "
      "digits (half a unit of the last digit written): the radius is not determined.\n";
  // A 10 mm chord of a 1000 mm radius read to a micrometre: a sagitta of 0.0125.
  const std::string shortArc =
      "-5 0.013\n-4 0.008\n-3 0.005\n-2 0.002\n-1 0.001\n0 0.000\n1 0.001\n2 0.002\n3 "
      "0.005\n4 0.008\n5 0.013\n";
  const ToolCase cases[] = {
      {"y = x / 3 to two decimals",
       {"fit"},
       "0 0.00\n1 0.33\n2 0.67\n3 1.00\n4 1.33\n5 1.67\n",
       1,
       "",
       straight},
      {"to three decimals",
       {"fit"},
       "0.000 0.000\n1.000 0.333\n2.000 0.667\n3.000 1.000\n4.000 1.333\n5.000 1.667\n",
       1,
       "",
       straight},
      {"a short arc",
       {"fit"},
       shortArc,
       0,
       "988.485587703453\t2.49468721988566E-20\t988.485802164997\t0.000243583568558769\t"
       "0.00058739437767652\t11\n",
       "sagitor-calc: The points span an arc of 0.5 degrees, less than 90: the centre and radius "
       "are poorly determined.\n"},
      {"three points of a short arc",
       {"circle", "--", "-5", "0.013", "0", "0", "5", "0.013"},
       "",
       0,
       "-961.544961538462\t0\t961.544961538462\n",
       ""},
      {"three points on a line in their decimals",
       {"circle", "0.1", "0.3", "0.2", "0.6", "0.3", "0.9"},
       "",
       1,
       "\t\t\n",
       straightThree},
      // 0.301 is off the line y = 3 x by 0.001, but X read to 0.05 lets a line pass;
      // written to four decimals, the same points are a circle.
      {"an X too coarse for Y's digits",
       {"circle", "0.1", "0.301", "0.2", "0.6", "0.3", "0.9"},
       "",
       1,
       "\t\t\n",
       straightThree},
      {"every coordinate to four decimals",
       {"circle", "0.1000", "0.3010", "0.2000", "0.6000", "0.3000", "0.9000"},
       "",
       0,
       "-314.806361915499\t-298.401499999958\t100.300499999986\n",
       ""},
  };
  for (const ToolCase& c : cases) ExpectTool(c);
}

}  // namespace
}  // namespace sagitor::testing

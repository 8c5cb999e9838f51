// The tool against the window: for the same texts, the window's calculation (the core
// functions its handlers call) and the real sagitor-calc give the same result texts and
// the same message texts. Each case also names the text both must give, so a fault common
// to both is caught too.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/calculations.h"
#include "core/errors.h"
#include "run_tool.h"

namespace sagitor::testing {
namespace {

const RegionalNumberFormat kPoint{".", ","};
const RegionalNumberFormat kComma{",", "."};

struct GaugeCase {
  const char* name;
  const char* locale;  // of the tool; the window's format follows it
  const char* spacing;
  const char* ball;
  const char* displacement;
  bool internal;
  const char* expected;  // the radius text, or the message the window shows
  int status;            // the tool's exit status (2: a gauge option's value is refused)
};

// What the window shows for the texts: the radius box's text, or the message of its
// information box or error box (first line).
std::string WindowText(const GaugeCase& c) {
  const RegionalNumberFormat& format = std::string(c.locale) == "C" ? kPoint : kComma;
  try {
    const auto reading = GaugeRadiusFromTexts(
        c.spacing, c.ball, c.displacement,
        c.internal ? MeasurementType::Internal : MeasurementType::External, format);
    if (!reading) return kDisplacementMessage;
    return RealToText(reading->radius, format.decimalSeparator);
  } catch (const Exception& e) {
    return ErrorSentence(e.Message());
  }
}

// What the tool prints for the texts: its result line, or its message without the
// "sagitor-calc: " in front, nor the option an option's value is told with.
std::string ToolText(const GaugeCase& c, int& status) {
  std::vector<std::string> args = {"radius", "--spacing", c.spacing, "--ball", c.ball};
  if (c.internal) args.push_back("--internal");
  args.push_back("--");
  args.push_back(c.displacement);
  const ToolRun run = RunTool(args, "", c.locale);
  status = run.status;
  if (run.status == 0) return run.out.substr(0, run.out.find('\n'));
  std::string err = run.err.substr(0, run.err.find('\n'));
  for (const char* prefix : {"sagitor-calc: ", "--spacing: ", "--ball: "})
    if (err.rfind(prefix, 0) == 0) err = err.substr(std::string(prefix).size());
  return err;
}

TEST(WindowAndTool, GaugeReadingGivesTheSameTexts) {
  const char* const kUtf8Comma = "de_DE.UTF-8";
  const GaugeCase cases[] = {
      {"plain", "C", "50", "2", "5", false, "64", 0},
      {"internal", "C", "50", "2", "5", true, "66", 0},
      {"fraction", "C", "50", "2", "6", false, "54.0833333333333", 0},
      {"worked example", "C", "40", "4", "0.5", false, "398.25", 0},
      {"negative displacement", "C", "50", "2", "-5", false, "-66", 0},
      {"small displacement", "C", "50", "0", "0.01", false, "31250.005", 0},
      {"spacing zero", "C", "0", "3", "5", true, "1.5", 0},
      {"blanks around the displacement", "C", "50", "2", " 5 ", false, "64", 0},
      {"exponent", "C", "50", "2", "5E-1", false, "624.25", 0},
      {"empty displacement", "C", "50", "2", "", false, kDisplacementMessage, 1},
      {"displacement 0", "C", "50", "2", "0", false, kDisplacementMessage, 1},
      {"displacement 0.", "C", "50", "2", "0.", false, kDisplacementMessage, 1},
      {"displacement 0.0 passes the screen", "C", "50", "2", "0.0", false, "Division by zero.", 1},
      {"0 and 0", "C", "0", "2", "00", false, "Invalid floating point operation.", 1},
      {"not a number", "C", "50", "2", "abc", false, "\"abc\" is an invalid float.", 1},
      {"spacing error before the screen", "C", "abc", "2", "0", false,
       "\"abc\" is an invalid float.", 2},
      {"ball before spacing", "C", "x", "", "5", false, "\"\" is an invalid float.", 2},
      {"spacing beyond doubles", "C", "1e400", "2", "5", false, "Floating point overflow.", 2},
      {"comma under a decimal point", "C", "50", "2", "0,5", false, "\"0,5\" is an invalid float.",
       1},
      {"decimal comma", kUtf8Comma, "50", "2", "0,5", false, "624,25", 0},
      {"decimal comma, fraction", kUtf8Comma, "12,5", "1,5", "0,347", true, "57,209523054755", 0},
      {"point under a decimal comma", kUtf8Comma, "50", "2", "0.5", false,
       "\"0.5\" is an invalid float.", 1},
  };
  for (const GaugeCase& c : cases) {
    SCOPED_TRACE(c.name);
    int status = -1;
    EXPECT_EQ(WindowText(c), c.expected);
    EXPECT_EQ(ToolText(c, status), c.expected);
    EXPECT_EQ(status, c.status);
  }
}

struct CircleCase {
  const char* name;
  std::vector<std::string> texts;  // X1 Y1 X2 Y2 X3 Y3
  const char* window;              // "R<tab>X0<tab>Y0", or the error box's message
  int status;                      // the tool's exit status
  const char* toolOut;             // the tool's standard output
  const char* toolErr;             // and its standard error
};

// The panel's boxes as a line: points that give no circle show the radius -50 and no
// centre.
std::string WindowCircle(const std::vector<std::string>& t) {
  try {
    const std::optional<CircleResult> c =
        CircleFromTexts({t[0], t[1], t[2], t[3], t[4], t[5]}, kPoint);
    if (!c) return "-50\t\t";
    return RealToText(c->radius, ".") + "\t" + RealToText(c->x0, ".") + "\t" +
           RealToText(c->y0, ".");
  } catch (const Exception& e) {
    return ErrorSentence(e.Message());
  }
}

TEST(WindowAndTool, ThreePointsGiveTheSameTexts) {
  // Where the window shows -50 for points that give no circle, a number a real circle can
  // have too, the tool says so and leaves its result line empty. So it does where the
  // window shows the vast circle of points on a line within their digits.
  const char* const kNoCircle =
      "sagitor-calc: The three points lie on one straight line: no circle passes through "
      "them.\n";
  const char* const kStraight =
      "sagitor-calc: The three points lie on one straight line within the precision of "
      "their digits (half a unit of the last digit written): the radius is not "
      "determined.\n";
  const CircleCase cases[] = {
      {"below the centre",
       {"-10", "20", "0", "15", "10", "20"},
       "-12.5\t0\t27.5",
       0,
       "-12.5\t0\t27.5\n",
       ""},
      {"above the centre",
       {"-10", "20", "0", "25", "10", "20"},
       "12.5\t0\t12.5",
       0,
       "12.5\t0\t12.5\n",
       ""},
      {"long fraction",
       {"1", "2", "3", "2", "5", "7"},
       "3.44818792991333\t2\t5.3",
       0,
       "3.44818792991333\t2\t5.3\n",
       ""},
      {"on a line in their digits",
       {"0.1", "0.3", "0.2", "0.6", "0.3", "0.9"},
       "2.27901729516859E15\t-2.1620656438947E15\t720688547964899",
       1,
       "\t\t\n",
       kStraight},
      {"a real radius of -50",
       {"-30", "20", "0", "10", "30", "20"},
       "-50\t0\t60",
       0,
       "-50\t0\t60\n",
       ""},
      {"on a line", {"0", "0", "1", "1", "2", "2"}, "-50\t\t", 1, "\t\t\n", kNoCircle},
      {"first and third the same",
       {"1", "1", "2", "2", "1", "1"},
       "-50\t\t",
       1,
       "\t\t\n",
       kNoCircle},
      {"all zero", {"0", "0", "0", "0", "0", "0"}, "-50\t\t", 1, "\t\t\n", kNoCircle},
      {"first bad box decides",
       {"0", "0", "abc", "1", "2", ""},
       "\"abc\" is an invalid float.",
       1,
       "",
       "sagitor-calc: \"abc\" is an invalid float.\n"},
      {"beyond doubles",
       {"1e400", "0", "1", "1", "2", "0"},
       "Floating point overflow.",
       1,
       "",
       "sagitor-calc: Floating point overflow.\n"},
  };
  for (const CircleCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WindowCircle(c.texts), c.window);
    std::vector<std::string> args = {"circle", "--"};
    args.insert(args.end(), c.texts.begin(), c.texts.end());
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.toolOut);
    EXPECT_EQ(run.err, c.toolErr);
  }
}

}  // namespace
}  // namespace sagitor::testing

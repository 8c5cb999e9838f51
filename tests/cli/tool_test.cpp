// sagitor-calc end to end: batches on standard input, output formats, exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_tool.h"

namespace sagitor::testing {
namespace {

using namespace std::string_literals;

const std::vector<std::string> kGauge = {"radius", "--spacing", "50", "--ball", "2"};

std::vector<std::string> Gauge(std::vector<std::string> more) {
  std::vector<std::string> args = kGauge;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(Tool, BatchReportsEveryFailingLineAndGoesOn) {
  // One output line per input line; a failing line leaves its line empty and is told on
  // standard error with its number, a blank line leaves its line empty and is no error.
  // A CR before the line feed is no part of the text.
  const ToolRun run = RunTool(Gauge({}), "6\nabc\n\n5\r\n0.0\n-5\n \t\n0");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "54.0833333333333\n\n\n64\n\n-66\n\n\n");
  EXPECT_EQ(run.err,
            "sagitor-calc: line 2: \"abc\" is an invalid float.\n"
            "sagitor-calc: line 5: Division by zero.\n"
            "sagitor-calc: line 8: Gauge displacement must be a non-zero number.\n");
  // Blank lines alone are no failure, in columns of results too.
  const ToolRun blank = RunTool(Gauge({"-u"}), "0.347\n\n");
  EXPECT_EQ(blank.status, 0);
  EXPECT_EQ(blank.out, "899.749868876081\t0.75\t1.5\t2\n\t\t\t\n");
  EXPECT_EQ(blank.err, "");

  const ToolRun clean = RunTool(Gauge({}), "5\n6\n");
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, "64\n54.0833333333333\n");
  EXPECT_EQ(clean.err, "");
  EXPECT_EQ(RunTool(Gauge({}), "").out, "");
}

TEST(Tool, LongBatchKeepsOneLinePerInput) {
  // More than one buffer of input and of output, with lines split across reads.
  std::string input, expected;
  for (int i = 1; i <= 30000; ++i) {
    input += (i % 1000 == 0) ? "x\n" : "5\n";
    expected += (i % 1000 == 0) ? "\n" : "64\n";
  }
  const ToolRun run = RunTool(Gauge({}), input);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, expected);
  EXPECT_NE(run.err.find("sagitor-calc: line 30000: \"x\" is an invalid float.\n"),
            std::string::npos);
}

TEST(Tool, OverLongLineIsToldAndSkipped) {
  // A line longer than 1 MiB is never held whole: it is told, its output line left empty,
  // and the batch goes on with the next line.
  const std::string tooLong(std::size_t{1} << 21, '5');
  const ToolRun run = RunTool(Gauge({}), "5\n" + tooLong + "\n6\n" + tooLong);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "64\n\n54.0833333333333\n\n");
  EXPECT_EQ(run.err,
            "sagitor-calc: line 2: The line is longer than 1048576 bytes.\n"
            "sagitor-calc: line 4: The line is longer than 1048576 bytes.\n");

  // 1048576 bytes are still a line (a CR before the line feed is no part of it); one more is not.
  const std::string points = "0 0\n2 0\n1 -1\n";
  const std::string longest = std::string((std::size_t{1} << 20) - 3, ' ') + "1 1";
  EXPECT_EQ(RunTool({"fit"}, points + longest + "\r\n").status, 0);
  const ToolRun over = RunTool({"fit"}, points + " " + longest + "\n");
  EXPECT_EQ(over.status, 1);
  EXPECT_EQ(over.err, "sagitor-calc: line 4: The line is longer than 1048576 bytes.\n");
}

TEST(Tool, MessagesKeepEveryByteOfTheText) {
  // A NUL byte does not cut the message short.
  const ToolRun run = RunTool(Gauge({}), "0.3\0x\n"s);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "sagitor-calc: line 1: \"0.3\0x\" is an invalid float.\n"s);
}

TEST(Tool, AByteOrderMarkBeforeTheFirstLineIsNoPartOfIt) {
  // Files written by some Windows programs (a measuring machine's export) begin with one;
  // only there is it dropped.
  EXPECT_EQ(RunTool({"fit"}, "\xEF\xBB\xBF-7 6\n0 5\n7 6\n").out, "25\t0\t30\t0\t0\t3\n");
  EXPECT_EQ(RunTool(Gauge({}),
                    "\xEF\xBB\xBF"
                    "6\n5\n")
                .out,
            "54.0833333333333\n64\n");
  const ToolRun later = RunTool(Gauge({}),
                                "6\n\xEF\xBB\xBF"
                                "5\n");
  EXPECT_EQ(later.status, 1);
  EXPECT_EQ(later.out, "54.0833333333333\n\n");
}

TEST(Tool, CsvQuotesFieldsAsTheGaugeFileDoes) {
  // Under a decimal comma every number with a fraction holds a comma and is quoted;
  // --decimal-point overrides the locale's separator for output as for input.
  const ToolRun comma =
      RunTool(Gauge({"--csv", "--resolution", "0,01"}), "6\n5\nx\n", "de_DE.UTF-8");
  EXPECT_EQ(comma.status, 1);
  EXPECT_EQ(
      comma.out,
      "radius,u,U,k\n\"54,0833333333333\",\"0,048\",\"0,095\",2\n64,\"0,07\",\"0,14\",2\n,,,\n");
  const ToolRun point = RunTool(Gauge({"--csv", "--decimal-point", ".", "--resolution", "0.01"}),
                                "6\n", "de_DE.UTF-8");
  EXPECT_EQ(point.out, "radius,u,U,k\n54.0833333333333,0.048,0.095,2\n");
  EXPECT_EQ(RunTool({"circle", "--csv", "--", "-7", "6", "0", "5", "7", "6"}).out,
            "radius,x0,y0\n-25,0,30\n");
  EXPECT_EQ(RunTool({"circle", "--csv", "--", "0", "0", "1", "1", "2", "2"}).out,
            "radius,x0,y0\n,,\n");
  EXPECT_EQ(RunTool({"reading", "--csv", "--spacing", "50", "--ball", "2", "--radius", "64"}).out,
            "displacement\n5\n");
}

TEST(Tool, ReadingInvertsRadius) {
  const std::vector<std::string> gauge = {"reading", "--spacing", "50", "--ball", "2"};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = gauge;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const ToolCase cases[] = {
      {"convex", with({"--radius", "64"}), "", 0, "5\n", ""},
      {"concave, negative", with({"--internal", "--radius", "-64"}), "", 0, "-5\n", ""},
      // The dial shows the displacement plus the reading on a flat.
      {"zero added", with({"--zero", "0.012", "--radius", "64"}), "", 0, "5.012\n", ""},
      {"batch with a blank line", gauge, "64\n\n900\n", 0, "5\n\n0.346903630482154\n", ""},
      {"batch line of two radii", gauge, "64 65\n64\n", 1, "\n5\n",
       "sagitor-calc: line 1: A line holds one radius; this one has 2 fields.\n"},
      {"no reading", with({"--radius", "10"}), "", 1, "",
       "sagitor-calc: No reading: the ball centres lie on a circle of radius 11, less than "
       "half the probe spacing, 25.\n"},
  };
  for (const ToolCase& c : cases) ExpectTool(c);
}

TEST(Tool, FitReadsPointsFromAFileOrStandardInput) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("sagitor-fit-" + std::to_string(::getpid()));
  // Four points on the circle of radius 5 about (1, 2), blank and comma forms mixed.
  std::ofstream(file) << "6 2\n\n1,7\r\n-4\t2\n 1 , -3\n";
  const ToolRun run = RunTool({"fit", file.string()});
  std::filesystem::remove(file);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string fields =
      run.out.substr(0, run.out.find('\t', run.out.find('\t', run.out.find('\t') + 1) + 1));
  EXPECT_EQ(fields, "5\t1\t2");
  EXPECT_EQ(run.out.substr(run.out.rfind('\t')), "\t4\n");

  // Under a decimal comma the two numbers are parted by blanks only.
  const ToolRun comma = RunTool({"fit", "--csv"}, "0 0\n1 1\n2 0\n1 -1\n", "de_DE.UTF-8");
  EXPECT_EQ(comma.out.substr(0, comma.out.find('\n')), "radius,x0,y0,rms,peak_to_valley,points");
  EXPECT_EQ(comma.out.substr(comma.out.find('\n') + 1, 6), "1,1,0,");

  // Every bad line is told, and no fit is made of the rest.
  const ToolRun bad = RunTool({"fit"}, "0 0\n1 1 1\n2 0\n1,5 -1\n1 x\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err,
            "sagitor-calc: line 2: A point is two numbers, X and Y (--columns picks them from "
            "more fields): \"1 1 1\".\n"
            "sagitor-calc: line 4: A point is two numbers, X and Y (--columns picks them from "
            "more fields): \"1,5 -1\".\n"
            "sagitor-calc: line 5: \"x\" is an invalid float.\n");

  const ToolRun line = RunTool({"fit"}, "0 0\n1 1\n2 2\n3 3\n");
  EXPECT_EQ(line.status, 1);
  EXPECT_EQ(line.err, "sagitor-calc: The points lie on a straight line: no circle fits them.\n");
  EXPECT_EQ(RunTool({"fit"}, "0 0\n1 1\n").err,
            "sagitor-calc: A circle needs at least three different points.\n");
  EXPECT_EQ(RunTool({"fit", "no-such-file"}).err,
            "sagitor-calc: Unable to open file \"no-such-file\".\n");
}

TEST(Tool, UsageErrorsHelpAndVersion) {
  struct Usage {
    const char* name;
    std::vector<std::string> args;
    const char* err;  // the message, where it is the tool's own; else any
  };
  const Usage usage[] = {
      {"no command", {}, nullptr},
      {"unknown command",
       {"area", "--spacing", "50"},
       "sagitor-calc: Unknown command \"area\"; the commands are radius, reading, calibrate, "
       "circle and fit.\n"},
      {"unknown command after an option", {"--csv", "radius"}, nullptr},
      {"spacing missing", {"radius", "--ball", "2", "5"}, nullptr},
      {"unknown option", {"radius", "--spacing", "50", "--ball", "2", "--ext", "5"}, nullptr},
      {"five coordinates", {"circle", "0", "0", "1", "1", "2"}, nullptr},
      {"seven coordinates", {"circle", "0", "0", "1", "1", "2", "2", "3"}, nullptr},
      {"spacing no number",
       {"radius", "--spacing", "5O", "--ball", "2", "5"},
       "sagitor-calc: --spacing: \"5O\" is an invalid float.\n"},
      {"zero no number",
       {"reading", "--spacing", "50", "--ball", "2", "--zero", "x", "--radius", "64"},
       "sagitor-calc: --zero: \"x\" is an invalid float.\n"},
      {"radius no number",
       {"reading", "--spacing", "50", "--ball", "2", "--radius", "6 4"},
       "sagitor-calc: --radius: \"6 4\" is an invalid float.\n"},
      {"radius beyond doubles",
       {"reading", "--spacing", "50", "--ball", "2", "--radius", "1e400"},
       "sagitor-calc: --radius: Floating point overflow.\n"},
      // A mirror's focal ratio is above 0, as its diameter is.
      {"focal ratio 0",
       {"reading", "--spacing", "50", "--ball", "2", "--focal-ratio", "0", "--diameter", "150"},
       "sagitor-calc: --focal-ratio: \"0\" is not above 0.\n"},
      {"focal ratio negative",
       {"reading", "--spacing", "50", "--ball", "2", "--focal-ratio", "-8", "--diameter", "150"},
       "sagitor-calc: --focal-ratio: \"-8\" is not above 0.\n"},
      {"focal ratio not finite",
       {"reading", "--spacing", "50", "--ball", "2", "--focal-ratio", "inf", "--diameter", "150"},
       "sagitor-calc: --focal-ratio: \"inf\" is an invalid float.\n"},
      {"decimal point neither point nor comma",
       {"fit", "--decimal-point", ";"},
       "--decimal-point: ; not in {.,,}\nRun with --help for more information.\n"},
  };
  for (const Usage& u : usage) {
    const ToolRun run = RunTool(u.args);
    EXPECT_EQ(run.status, 2) << u.name;
    EXPECT_EQ(run.out, "") << u.name;
    if (u.err != nullptr)
      EXPECT_EQ(run.err, u.err) << u.name;
    else
      EXPECT_NE(run.err, "") << u.name;
  }
  const ToolRun help = RunTool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Examples:\n  sagitor-calc radius --spacing 50 --ball 2 6"),
            std::string::npos);
  const ToolRun version = RunTool({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("sagitor-calc ", 0), 0u);
  // Help and version that cannot be written are failures.
  for (const char* flag : {"--help", "--version"}) {
    const ToolRun full = RunTool({flag}, "", "C", "/dev/full");
    EXPECT_EQ(full.status, 1) << flag;
    EXPECT_EQ(full.err, "sagitor-calc: standard output: No space left on device.\n") << flag;
  }
}

}  // namespace
}  // namespace sagitor::testing

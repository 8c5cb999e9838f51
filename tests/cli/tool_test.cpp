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
  // standard error with its number. A CR before the line feed is no part of the text.
  const ToolRun run = RunTool(Gauge({}), "6\nabc\n\n5\r\n0.0\n-5");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "54.0833333333333\n\n\n64\n\n-66\n");
  EXPECT_EQ(run.err,
            "sagitor-calc: line 2: \"abc\" is an invalid float.\n"
            "sagitor-calc: line 3: Gauge displacement must be a non-zero number.\n"
            "sagitor-calc: line 5: Division by zero.\n");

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

TEST(Tool, UncertaintyFollowsTheRadius) {
  // dR/ds = 1/2 - C^2 / (8 s^2) = -12 at s = 5; dR/dC = C / (4 s) = 2.5.
  EXPECT_EQ(RunTool(Gauge({"--uncertainty", "5", "0.347"})).out, "64\t6\n899.749868876081\t1.3\n");
  EXPECT_EQ(RunTool(Gauge({"--resolution", "0.01", "5"})).out, "64\t0.12\n");
  // sqrt((12 * 0.01)^2 + (2.5 * 0.1)^2) = 0.2773
  EXPECT_EQ(RunTool(Gauge({"--resolution", "0.01", "--spacing-tolerance", "0.1", "5"})).out,
            "64\t0.28\n");
  const ToolRun bad = RunTool(Gauge({"--resolution", "0.01x", "5"}));
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "sagitor-calc: \"0.01x\" is an invalid float.\n");
}

TEST(Tool, CsvQuotesFieldsAsTheGaugeFileDoes) {
  // Under a decimal comma every number with a fraction holds a comma and is quoted.
  const ToolRun comma = RunTool(Gauge({"--csv", "-u", "6", "5", "x"}), "", "de_DE.UTF-8");
  EXPECT_EQ(comma.status, 1);
  EXPECT_EQ(comma.out, "radius,uncertainty\n\"54,0833333333333\",\"4,1\"\n64,6\n,\n");
  EXPECT_EQ(RunTool({"circle", "--csv", "--", "-7", "6", "0", "5", "7", "6"}).out,
            "radius,x0,y0\n-25,0,30\n");
  EXPECT_EQ(RunTool({"circle", "--csv", "--", "0", "0", "1", "1", "2", "2"}).out,
            "radius,x0,y0\n,,\n");
  EXPECT_EQ(RunTool({"reading", "--csv", "--spacing", "50", "--ball", "2", "--radius", "64"}).out,
            "displacement\n5\n");
}

TEST(Tool, ReadingInvertsRadius) {
  EXPECT_EQ(RunTool({"reading", "--spacing", "50", "--ball", "2", "--radius", "64"}).out, "5\n");
  EXPECT_EQ(
      RunTool({"reading", "--spacing", "50", "--ball", "2", "--internal", "--radius", "-64"}).out,
      "-5\n");
  const ToolRun none = RunTool({"reading", "--spacing", "50", "--ball", "2", "--radius", "10"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err,
            "sagitor-calc: No reading: the ball centres lie on a circle of radius 11, less than "
            "half the probe spacing, 25.\n");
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
            "sagitor-calc: line 2: A point is two numbers, X and Y: \"1 1 1\".\n"
            "sagitor-calc: line 4: A point is two numbers, X and Y: \"1,5 -1\".\n"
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
  };
  const Usage usage[] = {
      {"no command", {}},
      {"unknown command", {"area"}},
      {"spacing missing", {"radius", "--ball", "2", "5"}},
      {"unknown option", {"radius", "--spacing", "50", "--ball", "2", "--ext", "5"}},
      {"five coordinates", {"circle", "0", "0", "1", "1", "2"}},
      {"seven coordinates", {"circle", "0", "0", "1", "1", "2", "2", "3"}},
      {"radius missing", {"reading", "--spacing", "50", "--ball", "2"}},
  };
  for (const Usage& u : usage) {
    const ToolRun run = RunTool(u.args);
    EXPECT_EQ(run.status, 2) << u.name;
    EXPECT_EQ(run.out, "") << u.name;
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

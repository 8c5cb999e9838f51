// sagitor-calc's gauges by name: the ball and spacing of a row of the gauge table, and a
// calibrated spacing saved into that row, through the real binary.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_tool.h"
#include "tests/support/files.h"

namespace sagitor::testing {
namespace {

const std::string kTable =
    "Gauge name,Ball diam,Probe spacing\r\n"
    "G1,2,50\r\n"
    "\"Big one\",3,\"40\"\r\n"
    "Twice,1,20\r\n"
    "Twice,1,30\r\n"
    "Blank,2,\r\n"
    "Wordy,two,50\r\n";

class ToolGauge : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    WriteBytes(File(), kTable);
  }
  std::string File() const { return (dir_ / "shop.csv").string(); }
  // The gauge table given by --table, run in the temporary directory.
  ToolRun Run(std::vector<std::string> args, const std::string& input = "") const {
    args.insert(args.begin() + 1, {"--table", "shop.csv"});
    return RunTool(args, input, "C", "", dir_.string());
  }
};

// The gauge's row gives what its numbers give as options.
TEST_F(ToolGauge, RowsGiveWhatTheirNumbersGive) {
  struct Case {
    const char* name;
    std::vector<std::string> byName, byNumbers;
    std::string input = {};
  };
  const Case cases[] = {
      {"radius",
       {"radius", "--gauge", "G1", "0.347"},
       {"radius", "--spacing", "50", "--ball", "2", "0.347"}},
      {"a quoted name and an uncertainty",
       {"radius", "--gauge", "Big one", "--internal", "-u", "0.347", "0.349"},
       {"radius", "--spacing", "40", "--ball", "3", "--internal", "-u", "0.347", "0.349"}},
      {"a batch",
       {"radius", "--gauge", "G1"},
       {"radius", "--spacing", "50", "--ball", "2"},
       "0.3\n\n0.4\n"},
      {"reading",
       {"reading", "--gauge", "G1", "--radius", "64"},
       {"reading", "--spacing", "50", "--ball", "2", "--radius", "64"}},
      {"calibrate",
       {"calibrate", "--gauge", "G1", "--radius", "900", "--internal", "0.3467"},
       {"calibrate", "--ball", "2", "--radius", "900", "--internal", "0.3467"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun want = RunTool(c.byNumbers, c.input);
    ASSERT_EQ(want.status, 0) << want.err;
    const ToolRun got = Run(c.byName, c.input);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(got.err, want.err);
  }
  // Without --table: GaugeData.csv in the working directory.
  WriteBytes((dir_ / "GaugeData.csv").string(),
             "Gauge name,Ball diam,Probe spacing\r\nG1,2,50\r\n");
  const ToolRun got = RunTool({"radius", "--gauge", "G1", "6"}, "", "C", "", dir_.string());
  EXPECT_EQ(got.out, RunTool({"radius", "--spacing", "50", "--ball", "2", "6"}).out);
}

TEST_F(ToolGauge, RefusalsNameTheFileAndTheGauge) {
  const ToolCase cases[] = {
      {"no such gauge",
       {"radius", "--gauge", "G9", "6"},
       "",
       1,
       "",
       "sagitor-calc: shop.csv, gauge \"G9\": No gauge of that name in the table.\n"},
      {"names compare as written",
       {"radius", "--gauge", "g1", "6"},
       "",
       1,
       "",
       "sagitor-calc: shop.csv, gauge \"g1\": No gauge of that name in the table.\n"},
      {"the header row is no gauge",
       {"radius", "--gauge", "Gauge name", "6"},
       "",
       1,
       "",
       "sagitor-calc: shop.csv, gauge \"Gauge name\": No gauge of that name in the table.\n"},
      {"a name twice",
       {"radius", "--gauge", "Twice", "6"},
       "",
       1,
       "",
       "sagitor-calc: shop.csv, gauge \"Twice\": The name is in 2 rows of the table (gauges 3 "
       "and 4 from the top); it must be in one only.\n"},
      {"an empty spacing",
       {"radius", "--gauge", "Blank", "6"},
       "",
       1,
       "",
       "sagitor-calc: shop.csv, gauge \"Blank\": Probe spacing: \"\" is an invalid float.\n"},
      {"a ball that is no number",
       {"radius", "--gauge", "Wordy", "6"},
       "",
       1,
       "",
       "sagitor-calc: shop.csv, gauge \"Wordy\": Ball diam: \"two\" is an invalid float.\n"},
      {"the spacing is not read where a calibration finds it",
       {"calibrate", "--gauge", "Blank", "--radius", "900", "0.3"},
       "",
       0,
       "",
       ""},
      {"with --spacing",
       {"radius", "--gauge", "G1", "--spacing", "50", "6"},
       "",
       2,
       "",
       "--spacing excludes --gauge\nRun with --help for more information.\n"},
      {"with --ball",
       {"reading", "--gauge", "G1", "--ball", "2", "--radius", "64"},
       "",
       2,
       "",
       "--ball excludes --gauge\nRun with --help for more information.\n"},
      {"an empty name",
       {"radius", "--gauge", "", "6"},
       "",
       2,
       "",
       "sagitor-calc: --gauge: A gauge name is not empty.\n"},
  };
  for (const ToolCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = Run(c.args, c.input);
    EXPECT_EQ(run.status, c.status);
    if (c.status != 0) {
      EXPECT_EQ(run.out, c.out);
    }
    EXPECT_EQ(run.err, c.err);
  }
  const ToolCase bare[] = {
      {"no table file",
       {"radius", "--gauge", "G1", "6"},
       "",
       1,
       "",
       "sagitor-calc: GaugeData.csv, gauge \"G1\": Unable to open file \"GaugeData.csv\".\n"},
      {"--table without --gauge",
       {"radius", "--table", "x.csv", "--spacing", "50", "--ball", "2", "6"},
       "",
       2,
       "",
       "--table requires --gauge\nRun with --help for more information.\n"},
      {"--save without --gauge",
       {"calibrate", "--ball", "2", "--radius", "900", "--save", "0.3"},
       "",
       2,
       "",
       "--save requires --gauge\nRun with --help for more information.\n"},
      {"neither --gauge nor --spacing",
       {"radius", "--ball", "2", "6"},
       "",
       2,
       "",
       "sagitor-calc: --spacing, --leg-circle, --leg-spacing: The gauge's size is missing: give "
       "the probe spacing C of a linear gauge, the leg circle's radius A or the leg spacing L of "
       "a three-leg spherometer, or --gauge NAME.\n"},
      {"neither --gauge nor --ball",
       {"calibrate", "--radius", "900", "0.3"},
       "",
       2,
       "",
       "sagitor-calc: --ball: Required, or --gauge NAME.\n"},
  };
  for (const ToolCase& c : bare) {
    SCOPED_TRACE(c.name);
    const ToolRun run = RunTool(c.args, c.input, "C", "", dir_.string());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
}

// The spacing a calibration prints is the text written into the row, and the gauge then
// gives what that spacing gives.
TEST_F(ToolGauge, SaveWritesThePrintedSpacingIntoTheRow) {
  const ToolRun cal = Run({"calibrate", "--gauge", "G1", "--radius", "900", "--internal", "--save",
                           "0.3466", "0.3468"});
  ASSERT_EQ(cal.status, 0) << cal.err;
  const std::string spacing = cal.out.substr(0, cal.out.find('\t'));
  ASSERT_EQ(spacing, "49.9298066933971");
  // The table as the store writes it: the spacing in its row, every other cell as it
  // was, fields quoted where they hold a blank.
  EXPECT_EQ(ReadBytes(File()),
            "\"Gauge name\",\"Ball diam\",\"Probe spacing\"\r\n"
            "G1,2,49.9298066933971\r\n"
            "\"Big one\",3,40\r\n"
            "Twice,1,20\r\n"
            "Twice,1,30\r\n"
            "Blank,2,\r\n"
            "Wordy,two,50\r\n");
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"shop.csv"});
  EXPECT_EQ(Run({"radius", "--gauge", "G1", "0.5"}).out,
            RunTool({"radius", "--spacing", spacing, "--ball", "2", "0.5"}).out);

  // A decimal comma is written as the command writes its numbers.
  const ToolRun comma = Run({"calibrate", "--gauge", "Big one", "--radius", "900", "--save",
                             "--decimal-point", ",", "0,3467"});
  ASSERT_EQ(comma.status, 0) << comma.err;
  const std::string commaSpacing = comma.out.substr(0, comma.out.find('\t'));
  EXPECT_NE(commaSpacing.find(','), std::string::npos);
  EXPECT_NE(ReadBytes(File()).find("\"Big one\",3,\"" + commaSpacing + "\"\r\n"),
            std::string::npos);
  EXPECT_EQ(
      Run({"radius", "--gauge", "Big one", "--decimal-point", ",", "0,5"}).out,
      RunTool({"radius", "--spacing", commaSpacing, "--ball", "3", "--decimal-point", ",", "0,5"})
          .out);
}

// A save that cannot be made says why, by the file and the gauge, and leaves the file as
// it was.
TEST_F(ToolGauge, FailedSaveLosesNothing) {
  const std::vector<std::string> save = {"calibrate", "--gauge",    "G1",    "--radius",
                                         "900",       "--internal", "--save"};
  const std::string created =
      "sagitor-calc: shop.csv, gauge \"G1\": Unable to create file \"shop.csv\".\n";
  {
    SCOPED_TRACE("locked by another program");
    const LockHolder lock(File(), LOCK_SH);
    const ToolRun run = Run(save, "0.3467\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, created);
  }
  {
    SCOPED_TRACE("read-only");
    ::chmod(File().c_str(), 0444);
    const ToolRun run = Run(save, "0.3467\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, created);
    ::chmod(File().c_str(), 0644);
  }
  {
    SCOPED_TRACE("two calibrations");
    const ToolRun run = Run(save, "0.3467\n0.3468\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "sagitor-calc: shop.csv, gauge \"G1\": Nothing saved: --save takes one calibration, "
              "not 2.\n");
  }
  {
    SCOPED_TRACE("a calibration that fails");
    const ToolRun run = Run(save, "x\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("sagitor-calc: shop.csv, gauge \"G1\": Nothing saved: a calibration "
                           "failed.\n"),
              std::string::npos);
  }
  EXPECT_EQ(ReadBytes(File()), kTable);
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"shop.csv"});
}

}  // namespace
}  // namespace sagitor::testing

// sagitor-calc's gauges by name: the ball and spacing of a row of the gauge table, and a
// calibrated spacing saved into that row, through the real binary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "run_tool.h"
#include "tests/support/files.h"

namespace sagitor::testing {
namespace {

// Each row after the header tests one case: a plain gauge, a quoted name with a quoted number, a
// name in two rows (gauges 3 and 4 from the top), an empty spacing and a ball that is no number.
// Rows end in CR LF, and later tests compare the file with these bytes exactly.
const std::string kTable =
    "Gauge name,Ball diam,Probe spacing\r\n"
    "G1,2,50\r\n"
    "\"Big one\",3,\"40\"\r\n"
    "Twice,1,20\r\n"
    "Twice,1,30\r\n"
    "Blank,2,\r\n"
    "Wordy,two,50\r\n";

// Each test starts with shop.csv in the temporary directory, holding kTable.
class ToolGauge : public TempDir {
 protected:
  // The base SetUp runs before the table is written, since File() is built from dir_.
  void SetUp() override {
    TempDir::SetUp();
    WriteBytes(File(), kTable);
  }
  std::string File() const { return (dir_ / "shop.csv").string(); }
  // The gauge table given by --table, run in the temporary directory.
  ToolRun Run(std::vector<std::string> args, const std::string& input = "") const {
    // Puts the table option right after the subcommand, so {"radius", "--gauge", "G1"} becomes
    // {"radius", "--table", "shop.csv", "--gauge", "G1"}. args must hold the subcommand.
    args.insert(args.begin() + 1, {"--table", "shop.csv"});
    // The tool runs in dir_, so the relative name "shop.csv" names File().
    return RunTool(args, input, "C", "", dir_.string());
  }
};

// The gauge's row gives what its numbers give as options.
TEST_F(ToolGauge, RowsGiveWhatTheirNumbersGive) {
  // input defaults to empty, so the cases that read nothing from standard input leave it out.
  struct Case {
    const char* name;
    std::vector<std::string> byName, byNumbers;
    std::string input = {};
  };
  // The calibrate case gives no spacing by numbers, because a calibration works the spacing out;
  // only the ball comes from the row.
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
    // The run by numbers is the reference and needs no table. It must succeed, so that a
    // difference is blamed on the gauge lookup and not on the numbers.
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
  // No --table here: the tool finds GaugeData.csv only because it runs in dir_.
  const ToolRun got = RunTool({"radius", "--gauge", "G1", "6"}, "", "C", "", dir_.string());
  EXPECT_EQ(got.out, RunTool({"radius", "--spacing", "50", "--ball", "2", "6"}).out);
}

TEST_F(ToolGauge, RefusalsNameTheFileAndTheGauge) {
  // Exit status 1 marks a refusal from the table, with the file and gauge named; status 2 marks a
  // usage error found among the options.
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
       "sagitor-calc: --gauge: The gauge name is empty.\n"},
  };
  // Standard output is compared only for refusals. The one successful case prints a spacing that
  // is not the point of the case.
  for (const ToolCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = Run(c.args, c.input);
    EXPECT_EQ(run.status, c.status);
    if (c.status != 0) {
      EXPECT_EQ(run.out, c.out);
    }
    EXPECT_EQ(run.err, c.err);
  }
  // These run without the fixture's --table. "no table file" expects the default GaugeData.csv to
  // be absent from dir_. The x.csv case is refused at the options, before any file is opened.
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
  // Two readings are averaged into one calibration. The first tab-separated field of the output is
  // the spacing.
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
  // Only shop.csv is left, with nothing beside it such as a rollback copy left behind by the
  // rewrite.
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"shop.csv"});
  // The saved text reads back to the same spacing, so the gauge and the printed number give the
  // same result.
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
  // The readings come on standard input, so each block below can give a different number of them.
  const std::vector<std::string> save = {"calibrate", "--gauge",    "G1",    "--radius",
                                         "900",       "--internal", "--save"};
  // The lock case and the read-only case fail with the same message.
  const std::string created =
      "sagitor-calc: shop.csv, gauge \"G1\": Unable to create file \"shop.csv\".\n";
  {
    SCOPED_TRACE("locked by another program");
    // The other program holds only a shared lock. The save does not wait for it and fails while
    // the lock is held.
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
    // Two readings make two calibrations, and --save refuses rather than choosing one of them.
    const ToolRun run = Run(save, "0.3467\n0.3468\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "sagitor-calc: shop.csv, gauge \"G1\": Nothing saved: --save takes one calibration, "
              "not 2.\n");
  }
  {
    SCOPED_TRACE("a calibration that fails");
    // The error output also holds the failed calibration's own message, so only this line is
    // searched for.
    const ToolRun run = Run(save, "x\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("sagitor-calc: shop.csv, gauge \"G1\": Nothing saved: a calibration "
                           "failed.\n"),
              std::string::npos);
  }
  // After all four failures the file still has kTable's bytes and nothing lies beside it.
  EXPECT_EQ(ReadBytes(File()), kTable);
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"shop.csv"});
}

// Waits until process `pid` sits in a read of its standard input: by then it has read
// the gauge table, before any reading.
void WaitUntilReadingStandardInput(pid_t pid) {
  // The file gives the system call the process is blocked in, and then its first argument. Here
  // that is a read whose descriptor is 0.
  const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  // The loop gives up after about 20 seconds at the least, polling every millisecond.
  for (int i = 0; i < 20000; ++i) {
    std::ifstream in(path);
    std::string number, fd;
    if (in >> number >> fd && number == "0" && fd == "0x0") return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  FAIL() << "the tool never read its standard input";
}

// A calibration that takes its time (readings typed on standard input) saves into the
// table as it is when the calibration ends: a row another program added meanwhile stays,
// and a gauge whose ball was changed meanwhile is not saved with a spacing worked out for
// the old ball.
TEST_F(ToolGauge, SaveKeepsWhatOthersChangedMeanwhile) {
  struct Case {
    const char* name;
    std::string meanwhile;  // the table another program writes while the tool waits
    int status;
    std::string err;
    std::string after;  // the file after the tool ended
  };
  // In the first case the new row is kept and the header is requoted by the store. In the other
  // two cases the file is left as the other program wrote it.
  const Case cases[] = {
      {"a row added", "Gauge name,Ball diam,Probe spacing\r\nG1,2,50\r\nNew,3,40\r\n", 0, "",
       "\"Gauge name\",\"Ball diam\",\"Probe spacing\"\r\nG1,2,49.9298066933971\r\nNew,3,40\r\n"},
      {"the ball changed", "Gauge name,Ball diam,Probe spacing\r\nG1,3,50\r\n", 1,
       "sagitor-calc: shop.csv, gauge \"G1\": Nothing saved: the gauge's ball diameter changed "
       "in the table while it was calibrated.\n",
       "Gauge name,Ball diam,Probe spacing\r\nG1,3,50\r\n"},
      {"the gauge removed", "Gauge name,Ball diam,Probe spacing\r\nOther,2,50\r\n", 1,
       "sagitor-calc: shop.csv, gauge \"G1\": No gauge of that name in the table.\n",
       "Gauge name,Ball diam,Probe spacing\r\nOther,2,50\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts again from kTable, since the previous case left its own content.
    WriteBytes(File(), kTable);
    int in[2], err[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from one pipe and standard error goes to the other. Standard output is
    // discarded because only the file and the messages are checked.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The child must not hold the write end of its own input, or it would never see the end of its
    // readings.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    // This is a glibc extension; it makes the relative --table name resolve inside dir_.
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    std::vector<std::string> args = {SAGITOR_CALC, "calibrate", "--table", "shop.csv",   "--gauge",
                                     "G1",         "--radius",  "900",     "--internal", "--save"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child gets no other environment than the C locale, so numbers print with a point.
    char locale[] = "LC_ALL=C";
    char* envp[] = {locale, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, SAGITOR_CALC, &actions, nullptr, argv.data(), envp), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(err[1]);
    // At this point the tool has read the table and is waiting for readings, so the write below
    // lands between its load and its save.
    WaitUntilReadingStandardInput(pid);
    WriteBytes(File(), c.meanwhile);
    // Closing the input after this one reading ends the calibration, and the tool then saves.
    EXPECT_EQ(::write(in[1], "0.3467\n", 7), 7);
    ::close(in[1]);
    std::string told;
    char buffer[512];
    // Standard error is drained to end of file before waitpid, so a full pipe cannot stall the
    // child.
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;)
      told.append(buffer, static_cast<std::size_t>(n));
    ::close(err[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The exit status is only meaningful after a normal exit, so a signal fails the case here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(told, c.err);
    EXPECT_EQ(ReadBytes(File()), c.after);
  }
}

}  // namespace
}  // namespace sagitor::testing

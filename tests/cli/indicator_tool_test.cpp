// sagitor-calc radius --indicator end to end: the real binary reads a pseudo-terminal
// playing the indicator, with its standard output on a pipe. Each result is compared
// with what the same readings give typed on standard input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "run_tool.h"
#include "store/gauge_csv.h"
#include "tests/instrument/pseudo_terminal.h"

namespace sagitor::testing {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> kGauge = {"radius", "--spacing", "50", "--ball", "2"};

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The arguments of a run fed by `pty`: the tool asks once ("?") when it is ready, so
// the test knows when to send, and then listens.
std::vector<std::string> LiveArgs(const PseudoTerminal& pty, const std::vector<std::string>& more) {
  return Joined(
      Joined(kGauge, {"--indicator", pty.Path(), "--request", "?", "--interval", "3600000"}), more);
}

// The real tool running in a child process, standard output and error on pipes.
class LiveTool {
 public:
  explicit LiveTool(const std::vector<std::string>& args) {
    int out[2], err[2];
    // O_CLOEXEC keeps the pipe ends from passing through execv. The only exceptions are the copies
    // that dup2 makes onto descriptors 1 and 2, because dup2 clears close-on-exec on the new
    // descriptor.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return;
    }
    // execv wants char* rather than const char*. The local copies give writable buffers that stay
    // put until execv, since nothing changes the strings after argv is built.
    std::vector<std::string> copies = args;
    std::string program = SAGITOR_CALC;
    std::vector<char*> argv{program.data()};
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Flushing every stdio stream before fork keeps text still buffered by the test from being
    // written twice, once by each process.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    // Only the child runs this branch: stdout and stderr go to the pipes, and LC_ALL=C makes the
    // environment's locale irrelevant. _exit(127) is reached only if execv fails.
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      ::setenv("LC_ALL", "C", 1);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    // In the parent, closing the write ends is what lets ReadSome see end of file once the child
    // exits. If they stayed open, the pipes would never end and every read would wait out its
    // deadline.
    pid_ = pid;
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  // Kills and reaps a child that Finish has not already reaped, since Finish sets pid_ to -1. It
  // closes only the descriptors the constructor set.
  ~LiveTool() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
  }

  // Standard output until it holds `lines` lines (or `timeout` passes), all of it so far.
  const std::string& OutLines(std::size_t lines, std::chrono::milliseconds timeout = 10s) {
    // Polls stdout in 20 ms slices until the lines are there, the deadline passes or the pipe
    // ends. What comes in accumulates in got_, so Finish later returns it too.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Counts newlines over everything read so far, not just new text. OutLines(3) is met by a CSV
    // header plus two result lines.
    while (static_cast<std::size_t>(std::count(got_.begin(), got_.end(), '\n')) < lines &&
           std::chrono::steady_clock::now() < deadline)
      if (!ReadSome(out_, got_, 20)) break;
    // Returns a reference to got_, which later calls to OutLines or Finish keep growing.
    return got_;
  }

  // Meaningful only before Finish, while pid_ still names the child.
  void Signal(int sig) { ::kill(pid_, sig); }

  // Waits until the tool ends (10 s at most) and gives all it wrote.
  ToolRun Finish() {
    ToolRun run;
    // One deadline covers both pipes together, not each pipe separately.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::string err;
    bool outOpen = true, errOpen = true;
    // Alternates 10 ms polls on stdout and stderr, so a child blocked writing to one pipe is
    // drained while the other is idle. The loop ends once both pipes report their end.
    while ((outOpen || errOpen) && std::chrono::steady_clock::now() < deadline) {
      if (outOpen) outOpen = ReadSome(out_, got_, 10);
      if (errOpen) errOpen = ReadSome(err_, err, 10);
    }
    int wstatus = 0;
    // If either pipe is still open at the deadline, the child is killed so that the waitpid below
    // cannot block.
    if (outOpen || errOpen) ::kill(pid_, SIGKILL);
    // run.status is set only on a normal exit; a child ended by a signal leaves it as ToolRun
    // gives it.
    if (::waitpid(pid_, &wstatus, 0) == pid_ && WIFEXITED(wstatus))
      run.status = WEXITSTATUS(wstatus);
    // Marks the child as reaped, so the destructor neither kills nor waits for it again.
    pid_ = -1;
    run.out = got_;
    run.err = err;
    return run;
  }

 private:
  // Appends what `fd` has within `ms`; false at its end.
  static bool ReadSome(int fd, std::string& to, int ms) {
    // A poll timeout or error returns true ("still open"), so callers keep looping until their
    // deadline. Only read returning 0 or -1 reports the end.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return true;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    to.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  // -1 means no child to kill or wait for; -1 in out_ and err_ means nothing to close.
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  // Holds all of stdout read so far, shared by OutLines and Finish, so a result counted by
  // OutLines is also in Finish's output.
  std::string got_;
};

// Starts the tool on `pty` and waits until it asks for the first reading.
void AwaitRequest(PseudoTerminal& pty) { ASSERT_EQ(pty.Read(1, 10s), "?"); }

// What the readings give typed, one per line of standard input.
ToolRun Typed(const std::vector<std::string>& options, const std::string& lines) {
  // Runs the tool with the readings as lines of stdin and no --indicator. Its stdout is the
  // reference that each live run's stdout must equal.
  return RunTool(Joined(kGauge, options), lines);
}

// Describes one live run together with the typed run it is compared with.
struct LiveCase {
  const char* name;
  std::vector<std::string> options;
  std::string sent;  // what the indicator sends; --count is the number of readings in it
  // Passed as --count, so the live run ends after this many readings even if more were sent.
  std::size_t readings;
  std::string typed;  // the same readings as typed on standard input
  // Options for the typed run, which may differ from the live ones. An example is --resolution
  // standing for a resolution converted from inches.
  std::vector<std::string> typedOptions;
  // Only the live run's status and stderr are checked against the case; the typed run's are not
  // compared.
  int status;
  std::string err;
};

// Only the live run's status and stderr are checked against the case; its stdout is checked
// against the typed run's stdout.
void ExpectLive(const LiveCase& c) {
  SCOPED_TRACE(c.name);
  PseudoTerminal pty;
  // --count goes after the case's own options.
  LiveTool tool(LiveArgs(pty, Joined(c.options, {"--count", std::to_string(c.readings)})));
  // The readings are sent only after the "?" request has come, so nothing is written before the
  // tool is listening on the device.
  AwaitRequest(pty);
  // Finish then waits for the tool to end by itself, which --count makes happen after `readings`
  // readings.
  pty.Write(c.sent);
  const ToolRun run = tool.Finish();
  const ToolRun typed = Typed(c.typedOptions, c.typed);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, typed.out);
  EXPECT_EQ(run.err, c.err);
}

TEST(IndicatorTool, EachReadingGivesTheLineTheTypedReadingGives) {
  const std::string dp = "--decimal-point";
  // The first case mixes CR, CR LF and a bare LF as line ends, and has a line with no number and
  // an empty line, yet --count 3 is met by exactly three readings. Only the third reading names a
  // unit, so the unit message cites reading 3.
  const LiveCase cases[] = {
      {"framings, with lines without a reading skipped",
       {},
       "+000.347\r01A+00000.352\r\nno reading\r\n  0.346 mm\r\n\n",
       3,
       "0.347\n0.352\n0.346\n",
       {},
       0,
       "sagitor-calc: reading 3: It is in millimetres: the gauge data are taken to be in "
       "millimetres too (give --units if they are not).\n"},
      {"uncertainty in CSV: one header, the resolution from the digits sent",
       {"-u", "--csv"},
       "+0.347\r+0.3470\r",
       2,
       "0.347\n0.3470\n",
       {"-u", "--csv"},
       0,
       ""},
      {"a decimal comma for the indicator and the output",
       {dp, ","},
       "+0,347\r-1,5\r",
       2,
       "0,347\n-1,5\n",
       {dp, ","},
       0,
       ""},
      {"a failing reading: its line empty, told, and the next one read",
       {},
       "+0.000\r0.347\r",
       2,
       "0.000\n0.347\n",
       {},
       1,
       "sagitor-calc: reading 1: Division by zero.\n"},
      {"a mirror's focal length and ratio after the uncertainty, in CSV",
       {"--diameter", "150", "-u", "--csv"},
       "+0.347\r+0.352\r",
       2,
       "0.347\n0.352\n",
       {"--diameter", "150", "-u", "--csv"},
       0,
       ""},
      {"--count stops with readings still coming",
       {},
       "0.347\r0.352\r0.346\r",
       1,
       "0.347\n",
       {},
       0,
       ""},
  };
  // Each case gets its own pseudo-terminal and child process, run one after another.
  for (const LiveCase& c : cases) ExpectLive(c);
}

TEST(IndicatorTool, UnitsOfTheReadings) {
  // Without --units the first unit named is taken for the gauge data's, and said once.
  const auto taken = [](int number, const std::string& unit) {
    // Builds the once-only message that a named unit was taken as the gauge data's unit, citing
    // the reading that first named it.
    return "sagitor-calc: reading " + std::to_string(number) + ": It is in " + unit +
           ": the gauge data are taken to be in " + unit +
           " too (give --units if they are "
           "not).\n";
  };
  // The message for a reading whose unit differs from the unit taken earlier; here it cites
  // reading 2.
  const std::string switched =
      "sagitor-calc: reading 2: The reading is in inches, the readings before it in "
      "millimetres: give --units to say which unit the gauge data use.\n";
  // The conversions use 25.4 mm per inch. 0.0137 in × 25.4 = 0.34798 mm, and 0.254 mm / 25.4 =
  // 0.01 in; readings without a unit word pass through unchanged.
  const LiveCase cases[] = {
      {"no unit words: as sent", {}, "0.347\r", 1, "0.347\n", {}, 0, ""},
      {"inches throughout, no --units: as sent",
       {},
       "0.0137 in\r0.0138 in\r",
       2,
       "0.0137\n0.0138\n",
       {},
       0,
       taken(1, "inches")},
      {"the first unit named after readings without one",
       {},
       "0.347\r0.348 mm\r0.349 mm\r",
       3,
       "0.347\n0.348\n0.349\n",
       {},
       0,
       taken(2, "millimetres")},
      {"a reading that fails still names the unit",
       {},
       "0.000 mm\r0.347 mm\r",
       2,
       "0.000\n0.347\n",
       {},
       1,
       taken(1, "millimetres") + "sagitor-calc: reading 1: Division by zero.\n"},
      // A unit button pressed between readings cannot be told from the gauge's unit.
      {"a switch of unit without --units: that reading refused",
       {},
       "0.347 mm\r0.0137 in\r0.348\r",
       3,
       "0.347\n0.0\n0.348\n",  // a typed line that fails leaves its line empty too
       {},
       1,
       taken(1, "millimetres") + switched},
      {"inches converted to millimetres",
       {"--units", "mm"},
       "0.0137 in\r0.347 mm\r0.35\r",
       3,
       "0.34798\n0.347\n0.35\n",
       {},
       0,
       ""},
      {"millimetres converted to inches",
       {"--units", "in"},
       "0.254 mm\r-0.0137 in\r",
       2,
       "0.01\n-0.0137\n",
       {},
       0,
       ""},
      // Half a unit of 0.0001 in is 0.00127 mm.
      {"the resolution converted with the reading",
       {"--units", "mm", "-u"},
       "0.0137 in\r",
       1,
       "0.34798\n",
       {"-u", "--resolution", "0.00127"},
       0,
       ""},
  };
  // Each case runs on its own pseudo-terminal, as in the test above.
  for (const LiveCase& c : cases) ExpectLive(c);
}

std::string ReadFile(const std::string& path) {
  // Binary mode keeps CR bytes, BOMs and missing final line ends exactly as they are on disk,
  // which the log tests compare byte for byte.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The time in UTC to the second, as YYYY-MM-DDTHH:MM:SS. Its fields are fixed-width with the most
// significant first, so plain string comparison orders these in time.
std::string UtcNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  return text;
}

class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place and creates the directory. If it fails, path_
    // stays empty.
    std::string dir = (std::filesystem::temp_directory_path() / "sagitor-log-XXXXXX").string();
    if (::mkdtemp(dir.data()) != nullptr) path_ = dir;
  }
  // Deletes the directory and everything the tool wrote into it.
  ~TempDir() { std::filesystem::remove_all(path_); }
  // File("") yields the directory's path with a trailing slash, which is used as a log name that
  // is a directory.
  std::string File(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs the tool on `sent` with --log `log` until `readings` readings have come.
ToolRun LoggedRun(const std::string& log, const std::vector<std::string>& options,
                  const std::string& sent, std::size_t readings) {
  // Each call starts a fresh pseudo-terminal and tool, so two calls on the same log append as two
  // separate runs.
  PseudoTerminal pty;
  LiveTool tool(
      LiveArgs(pty, Joined(options, {"--log", log, "--count", std::to_string(readings)})));
  AwaitRequest(pty);
  pty.Write(sent);
  return tool.Finish();
}

TEST(IndicatorTool, LogAppendsARowPerReadingWithAHeaderOnce) {
  TempDir dir;
  const std::string log = dir.File("run.csv");
  // before and after bracket both runs; each log timestamp cut to seconds must fall between them.
  const std::string before = UtcNow();
  // The second reading fails (division by zero), so this run exits with 1 while still logging both
  // readings.
  EXPECT_EQ(LoggedRun(log, {}, "+000.347\r0.000 mm\r", 2).status, 1);
  EXPECT_EQ(LoggedRun(log, {}, "01A-00000.352\r", 1).status, 0);
  const std::string after = UtcNow();

  // time, reading as received (normalised), its unit, the result; a failed reading has
  // its row with the result empty.
  const std::regex row(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)\.\d{3}Z,(.*))");
  std::istringstream lines(ReadFile(log));
  std::string line;
  std::vector<std::string> rest;
  // The log holds a single header although two runs appended to it.
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "time,reading,unit,radius");
  while (std::getline(lines, line)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, row)) << line;
    EXPECT_LE(before, m[1].str());
    EXPECT_LE(m[1].str(), after);
    rest.push_back(m[2]);
  }
  // The expected radius for -0.352 is taken from a typed run with its trailing newline removed,
  // rather than written out.
  const std::string negative = Typed({}, "-0.352\n").out;
  // "+000.347" and "01A-00000.352" are logged normalised; the failed "0.000 mm" row keeps its unit
  // and has an empty radius.
  EXPECT_EQ(rest, (std::vector<std::string>{"0.347,,899.749868876081", "0.000,mm,",
                                            "-0.352,," + negative.substr(0, negative.size() - 1)}));

  struct stat st;
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  // umask can only be read by setting it, so it is set to 0 and then restored at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // The log is expected to have 0666 less the umask; a umask of 022, for example, gives 0644.
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

  // With the uncertainty, its columns; the reading as sent, before its conversion.
  const std::string logU = dir.File("u.csv");
  // The reading is in inches while --units asks for mm, so the logged reading and unit must be the
  // ones sent, before conversion.
  EXPECT_EQ(
      LoggedRun(logU, {"-u", "--units", "mm", "--decimal-point", ","}, "0,0137 in\r", 1).status, 0);
  // The typed reference uses 0,34798, which is 0.0137 in in millimetres, with the half-unit
  // resolution converted as well.
  const std::string typed =
      Typed({"-u", "--resolution", "0,00127", "--decimal-point", ","}, "0,34798\n").out;
  std::string csv;
  // Splits the typed output at tabs and newlines and appends each field after a comma, quoted as
  // AppendGaugeFileField does. This builds the part of the row after the unit.
  for (std::size_t start = 0, end; start < typed.size(); start = end + 1) {
    end = typed.find_first_of("\t\n", start);
    csv += ',';
    AppendGaugeFileField(csv, std::string_view(typed).substr(start, end - start));
  }
  const std::string text = ReadFile(logU);
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "time,reading,unit,radius,u,U,k\n");
  // "0,0137" is quoted because it contains the decimal comma, which is also the field separator.
  EXPECT_NE(text.find("Z,\"0,0137\",in" + csv + "\n"), std::string::npos) << text;
}

TEST(IndicatorTool, LogWithRowsOfOtherColumnsIsRefused) {
  // A log that holds rows under another header would get rows of another shape: the run
  // ends before the device is opened, and the file stays as it was.
  const std::string plain = "time,reading,unit,radius";
  // A well-formed row under the plain header, used as a log's existing content.
  const std::string earlier = "2026-12-16T18:35:18.746Z,0.347,,899.749868876081\n";
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> options;
    std::string header;  // this run's, named in the message
  } cases[] = {
      {"a run with -u on a plain log", plain + "\n" + earlier, {"-u"}, plain + ",u,U,k"},
      {"a plain run on a log with the uncertainty's columns",
       plain + ",u,U,k\n2026-12-16T18:35:18.746Z,0.347,,899.749868876081,0.75,1.5,2\n",
       {},
       plain},
      {"a mirror's run on a plain log",
       plain + "\n" + earlier,
       {"--diameter", "150"},
       plain + ",focal_length,focal_ratio"},
      {"a header cut short", "time,reading,unit,rad\n", {}, plain},
      {"another file", "x,y\n1,2\n", {}, plain},
      {"a blank first line", "\n" + plain + "\n", {}, plain},
  };
  // Each case gets its own directory, so the files never interact.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string log = dir.File("run.csv");
    // The temporary ofstream is closed at the end of the statement, so the file is complete before
    // the tool starts.
    std::ofstream(log, std::ios::binary) << c.content;
    PseudoTerminal pty;
    // There is no --count here, because the run is expected to end at the log check without
    // reading anything.
    const ToolRun run = RunTool(LiveArgs(pty, Joined(c.options, {"--log", log})));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "sagitor-calc: " + log +
                           ": Its first line is not the header of this "
                           "run's rows (" +
                           c.header +
                           "): the file holds rows of other columns; "
                           "give --log another file.\n");
    // A zero-time read that finds nothing shows the tool never sent its "?" request.
    EXPECT_EQ(pty.Read(1, 0ms), "") << "the device was read";
    // The log's bytes must be exactly what the case wrote.
    EXPECT_EQ(ReadFile(log), c.content);
  }
}

TEST(IndicatorTool, LogUnderThisRunsHeaderTakesTheRows) {
  // The first line is the header, however its line ends; a last line without its line
  // end is ended before the row.
  const std::string plain = "time,reading,unit,radius";
  struct Case {
    const char* name;
    std::string content;
    // The existing content as it must stand once the new row is appended, including any line end
    // the tool had to add.
    std::string before;  // what is to stand before the new row
    std::vector<std::string> options = {};
    std::string sent = "0.347\r";
    // The default row matches the first log test's plain row for 0.347.
    std::string rowAfterTime = ",0.347,,899.749868876081\n";
  } cases[] = {
      {"line feeds", plain + "\n", plain + "\n"},
      {"CR LF", plain + "\r\n", plain + "\r\n"},
      {"a byte order mark first", "\xEF\xBB\xBF" + plain + "\n", "\xEF\xBB\xBF" + plain + "\n"},
      {"the header without its line end", plain, plain + "\n"},
      {"a last row cut short", plain + "\n2026-12-16T18:35:18.746Z,0.3",
       plain + "\n2026-12-16T18:35:18.746Z,0.3\n"},
      // The header holds no numbers: it is the same under a decimal comma.
      {"rows with a decimal comma",
       plain + "\n2026-12-16T18:35:18.746Z,\"0,3\",,\"1040,83\"\n",
       plain + "\n2026-12-16T18:35:18.746Z,\"0,3\",,\"1040,83\"\n",
       {"--decimal-point", ","},
       "0,347\r",
       ",\"0,347\",,\"899,749868876081\"\n"},
  };
  // The timestamp is 24 characters: 10 for the date, T, 8 for the time, a dot, 3 digits of
  // milliseconds and Z.
  const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string log = dir.File("run.csv");
    std::ofstream(log, std::ios::binary) << c.content;
    const ToolRun run = LoggedRun(log, c.options, c.sent, 1);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string text = ReadFile(log);
    // The size check alone shows the tool neither rewrote the earlier content nor added a second
    // header.
    ASSERT_EQ(text.size(), c.before.size() + 24 + c.rowAfterTime.size()) << text;
    EXPECT_EQ(text.substr(0, c.before.size()), c.before);
    // The 24 bytes right after the earlier content must be one timestamp.
    EXPECT_TRUE(std::regex_match(text.substr(c.before.size(), 24), time)) << text;
    EXPECT_EQ(text.substr(c.before.size() + 24), c.rowAfterTime);
  }
}

// Both cases fail when the log is written or opened. The run ends with status 1 and prints no
// results.
TEST(IndicatorTool, LogThatCannotBeWrittenEndsTheRun) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string log;
    std::string err;
  } cases[] = {
      {"full", "/dev/full", "sagitor-calc: /dev/full: No space left on device.\n"},
      {"a directory", dir.File(""), "sagitor-calc: " + dir.File("") + ": Is a directory.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PseudoTerminal pty;
    // No --count is given; the run ends because of the log.
    const ToolRun run = RunTool(LiveArgs(pty, {"--log", c.log}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

TEST(IndicatorTool, HangUpEndsWithTheReadingsBeforeItAndTheDevice) {
  PseudoTerminal pty;
  LiveTool tool(LiveArgs(pty, {}));
  AwaitRequest(pty);
  // The trailing "0.3" has no line end, so it is never a reading.
  pty.Write("0.347\r0.352\r0.3");
  // Waiting for both results before hanging up fixes the order of events, so the output cannot
  // depend on timing.
  EXPECT_EQ(tool.OutLines(2), "899.749868876081\n886.960090909091\n");
  pty.HangUp();
  const ToolRun run = tool.Finish();
  EXPECT_EQ(run.status, 1);
  // The unfinished "0.3" produced no line, and stdout holds exactly the two earlier results.
  EXPECT_EQ(run.out, "899.749868876081\n886.960090909091\n");
  EXPECT_EQ(run.err, "sagitor-calc: Lost the connection to \"" + pty.Path() +
                         "\": it hung up (unplugged or switched off).\n");
}

// SIGINT and SIGTERM each end the run with status 0 and no error text.
TEST(IndicatorTool, CtrlCAndTerminateEndWithEveryLineOut) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    PseudoTerminal pty;
    LiveTool tool(LiveArgs(pty, {"--csv"}));
    AwaitRequest(pty);
    pty.Write("0.347\r0.352\r");
    // Each line is out while the tool still runs, through the pipe.
    EXPECT_EQ(tool.OutLines(3), "radius\n899.749868876081\n886.960090909091\n");
    tool.Signal(sig);
    const ToolRun run = tool.Finish();
    // The signal ends the run as a normal exit with status 0, and no line is lost.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "radius\n899.749868876081\n886.960090909091\n");
    EXPECT_EQ(run.err, "");
  }
}

TEST(IndicatorTool, ListeningIndicatorIsWrittenAtOnce) {
  // No request: the indicator sends on its own, again and again until a line is out.
  PseudoTerminal pty;
  // There is no --request or --count here, so the tool only listens and runs until it is
  // signalled.
  LiveTool tool(Joined(kGauge, {"--indicator", pty.Path()}));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  bool lineOut = false;
  // Writes again and again, because bytes sent before the tool is reading may never reach it. The
  // loop stops at the first result line.
  while (!lineOut && std::chrono::steady_clock::now() < deadline) {
    pty.Write("+0.347\r\n");
    lineOut = !tool.OutLines(1, 50ms).empty();
  }
  EXPECT_TRUE(lineOut) << "no result line while the tool runs";
  tool.Signal(SIGINT);
  const ToolRun run = tool.Finish();
  EXPECT_EQ(run.status, 0);
  ASSERT_FALSE(run.out.empty());
  std::string expected;
  while (expected.size() < run.out.size()) expected += "899.749868876081\n";
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");
}

TEST(IndicatorTool, RefusedOptionsAndDevices) {
  PseudoTerminal pty;
  const std::string& dev = pty.Path();
  // The tool arguments plus --indicator on a real pseudo-terminal, which some cases extend with
  // one bad option.
  const std::vector<std::string> with = Joined(kGauge, {"--indicator", dev});
  // Option errors are expected to exit with 2 and device errors with 1; none of these cases writes
  // to stdout.
  const ToolCase cases[] = {
      {"reading has no indicator",
       {"reading", "--spacing", "50", "--ball", "2", "--indicator", dev},
       "",
       2,
       "",
       "sagitor-calc: --indicator: An indicator gives displacement readings, not radii: "
       "\"sagitor-calc radius --indicator\" gives the radius of each reading.\n"},
      {"readings as arguments too", Joined(with, {"0.347"}), "", 2, "",
       "sagitor-calc: --indicator: The readings come from the indicator: give none as "
       "arguments.\n"},
      {"an empty device name", Joined(kGauge, {"--indicator", ""}), "", 2, "",
       "sagitor-calc: --indicator: The device name is empty.\n"},
      {"a baud rate no device takes", Joined(with, {"--baud", "1234"}), "", 2, "",
       "sagitor-calc: --baud: \"1234\" is not one of the baud rates 300, 600, 1200, 1800, "
       "2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 500000, 576000, 921600, "
       "1000000, 1152000, 1500000, 2000000, 3000000, 4000000.\n"},
      {"an unknown framing", Joined(with, {"--framing", "9N1"}), "", 2, "",
       "sagitor-calc: --framing: \"9N1\" is not one of 8N1, 7E1, 7O1, 8N2.\n"},
      {"an empty log name", Joined(with, {"--log", ""}), "", 2, "",
       "sagitor-calc: --log: The value is empty.\n"},
      {"no readings to count", Joined(with, {"--count", "0"}), "", 2, "",
       "sagitor-calc: --count: \"0\" is not a whole number of 1 or more.\n"},
      {"a bad escape", Joined(with, {"--request", "\\q"}), "", 2, "",
       "sagitor-calc: --request: The request has an unknown escape \\q; use \\r, \\n, \\t, "
       "\\\\ or \\xHH.\n"},
      {"an interval of no time", Joined(with, {"--request", "?", "--interval", "0"}), "", 2, "",
       "sagitor-calc: --interval: \"0\" is not a whole number of milliseconds from 1 to "
       "2147483647.\n"},
      {"no such device", Joined(kGauge, {"--indicator", "/dev/no-such-tty"}), "", 1, "",
       "sagitor-calc: Cannot open \"/dev/no-such-tty\": No such file or directory.\n"},
      {"not a serial device", Joined(kGauge, {"--indicator", "/dev/null"}), "", 1, "",
       "sagitor-calc: \"/dev/null\" is not a serial device.\n"},
  };
  // Each case runs the tool with no stdin.
  for (const ToolCase& c : cases) ExpectTool(c);

  // Another program reading the device.
  PseudoTerminal busy;
  // other is built on busy's device before the tool runs and lives until the test ends, so the
  // tool's open finds the device in use.
  instrument::IndicatorReader other(busy.Path(), instrument::ReaderSettings{});
  ExpectTool({"a busy device", Joined(kGauge, {"--indicator", busy.Path()}), "", 1, "",
              "sagitor-calc: \"" + busy.Path() + "\" is busy: another program is using it.\n"});
}

// Checks indicator options given without the options they depend on, and a --units value outside
// mm and in.
TEST(IndicatorTool, IndicatorOptionsWithoutTheirCompanion) {
  PseudoTerminal pty;
  const std::vector<std::string> with = Joined(kGauge, {"--indicator", pty.Path()});
  const ToolCase cases[] = {
      {"--baud alone", Joined(kGauge, {"--baud", "4800", "0.347"}), "", 2, "",
       "sagitor-calc: --baud: It goes with --indicator, which is not given.\n"},
      {"--units alone", Joined(kGauge, {"--units", "mm", "0.347"}), "", 2, "",
       "sagitor-calc: --units: It goes with --indicator, which is not given.\n"},
      {"--interval without --request", Joined(with, {"--interval", "200"}), "", 2, "",
       "sagitor-calc: --interval: Requests are sent only with --request.\n"},
      {"a unit that is not one", Joined(with, {"--units", "cm"}), "", 2, "",
       "--units: cm not in {mm,in}\nRun with --help for more information.\n"},
  };
  // The last case's message is reported without the "sagitor-calc:" prefix and with a --help hint,
  // unlike the others.
  for (const ToolCase& c : cases) ExpectTool(c);
}

}  // namespace
}  // namespace sagitor::testing

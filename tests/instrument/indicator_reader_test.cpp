// The reader against pseudo-terminals playing the indicator: framings, line ends cut
// anywhere, noise, requests, hang-ups, busy devices and paths that are no serial device.
#include "instrument/indicator_reader.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/instrument/pseudo_terminal.h"
#include "tests/support/files.h"

namespace sagitor::instrument {
namespace {

using sagitor::testing::FeedInPieces;
using sagitor::testing::PseudoTerminal;
using std::chrono::milliseconds;

// One reading as a test expects it; `line` is the received line without its line end, as the
// fragmentation cases show.
struct Expected {
  std::string number;
  double value;
  Unit unit;
  std::string line;
};

// The size check stops the test first, so the loop never indexes past either vector. Values are
// compared exactly, so each expected double must be the same literal the parser produces.
void ExpectReadings(const std::vector<Reading>& got, const std::vector<Expected>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].number, want[i].number) << "reading " << i;
    EXPECT_EQ(got[i].value, want[i].value) << "reading " << i;
    EXPECT_EQ(got[i].unit, want[i].unit) << "reading " << i;
    EXPECT_EQ(got[i].line, want[i].line) << "reading " << i;
  }
}

// The message names the device, and says what kind of failure it is.
void ExpectFault(const EInstrumentError& e, InstrumentFault fault, const std::string& device) {
  EXPECT_EQ(e.Fault(), fault) << e.what();
  // The device must appear in double quotes, as in `Cannot open "/dev/pts/3": ...`.
  EXPECT_NE(e.Message().find("\"" + device + "\""), std::string::npos) << e.what();
}

// ---------------------------------------------------------------------------------------
// The four framings indicators send, with every line end, cut into reads every way.

enum class Cut { Whole, ByteByByte, AfterEveryCr, InsideNumbers, Random };

const char* CutName(Cut cut) {
  switch (cut) {
    case Cut::Whole:
      return "Whole";
    case Cut::ByteByByte:
      return "ByteByByte";
    case Cut::AfterEveryCr:
      return "AfterEveryCr";
    case Cut::InsideNumbers:
      return "InsideNumbers";
    case Cut::Random:
      return "Random";
  }
  // Only reached for a value outside the enumerators; the names feed the test names.
  return "";
}

// Cuts after byte i-1 wherever the rule holds, and cutAt skips empty pieces, so the pieces always
// join back into the stream. For example, "+000.347\r" cut InsideNumbers becomes "+000.3" and
// "47\r".
std::vector<std::string> CutStream(const std::string& stream, Cut cut) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  auto cutAt = [&](std::size_t end) {
    if (end > start) pieces.push_back(stream.substr(start, end - start));
    start = end;
  };
  // A fixed seed makes the Random cuts the same on every run; about one byte in four ends a piece.
  std::mt19937 random(18);
  for (std::size_t i = 1; i <= stream.size(); ++i) {
    const char before = stream[i - 1];
    const bool here = (cut == Cut::ByteByByte) || (cut == Cut::AfterEveryCr && before == '\r') ||
                      (cut == Cut::InsideNumbers && before == '3') ||
                      (cut == Cut::Random && random() % 4 == 0);
    if (here) cutAt(i);
  }
  // Flushes the remainder; if the last byte already ended a piece, nothing is added.
  cutAt(stream.size());
  return pieces;
}

struct LineEnd {
  const char* name;
  const char* bytes;
};

const LineEnd kLineEnds[] = {{"Cr", "\r"}, {"Lf", "\n"}, {"CrLf", "\r\n"}};

// Every line end with every cut: fifteen cases.
class FragmentationTest : public ::testing::TestWithParam<std::tuple<LineEnd, Cut>> {};

TEST_P(FragmentationTest, EveryLineReadOnceWhole) {
  const auto [end, cut] = GetParam();
  // A bare signed number, one behind an address prefix, and two with units. The first three all
  // come out as "0.347", with leading zeros and the plus sign dropped.
  const std::vector<std::string> lines = {"+000.347", "01A+00000.347", "  0.347 mm", "-0.0137 in"};
  std::string stream;
  for (const std::string& line : lines) stream += line + end.bytes;

  PseudoTerminal pty;
  IndicatorReader reader(pty.Path(), ReaderSettings{});
  // Each piece is only written once the reader has taken the previous one, so no read ever joins
  // two pieces.
  ExpectReadings(FeedInPieces(pty, reader, CutStream(stream, cut)),
                 {{"0.347", 0.347, Unit::None, lines[0]},
                  {"0.347", 0.347, Unit::None, lines[1]},
                  {"0.347", 0.347, Unit::Millimetre, lines[2]},
                  {"-0.0137", -0.0137, Unit::Inch, lines[3]}});
  EXPECT_EQ(reader.Counts().readings, 4u);
  // None of these may be nonzero for CrLf either, so the Lf after a Cr must not count as an empty
  // line, even when AfterEveryCr puts it in a read of its own.
  EXPECT_EQ(reader.Counts().linesWithoutReading, 0u);
  EXPECT_EQ(reader.Counts().cutLines, 0u);
}

INSTANTIATE_TEST_SUITE_P(LineEndsAndCuts, FragmentationTest,
                         ::testing::Combine(::testing::ValuesIn(kLineEnds),
                                            ::testing::Values(Cut::Whole, Cut::ByteByByte,
                                                              Cut::AfterEveryCr, Cut::InsideNumbers,
                                                              Cut::Random)),
                         [](const auto& p) {
                           // Gives names such as "CrLfByteByByte".
                           return std::string(std::get<0>(p.param).name) +
                                  CutName(std::get<1>(p.param));
                         });

// ---------------------------------------------------------------------------------------
// Baud rates, framings and the decimal point: the device is set up as asked, in raw
// mode, and a reading comes through. (A pseudo-terminal keeps 8 data bits and no
// parity whatever it is told; the stop bits and input checks it keeps.)

struct FramingCase {
  const char* name;
  unsigned baud;
  // The termios speed constant the baud rate must map to.
  speed_t speed;
  Framing framing;
  char decimalPoint;
  const char* line;
  const char* number;
};

// The last case sends a comma as its decimal point, and the number still comes out with a point.
const FramingCase kFramings[] = {
    {"EightNoneOne9600", 9600, B9600, Framing::EightNoneOne, '.', "+000.347\r", "0.347"},
    {"SevenEvenOne1200", 1200, B1200, Framing::SevenEvenOne, '.', "01A+00000.347\r", "0.347"},
    {"SevenOddOne4800", 4800, B4800, Framing::SevenOddOne, '.', "-0.0137 in\r\n", "-0.0137"},
    {"EightNoneTwo115200Comma", 115200, B115200, Framing::EightNoneTwo, ',', "  0,347 mm\r\n",
     "0.347"},
};

class FramingTest : public ::testing::TestWithParam<FramingCase> {};

TEST_P(FramingTest, SetsUpTheDeviceAndReads) {
  const FramingCase& c = GetParam();
  PseudoTerminal pty;
  ReaderSettings settings;
  settings.baud = c.baud;
  settings.framing = c.framing;
  settings.decimalPoint = c.decimalPoint;
  IndicatorReader reader(pty.Path(), settings);

  termios t;
  // Reads the settings back through the reader's own descriptor.
  ASSERT_EQ(::tcgetattr(reader.Descriptor(), &t), 0);
  EXPECT_EQ(::cfgetispeed(&t), c.speed);
  EXPECT_EQ(::cfgetospeed(&t), c.speed);
  EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.framing == Framing::EightNoneTwo);
  const bool sevenBits = c.framing == Framing::SevenEvenOne || c.framing == Framing::SevenOddOne;
  // Parity checking is on for every framing, even those with no parity bit.
  EXPECT_NE(t.c_iflag & INPCK, 0u);
  EXPECT_EQ((t.c_iflag & ISTRIP) != 0, sevenBits);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  // Together with the line above, this is raw mode: no line editing, echo, signal keys, CR/NL
  // translation or XON/XOFF. Parity errors are neither ignored nor marked, so a wrongly received
  // character reaches the reader as NUL.
  EXPECT_EQ(t.c_iflag & (ICRNL | IGNCR | INLCR | IXON | IGNPAR | PARMRK), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  // CLOCAL ignores the modem lines and CREAD turns the receiver on; hardware flow control stays
  // off.
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
  // A read returns as soon as one byte is there.
  EXPECT_EQ(t.c_cc[VMIN], 1);

  const std::vector<Reading> readings = FeedInPieces(pty, reader, {c.line});
  ASSERT_EQ(readings.size(), 1u);
  EXPECT_EQ(readings[0].number, c.number);
}

INSTANTIATE_TEST_SUITE_P(Framings, FramingTest, ::testing::ValuesIn(kFramings),
                         [](const auto& p) { return std::string(p.param.name); });

// Every rate a user may give reaches the device as a rate of its own (never B0, which
// would drop the modem lines); the codes of the rates ascend as the rates do.
TEST(IndicatorReaderTest, SetsEveryStandardBaudRate) {
  PseudoTerminal pty;
  speed_t previous = B0;
  for (const unsigned baud : StandardBaudRates()) {
    ReaderSettings settings;
    settings.baud = baud;
    // The reader lives only for one pass of the loop, so each one is closed before the next opens;
    // otherwise the next open would find the device busy.
    IndicatorReader reader(pty.Path(), settings);
    termios t;
    ASSERT_EQ(::tcgetattr(reader.Descriptor(), &t), 0);
    EXPECT_GT(::cfgetospeed(&t), previous) << baud;
    previous = ::cfgetospeed(&t);
  }
  // The list must end at 4000000.
  EXPECT_EQ(previous, B4000000);
}

TEST(IndicatorReaderTest, GivesTheDeviceBackAsItWas) {
  PseudoTerminal pty;
  // A descriptor of the test's own watches the device from outside; termios settings belong to the
  // device, so this descriptor sees the reader's changes.
  const int fd = ::open(pty.Path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios before, during, after;
  ASSERT_EQ(::tcgetattr(fd, &before), 0);
  {
    IndicatorReader reader(pty.Path(), ReaderSettings{});
    ASSERT_EQ(::tcgetattr(fd, &during), 0);
    EXPECT_EQ(during.c_lflag & ICANON, 0u);
  }
  ASSERT_EQ(::tcgetattr(fd, &after), 0);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof before.c_cc), 0);
  EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
  // Starting at 1 makes the check fail unless TIOCGEXCL really reports exclusive mode as off.
  int exclusive = 1;
  ASSERT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
  ::close(fd);
}

// ---------------------------------------------------------------------------------------
// Noise: lines without a number, blank lines, a character received wrongly (read as
// NUL), a line longer than the reader holds. None is fatal; each is counted.

TEST(IndicatorReaderTest, SkipsAndCountsNoise) {
  // The length is passed explicitly so the embedded NUL does not end the string. "ERR" and "---"
  // have no number, the line holding the NUL counts as garbled, and the run of 5000 sevens exceeds
  // maxLineLength. Blank lines are in none of the counts.
  const std::string stream = std::string(
                                 "ERR\r\n\r\n+000.347\r---\r0.3\0"
                                 "47\r",
                                 28) +
                             std::string(5000, '7') + "\r0.5\n\n\r";
  // The counts must not depend on how the stream is cut.
  for (const bool byteByByte : {false, true}) {
    SCOPED_TRACE(byteByByte ? "byte by byte" : "whole");
    PseudoTerminal pty;
    ReaderSettings settings;
    settings.maxLineLength = 100;
    IndicatorReader reader(pty.Path(), settings);
    ExpectReadings(
        FeedInPieces(pty, reader, CutStream(stream, byteByByte ? Cut::ByteByByte : Cut::Whole)),
        {{"0.347", 0.347, Unit::None, "+000.347"}, {"0.5", 0.5, Unit::None, "0.5"}});
    EXPECT_EQ(reader.Counts().linesWithoutReading, 2u);
    EXPECT_EQ(reader.Counts().garbledLines, 1u);
    EXPECT_EQ(reader.Counts().longLines, 1u);
    // Counts every byte received, the skipped ones included.
    EXPECT_EQ(reader.Counts().bytes, stream.size());
  }
}

// An indicator that sends all the time: the reader opens in the middle of a line and
// must not take its tail ("47" of "+000.347") for a reading.
TEST(IndicatorReaderTest, DropsTheTailOfALineUnderWayAtOpen) {
  PseudoTerminal pty;
  std::atomic<bool> stop = false;
  // Sends "+000.347\r" endlessly, one byte every 200 µs, so the reader opens partway through a
  // line.
  std::thread indicator([&] {
    const std::string line = "+000.347\r";
    for (std::size_t i = 0; !stop; ++i) {
      pty.Write(line.substr(i % line.size(), 1));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  // Lets the stream get going before the reader opens.
  std::this_thread::sleep_for(milliseconds(20));
  std::vector<Reading> readings;
  {
    IndicatorReader reader(pty.Path(), ReaderSettings{});
    while (readings.size() < 20) {
      // An empty result means five seconds passed with no reading, which fails the test.
      std::vector<Reading> more = reader.WaitForReadings(milliseconds(5000));
      ASSERT_FALSE(more.empty());
      readings.insert(readings.end(), more.begin(), more.end());
    }
    // Only the line under way at open is cut; all later lines come in whole.
    EXPECT_EQ(reader.Counts().cutLines, 1u);
  }
  // Set only after the reader is gone, so the stream keeps running for its whole life.
  stop = true;
  indicator.join();
  for (const Reading& r : readings) EXPECT_EQ(r.line, "+000.347");
}

// ---------------------------------------------------------------------------------------
// Requests: an indicator that answers "?\r" with a reading.

TEST(IndicatorReaderTest, AsksAndReadsTheAnswers) {
  PseudoTerminal pty;
  ReaderSettings settings;
  // The escaped text must come out as '?' followed by a carriage return, as the check at the end
  // shows.
  settings.request = ParseRequestText("?\\r");
  settings.interval = milliseconds(20);
  std::atomic<bool> stop = false;
  std::vector<std::string> asked;
  std::thread indicator([&] {
    for (int i = 1; !stop; ++i) {
      // Waits up to 100 ms for a two-byte request; an empty read just loops round to check `stop`.
      const std::string request = pty.Read(2, milliseconds(100));
      if (request.empty()) continue;
      asked.push_back(request);
      // Answer i is "+000.00i", so the first three readings come out as 0.001, 0.002 and 0.003, in
      // order.
      pty.Write("+000.00" + std::to_string(i % 10) + "\r");
    }
  });
  std::vector<Reading> readings;
  {
    IndicatorReader reader(pty.Path(), settings);
    while (readings.size() < 3) {
      std::vector<Reading> more = reader.WaitForReadings(milliseconds(5000));
      ASSERT_FALSE(more.empty());
      readings.insert(readings.end(), more.begin(), more.end());
    }
    // At least three, since more requests may go out before three readings are collected.
    EXPECT_GE(reader.Counts().requests, 3u);
    stop = true;
    // Joined before `asked` is read below, since the thread writes it.
    indicator.join();
  }
  for (const std::string& request : asked) EXPECT_EQ(request, "?\r");
  ASSERT_GE(readings.size(), 3u);
  EXPECT_EQ(readings[0].number, "0.001");
  EXPECT_EQ(readings[1].number, "0.002");
  EXPECT_EQ(readings[2].number, "0.003");
}

// The window's way: it sends when NextRequestDue says, and nothing before.
TEST(IndicatorReaderTest, SendsOneRequestPerInterval) {
  PseudoTerminal pty;
  ReaderSettings settings;
  settings.request = "R";
  // A minute-long interval ensures the second SendDueRequest is not yet due.
  settings.interval = milliseconds(60000);
  IndicatorReader reader(pty.Path(), settings);
  const auto due = reader.NextRequestDue();
  ASSERT_TRUE(due.has_value());
  EXPECT_LE(*due, std::chrono::steady_clock::now());
  reader.SendDueRequest();
  reader.SendDueRequest();
  EXPECT_EQ(pty.Read(1, milliseconds(2000)), "R");
  EXPECT_EQ(reader.Counts().requests, 1u);
  // Sending moves the next due time at least one interval past the first.
  EXPECT_GE(*reader.NextRequestDue(), *due + settings.interval);
}

TEST(IndicatorReaderTest, ListensWithoutARequest) {
  PseudoTerminal pty;
  IndicatorReader reader(pty.Path(), ReaderSettings{});
  // With no request set there is nothing to schedule, the wait times out empty, and nothing is
  // written to the device.
  EXPECT_EQ(reader.NextRequestDue(), std::nullopt);
  EXPECT_TRUE(reader.WaitForReadings(milliseconds(30)).empty());
  EXPECT_EQ(pty.Read(1, milliseconds(30)), "");
}

// Ctrl+C for a command-line loop: SIGINT blocked except while waiting, so a signal that
// arrived before the wait still ends it.
std::atomic<int> signalsSeen = 0;

TEST(IndicatorReaderTest, ASignalEndsTheWait) {
  PseudoTerminal pty;
  IndicatorReader reader(pty.Path(), ReaderSettings{});
  // Value-initialised, so sa_mask is empty and sa_flags is zero.
  struct sigaction action {
  }, previousAction;
  action.sa_handler = [](int) { ++signalsSeen; };
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previousAction), 0);
  sigset_t blocked, previousMask, waitMask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask), 0);
  // The mask for the wait is the thread's previous mask with SIGUSR1 let through.
  waitMask = previousMask;
  sigdelset(&waitMask, SIGUSR1);

  ::pthread_kill(::pthread_self(), SIGUSR1);  // pending until the wait unblocks it
  EXPECT_EQ(signalsSeen, 0);
  // The pending signal is delivered as soon as the wait unblocks it, so the wait ends long before
  // ten seconds, with no readings.
  EXPECT_TRUE(reader.WaitForReadings(milliseconds(10000), &waitMask).empty());
  EXPECT_EQ(signalsSeen, 1);

  ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  ::sigaction(SIGUSR1, &previousAction, nullptr);
}

// ---------------------------------------------------------------------------------------
// Hang-up: the readings of whole lines are handed out, the line under way is dropped,
// and the error names the device. For a window (ReadAvailable) and a command-line loop
// (WaitForReadings).

struct HangUpCase {
  const char* name;
  std::vector<std::string> pieces;  // sent before the indicator is unplugged
  std::vector<std::string> numbers;
  // How many cut lines the reader must have counted when the hang-up is seen.
  std::uint64_t cut;
};

// A partial first line is dropped and counted as cut. After a whole line, "-0.0" is dropped. A
// line ended by Cr leaves nothing under way. And a hang-up with nothing sent.
const HangUpCase kHangUps[] = {
    {"InTheFirstLine", {"+000.3"}, {}, 1},
    {"AfterAWholeLine", {"+000.347\r", "-0.0"}, {"0.347"}, 1},
    {"BetweenCrAndLf", {"+000.347\r"}, {"0.347"}, 0},
    {"AtOnce", {}, {}, 0},
};

class HangUpTest : public ::testing::TestWithParam<std::tuple<HangUpCase, bool>> {};

TEST_P(HangUpTest, EndsWithAnErrorNamingTheDevice) {
  // `waiting` picks WaitForReadings; otherwise ReadAvailable is polled every 50 ms.
  const auto& [c, waiting] = GetParam();
  PseudoTerminal pty;
  IndicatorReader reader(pty.Path(), ReaderSettings{});
  std::vector<std::string> numbers;
  for (const Reading& r : FeedInPieces(pty, reader, c.pieces)) numbers.push_back(r.number);
  pty.HangUp();
  try {
    // Ten calls give the hang-up time to show before the test gives up.
    for (int i = 0; i < 10; ++i) {
      for (const Reading& r :
           waiting ? reader.WaitForReadings(milliseconds(5000)) : reader.ReadAvailable())
        numbers.push_back(r.number);
      if (!waiting) std::this_thread::sleep_for(milliseconds(50));
    }
    ADD_FAILURE() << "no hang-up seen";
  } catch (const EInstrumentError& e) {
    ExpectFault(e, InstrumentFault::HangUp, pty.Path());
  }
  EXPECT_EQ(numbers, c.numbers);
  EXPECT_EQ(reader.Counts().cutLines, c.cut);
  // And again on the next call, not a silent stop.
  EXPECT_THROW(reader.ReadAvailable(), EInstrumentError);
}

INSTANTIATE_TEST_SUITE_P(HangUps, HangUpTest,
                         ::testing::Combine(::testing::ValuesIn(kHangUps), ::testing::Bool()),
                         [](const auto& p) {
                           return std::string(std::get<0>(p.param).name) +
                                  (std::get<1>(p.param) ? "Waiting" : "Polled");
                         });

// ---------------------------------------------------------------------------------------
// A busy device: another reader, another program's lock, or another program that set
// exclusive mode (which keeps out all but the superuser, so it is asked for as well).

enum class Holder { AnotherReader, AnotherProgramsLock, ExclusiveMode };

class BusyTest : public ::testing::TestWithParam<Holder> {};

TEST_P(BusyTest, ReportsTheDeviceBusyAndOpensOnceFree) {
  PseudoTerminal pty;
  {
    // Only the holder for this case is set up; the others stay empty or -1, and all are released
    // when the block ends.
    std::optional<IndicatorReader> other;
    std::optional<sagitor::testing::LockHolder> lock;
    int exclusive = -1;
    switch (GetParam()) {
      case Holder::AnotherReader:
        other.emplace(pty.Path(), ReaderSettings{});
        break;
      case Holder::AnotherProgramsLock:
        lock.emplace(pty.Path(), LOCK_EX);
        break;
      case Holder::ExclusiveMode:
        exclusive = ::open(pty.Path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(exclusive, 0);
        // Exclusive mode is set on a separate descriptor, as another program would.
        ASSERT_EQ(::ioctl(exclusive, TIOCEXCL), 0);
        break;
    }
    try {
      IndicatorReader reader(pty.Path(), ReaderSettings{});
      ADD_FAILURE() << "opened a busy device";
    } catch (const EInstrumentError& e) {
      ExpectFault(e, InstrumentFault::Busy, pty.Path());
    }
    // Clears exclusive mode and closes the descriptor so the device is free for the final open.
    if (exclusive >= 0) {
      ::ioctl(exclusive, TIOCNXCL);
      ::close(exclusive);
    }
  }
  // The failed open left nothing behind (no lock, no exclusive mode).
  IndicatorReader reader(pty.Path(), ReaderSettings{});
  EXPECT_EQ(FeedInPieces(pty, reader, {"+000.347\r"}).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Holders, BusyTest,
                         ::testing::Values(Holder::AnotherReader, Holder::AnotherProgramsLock,
                                           Holder::ExclusiveMode),
                         [](const auto& p) {
                           switch (p.param) {
                             case Holder::AnotherReader:
                               return "AnotherReader";
                             case Holder::AnotherProgramsLock:
                               return "AnotherProgramsLock";
                             case Holder::ExclusiveMode:
                               return "ExclusiveMode";
                           }
                           return "";
                         });

// ---------------------------------------------------------------------------------------
// Paths that are no serial device, and one that is missing.

class NotSerialTest : public sagitor::testing::InTempDir {};

TEST_F(NotSerialTest, NamesThePath) {
  sagitor::testing::WriteBytes("readings.txt", "+000.347\r");
  ASSERT_EQ(::mkdir("folder", 0700), 0);
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);  // opening it would wait for a writer
  const struct {
    std::string path;
    InstrumentFault fault;
  } cases[] = {
      {"readings.txt", InstrumentFault::NotSerial}, {"folder", InstrumentFault::NotSerial},
      {"fifo", InstrumentFault::NotSerial},         {"/dev/null", InstrumentFault::NotSerial},
      {"missing", InstrumentFault::CannotOpen},
  };
  for (const auto& c : cases) {
    try {
      IndicatorReader reader(c.path, ReaderSettings{});
      ADD_FAILURE() << c.path << " opened";
    } catch (const EInstrumentError& e) {
      // /dev/null is a character device but no serial one, so it fails as NotSerial; only the
      // missing path fails as CannotOpen.
      ExpectFault(e, c.fault, c.path);
    }
  }
}

// Without permission the message says which group the device belongs to (for a serial
// port, usually "dialout"). Needs root to act as another user.
TEST(IndicatorReaderTest, NamesTheDevicesGroupWithoutPermission) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to open the device as another user";
  PseudoTerminal pty;
  // Owner and group root with no access for others, so a process without root's user or group is
  // refused.
  ASSERT_EQ(::chmod(pty.Path().c_str(), 0660), 0);
  ASSERT_EQ(::chown(pty.Path().c_str(), 0, 0), 0);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::string message = "opened";
    // The group is changed before the user, since once the user id is dropped the group can no
    // longer be changed; setgroups clears root's supplementary groups. If any step fails, the
    // message stays "opened" and the test fails.
    if (::setgid(65534) == 0 && ::setgroups(0, nullptr) == 0 && ::setuid(65534) == 0) {
      try {
        IndicatorReader reader(pty.Path(), ReaderSettings{});
      } catch (const EInstrumentError& e) {
        message = e.Message();
      }
    }
    (void)!::write(pipeFds[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string message;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    message.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  ::waitpid(pid, nullptr, 0);
  // The whole message is fixed: the device in quotes, the system's error text, and the owning
  // group.
  EXPECT_EQ(message, "Cannot open \"" + pty.Path() +
                         "\": Permission denied (the device belongs to group \"root\")");
}

}  // namespace
}  // namespace sagitor::instrument

// An indicator sending 200 readings a second for 10 seconds: every reading arrives,
// once, in order, whatever pieces the lines are written in.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "instrument/indicator_reader.h"
#include "tests/instrument/pseudo_terminal.h"

namespace sagitor::instrument {
namespace {

using std::chrono::milliseconds;

// Writing lasts kReadings times kPeriod, 10 s in all, well past the read loop's 5 s limit for a
// single wait.
constexpr int kReadings = 2000;
constexpr auto kPeriod = std::chrono::microseconds(5000);

TEST(SteadyStreamTest, NoReadingLostOrRepeated) {
  sagitor::testing::PseudoTerminal pty;
  IndicatorReader reader(pty.Path(), ReaderSettings{});

  std::vector<std::string> expected;
  for (int i = 0; i < kReadings; ++i)
    expected.push_back(std::to_string(i) + "." + std::to_string(100 + i % 900));

  std::thread indicator([&] {
    std::mt19937 random(200);
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < kReadings; ++i) {
      char line[32];
      std::snprintf(line, sizeof line, "01A+%05d.%03d\r\n", i, 100 + i % 900);
      const std::string text = line;
      // The line is 15 bytes, so the cut falls between 1 and 14 and neither write is empty. The
      // fixed seed gives the same cuts on every run.
      const std::size_t cut = 1 + random() % (text.size() - 1);  // two writes, cut anywhere
      pty.Write(text.substr(0, cut));
      pty.Write(text.substr(cut));
      // Deadlines are counted from the start, so one late write does not push every later write
      // back.
      next += kPeriod;
      std::this_thread::sleep_until(next);
    }
  });

  std::vector<std::string> numbers;
  try {
    while (numbers.size() < expected.size()) {
      const std::vector<Reading> readings = reader.WaitForReadings(milliseconds(5000));
      // A 5 s wait with no reading ends the loop, so a lost reading fails the comparison instead
      // of hanging the test.
      if (readings.empty()) break;
      for (const Reading& r : readings) numbers.push_back(r.number);
    }
  } catch (const EInstrumentError& e) {
    ADD_FAILURE() << e.what();
  }
  // The thread uses pty, so it is joined before either goes out of scope. A joinable std::thread
  // that is destroyed would terminate the program.
  indicator.join();
  EXPECT_EQ(numbers, expected);
  EXPECT_EQ(reader.Counts().linesWithoutReading + reader.Counts().garbledLines +
                reader.Counts().longLines + reader.Counts().cutLines,
            0u);
}

}  // namespace
}  // namespace sagitor::instrument

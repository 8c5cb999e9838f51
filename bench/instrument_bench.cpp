// The indicator reader's latency: from the moment a line's end is written to a
// pseudo-terminal to the moment the reader hands out its reading, over 1,000 readings
// with a pause before each (so the reader sleeps in its wait, as it does between an
// indicator's readings). The floor is the pseudo-terminal alone: poll and read on the
// same kind of device until the line end has come through.
//
// Given the path of sagitor-calc, the same for the real tool: from the line end written
// to the moment its result line can be read from the pipe on its standard output.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_table.h"
#include "instrument/indicator_reader.h"

namespace sagitor::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReadings = 1000;
constexpr auto kPause = std::chrono::microseconds(1000);

struct Pty {
  int master = -1;
  std::string path;
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
      std::perror("pseudo-terminal");
      std::exit(1);
    }
    path = ::ptsname(master);
  }
  ~Pty() { ::close(master); }
};

std::string Line(int i) {
  char line[32];
  std::snprintf(line, sizeof line, "+%03d.%03d\r", i / 1000, i % 1000);
  return line;
}

// Plays the indicator: waits until reading i-1 has been taken, pauses, notes the time
// and writes line i whole.
std::vector<Clock::time_point> Indicator(int master, const std::atomic<int>& taken) {
  std::vector<Clock::time_point> written(kReadings);
  for (int i = 0; i < kReadings; ++i) {
    while (taken.load() < i) std::this_thread::yield();
    std::this_thread::sleep_for(kPause);
    const std::string line = Line(i);
    written[static_cast<std::size_t>(i)] = Clock::now();
    if (::write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      std::perror("write");
      std::exit(1);
    }
  }
  return written;
}

// Runs the indicator against `take`, which waits for reading i and returns when it has
// it; gives the latencies in milliseconds.
std::vector<double> Latencies(int master, const std::function<void(int)>& take) {
  std::atomic<int> taken = 0;
  std::vector<Clock::time_point> written;
  std::thread indicator([&] { written = Indicator(master, taken); });
  std::vector<Clock::time_point> handed(kReadings);
  for (int i = 0; i < kReadings; ++i) {
    take(i);
    handed[static_cast<std::size_t>(i)] = Clock::now();
    taken = i + 1;
  }
  indicator.join();
  std::vector<double> ms;
  for (std::size_t i = 0; i < handed.size(); ++i)
    ms.push_back(std::chrono::duration<double, std::milli>(handed[i] - written[i]).count());
  return ms;
}

// sagitor-calc radius --indicator on a pty, its standard output on a pipe: the latency
// of each result line.
std::vector<double> ToolLatencies(const char* calc) {
  Pty pty;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(out[1], 1);
    ::dup2(null, 2);  // the first reading, 0, is refused with a message
    // It asks once when it is ready, then listens.
    ::execl(calc, calc, "radius", "--spacing", "50", "--ball", "2", "--indicator", pty.path.c_str(),
            "--request", "?", "--interval", "3600000", "--count", std::to_string(kReadings).c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  pollfd ready{pty.master, POLLIN, 0};
  char asked = 0;
  if (::poll(&ready, 1, 10000) != 1 || ::read(pty.master, &asked, 1) != 1 || asked != '?') {
    std::fprintf(stderr, "sagitor-calc did not start reading the pty\n");
    std::exit(1);
  }
  std::string pending;
  std::vector<double> ms = Latencies(pty.master, [&](int i) {
    for (;;) {
      if (const std::size_t end = pending.find('\n'); end != std::string::npos) {
        pending.erase(0, end + 1);
        return;
      }
      char buffer[256];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) {
        std::fprintf(stderr, "sagitor-calc ended before reading %d\n", i);
        std::exit(1);
      }
      pending.append(buffer, static_cast<std::size_t>(n));
    }
  });
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(out[0]);
  return ms;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size())));
  return v[std::max<std::size_t>(rank, 1) - 1];
}

}  // namespace
}  // namespace sagitor::bench

int main(int argc, char** argv) {
  using namespace sagitor::bench;
  using sagitor::instrument::IndicatorReader;

  std::vector<double> reader;
  {
    Pty pty;
    IndicatorReader r(pty.path, sagitor::instrument::ReaderSettings{});
    std::vector<sagitor::instrument::Reading> pending;
    reader = Latencies(pty.master, [&](int i) {
      while (pending.empty()) pending = r.WaitForReadings(std::nullopt);
      const std::string want = Line(i).substr(0, Line(i).size() - 1);
      if (pending.size() != 1 || pending.front().line != want) {
        std::fprintf(stderr, "reading %d: expected the line %s\n", i, want.c_str());
        std::exit(1);
      }
      pending.clear();
    });
  }

  std::vector<double> floor;
  {
    Pty pty;
    const int fd = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios t;
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
    floor = Latencies(pty.master, [&](int) {
      for (;;) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, -1);
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0 && buffer[n - 1] == '\r') return;
      }
    });
    ::close(fd);
  }

  const double median = Median(reader), floorMedian = Median(floor);
  const double p99 = Percentile(reader, 0.99), floorP99 = Percentile(floor, 0.99);
  std::fprintf(stderr,
               "indicator reader: median %.4f ms, 99th percentile %.4f ms, most %.4f ms; "
               "pty alone: median %.4f ms, 99th percentile %.4f ms\n",
               median, p99, Percentile(reader, 1.0), floorMedian, floorP99);
  PrintRow("Indicator reader: line end written to a pty to reading handed out (median of 1,000)",
           Fixed(median, 3) + " ms", "poll + read of the same pty", Fixed(floorMedian, 3) + " ms",
           Ratio(median / floorMedian), std::string("< 5 ms ") + (median < 5 ? "met" : "MISSED"));
  PrintRow("Indicator reader: the same, 99th percentile of 1,000", Fixed(p99, 3) + " ms",
           "poll + read of the same pty", Fixed(floorP99, 3) + " ms", Ratio(p99 / floorP99), "-");

  if (argc > 1) {
    const std::vector<double> tool = ToolLatencies(argv[1]);
    const double toolMedian = Median(tool), toolP99 = Percentile(tool, 0.99);
    std::fprintf(stderr,
                 "sagitor-calc radius --indicator: median %.4f ms, 99th percentile %.4f ms, "
                 "most %.4f ms\n",
                 toolMedian, toolP99, Percentile(tool, 1.0));
    PrintRow(
        "sagitor-calc radius --indicator: line end written to a pty to its result line read "
        "from the pipe on standard output (median of 1,000)",
        Fixed(toolMedian, 3) + " ms", "poll + read of the same pty", Fixed(floorMedian, 3) + " ms",
        Ratio(toolMedian / floorMedian),
        std::string("< 5 ms ") + (toolMedian < 5 ? "met" : "MISSED"));
    PrintRow("sagitor-calc radius --indicator: the same, 99th percentile of 1,000",
             Fixed(toolP99, 3) + " ms", "poll + read of the same pty", Fixed(floorP99, 3) + " ms",
             Ratio(toolP99 / floorP99),
             std::string("< 50 ms ") + (toolP99 < 50 ? "met" : "MISSED"));
  }
  return 0;
}

// The start-up probe: starts a program on the X display in DISPLAY and measures the time
// from exec to the moment its first top-level window is mapped (the X server reports
// the map to every client that watches the root window's children, and without a window
// manager the window is exposed at that same moment), then its resident memory one
// second later. Two programs take turns over the rounds, so both meet the same machine
// load; the medians and the median of the per-round ratios are printed as table rows.
//
//   sagitor-startup-probe ROUNDS PROGRAM FLOOR
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_table.h"

namespace {

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Resident set size in KiB from /proc, 0 when the process is gone.
long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

struct Sample {
  double seconds = 0;  // exec to the first map
  long rssKiB = 0;     // one second after that
};

// Waits for the next top-level map on the display, at most `timeout` seconds. False on
// time-out.
bool WaitForMap(Display* display, double timeout) {
  const double end = Now() + timeout;
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && !event.xmap.override_redirect) return true;
    }
    const double left = end - Now();
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left * 1000) + 1);
  }
}

bool Measure(Display* display, const char* program, Sample& sample) {
  XSync(display, True);  // forget the events of earlier rounds
  const double start = Now();
  const pid_t pid = fork();
  if (pid == 0) {
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  const bool mapped = WaitForMap(display, 30);
  sample.seconds = Now() - start;
  if (mapped) {
    usleep(1000000);
    sample.rssKiB = ResidentKiB(pid);
  }
  kill(pid, SIGTERM);
  int status;
  waitpid(pid, &status, 0);
  return mapped && sample.rssKiB > 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace sagitor::bench;
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s ROUNDS PROGRAM FLOOR\n", argv[0]);
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  const char* programs[2] = {argv[2], argv[3]};
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

  // One unmeasured start of each fills the page cache and the font cache alike.
  Sample warm;
  for (const char* p : programs)
    if (!Measure(display, p, warm)) {
      std::fprintf(stderr, "%s showed no window\n", p);
      return 1;
    }

  std::vector<double> time[2], rss[2], timeRatio, rssRatio;
  for (int round = 0; round < rounds; ++round) {
    Sample s[2];
    // Alternate which one goes first, so neither always follows the other.
    for (int k = 0; k < 2; ++k) {
      const int i = (round + k) % 2;
      if (!Measure(display, programs[i], s[i])) {
        std::fprintf(stderr, "%s showed no window\n", programs[i]);
        return 1;
      }
    }
    for (int i = 0; i < 2; ++i) {
      time[i].push_back(s[i].seconds * 1e3);
      rss[i].push_back(static_cast<double>(s[i].rssKiB) / 1024);
    }
    timeRatio.push_back(s[0].seconds / s[1].seconds);
    rssRatio.push_back(static_cast<double>(s[0].rssKiB) / static_cast<double>(s[1].rssKiB));
    std::fprintf(stderr, "round %2d: %7.1f ms %6.1f MiB | floor %7.1f ms %6.1f MiB\n", round + 1,
                 time[0].back(), rss[0].back(), time[1].back(), rss[1].back());
  }
  XCloseDisplay(display);

  const std::string n = " (median of " + std::to_string(rounds) + ")";
  PrintRow("Start-up to first map of the window" + n, Fixed(Median(time[0]), 1) + " ms",
           "empty 672x540 Qt window", Fixed(Median(time[1]), 1) + " ms",
           Ratio(Median(timeRatio)) + " paired", Verdict(Median(timeRatio), 1.10, true));
  PrintRow("Resident memory 1 s after the map" + n, Fixed(Median(rss[0]), 1) + " MiB",
           "empty 672x540 Qt window", Fixed(Median(rss[1]), 1) + " MiB",
           Ratio(Median(rssRatio)) + " paired", Verdict(Median(rssRatio), 1.10, true));
  return 0;
}

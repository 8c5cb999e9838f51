// The rows every benchmark program prints for bench/run: one line per figure, beside
// its floor measured in the same run, with the ratio and the goal, as Markdown cells.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace sagitor::bench {

// The middle of repeated measurements (the mean of the middle two for an even count).
inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// "| figure | value | floor | floor value | ratio | goal |" on standard output.
inline void PrintRow(const std::string& figure, const std::string& value, const std::string& floor,
                     const std::string& floorValue, const std::string& ratio,
                     const std::string& goal) {
  std::printf("| %s | %s | %s | %s | %s | %s |\n", figure.c_str(), value.c_str(), floor.c_str(),
              floorValue.c_str(), ratio.c_str(), goal.c_str());
  std::fflush(stdout);
}

inline std::string Fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

inline std::string Ratio(double ratio) { return Fixed(ratio, 2) + "x"; }

// "<= 1.00x met", ">= 0.50x MISSED", ...
inline std::string Verdict(double ratio, double goal, bool atMost) {
  const bool met = atMost ? ratio <= goal : ratio >= goal;
  return std::string(atMost ? "<= " : ">= ") + Fixed(goal, 2) + "x " + (met ? "met" : "MISSED");
}

}  // namespace sagitor::bench

// The least-squares sphere against the least-squares circle: 1,000,000 noisy points on a
// 60 degree cap fitted by FitSphere, beside 1,000,000 noisy points on a 60 degree arc
// fitted by FitCircle, in turns, five rounds, medians. And the memory the sphere fit
// takes beyond the points it is given, measured in a child process.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_table.h"
#include "core/circle_fit.h"
#include "core/float_env.h"
#include "core/sphere_fit.h"

namespace sagitor::bench {
namespace {

constexpr int kPoints = 1000000;
constexpr int kRounds = 5;

// A mirror-like face: radius 500, a 60 degree cap, noise of 1 micrometre (in mm).
std::vector<FitPoint3> CapPoints() {
  std::mt19937_64 random(20270104);
  std::normal_distribution<double> noise(0, 0.001);
  const double pi = std::acos(-1.0), lowest = std::cos(pi / 6);
  std::vector<FitPoint3> points;
  points.reserve(kPoints);
  for (int i = 0; i < kPoints; ++i) {
    const double h = 1 - (i + 0.5) / kPoints * (1 - lowest);
    const double s = std::sqrt(1 - h * h), phi = i * pi * (3 - std::sqrt(5.0));
    const double r = 500 + noise(random);
    points.push_back({12 + r * s * std::cos(phi), -7 + r * s * std::sin(phi), 3 - 500 + r * h});
  }
  return points;
}

// The same radius, arc and noise in the plane.
std::vector<FitPoint> ArcPoints() {
  std::mt19937_64 random(20270105);
  std::normal_distribution<double> noise(0, 0.001);
  const double pi = std::acos(-1.0);
  std::vector<FitPoint> points;
  points.reserve(kPoints);
  for (int i = 0; i < kPoints; ++i) {
    const double t = pi / 3 + pi / 3 * (i + 0.5) / kPoints;
    const double r = 500 + noise(random);
    points.push_back({12 + r * std::cos(t), -7 - 500 + r * std::sin(t)});
  }
  return points;
}

template <typename Fit>
double Seconds(Fit fit) {
  const auto start = std::chrono::steady_clock::now();
  fit();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long PeakKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The growth of the peak resident memory over one FitSphere of the points, in a child
// that has built and touched the points first; -1 when the child fails.
double SphereFitExtraMiB() {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const std::vector<FitPoint3> points = CapPoints();
    const long before = PeakKiB();
    double extra = -1;
    try {
      volatile double radius = FitSphere(points).radius;
      (void)radius;
      extra = static_cast<double>(PeakKiB() - before) / 1024.0;
    } catch (...) {
    }
    ::_exit(::write(fds[1], &extra, sizeof extra) == sizeof extra ? 0 : 1);
  }
  ::close(fds[1]);
  double extra = -1;
  if (::read(fds[0], &extra, sizeof extra) != sizeof extra) extra = -1;
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return extra;
}

}  // namespace
}  // namespace sagitor::bench

int main() {
  using namespace sagitor;
  using namespace sagitor::bench;
  InitFloatEnvironment();
  const std::vector<FitPoint3> cap = CapPoints();
  const std::vector<FitPoint> arc = ArcPoints();

  std::vector<double> sphere, circle;
  SphereFitResult s;
  CircleFitResult c;
  for (int round = 0; round < kRounds; ++round) {
    sphere.push_back(Seconds([&] { s = FitSphere(cap); }));
    circle.push_back(Seconds([&] { c = FitCircle(arc); }));
  }
  std::fprintf(stderr, "FitSphere: radius %.9f rms %.3g, FitCircle: radius %.9f rms %.3g\n",
               s.radius, s.rms, c.radius, c.rms);
  const double sphereMs = Median(sphere) * 1e3, circleMs = Median(circle) * 1e3;
  const double ratio = sphereMs / circleMs;
  PrintRow("FitSphere, 1,000,000 points on a 60 degree cap", Fixed(sphereMs, 0) + " ms",
           "FitCircle, 1,000,000 points on a 60 degree arc", Fixed(circleMs, 0) + " ms",
           Ratio(ratio), Verdict(ratio, 1.5, true));

  const double extra = SphereFitExtraMiB();
  const double pointsMiB = kPoints * sizeof(FitPoint3) / (1024.0 * 1024.0);
  PrintRow("FitSphere, 1,000,000 points: peak memory beyond the points",
           extra < 0 ? "failed" : Fixed(extra, 1) + " MiB", "the points themselves",
           Fixed(pointsMiB, 1) + " MiB", extra < 0 ? "-" : Ratio(extra / pointsMiB),
           std::string("< 1 MiB ") + (extra >= 0 && extra < 1 ? "met" : "MISSED"));
  return 0;
}

// sagitor-calc against the computations it is made of: 1,000,000 gauge readings through
// `sagitor-calc radius` on standard input, beside TextToReal, GaugeRadius and RealToText
// on the same texts in a loop. What the tool adds is reading, splitting and writing lines.
// And the circle fit of 1,000,000 points through `sagitor-calc fit`, beside that batch;
// and the minimum zone circle of a roundness profile of 100,000 points through
// `sagitor-calc fit --reference mz`, beside the least-squares fit of the same file; and
// the sphere fit of 1,000,000 points through `sagitor-calc fit --sphere`, beside the
// circle fit of 1,000,000 points.
//   sagitor-bench-calc PATH-TO-SAGITOR-CALC
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_table.h"
#include "core/circle_fit.h"
#include "core/float_env.h"
#include "core/gauge_radius.h"
#include "core/number_text.h"
#include "core/reference_circle.h"
#include "core/sphere_fit.h"

namespace sagitor::bench {
namespace {

constexpr int kReadings = 1000000;
constexpr int kRounds = 5;
const RegionalNumberFormat kDot{".", ","};

// Dial readings as people write them: 0.347, 1.25, -0.3, 2.5E-3, 12.
std::vector<std::string> Readings() {
  std::mt19937_64 random(20261216);
  std::vector<std::string> texts;
  texts.reserve(kReadings);
  while (texts.size() < static_cast<std::size_t>(kReadings)) {
    const unsigned long long whole = random() % 10;
    const unsigned long long fraction = 1 + random() % 999;
    char buf[32];
    switch (random() % 4) {
      case 0:
        std::snprintf(buf, sizeof buf, "%llu.%03llu", whole, fraction);
        break;
      case 1:
        std::snprintf(buf, sizeof buf, "-%llu.%02llu", whole, fraction % 100 + 1);
        break;
      case 2:
        std::snprintf(buf, sizeof buf, "%llu.%lluE-%llu", whole + 1, fraction % 10,
                      static_cast<unsigned long long>(random() % 3));
        break;
      default:
        std::snprintf(buf, sizeof buf, "%llu", whole + 1 + fraction % 20);
        break;
    }
    texts.emplace_back(buf);
  }
  return texts;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The computations alone; the result texts are kept to check the tool's output.
double LoopSeconds(const std::vector<std::string>& texts, std::string& results) {
  results.clear();
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& t : texts) {
    const double s = ToDouble(TextToReal(t, kDot));
    results += RealToText(GaugeRadius(50, 2, s, MeasurementType::External), ".");
    results += '\n';
  }
  return Seconds(std::chrono::steady_clock::now() - start);
}

// Points measured around a circle of radius 50 centred at (12.5, -3), to four decimals:
// `n` "X Y" lines, the radius at angle t being 50 plus `form(t)` plus normal noise of
// the given spread; the points as the lines give them into `points`.
template <typename Form>
std::string CircleLines(int n, std::uint64_t seed, double spread, Form form,
                        std::vector<FitPoint>& points) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> noise(0, spread);
  const double pi = std::acos(-1.0);
  std::string lines;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * pi * i / n, r = 50 + form(t) + noise(random);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f %.4f\n", 12.5 + r * std::cos(t), -3 + r * std::sin(t));
    lines += buf;
    double x = 0, y = 0;
    std::sscanf(buf, "%lf %lf", &x, &y);
    points.push_back({x, y});
  }
  return lines;
}

// Points measured on a bore of radius 50, to four decimals: "X Y" lines.
std::string PointLines(std::vector<FitPoint>& points) {
  return CircleLines(
      kReadings, 20261217, 0.002, [](double) { return 0.0; }, points);
}

// A roundness profile measured to four decimals: 100,000 points on a radius of 50 with
// three lobes of 2 um and 0.5 um of noise (in mm), "X Y" lines.
std::string ProfileLines(std::vector<FitPoint>& points) {
  return CircleLines(
      100000, 19870605, 0.0005, [](double t) { return 0.002 * std::cos(3 * t + 0.4); }, points);
}

// Points measured on a 60 degree cap of a ball of radius 50 (a lens's face), to four
// decimals: "X Y Z" lines.
std::string SpherePointLines(std::vector<FitPoint3>& points) {
  std::mt19937_64 random(20261218);
  std::normal_distribution<double> noise(0, 0.002);
  const double pi = std::acos(-1.0), rim = std::cos(pi / 3);
  std::string lines;
  for (int i = 0; i < kReadings; ++i) {
    // A Fibonacci spiral over the cap about the z axis.
    const double h = 1 - (1 - rim) * (i + 0.5) / kReadings, across = std::sqrt(1 - h * h);
    const double turn = i * pi * (3 - std::sqrt(5.0)), r = 50 + noise(random);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.4f %.4f %.4f\n", 12.5 + r * across * std::cos(turn),
                  -3 + r * across * std::sin(turn), 7 + r * h);
    lines += buf;
    double x = 0, y = 0, z = 0;
    std::sscanf(buf, "%lf %lf %lf", &x, &y, &z);
    points.push_back({x, y, z});
  }
  return lines;
}

// The first field of the file's first line.
std::string FirstField(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string field;
  std::getline(file, field, '\t');
  return field;
}

// The real program from exec to exit, standard input and output on files.
double ToolSeconds(const char* tool, const std::vector<const char*>& args, const std::string& in,
                   const std::string& out) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fdIn = ::open(in.c_str(), O_RDONLY);
    const int fdOut = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fdIn < 0 || fdOut < 0) ::_exit(127);
    ::dup2(fdIn, 0);
    ::dup2(fdOut, 1);
    ::setenv("LC_ALL", "C", 1);
    std::vector<char*> argv{const_cast<char*>(tool)};
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    ::execv(tool, argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double seconds = Seconds(std::chrono::steady_clock::now() - start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", tool, status);
    std::exit(1);
  }
  return seconds;
}

}  // namespace
}  // namespace sagitor::bench

int main(int argc, char** argv) {
  using namespace sagitor::bench;
  if (argc != 2) {
    std::fprintf(stderr, "usage: sagitor-bench-calc PATH-TO-SAGITOR-CALC\n");
    return 2;
  }
  sagitor::InitFloatEnvironment();
  const std::vector<std::string> texts = Readings();

  std::string dir = (std::filesystem::temp_directory_path() / "sagitor-bench-calc-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) return 1;
  const std::string in = dir + "/readings.txt", out = dir + "/radii.txt";
  const std::string pointsIn = dir + "/points.txt", fitOut = dir + "/fit.txt";
  const std::string profileIn = dir + "/profile.txt", zoneOut = dir + "/zone.txt";
  const std::string spherePointsIn = dir + "/sphere-points.txt", sphereOut = dir + "/sphere.txt";
  std::vector<sagitor::FitPoint> points, profile;
  std::vector<sagitor::FitPoint3> spherePoints;
  {
    std::ofstream file(in, std::ios::binary);
    for (const std::string& t : texts) file << t << '\n';
    std::ofstream(pointsIn, std::ios::binary) << PointLines(points);
    std::ofstream(profileIn, std::ios::binary) << ProfileLines(profile);
    std::ofstream(spherePointsIn, std::ios::binary) << SpherePointLines(spherePoints);
  }

  std::vector<double> loop, tool, fit, zone, zoneLs, sphere;
  std::string expected;
  for (int round = 0; round < kRounds; ++round) {
    loop.push_back(LoopSeconds(texts, expected));
    tool.push_back(ToolSeconds(argv[1], {"radius", "--spacing", "50", "--ball", "2"}, in, out));
    fit.push_back(ToolSeconds(argv[1], {"fit"}, pointsIn, fitOut));
    zoneLs.push_back(ToolSeconds(argv[1], {"fit"}, profileIn, zoneOut));
    zone.push_back(ToolSeconds(argv[1], {"fit", "--reference", "mz"}, profileIn, zoneOut));
    sphere.push_back(ToolSeconds(argv[1], {"fit", "--sphere"}, spherePointsIn, sphereOut));
  }
  // The zone's mid radius is that of the points as read.
  const std::string zoneRadius = FirstField(zoneOut);
  if (zoneRadius !=
      sagitor::RealToText(
          sagitor::FitReferenceCircle(profile, sagitor::ReferenceCircle::MinimumZone).circle.radius,
          ".")) {
    std::fprintf(stderr, "sagitor-calc fit --reference mz gives another radius: %s\n",
                 zoneRadius.c_str());
    return 1;
  }
  // The fit's radius is the circle of the points as read.
  const std::string fitRadius = FirstField(fitOut);
  if (fitRadius != sagitor::RealToText(sagitor::FitCircle(points).radius, ".")) {
    std::fprintf(stderr, "sagitor-calc fit gives another radius: %s\n", fitRadius.c_str());
    return 1;
  }
  // The sphere's radius is the sphere of the points as read.
  const std::string sphereRadius = FirstField(sphereOut);
  if (sphereRadius != sagitor::RealToText(sagitor::FitSphere(spherePoints).radius, ".")) {
    std::fprintf(stderr, "sagitor-calc fit --sphere gives another radius: %s\n",
                 sphereRadius.c_str());
    return 1;
  }
  // The tool must have done the same work.
  std::ifstream file(out, std::ios::binary);
  std::stringstream written;
  written << file.rdbuf();
  std::filesystem::remove_all(dir);
  if (written.str() != expected) {
    std::fprintf(stderr, "sagitor-calc's output differs from the loop's\n");
    return 1;
  }

  const double loopNs = Median(loop) / kReadings * 1e9;
  const double toolNs = Median(tool) / kReadings * 1e9;
  std::fprintf(stderr, "loop %.1f ns, sagitor-calc %.1f ns per reading (medians of %d)\n", loopNs,
               toolNs, kRounds);
  // Rates: readings per second of the tool against the loop's.
  const double rate = loopNs / toolNs;
  PrintRow("sagitor-calc radius, 1,000,000 readings on stdin (per reading)",
           Fixed(toolNs, 1) + " ns", "TextToReal + GaugeRadius + RealToText in a loop",
           Fixed(loopNs, 1) + " ns", Ratio(rate) + " rate", Verdict(rate, 0.5, false));
  const double fitMs = Median(fit) * 1e3, toolMs = Median(tool) * 1e3;
  PrintRow("sagitor-calc fit, 1,000,000 points on stdin", Fixed(fitMs, 0) + " ms",
           "sagitor-calc radius, 1,000,000 readings", Fixed(toolMs, 0) + " ms",
           Ratio(fitMs / toolMs), Verdict(fitMs / toolMs, 1.5, true));
  const double zoneMs = Median(zone) * 1e3, zoneLsMs = Median(zoneLs) * 1e3;
  PrintRow("sagitor-calc fit --reference mz, 100,000 points of a roundness profile",
           Fixed(zoneMs, 0) + " ms", "sagitor-calc fit of the same points",
           Fixed(zoneLsMs, 0) + " ms", Ratio(zoneMs / zoneLsMs),
           std::string("< 1000 ms ") + (zoneMs < 1000 ? "met" : "MISSED"));
  const double sphereMs = Median(sphere) * 1e3;
  std::fprintf(stderr, "sagitor-calc fit --sphere %.0f ms, fit %.0f ms (medians of %d)\n", sphereMs,
               fitMs, kRounds);
  PrintRow("sagitor-calc fit --sphere, 1,000,000 points on stdin", Fixed(sphereMs, 0) + " ms",
           "sagitor-calc fit, 1,000,000 circle points", Fixed(fitMs, 0) + " ms",
           Ratio(sphereMs / fitMs), Verdict(sphereMs / fitMs, 1.5, true));
  return 0;
}

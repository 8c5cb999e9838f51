// Benchmarks of the libraries without a window: number text conversion against the C
// library on the same inputs, the two geometry functions, and the gauge file against
// the plain cost of moving its bytes. Google Benchmark measures; the main function
// below turns the medians into the rows of bench/run's table. Before any of that, child
// processes load files of awkward shapes and report the peak memory of the load against
// the goal of five times the file size plus 50 MiB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_table.h"
#include "core/circle.h"
#include "core/float_env.h"
#include "core/gauge_radius.h"
#include "core/number_text.h"
#include "core/reference_circle.h"
#include "store/gauge_file.h"
#include "store/gauge_table.h"

namespace sagitor::bench {
namespace {

// ---- Inputs ----

// What people type into the boxes: short readings, longer ones, 15 to 20 digits, and
// exponent forms, with the full stop as decimal separator.
std::vector<std::string> TypedNumbers() {
  std::mt19937_64 random(20240611);
  auto digits = [&](int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s.push_back(static_cast<char>('0' + random() % 10));
    if (s[0] == '0' && count > 1) s[0] = '1';
    return s;
  };
  std::vector<std::string> corpus = {"12.5", "0.0025", "1234.5678", "25.4", "6.35",   "3",
                                     "50",   "0.5",    "-0.75",     "100",  "2.5E-3", "1e3"};
  while (corpus.size() < 1024) {
    switch (random() % 6) {
      case 0:  // a short reading: 12.5, 0.25, 304.8
        corpus.push_back(digits(1 + static_cast<int>(random() % 3)) + "." +
                         digits(1 + static_cast<int>(random() % 2)));
        break;
      case 1:  // a small displacement: 0.0025
        corpus.push_back("0.00" + digits(1 + static_cast<int>(random() % 3)));
        break;
      case 2:  // a coordinate with four decimals, sometimes negative
        corpus.push_back((random() % 3 == 0 ? "-" : "") +
                         digits(1 + static_cast<int>(random() % 4)) + "." + digits(4));
        break;
      case 3: {  // 15 to 20 digits, as pasted from another program
        const int total = 15 + static_cast<int>(random() % 6);
        const int whole = 1 + static_cast<int>(random() % 6);
        corpus.push_back(digits(whole) + "." + digits(total - whole));
        break;
      }
      case 4:  // an exponent form: 2.5E-3, 1.25e+4
        corpus.push_back(digits(1) + "." + digits(1 + static_cast<int>(random() % 3)) +
                         (random() % 2 ? "E" : "e") + (random() % 2 ? "-" : "+") +
                         std::to_string(random() % 12));
        break;
      default:  // a whole number
        corpus.push_back(digits(1 + static_cast<int>(random() % 5)));
        break;
    }
  }
  return corpus;
}

std::vector<std::string> WithDecimalComma(std::vector<std::string> corpus) {
  for (std::string& s : corpus)
    for (char& c : s)
      if (c == '.') c = ',';
  return corpus;
}

// Results as the program shows them: radii and coordinates of ordinary size with all
// their digits, and short values such as 12.5.
std::vector<double> OrdinaryValues() {
  std::mt19937_64 random(19700101);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> values;
  while (values.size() < 1024) {
    const double sign = random() % 4 == 0 ? -1.0 : 1.0;
    if (random() % 3 == 0)  // short decimals: 12.5, 0.25, 304.8
      values.push_back(sign * static_cast<double>(random() % 100000) / 100.0);
    else  // 1e-6 .. 1e6, full precision
      values.push_back(sign * std::pow(10.0, -6.0 + 12.0 * unit(random)));
  }
  return values;
}

// Values from anywhere in the double range, 1e-300 to 1e300.
std::vector<double> WideValues() {
  std::mt19937_64 random(20010911);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> values;
  while (values.size() < 1024) values.push_back(std::pow(10.0, -300.0 + 600.0 * unit(random)));
  return values;
}

// ---- Number text ----

const RegionalNumberFormat kDot{".", ","};
const RegionalNumberFormat kComma{",", "."};

void BM_TextToReal(benchmark::State& state, const std::vector<std::string>& corpus,
                   const RegionalNumberFormat& format) {
  for (auto _ : state)
    for (const std::string& s : corpus) benchmark::DoNotOptimize(TextToReal(s, format));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(corpus.size()));
}

void BM_Strtold(benchmark::State& state, const std::vector<std::string>& corpus, locale_t loc) {
  for (auto _ : state)
    for (const std::string& s : corpus) {
      char* end;
      benchmark::DoNotOptimize(strtold_l(s.c_str(), &end, loc));
      benchmark::DoNotOptimize(end);
    }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(corpus.size()));
}

void BM_RealToText(benchmark::State& state, const std::vector<double>& values) {
  for (auto _ : state)
    for (double v : values) benchmark::DoNotOptimize(RealToText(v, "."));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

void BM_Snprintf(benchmark::State& state, const std::vector<double>& values) {
  char buf[64];
  for (auto _ : state)
    for (double v : values) {
      benchmark::DoNotOptimize(
          std::snprintf(buf, sizeof buf, "%.15Lg", static_cast<long double>(v)));
      benchmark::ClobberMemory();
    }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

// ---- Geometry ----

void BM_GaugeRadius(benchmark::State& state) {
  const double readings[][2] = {{25.4, 0.0254}, {50, 1.25}, {30, -0.3}, {25.4, 0.5}};
  Real d = 6.35L;
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& r = readings[i++ & 3];
    benchmark::DoNotOptimize(d);
    benchmark::DoNotOptimize(GaugeRadius(
        r[0], d, r[1], (i & 4) ? MeasurementType::External : MeasurementType::Internal));
  }
}

void BM_CircleFrom3Points(benchmark::State& state) {
  const Real points[][6] = {{0, 0, 5, 5, 10, 0},
                            {-12.5, 3.25, 0.5, 17.75, 14.125, 2.5},
                            {1, 1, 2, 2.0001, 3, 3},
                            {100, 0, 0, 100, -100, 0}};
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& p = points[i++ & 3];
    benchmark::DoNotOptimize(CircleFrom3Points(p[0], p[1], p[2], p[3], p[4], p[5]));
  }
}

// ---- Reference circles ----

// A bore of radius 50 measured at 100,000 points: three lobes of 2 um, 0.5 um of noise,
// coordinates to 0.1 um as a measuring machine exports them.
std::vector<FitPoint> RoundnessProfile() {
  std::mt19937_64 random(19870605);
  std::normal_distribution<double> noise(0, 0.0005);
  std::vector<FitPoint> points;
  const double pi = std::acos(-1.0);
  for (int i = 0; i < 100000; ++i) {
    const double t = 2 * pi * i / 100000;
    const double r = 50 + 0.002 * std::cos(3 * t + 0.4) + noise(random);
    points.push_back({std::round((12.5 + r * std::cos(t)) * 1e4) / 1e4,
                      std::round((-3 + r * std::sin(t)) * 1e4) / 1e4});
  }
  return points;
}

void BM_FitReferenceCircle(benchmark::State& state, const std::vector<FitPoint>& points,
                           ReferenceCircle kind) {
  for (auto _ : state) benchmark::DoNotOptimize(FitReferenceCircle(points, kind).circle.radius);
}

// ---- Gauge file ----

constexpr int kGaugeRows = 100000;

// A header and 100,000 gauges; some names need quoting (blank, comma, quote).
GaugeTable BigTable() {
  GaugeTable table(3, kGaugeRows + 1);
  table.SetCell(0, 0, "Gauge name");
  table.SetCell(1, 0, "Ball diam");
  table.SetCell(2, 0, "Probe spacing");
  std::mt19937 random(42);
  const char* kinds[] = {"Gauge", "Dial, old", "Spare", "Set \"B\"", "Bore"};
  for (int r = 1; r <= kGaugeRows; ++r) {
    table.SetCell(0, r, std::string(kinds[random() % 5]) + " " + std::to_string(r));
    table.SetCell(1, r, std::to_string(1 + random() % 9) + "." + std::to_string(random() % 100));
    table.SetCell(2, r, std::to_string(10 + random() % 90) + "." + std::to_string(random() % 10));
  }
  return table;
}

std::string ReadWhole(const char* name) {
  std::string data;
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return data;
  char buf[1 << 16];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
    data.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return data;
}

void BM_SaveGaugeTable(benchmark::State& state, const GaugeTable& table, std::size_t bytes) {
  for (auto _ : state) SaveGaugeTable(".", table);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

// The floor of a save: the same bytes written to a new file in one write, flushed, and
// renamed over the old name.
void BM_WriteFlushRename(benchmark::State& state, const std::string& content) {
  for (auto _ : state) {
    const int fd = ::open("floor.tmp", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    benchmark::DoNotOptimize(::write(fd, content.data(), content.size()));
    benchmark::DoNotOptimize(::fsync(fd));
    ::close(fd);
    benchmark::DoNotOptimize(::rename("floor.tmp", "floor.csv"));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(content.size()));
}

void BM_LoadGaugeTable(benchmark::State& state, std::size_t bytes) {
  for (auto _ : state) {
    GaugeTable table;
    LoadGaugeTable(".", table);
    benchmark::DoNotOptimize(table.RowCount());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

// The floor of a load: the file read into memory and split into lines, nothing more.
void BM_ReadSplitLines(benchmark::State& state, std::size_t bytes) {
  for (auto _ : state) {
    const std::string data = ReadWhole(kGaugeFileName);
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < data.size()) {
      std::size_t end = data.find('\n', pos);
      if (end == std::string::npos) end = data.size();
      lines.emplace_back(data.data() + pos, end - pos);
      pos = end + 1;
    }
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

// ---- Memory of a load ----

struct LoadPeak {
  double peakMiB = 0;
  double seconds = 0;
};

// Resident memory of this process now, in KiB.
double ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  double kib = 0;
  while (status >> key)
    if (key == "VmRSS:" && status >> kib) break;
  return kib;
}

// Loads GaugeData.csv holding `content` in a child process: the peak of its resident
// memory above what it held before the load (a fork shares the benchmark's own memory),
// and the time of the load.
LoadPeak MeasureLoad(const std::string& content) {
  std::ofstream(kGaugeFileName, std::ios::binary) << content;
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const double before[1] = {ResidentKiB()};
    if (::write(fds[1], before, sizeof before) != sizeof before) ::_exit(1);
    const auto start = std::chrono::steady_clock::now();
    int ok = 1;
    try {
      GaugeTable table;
      LoadGaugeTable(".", table);
    } catch (...) {
      ok = 0;
    }
    const double seconds =
        ok ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() : -1;
    ::_exit(::write(fds[1], &seconds, sizeof seconds) == sizeof seconds ? 0 : 1);
  }
  ::close(fds[1]);
  LoadPeak peak;
  double before = 0;
  if (::read(fds[0], &before, sizeof before) != sizeof before ||
      ::read(fds[0], &peak.seconds, sizeof peak.seconds) != sizeof peak.seconds)
    peak.seconds = -1;
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  peak.peakMiB = (static_cast<double>(usage.ru_maxrss) - before) / 1024.0;
  std::filesystem::remove(kGaugeFileName);
  return peak;
}

// A header line of `fields` fields (all empty) over lines of `line` until about `bytes`.
std::string WideHeaderOver(std::size_t fields, const std::string& line, std::size_t bytes) {
  std::string content(fields - 1, ',');
  content += '\n';
  while (content.size() + line.size() <= bytes) content += line;
  return content;
}

void PrintLoadPeaks() {
  auto row = [](const std::string& figure, const std::string& content, bool timeGoal) {
    const LoadPeak p = MeasureLoad(content);
    const double mib = static_cast<double>(content.size()) / (1024.0 * 1024.0);
    const double limit = 5 * mib + 50;
    std::string value = Fixed(p.peakMiB, 0) + " MiB";
    std::string goal = "< " + Fixed(limit, 0) + " MiB " + (p.peakMiB < limit ? "met" : "MISSED");
    if (timeGoal) {
      value += ", " + Fixed(p.seconds * 1000, 0) + " ms";
      goal = "< 150 MiB, < 2 s " +
             std::string(p.peakMiB < 150 && p.seconds >= 0 && p.seconds < 2 ? "met" : "MISSED");
    }
    if (p.seconds < 0) value += " (load failed)";
    PrintRow(figure, value, "5x file + 50 MiB", Fixed(limit, 0) + " MiB", Ratio(p.peakMiB / limit),
             goal);
  };
  row("LoadGaugeTable peak memory, 30 KB: 10,000 header fields over 10,000 lines",
      WideHeaderOver(10000, "a\n", 30001), true);
  row("LoadGaugeTable peak memory, 60 KB: 20,000 header fields over 20,000 lines",
      WideHeaderOver(20000, "a\n", 60001), false);
  const std::size_t big = 40'000'000;
  row("LoadGaugeTable peak memory, 40 MB of 8-field lines",
      WideHeaderOver(20000, "a,b,c,d,e,f,g,h\n", big), false);
  row("LoadGaugeTable peak memory, 40 MB of lines of commas",
      WideHeaderOver(20000, ",,,,,,,,,a\n", big), false);
  row("LoadGaugeTable peak memory, 40 MB of 2-letter lines", WideHeaderOver(20000, "ab\n", big),
      false);
  row("LoadGaugeTable peak memory, 40 MB of 1-letter lines", WideHeaderOver(20000, "a\n", big),
      false);
  row("LoadGaugeTable peak memory, 40 MB in one field", std::string(big, 'x'), false);
}

// ---- Memory of a save ----

// Saves the table in a child process: the peak of its resident memory above what it
// held before the save (the table itself is the benchmark's, shared by the fork).
double SavePeakMiB(const GaugeTable& table) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const double before[1] = {ResidentKiB()};
    if (::write(fds[1], before, sizeof before) != sizeof before) ::_exit(1);
    try {
      SaveGaugeTable(".", table);
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  double before = 0;
  const bool read = ::read(fds[0], &before, sizeof before) == sizeof before;
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  std::filesystem::remove(kGaugeFileName);
  if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return (static_cast<double>(usage.ru_maxrss) - before) / 1024.0;
}

// A save's memory does not grow with the file it writes: the 60 KB file of 20,000
// header fields over 20,000 lines, read back, is 400 MB written, against the save of the
// 100,000-row table's 2.6 MB.
void PrintSavePeaks(const GaugeTable& big) {
  GaugeTable wide;
  ParseGaugeTable(WideHeaderOver(20000, "a\n", 60001), wide);
  const double written = static_cast<double>(GaugeContentSize(wide)) / 1e6;
  const double peak = SavePeakMiB(wide);
  const double floor = SavePeakMiB(big);
  const double limit = 16;
  PrintRow("SaveGaugeTable peak memory, " + Fixed(written, 0) +
               " MB written (the 60 KB file of 20,000 x 20,000 read back)",
           peak < 0 ? "failed" : Fixed(peak, 0) + " MiB", "the save of 100,000 rows (2.6 MB)",
           Fixed(floor, 0) + " MiB", "-",
           "< " + Fixed(limit, 0) + " MiB " + (peak >= 0 && peak < limit ? "met" : "MISSED"));
}

// ---- The table ----

// Collects the median of every benchmark while the console shows all of them.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      Figure& f = figures[run.run_name.function_name];
      f.nsPerIteration = run.GetAdjustedRealTime() * NanosecondsPer(run.time_unit);
      const auto items = run.counters.find("items_per_second");
      if (items != run.counters.end()) f.itemsPerSecond = items->second.value;
      const auto bytes = run.counters.find("bytes_per_second");
      if (bytes != run.counters.end()) f.bytesPerSecond = bytes->second.value;
    }
  }

  struct Figure {
    double nsPerIteration = 0;
    double itemsPerSecond = 0;
    double bytesPerSecond = 0;
  };
  std::map<std::string, Figure> figures;

 private:
  static double NanosecondsPer(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond:
        return 1e9;
      case benchmark::kMillisecond:
        return 1e6;
      case benchmark::kMicrosecond:
        return 1e3;
      default:
        return 1;
    }
  }
};

}  // namespace
}  // namespace sagitor::bench

int main(int argc, char** argv) {
  using namespace sagitor;
  using namespace sagitor::bench;
  InitFloatEnvironment();

  const std::vector<std::string> dotCorpus = TypedNumbers();
  const std::vector<std::string> commaCorpus = WithDecimalComma(dotCorpus);
  const std::vector<double> ordinary = OrdinaryValues();
  const std::vector<double> wide = WideValues();
  // The C library reads the same strings under a locale with the same decimal separator.
  locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  locale_t commaLocale = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", nullptr);
  if (commaLocale == nullptr) {
    std::fprintf(stderr, "locale de_DE.UTF-8 is missing (bash scripts/install-deps makes it)\n");
    return 1;
  }
  // Both readers must agree on every input before their speeds are compared.
  for (std::size_t i = 0; i < dotCorpus.size(); ++i) {
    const Real a = TextToReal(dotCorpus[i], kDot);
    const Real b = TextToReal(commaCorpus[i], kComma);
    const long double c = strtold_l(commaCorpus[i].c_str(), nullptr, commaLocale);
    if (a != b || std::fabs(a - c) > std::fabs(c) * 1e-17L) {
      std::fprintf(stderr, "readers disagree on %s\n", dotCorpus[i].c_str());
      return 1;
    }
  }

  // The gauge file benchmarks work in a directory of their own.
  std::string dirTemplate =
      (std::filesystem::temp_directory_path() / "sagitor-bench-XXXXXX").string();
  if (::mkdtemp(dirTemplate.data()) == nullptr) return 1;
  const std::filesystem::path dir = dirTemplate;
  std::filesystem::current_path(dir);
  PrintLoadPeaks();
  const GaugeTable big = BigTable();
  const std::string content = FormatGaugeTable(big);
  SaveGaugeTable(".", big);

  auto configure = [](benchmark::internal::Benchmark* b) {
    b->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kNanosecond);
  };
  configure(benchmark::RegisterBenchmark("TextToReal.dot", BM_TextToReal, dotCorpus, kDot));
  configure(benchmark::RegisterBenchmark("strtold.dot", BM_Strtold, dotCorpus, cLocale));
  configure(benchmark::RegisterBenchmark("TextToReal.comma", BM_TextToReal, commaCorpus, kComma));
  configure(benchmark::RegisterBenchmark("strtold.comma", BM_Strtold, commaCorpus, commaLocale));
  configure(benchmark::RegisterBenchmark("RealToText.ordinary", BM_RealToText, ordinary));
  configure(benchmark::RegisterBenchmark("snprintf.ordinary", BM_Snprintf, ordinary));
  configure(benchmark::RegisterBenchmark("RealToText.wide", BM_RealToText, wide));
  configure(benchmark::RegisterBenchmark("snprintf.wide", BM_Snprintf, wide));
  configure(benchmark::RegisterBenchmark("GaugeRadius", BM_GaugeRadius));
  configure(benchmark::RegisterBenchmark("CircleFrom3Points", BM_CircleFrom3Points));
  const std::vector<FitPoint> profile = RoundnessProfile();
  auto configureFit = [](benchmark::internal::Benchmark* b) {
    b->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->Iterations(3);
  };
  configureFit(benchmark::RegisterBenchmark("FitReferenceCircle.mz", BM_FitReferenceCircle, profile,
                                            ReferenceCircle::MinimumZone));
  configureFit(benchmark::RegisterBenchmark("FitReferenceCircle.ls", BM_FitReferenceCircle, profile,
                                            ReferenceCircle::LeastSquares));
  configure(benchmark::RegisterBenchmark("SaveGaugeTable", BM_SaveGaugeTable, big, content.size()));
  configure(benchmark::RegisterBenchmark("WriteFlushRename", BM_WriteFlushRename, content));
  configure(benchmark::RegisterBenchmark("LoadGaugeTable", BM_LoadGaugeTable, content.size()));
  configure(benchmark::RegisterBenchmark("ReadSplitLines", BM_ReadSplitLines, content.size()));

  benchmark::Initialize(&argc, argv);
  // The console output goes to standard error; standard output carries the table rows.
  MedianReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // Last, so that the 400 MB it writes weighs on no other figure.
  PrintSavePeaks(big);
  std::filesystem::current_path(dir.parent_path());
  std::filesystem::remove_all(dir);
  freelocale(cLocale);
  freelocale(commaLocale);

  // Rows whose benchmarks a --benchmark_filter left out are not printed.
  const auto& f = reporter.figures;
  auto ran = [&](const std::string& name) { return f.count(name) != 0; };
  auto perItem = [&](const std::string& name) { return 1e9 / f.at(name).itemsPerSecond; };
  auto ns = [](double v) { return Fixed(v, 1) + " ns"; };
  auto mbps = [](double v) { return Fixed(v / 1e6, 0) + " MB/s"; };
  auto timeRow = [&](const std::string& figure, const std::string& name, const std::string& floor,
                     const std::string& floorName, double goal) {
    if (!ran(name) || !ran(floorName)) return;
    const double a = perItem(name), b = perItem(floorName);
    PrintRow(figure, ns(a), floor, ns(b), Ratio(a / b), Verdict(a / b, goal, true));
  };
  auto speedRow = [&](const std::string& figure, const std::string& name, const std::string& floor,
                      const std::string& floorName, double goal) {
    if (!ran(name) || !ran(floorName)) return;
    const double a = f.at(name).bytesPerSecond, b = f.at(floorName).bytesPerSecond;
    PrintRow(figure, mbps(a), floor, mbps(b), Ratio(a / b),
             goal > 0 ? Verdict(a / b, goal, false) : "bounded by the flush");
  };
  timeRow("TextToReal, decimal point (per text)", "TextToReal.dot", "strtold", "strtold.dot", 1.0);
  timeRow("TextToReal, decimal comma (per text)", "TextToReal.comma", "strtold_l, de_DE",
          "strtold.comma", 1.0);
  timeRow("RealToText, results of ordinary size (per value)", "RealToText.ordinary",
          "snprintf %.15Lg", "snprintf.ordinary", 1.0);
  timeRow("RealToText, 1e-300 to 1e300 (per value)", "RealToText.wide", "snprintf %.15Lg",
          "snprintf.wide", 1.0);
  if (ran("GaugeRadius"))
    PrintRow("GaugeRadius (per call)", ns(f.at("GaugeRadius").nsPerIteration), "-", "-", "-", "-");
  if (ran("CircleFrom3Points"))
    PrintRow("CircleFrom3Points (per call)", ns(f.at("CircleFrom3Points").nsPerIteration), "-", "-",
             "-", "-");
  if (ran("FitReferenceCircle.mz") && ran("FitReferenceCircle.ls")) {
    const double mz = f.at("FitReferenceCircle.mz").nsPerIteration / 1e6;
    const double ls = f.at("FitReferenceCircle.ls").nsPerIteration / 1e6;
    PrintRow("Minimum zone circle, 100,000 points of a roundness profile", Fixed(mz, 1) + " ms",
             "least-squares circle of the same points", Fixed(ls, 1) + " ms", Ratio(mz / ls),
             std::string("< 1000 ms ") + (mz < 1000 ? "met" : "MISSED"));
  }
  speedRow("LoadGaugeTable, 100,000 rows (" + Fixed(static_cast<double>(content.size()) / 1e6, 1) +
               " MB)",
           "LoadGaugeTable", "read + split lines", "ReadSplitLines", 0.5);
  speedRow("SaveGaugeTable, 100,000 rows", "SaveGaugeTable", "write + fsync + rename",
           "WriteFlushRename", 0);
  return 0;
}

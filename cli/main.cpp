// sagitor-calc: the window's calculations from the command line, for batches of
// readings and scripts. Texts go through the same functions as the window's boxes
// (core/calculations.h) under the user's regional number format, results come out as
// tab-separated lines (or CSV fields quoted as the gauge file quotes them), messages go
// to standard error with the error box's texts. Exit status: 0 success, 1 when a
// computation failed (a batch goes on and reports every failing line), 2 usage error.
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/calculations.h"
#include "core/circle_fit.h"
#include "core/errors.h"
#include "core/float_env.h"
#include "core/gauge_reading.h"
#include "core/regional_format.h"
#include "store/gauge_file.h"

namespace sagitor::calc {
namespace {

constexpr int kSuccess = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char* const kExamples = R"(Examples:
  sagitor-calc radius --spacing 50 --ball 2 6
  sagitor-calc radius --spacing 50 --ball 2 --internal --uncertainty < readings.txt
  sagitor-calc reading --spacing 50 --ball 2 --radius 64
  sagitor-calc circle -- -10 20 0 15 10 20
  sagitor-calc fit --csv points.txt

Numbers are read and written in the regional format of LC_NUMERIC (LC_ALL=C: a decimal
point). Exit status: 0 success, 1 a computation failed, 2 usage error.)";

// ---- Output ----

// Result lines on standard output: tab-separated fields, or CSV fields quoted as the
// gauge file quotes them. Buffered; a failed write is remembered and reported at the end.
class Output {
 public:
  explicit Output(bool csv) : csv_(csv) { buffer_.reserve(kFlushAt + 256); }

  void Row(std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (std::string_view f : fields) {
      if (!first) buffer_ += csv_ ? ',' : '\t';
      first = false;
      if (csv_)
        AppendGaugeFileField(buffer_, f);
      else
        buffer_ += f;
    }
    buffer_ += '\n';
    if (buffer_.size() >= kFlushAt) Flush();
  }

  // The header line, written in CSV only.
  void Header(std::initializer_list<std::string_view> names) {
    if (csv_) Row(names);
  }

  // False when a write failed (errno of the first failure kept).
  bool Flush() {
    std::size_t done = 0;
    while (done < buffer_.size() && error_ == 0) {
      const ssize_t n = ::write(STDOUT_FILENO, buffer_.data() + done, buffer_.size() - done);
      if (n < 0) {
        if (errno != EINTR) error_ = errno;
      } else {
        done += static_cast<std::size_t>(n);
      }
    }
    buffer_.clear();
    return error_ == 0;
  }
  int Error() const { return error_; }

 private:
  static constexpr std::size_t kFlushAt = 1 << 16;
  bool csv_;
  std::string buffer_;
  int error_ = 0;
};

// A message on standard error: "sagitor-calc: WHERE: MESSAGE." (the error box's text),
// written byte for byte: a NUL in the text is part of it.
void Report(std::string_view where, std::string_view message) {
  std::string text = "sagitor-calc: ";
  if (!where.empty()) {
    text += where;
    text += ": ";
  }
  text += ErrorSentence(message);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
}

// ---- Input ----

// The longest line read: a longer one is told and skipped, never held whole.
constexpr std::size_t kMaxLine = std::size_t{1} << 20;
const std::string kLineTooLong = "The line is longer than " + std::to_string(kMaxLine) + " bytes";

// Lines of a file descriptor, without their line end (LF, or CR LF).
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next line; false at the end of the input or after a read error. A line longer
  // than kMaxLine comes back empty with `tooLong` set as soon as it is known; the rest of
  // it is read and dropped on the next call.
  bool Next(std::string_view& line, bool& tooLong) {
    tooLong = false;
    if (skipping_) {
      skipping_ = false;
      SkipLine();
    }
    for (;;) {
      const char* begin = buffer_.data() + start_;
      const void* nl = std::memchr(begin, '\n', end_ - start_);
      if (nl != nullptr) {
        const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(nl) - begin);
        line = Trim(std::string_view(begin, length));
        start_ += length + 1;
        return Checked(DroppingMark(line), tooLong);
      }
      if (eof_) {
        if (start_ == end_) return false;
        line = Trim(std::string_view(begin, end_ - start_));
        start_ = end_;
        return Checked(DroppingMark(line), tooLong);
      }
      // Room for a CR before the line feed.
      if (end_ - start_ > kMaxLine + 1) {
        start_ = end_ = 0;
        skipping_ = true;
        line = {};
        tooLong = true;
        return true;
      }
      Fill();
    }
  }
  int Error() const { return error_; }

 private:
  static std::string_view Trim(std::string_view s) {
    if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    return s;
  }

  // A byte order mark before the first line (files from some Windows programs begin
  // with one) is no part of the text.
  std::string_view& DroppingMark(std::string_view& line) {
    if (first_ && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    first_ = false;
    return line;
  }

  static bool Checked(std::string_view& line, bool& tooLong) {
    if (line.size() > kMaxLine) {
      line = {};
      tooLong = true;
    }
    return true;
  }

  // Reads past the line feed of the line begun before the buffer was emptied.
  void SkipLine() {
    for (;;) {
      const void* nl = std::memchr(buffer_.data(), '\n', end_);
      if (nl != nullptr) {
        start_ = static_cast<std::size_t>(static_cast<const char*>(nl) - buffer_.data()) + 1;
        return;
      }
      start_ = end_ = 0;
      if (eof_) return;
      Fill();
    }
  }

  void Fill() {
    // Keep the unfinished line at the front, then read after it.
    if (start_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
      end_ -= start_;
      start_ = 0;
    }
    if (buffer_.size() - end_ < kChunk) buffer_.resize(end_ + kChunk);
    const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (n > 0) {
      end_ += static_cast<std::size_t>(n);
    } else if (n == 0) {
      eof_ = true;
    } else if (errno != EINTR) {
      error_ = errno;
      eof_ = true;
    }
  }

  static constexpr std::size_t kChunk = 1 << 16;
  int fd_;
  std::string buffer_ = std::string(kChunk, '\0');
  std::size_t start_ = 0, end_ = 0;
  bool eof_ = false;
  bool first_ = true;
  bool skipping_ = false;
  int error_ = 0;
};

// ---- Commands ----

struct GaugeOptions {
  std::string spacing, ball;
  bool internal = false;
  bool csv = false;
};

struct RadiusOptions : GaugeOptions {
  std::vector<std::string> displacements;
  bool uncertainty = false;
  std::string resolution, spacingTolerance;
};

struct ReadingOptions : GaugeOptions {
  std::string radius;
};

struct CircleOptions {
  std::vector<std::string> coordinates;
  bool csv = false;
};

struct FitOptions {
  std::string file;
  bool csv = false;
};

MeasurementType TypeOf(const GaugeOptions& o) {
  return o.internal ? MeasurementType::Internal : MeasurementType::External;
}

// Ends a command whose output could not be written.
int Finish(Output& out, int status) {
  if (!out.Flush()) {
    Report("standard output", std::strerror(out.Error()));
    return kFailed;
  }
  return status;
}

int RunRadius(const RadiusOptions& o, const RegionalNumberFormat& format) {
  Output out(o.csv);
  GaugeData gauge;
  std::optional<Real> resolution;
  Real tolerance = 0;
  try {
    gauge = ConvertGaugeData(o.spacing, o.ball, format);
    if (!o.resolution.empty()) resolution = TextToReal(o.resolution, format);
    if (!o.spacingTolerance.empty()) tolerance = TextToReal(o.spacingTolerance, format);
  } catch (const Exception& e) {
    Report("", e.Message());
    return kFailed;
  }
  const bool withUncertainty =
      o.uncertainty || !o.resolution.empty() || !o.spacingTolerance.empty();
  const MeasurementType type = TypeOf(o);
  const std::string_view sep = format.decimalSeparator;
  int status = kSuccess;

  if (withUncertainty)
    out.Header({"radius", "uncertainty"});
  else
    out.Header({"radius"});
  // One displacement text: its line of output, or an empty one and a message.
  auto one = [&](std::string_view text, const char* kind, std::size_t number) {
    try {
      const std::optional<GaugeReading> reading = ReadGauge(gauge, text, type, format);
      if (!reading) throw Exception(kDisplacementMessage);
      const std::string radius = RealToText(reading->radius, sep);
      if (!withUncertainty) {
        out.Row({radius});
        return;
      }
      const Real u = resolution ? *resolution : DefaultResolution(text, format);
      const std::optional<double> uncertainty =
          RadiusUncertainty(gauge.spacing, reading->displacement, u, tolerance);
      if (!uncertainty) throw EOverflow();
      out.Row({radius, UncertaintyText(*uncertainty, sep)});
    } catch (const Exception& e) {
      Report(std::string(kind) + " " + std::to_string(number), e.Message());
      status = kFailed;
      if (withUncertainty)
        out.Row({"", ""});
      else
        out.Row({""});
    }
  };

  if (!o.displacements.empty()) {
    for (std::size_t i = 0; i < o.displacements.size(); ++i)
      one(o.displacements[i], "argument", i + 1);
  } else {
    LineReader in(STDIN_FILENO);
    std::string_view line;
    bool tooLong = false;
    for (std::size_t number = 1; in.Next(line, tooLong); ++number) {
      if (!tooLong) {
        one(line, "line", number);
        continue;
      }
      Report("line " + std::to_string(number), kLineTooLong);
      status = kFailed;
      if (withUncertainty)
        out.Row({"", ""});
      else
        out.Row({""});
    }
    if (in.Error() != 0) {
      Report("standard input", std::strerror(in.Error()));
      status = kFailed;
    }
  }
  return Finish(out, status);
}

int RunReading(const ReadingOptions& o, const RegionalNumberFormat& format) {
  Output out(o.csv);
  try {
    const GaugeData gauge = ConvertGaugeData(o.spacing, o.ball, format);
    const double radius = ToDouble(TextToReal(o.radius, format));
    const double s = ReadingForRadius(gauge.spacing, gauge.ballDiameter, radius, TypeOf(o),
                                      format.decimalSeparator);
    out.Header({"displacement"});
    out.Row({RealToText(s, format.decimalSeparator)});
  } catch (const Exception& e) {
    Report("", e.Message());
    return kFailed;
  }
  return Finish(out, kSuccess);
}

int RunCircle(const CircleOptions& o, const RegionalNumberFormat& format) {
  Output out(o.csv);
  try {
    const auto& t = o.coordinates;
    const CircleResult c = CircleFromTexts({t[0], t[1], t[2], t[3], t[4], t[5]}, format);
    const std::string_view sep = format.decimalSeparator;
    out.Header({"radius", "x0", "y0"});
    // Without a circle there is no centre: the window leaves its boxes empty.
    out.Row({RealToText(c.radius, sep), c.hasCentre ? RealToText(c.x0, sep) : "",
             c.hasCentre ? RealToText(c.y0, sep) : ""});
  } catch (const Exception& e) {
    Report("", e.Message());
    return kFailed;
  }
  return Finish(out, kSuccess);
}

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlankOrTab(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankOrTab(s.back())) s.remove_suffix(1);
  return s;
}

// "X Y", "X<tab>Y" or, unless the comma is the decimal separator, "X,Y": the two texts.
bool SplitPoint(std::string_view line, const RegionalNumberFormat& format, std::string_view& x,
                std::string_view& y) {
  // The comma parts the two when it can be no decimal separator; blanks or tabs otherwise.
  std::size_t at = format.decimalSeparator != "," ? line.find(',') : std::string_view::npos;
  if (at == std::string_view::npos) at = line.find_first_of(" \t");
  if (at == std::string_view::npos) return false;
  x = TrimBlanks(line.substr(0, at));
  y = TrimBlanks(line.substr(at + 1));
  return !x.empty() && !y.empty() && y.find_first_of(" \t") == std::string_view::npos;
}

int RunFit(const FitOptions& o, const RegionalNumberFormat& format) {
  Output out(o.csv);
  int fd = STDIN_FILENO;
  const bool fromFile = !o.file.empty() && o.file != "-";
  if (fromFile) {
    fd = ::open(o.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      Report("", EFOpenError(o.file).Message());
      return kFailed;
    }
  }
  std::vector<FitPoint> points;
  int status = kSuccess;
  LineReader in(fd);
  std::string_view line;
  bool tooLong = false;
  for (std::size_t number = 1; in.Next(line, tooLong); ++number) {
    const std::string where = "line " + std::to_string(number);
    if (tooLong) {
      Report(where, kLineTooLong);
      status = kFailed;
      continue;
    }
    const std::string_view text = TrimBlanks(line);
    if (text.empty()) continue;
    std::string_view x, y;
    if (!SplitPoint(text, format, x, y)) {
      Report(where, "A point is two numbers, X and Y: \"" + std::string(text) + "\"");
      status = kFailed;
      continue;
    }
    try {
      const double px = ToDouble(TextToReal(x, format));
      const double py = ToDouble(TextToReal(y, format));
      points.push_back({px, py});
    } catch (const Exception& e) {
      Report(where, e.Message());
      status = kFailed;
    }
  }
  if (in.Error() != 0) {
    Report(fromFile ? o.file : "standard input", std::strerror(in.Error()));
    status = kFailed;
  }
  if (fromFile) ::close(fd);
  // A fit of only the readable points would pass for a fit of them all.
  if (status != kSuccess) return kFailed;
  try {
    const CircleFitResult fit = FitCircle(points);
    const std::string_view sep = format.decimalSeparator;
    out.Header({"radius", "x0", "y0", "rms", "peak_to_valley", "points"});
    out.Row({RealToText(fit.radius, sep), RealToText(fit.x0, sep), RealToText(fit.y0, sep),
             RealToText(fit.rms, sep), RealToText(fit.peakToValley, sep),
             std::to_string(fit.points)});
  } catch (const Exception& e) {
    Report("", e.Message());
    return kFailed;
  }
  return Finish(out, kSuccess);
}

void AddGaugeOptions(CLI::App& command, GaugeOptions& o) {
  command.add_option("--spacing", o.spacing, "probe spacing C")->required()->type_name("C");
  command.add_option("--ball", o.ball, "probe ball diameter D")->required()->type_name("D");
  command.add_flag("--internal", o.internal,
                   "concave surface: the ball radius is added (default: external, convex)");
  command.add_flag("--csv", o.csv, "a header line, then comma-separated quoted fields");
}

int Run(int argc, char** argv) {
  CLI::App app(
      "The radius of a curved surface from a radius gauge reading, from three points "
      "or from many points.",
      "sagitor-calc");
  app.set_version_flag("--version", "sagitor-calc " SAGITOR_VERSION);
  app.require_subcommand(1, 1);
  app.footer(kExamples);

  RadiusOptions radius;
  CLI::App* radiusCmd = app.add_subcommand(
      "radius",
      "Radius for each displacement S (arguments, or one per line on standard input), as the "
      "window shows it; with --uncertainty the radius's uncertainty after it.");
  AddGaugeOptions(*radiusCmd, radius);
  radiusCmd->add_flag("-u,--uncertainty", radius.uncertainty,
                      "print the first-order uncertainty of each radius after it");
  radiusCmd
      ->add_option("--resolution", radius.resolution,
                   "how far a displacement may be off (implies --uncertainty; default: half a "
                   "unit of its last written digit)")
      ->type_name("U");
  radiusCmd
      ->add_option("--spacing-tolerance", radius.spacingTolerance,
                   "how far the probe spacing may be off (implies --uncertainty; default 0)")
      ->type_name("T");
  radiusCmd->add_option("S", radius.displacements, "displacements");
  radiusCmd->footer(
      "A displacement argument that begins with \"-.\" would be read as an option: put "
      "\"--\" before it.\n"
      "Examples: sagitor-calc radius --spacing 50 --ball 2 6 5.5\n"
      "          sagitor-calc radius --spacing 50 --ball 2 --internal -- -.5");

  ReadingOptions reading;
  CLI::App* readingCmd = app.add_subcommand(
      "reading", "The displacement the gauge shows on a surface of radius R (the inverse).");
  AddGaugeOptions(*readingCmd, reading);
  readingCmd->add_option("--radius", reading.radius, "surface radius")->required()->type_name("R");
  readingCmd->footer("Example: sagitor-calc reading --spacing 50 --ball 2 --radius 64");

  CircleOptions circle;
  CLI::App* circleCmd =
      app.add_subcommand("circle",
                         "Radius, centre X and centre Y of the circle through three points, as the "
                         "three-point panel shows them (-50 and no centre for points on a line).");
  circleCmd->add_option("coordinates", circle.coordinates, "X1 Y1 X2 Y2 X3 Y3")
      ->expected(6)
      ->required();
  circleCmd->add_flag("--csv", circle.csv, "a header line, then comma-separated quoted fields");
  circleCmd->footer("Example: sagitor-calc circle -- -10 20 0 15 10 20");

  FitOptions fit;
  CLI::App* fitCmd = app.add_subcommand(
      "fit",
      "Least-squares circle through N >= 3 points, one \"X Y\" or \"X,Y\" per line of "
      "FILE or standard input: radius, centre X, centre Y, RMS and peak-to-valley of "
      "the radial deviations, N.");
  fitCmd->add_option("FILE", fit.file, "file of points (default or -: standard input)");
  fitCmd->add_flag("--csv", fit.csv, "a header line, then comma-separated quoted fields");
  fitCmd->footer("Example: sagitor-calc fit points.txt");

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    // --help, --version: their text is the result, and a failed write a failure.
    errno = 0;  // the text may already have been flushed, and failed, in app.exit
    app.exit(e);
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
      Report("standard output", std::strerror(errno != 0 ? errno : EIO));
      return kFailed;
    }
    return kSuccess;
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kUsage;
  }

  const RegionalNumberFormat& format = CurrentNumberFormat();
  if (*radiusCmd) return RunRadius(radius, format);
  if (*readingCmd) return RunReading(reading, format);
  if (*circleCmd) return RunCircle(circle, format);
  return RunFit(fit, format);
}

}  // namespace
}  // namespace sagitor::calc

int main(int argc, char** argv) {
  sagitor::InitFloatEnvironment();
  sagitor::LoadRegionalNumberFormat();
  try {
    return sagitor::calc::Run(argc, argv);
  } catch (const std::bad_alloc&) {
    sagitor::calc::Report("", std::strerror(ENOMEM));
  } catch (const std::exception& e) {
    sagitor::calc::Report("", e.what());
  }
  return 1;
}

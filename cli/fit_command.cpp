// sagitor-calc fit: the least-squares circle through the points of a file or of standard
// input, one point per line.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/line_reader.h"
#include "cli/output.h"
#include "core/circle_fit.h"
#include "core/errors.h"
#include "store/gauge_file.h"

namespace sagitor::calc {
namespace {

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanksAndTabs(std::string_view s) {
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
  x = TrimBlanksAndTabs(line.substr(0, at));
  y = TrimBlanksAndTabs(line.substr(at + 1));
  return !x.empty() && !y.empty() && y.find_first_of(" \t") == std::string_view::npos;
}

class FitCommand final : public Command {
 public:
  CLI::App* AddTo(CLI::App& app) override {
    CLI::App* command = app.add_subcommand(
        "fit",
        "Least-squares circle through N >= 3 points, one \"X Y\" or \"X,Y\" per line of "
        "FILE or standard input: radius, centre X, centre Y, RMS and peak-to-valley of "
        "the radial deviations, N.");
    command->add_option("FILE", file_, "file of points (default or -: standard input)");
    AddOutputOptions(*command, output_);
    command->footer("Example: sagitor-calc fit points.txt");
    return command;
  }

  int Run(const RegionalNumberFormat& format) override {
    std::vector<FitPoint> points;
    if (!ReadPoints(format, points)) return kFailed;
    Output out(output_);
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
    return out.Finish(kSuccess);
  }

 private:
  // Reads every point of the file or standard input; false, with every unreadable line
  // told, when any line is not a point. A fit of only the readable points would pass for
  // a fit of them all.
  bool ReadPoints(const RegionalNumberFormat& format, std::vector<FitPoint>& points) const {
    const bool fromFile = !file_.empty() && file_ != "-";
    int fd = STDIN_FILENO;
    if (fromFile) {
      fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        Report("", EFOpenError(file_).Message());
        return false;
      }
    }
    bool ok = true;
    LineReader in(fd);
    std::string_view line;
    bool tooLong = false;
    for (std::size_t number = 1; in.Next(line, tooLong); ++number) {
      auto fail = [&](std::string_view message) {
        Report("line " + std::to_string(number), message);
        ok = false;
      };
      if (tooLong) {
        fail(LineTooLongMessage());
        continue;
      }
      const std::string_view text = TrimBlanksAndTabs(line);
      if (text.empty()) continue;
      std::string_view x, y;
      if (!SplitPoint(text, format, x, y)) {
        fail("A point is two numbers, X and Y: \"" + std::string(text) + "\"");
        continue;
      }
      try {
        const double px = ToDouble(TextToReal(x, format));
        const double py = ToDouble(TextToReal(y, format));
        points.push_back({px, py});
      } catch (const Exception& e) {
        fail(e.Message());
      }
    }
    if (in.Error() != 0) {
      Report(fromFile ? file_ : "standard input", std::strerror(in.Error()));
      ok = false;
    }
    if (fromFile) ::close(fd);
    return ok;
  }

  std::string file_;
  OutputOptions output_;
};

}  // namespace

std::unique_ptr<Command> MakeFitCommand() { return std::make_unique<FitCommand>(); }

}  // namespace sagitor::calc

// sagitor-calc fit: the least-squares circle through the points of a file or of standard
// input, one point per line.
#include <limits>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/fit_sphere.h"
#include "cli/output.h"
#include "cli/point_reader.h"
#include "cli/straight_points.h"
#include "core/circle_fit.h"
#include "core/errors.h"

namespace sagitor::calc {
namespace {

class FitCommand final : public Command {
 public:
  CLI::App* AddTo(CLI::App& app) override {
    CLI::App* command = app.add_subcommand(
        "fit",
        "Least-squares circle through N >= 3 points, one per line of FILE or standard "
        "input: radius, centre X, centre Y, RMS and peak-to-valley of the radial "
        "deviations, N.");
    command->add_option("FILE", file_, "file of points (default or -: standard input)");
    command
        ->add_option("--columns", columns_,
                     "the field numbers of X and Y, from 1 (default: a line is X and Y alone)")
        ->type_name("X,Y");
    AddOutputOptions(*command, output_);
    command->footer(
        "Fields are parted by blanks, tabs, semicolons, or commas unless the decimal "
        "separator is a comma. Blank lines and lines starting with # or // are skipped; a "
        "first line without numbers is a header.\n"
        "Examples: sagitor-calc fit points.txt\n"
        "          sagitor-calc fit --decimal-point , --columns 1,2 export.csv");
    AddSphereFitOptions(*command, sphere_);
    return command;
  }

  int Run(const RegionalNumberFormat& format) override {
    if (sphere_.sphere) return RunSphereFit(sphere_, file_, columns_, output_, format);
    std::vector<std::size_t> columns;
    if (!columns_.empty()) columns = ParseColumns(columns_, 2);
    PointReader reader({"X", "Y"}, columns, format);
    std::vector<FitPoint> points;
    if (!reader.ReadFile(file_, [&](std::span<const double> p) { points.push_back({p[0], p[1]}); }))
      return kFailed;
    Output out(output_);
    try {
      const CircleFitResult fit = FitCircle(points);
      if (StraightWithinDigits(points, reader.FinestDigits())) {
        Report("", kStraightPointsMessage);
        return kFailed;
      }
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
  std::string file_;
  std::string columns_;
  OutputOptions output_;
  SphereFitOptions sphere_;
};

}  // namespace

std::unique_ptr<Command> MakeFitCommand() { return std::make_unique<FitCommand>(); }

}  // namespace sagitor::calc

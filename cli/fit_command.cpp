// sagitor-calc fit: the reference circle of the points of a file or of standard input,
// one point per line: least squares by default, or the minimum zone, minimum
// circumscribed or maximum inscribed circle of roundness. On request each point's
// radial deviation from it and the standard uncertainties of the least-squares circle.
//
// The shape of what a fit writes, kept by every kind of fit: the result line (its
// columns, then with --uncertainty the u_ columns), then with --residuals one line per
// point (its coordinates and its signed deviation); warnings on standard error.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/fit_sphere.h"
#include "cli/output.h"
#include "cli/point_reader.h"
#include "cli/straight_points.h"
#include "core/circle_fit.h"
#include "core/errors.h"
#include "core/reference_circle.h"

namespace sagitor::calc {
namespace {

// The options of every kind of fit.
struct FitOptions {
  std::string file;
  std::string columns;
  std::string reference = "ls";
  bool residuals = false;
  bool uncertainty = false;
  OutputOptions output;
};

// Arcs narrower than these, in degrees, are warned of: a least-squares circle on less
// than a quarter turn has a radius and centre that small deviations move far; a
// roundness reference circle judges a profile around the part, and on less than half a
// turn the points cannot be a profile around anything.
constexpr int kShortArcLeastSquares = 90;
constexpr int kShortArcRoundness = 180;

// Outlying points named in a warning at most; the others are counted.
constexpr std::size_t kOutliersNamed = 20;

const char* LongName(ReferenceCircle kind) {
  switch (kind) {
    case ReferenceCircle::MinimumZone:
      return "minimum zone";
    case ReferenceCircle::MinimumCircumscribed:
      return "minimum circumscribed";
    case ReferenceCircle::MaximumInscribed:
      return "maximum inscribed";
    case ReferenceCircle::LeastSquares:
      break;
  }
  return "least-squares";
}

// A number of degrees with one decimal, rounded down (an arc just short of a limit never
// reads as the limit), in the command's number format.
std::string Degrees(double radians, std::string_view sep) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", std::floor(radians * 1800 / std::numbers::pi) / 10);
  std::string out = text;
  if (const std::size_t dot = out.find('.'); dot != std::string::npos) out.replace(dot, 1, sep);
  return out;
}

// The warning of points spanning a short arc about the centre, if they do.
void WarnOfShortArc(double span, int shortest, std::string_view sep) {
  if (span * 180 / std::numbers::pi >= shortest) return;
  Report("", "The points span an arc of " + Degrees(span, sep) + " degrees, less than " +
                 std::to_string(shortest) + ": the centre and radius are poorly determined");
}

// The warning of points whose deviations stand out, by their line numbers (they stay in
// the fit).
void WarnOfOutliers(const std::vector<std::size_t>& outliers,
                    const std::vector<std::size_t>& lineNumbers) {
  if (outliers.empty()) return;
  std::string lines;
  for (std::size_t i = 0; i < outliers.size() && i < kOutliersNamed; ++i)
    lines += (i == 0 ? "" : ", ") + std::to_string(lineNumbers[outliers[i]]);
  if (outliers.size() > kOutliersNamed)
    lines += " and " + std::to_string(outliers.size() - kOutliersNamed) + " more";
  Report("", std::string(outliers.size() == 1 ? "A point deviates" : "Points deviate") +
                 " from the least-squares circle by more than 3 times the RMS deviation "
                 "(kept in the fit): " +
                 (outliers.size() == 1 ? "line " : "lines ") + lines);
}

// The circle fit: the points read, the chosen reference circle, what it writes.
class CircleFit {
 public:
  CircleFit(const FitOptions& options, const RegionalNumberFormat& format)
      : options_(options), format_(format), sep_(format.decimalSeparator) {}

  int Run() {
    const std::optional<ReferenceCircle> kind = ReferenceCircleFromName(options_.reference);
    if (!kind)
      throw UsageError("--reference", "\"" + options_.reference + "\" is not ls, mz, mc or mi");
    if (!Read()) return kFailed;
    Output out(options_.output);
    int status = kSuccess;
    try {
      const CircleFitResult leastSquares = FitCircle(points_);
      if (StraightWithinDigits(points_, finestDigits_)) {
        Report("", kStraightPointsMessage);
        return kFailed;
      }
      Warn(*kind, leastSquares);
      const ReferenceCircleResult reference = FitReferenceCircle(points_, *kind, leastSquares);
      std::vector<std::string> fields = ResultFields(reference.circle);
      std::vector<std::string> header = {"radius", "x0", "y0", "rms", "peak_to_valley", "points"};
      if (options_.uncertainty) {
        header.insert(header.end(), {"u_radius", "u_x0", "u_y0"});
        if (!UncertaintyFields(*kind, leastSquares, fields)) status = kFailed;
      }
      out.Header(std::span<const std::string>(header));
      out.Row(fields);
      if (options_.residuals) WriteResiduals(reference.circle, out);
    } catch (const Exception& e) {
      Report("", e.Message());
      return kFailed;
    }
    return out.Finish(status);
  }

 private:
  bool Read() {
    std::vector<std::size_t> columns;
    if (!options_.columns.empty()) columns = ParseColumns(options_.columns, 2);
    PointReader reader({"X", "Y"}, columns, format_);
    const bool ok = reader.ReadFile(options_.file, [&](std::span<const double> p) {
      points_.push_back({p[0], p[1]});
      lineNumbers_.push_back(reader.LineNumber());
    });
    const std::span<const long long> finest = reader.FinestDigits();
    finestDigits_.assign(finest.begin(), finest.end());
    return ok;
  }

  void Warn(ReferenceCircle kind, const CircleFitResult& leastSquares) const {
    WarnOfShortArc(
        ArcSpan(points_, leastSquares.x0, leastSquares.y0),
        kind == ReferenceCircle::LeastSquares ? kShortArcLeastSquares : kShortArcRoundness, sep_);
    WarnOfOutliers(OutlyingPoints(points_, leastSquares), lineNumbers_);
  }

  std::vector<std::string> ResultFields(const CircleFitResult& circle) const {
    return {RealToText(circle.radius, sep_),       RealToText(circle.x0, sep_),
            RealToText(circle.y0, sep_),           RealToText(circle.rms, sep_),
            RealToText(circle.peakToValley, sep_), std::to_string(circle.points)};
  }

  // Appends u_radius, u_x0, u_y0 of the least-squares circle; false, with empty fields
  // and the reason told, when there are no degrees of freedom for them.
  bool UncertaintyFields(ReferenceCircle kind, const CircleFitResult& leastSquares,
                         std::vector<std::string>& fields) const {
    const std::optional<CircleFitUncertainty> u = LeastSquaresUncertainty(points_, leastSquares);
    if (!u) {
      fields.insert(fields.end(), 3, std::string());
      Report("--uncertainty",
             "Three points leave no degrees of freedom for an uncertainty: it "
             "takes four points or more");
      return false;
    }
    if (kind != ReferenceCircle::LeastSquares)
      Report("--uncertainty",
             "u_radius, u_x0 and u_y0 are the standard uncertainties of the least-squares "
             "circle, not of the " +
                 std::string(LongName(kind)) + " circle");
    fields.insert(fields.end(),
                  {RealToText(u->radius, sep_), RealToText(u->x0, sep_), RealToText(u->y0, sep_)});
    return true;
  }

  void WriteResiduals(const CircleFitResult& circle, Output& out) const {
    const std::vector<double> deviations = RadialDeviations(points_, circle);
    out.Header({"x", "y", "deviation"});
    for (std::size_t i = 0; i < points_.size(); ++i)
      out.Row({RealToText(points_[i].x, sep_), RealToText(points_[i].y, sep_),
               RealToText(deviations[i], sep_)});
  }

  const FitOptions& options_;
  const RegionalNumberFormat& format_;
  std::string_view sep_;
  std::vector<FitPoint> points_;
  std::vector<std::size_t> lineNumbers_;  // of each point
  std::vector<long long> finestDigits_;
};

class FitCommand final : public Command {
 public:
  CLI::App* AddTo(CLI::App& app) override {
    CLI::App* command = app.add_subcommand(
        "fit",
        "Reference circle through N >= 3 points, one per line of FILE or standard input "
        "(least squares unless --reference says otherwise): radius, centre X, centre Y, "
        "RMS and peak-to-valley of the radial deviations from it, N.");
    command->add_option("FILE", options_.file, "file of points (default or -: standard input)");
    command
        ->add_option("--columns", options_.columns,
                     "the field numbers of X and Y, from 1 (default: a line is X and Y alone)")
        ->type_name("X,Y");
    command
        ->add_option("--reference", options_.reference,
                     "the reference circle: ls least squares (default), mz minimum zone (its "
                     "mean radius, and its width RONt as the peak-to-valley), mc minimum "
                     "circumscribed, mi maximum inscribed")
        ->type_name("ls|mz|mc|mi");
    command->add_flag("--residuals", options_.residuals,
                      "after the result, one line per point: X, Y and its signed radial "
                      "deviation from the circle (positive outside)");
    command->add_flag("-u,--uncertainty", options_.uncertainty,
                      "add u_radius, u_x0 and u_y0: the standard uncertainties (k = 1) of the "
                      "least-squares circle from its covariance");
    AddOutputOptions(*command, options_.output);
    command->footer(
        "Fields are parted by blanks, tabs, semicolons, or commas unless the decimal "
        "separator is a comma. Blank lines and lines starting with # or // are skipped; a "
        "first line without numbers is a header.\n"
        "Warnings on standard error, for a circle: points spanning less than 90 degrees of "
        "arc (180 for mz, mc and mi), and the lines of points deviating from the "
        "least-squares circle by more than 3 times the RMS (they stay in the fit). A fit "
        "with --sphere gives neither warning.\n"
        "Examples: sagitor-calc fit points.txt\n"
        "          sagitor-calc fit --reference mz --residuals --csv profile.txt\n"
        "          sagitor-calc fit --decimal-point , --columns 1,2 export.csv");
    AddSphereFitOptions(*command, sphere_);
    return command;
  }

  int Run(const RegionalNumberFormat& format) override {
    if (sphere_) {
      if (options_.reference != "ls")
        throw UsageError("--reference", "A sphere is fitted by least squares only");
      return RunSphereFit({options_.file, options_.columns, options_.residuals,
                           options_.uncertainty, options_.output},
                          format);
    }
    return CircleFit(options_, format).Run();
  }

 private:
  FitOptions options_;
  bool sphere_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeFitCommand() { return std::make_unique<FitCommand>(); }

}  // namespace sagitor::calc

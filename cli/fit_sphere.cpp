#include "cli/fit_sphere.h"

#include <vector>

#include "cli/command.h"
#include "cli/point_reader.h"
#include "core/errors.h"
#include "core/flatness.h"
#include "core/gauge_reading.h"
#include "core/sphere_fit.h"
#include "core/uncertainty_statement.h"

namespace sagitor::calc {

namespace {

constexpr const char* kFlatPointsMessage =
    "The points lie in one plane within the precision of their digits (half a unit of the "
    "last digit written): the radius is not determined";
constexpr const char* kNoDegreesOfFreedomMessage =
    "Four points give the sphere through them and leave nothing to estimate its "
    "uncertainty from: that takes five points or more";

// The flag `name` of the command, added as `names` with `help` unless it is there; added
// here, it is the sphere's alone and needs `sphere`.
const CLI::Option* FlagOnce(CLI::App& command, const char* name, const char* names,
                            const char* help, CLI::Option* sphere) {
  if (const CLI::Option* given = command.get_option_no_throw(name)) return given;
  return command.add_flag(std::string(names))->description(help)->needs(sphere);
}

}  // namespace

void AddSphereFitOptions(CLI::App& command, SphereFitOptions& options) {
  CLI::Option* sphere = command.add_flag("--sphere", options.sphere,
                                         "fit a sphere to points X, Y, Z in place of a circle");
  options.residuals = FlagOnce(command, "--residuals", "--residuals",
                               "after the result, one line per point: its coordinates and its "
                               "signed deviation from the fit (positive outside)",
                               sphere);
  options.uncertainty =
      FlagOnce(command, "--uncertainty", "-u,--uncertainty",
               "add the standard uncertainties of the radius and the centre", sphere);
  command.description(command.get_description() +
                      " With --sphere: the least-squares sphere through N >= 4 points X, Y, Z: "
                      "radius, centre X, Y and Z, RMS and peak-to-valley of the radial "
                      "deviations, N.");
  if (CLI::Option* columns = command.get_option_no_throw("--columns"))
    columns->description(columns->get_description() + "; with --sphere of X, Y and Z")
        ->type_name("X,Y[,Z]");
  command.footer(command.get_footer() +
                 "\nWith --sphere a point is X, Y and Z (--columns X,Y,Z).\n"
                 "Example:  sagitor-calc fit --sphere --columns 2,3,4 --residuals cmm.csv");
}

int RunSphereFit(const SphereFitOptions& options, const std::string& file,
                 const std::string& columnsText, const OutputOptions& output,
                 const RegionalNumberFormat& format) {
  const bool residuals = options.residuals != nullptr && options.residuals->count() > 0;
  const bool uncertainty = options.uncertainty != nullptr && options.uncertainty->count() > 0;
  std::vector<std::size_t> columns;
  if (!columnsText.empty()) columns = ParseColumns(columnsText, 3);
  PointReader reader({"X", "Y", "Z"}, columns, format);
  std::vector<FitPoint3> points;
  if (!reader.ReadFile(file, [&](std::span<const double> p) {
        points.push_back({p[0], p[1], p[2]});
      }))
    return kFailed;
  Output out(output);
  const std::string_view sep = format.decimalSeparator;
  int status = kSuccess;
  try {
    const SphereFitResult fit = FitSphere(points);
    const std::span<const long long> digits = reader.FinestDigits();
    if (FlatWithin(points, HalfUnitOfDigit(digits[0]), HalfUnitOfDigit(digits[1]),
                   HalfUnitOfDigit(digits[2]))) {
      Report("", kFlatPointsMessage);
      return kFailed;
    }
    std::vector<std::string> fields = {
        RealToText(fit.radius, sep), RealToText(fit.x0, sep),  RealToText(fit.y0, sep),
        RealToText(fit.z0, sep),     RealToText(fit.rms, sep), RealToText(fit.peakToValley, sep),
        std::to_string(fit.points)};
    if (uncertainty) {
      out.Header({"radius", "x0", "y0", "z0", "rms", "peak_to_valley", "points", "u_radius", "u_x0",
                  "u_y0", "u_z0"});
      if (fit.uncertainty) {
        const SphereFitUncertainty& u = *fit.uncertainty;
        for (double value : {u.radius, u.x0, u.y0, u.z0})
          fields.push_back(UncertaintyText(value, sep));
      } else {
        // Four points: the fit stands, its uncertainty does not.
        fields.resize(fields.size() + 4);
        Report("", kNoDegreesOfFreedomMessage);
        status = kFailed;
      }
    } else {
      out.Header({"radius", "x0", "y0", "z0", "rms", "peak_to_valley", "points"});
    }
    out.Row(fields);
    if (residuals) {
      out.Header({"x", "y", "z", "deviation"});
      for (const FitPoint3& p : points)
        out.Row({RealToText(p.x, sep), RealToText(p.y, sep), RealToText(p.z, sep),
                 RealToText(SphereDeviation(fit, p), sep)});
    }
  } catch (const Exception& e) {
    Report("", e.Message());
    return kFailed;
  }
  return out.Finish(status);
}

}  // namespace sagitor::calc

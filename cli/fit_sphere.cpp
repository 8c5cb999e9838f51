/*
 * Adds the --sphere flag to the fit command's help and runs the least-squares sphere fit.
 * PointReader reads the points, and FitSphere fits them. A flatness test then refuses points that
 * lie in one plane within half a unit of each coordinate's finest written digit, before any result
 * line is written. The result line and the optional residual lines go through Output, and a core
 * Exception ends the run with kFailed.
 */
#include "cli/fit_sphere.h"

#include <vector>

#include "cli/command.h"
#include "cli/point_reader.h"
#include "core/errors.h"
#include "core/flatness.h"
#include "core/gauge_reading.h"
#include "core/sphere_fit.h"

namespace sagitor::calc {

namespace {

constexpr const char* kFlatPointsMessage =
    "The points lie in one plane within the precision of their digits (half a unit of the "
    "last digit written): the radius is not determined";
constexpr const char* kNoDegreesOfFreedomMessage =
    "Four points leave no degrees of freedom for an uncertainty: it takes five points or more";

}  // namespace

void AddSphereFitOptions(CLI::App& command, bool& sphere) {
  command.add_flag("--sphere", sphere, "fit a least-squares sphere to points X, Y, Z");
  // The help then names the sphere's result columns after the circle's.
  command.description(command.get_description() +
                      " With --sphere: the least-squares sphere through N >= 4 points X, Y, Z: "
                      "radius, centre X, Y and Z, RMS and peak-to-valley of the radial "
                      "deviations, N.");
  // The circle's options, told of what they are for a sphere.
  const auto tell = [&](const char* name, const char* more, const char* type) {
    // This finds only options already added, so AddSphereFitOptions must run after the fit command
    // adds --columns, --residuals and --uncertainty. Otherwise their help stays unchanged.
    if (CLI::Option* option = command.get_option_no_throw(name)) {
      option->description(option->get_description() + more);
      if (type != nullptr) option->type_name(type);
    }
  };
  tell("--columns", "; with --sphere of X, Y and Z", "X,Y[,Z]");
  tell("--residuals", "; with --sphere X, Y, Z and its deviation from the sphere", nullptr);
  tell("--uncertainty", "; with --sphere u_radius, u_x0, u_y0 and u_z0 of the sphere", nullptr);
  command.footer(command.get_footer() +
                 "\n          sagitor-calc fit --sphere --columns 2,3,4 --residuals cmm.csv");
}

int RunSphereFit(const SphereFitOptions& options, const RegionalNumberFormat& format) {
  std::vector<std::size_t> columns;
  // Without --columns each line must hold the three numbers alone.
  if (!options.columns.empty()) columns = ParseColumns(options.columns, 3);
  PointReader reader({"X", "Y", "Z"}, columns, format);
  std::vector<FitPoint3> points;
  // A read that fails returns before any Output is made, so nothing is written to standard output.
  if (!reader.ReadFile(options.file, [&](std::span<const double> p) {
        points.push_back({p[0], p[1], p[2]});
      }))
    return kFailed;
  Output out(options.output);
  const std::string_view sep = format.decimalSeparator;
  int status = kSuccess;
  try {
    // The fit comes before the flatness test, and it may itself throw an Exception, which is
    // reported below.
    const SphereFitResult fit = FitSphere(points);
    const std::span<const long long> digits = reader.FinestDigits();
    // Each axis has its own tolerance, taken from the finest last-digit exponent among that
    // coordinate's texts. Per the message, coordinates written to 0.001 allow 0.0005.
    if (FlatWithin(points, HalfUnitOfDigit(digits[0]), HalfUnitOfDigit(digits[1]),
                   HalfUnitOfDigit(digits[2]))) {
      Report("", kFlatPointsMessage);
      return kFailed;
    }
    std::vector<std::string> fields = {
        RealToText(fit.radius, sep), RealToText(fit.x0, sep),  RealToText(fit.y0, sep),
        RealToText(fit.z0, sep),     RealToText(fit.rms, sep), RealToText(fit.peakToValley, sep),
        std::to_string(fit.points)};
    // The header gets the u_ columns only with --uncertainty, so header and row keep the same
    // count.
    if (options.uncertainty) {
      out.Header({"radius", "x0", "y0", "z0", "rms", "peak_to_valley", "points", "u_radius", "u_x0",
                  "u_y0", "u_z0"});
      if (fit.uncertainty) {
        const SphereFitUncertainty& u = *fit.uncertainty;
        for (double value : {u.radius, u.x0, u.y0, u.z0}) fields.push_back(RealToText(value, sep));
      } else {
        // Four points: the fit stands, its uncertainty does not.
        fields.resize(fields.size() + 4);
        Report("--uncertainty", kNoDegreesOfFreedomMessage);
        status = kFailed;
      }
    } else {
      out.Header({"radius", "x0", "y0", "z0", "rms", "peak_to_valley", "points"});
    }
    out.Row(fields);
    if (options.residuals) {
      // The residuals get a second header line of their own, after the result row.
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

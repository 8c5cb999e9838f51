// sagitor-calc fit --sphere: the least-squares sphere through 3-D points, one point per
// line, read as the circle's points are read with a third coordinate. The fit command
// adds these options and hands over to RunSphereFit when --sphere is given.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "cli/output.h"
#include "core/number_text.h"

namespace sagitor::calc {

struct SphereFitOptions {
  bool sphere = false;
  // --residuals and --uncertainty, which the circle's fit shares: whichever adds them
  // first, they are told by their count.
  const CLI::Option* residuals = nullptr;
  const CLI::Option* uncertainty = nullptr;
};

// Adds --sphere to the fit command, and --residuals and --uncertainty unless it has them.
void AddSphereFitOptions(CLI::App& command, SphereFitOptions& options);

// Fits the sphere to the points of `file` ("" or "-": standard input), X, Y and Z taken
// from `columns` ("" for a line of three numbers), and writes the result line: radius,
// x0, y0, z0, rms, peak_to_valley, points, then u_radius, u_x0, u_y0, u_z0 with
// --uncertainty; then with --residuals one line x, y, z, deviation per point. Returns
// the exit status. Raises UsageError for --columns that name no three fields.
int RunSphereFit(const SphereFitOptions& options, const std::string& file,
                 const std::string& columns, const OutputOptions& output,
                 const RegionalNumberFormat& format);

}  // namespace sagitor::calc

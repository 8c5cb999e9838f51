// sagitor-calc fit --sphere: the least-squares sphere through 3-D points, one point per
// line, read as the circle's points are read with a third coordinate. The fit command
// adds these options and hands over to RunSphereFit when --sphere is given.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "cli/output.h"
#include "core/number_text.h"

namespace sagitor::calc {

// What a sphere fit takes from the fit command's options.
struct SphereFitOptions {
  std::string file;     // "" or "-": standard input
  std::string columns;  // --columns X,Y,Z; "" for a line of three numbers
  bool residuals = false;
  bool uncertainty = false;
  OutputOptions output;
};

// Adds --sphere, bound to `sphere`, to the fit command, and tells its help of it.
void AddSphereFitOptions(CLI::App& command, bool& sphere);

// Fits the sphere to the points and writes the result line: radius, x0, y0, z0, rms,
// peak_to_valley, points, then u_radius, u_x0, u_y0, u_z0 with --uncertainty; then with
// --residuals one line x, y, z, deviation per point, as the circle's fit writes its own.
// Returns the exit status. Raises UsageError for --columns that name no three fields.
int RunSphereFit(const SphereFitOptions& options, const RegionalNumberFormat& format);

}  // namespace sagitor::calc

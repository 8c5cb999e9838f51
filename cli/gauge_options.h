// The gauge a command works with: its size (the probe spacing of a linear gauge, or the
// leg circle or leg spacing of a three-leg spherometer), ball diameter, the kind of
// surface and the zero, the options shared by the commands that take gauge readings.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>

#include "core/gauge_radius.h"
#include "core/number_text.h"
#include "core/spherometer.h"

namespace sagitor::calc {

struct GaugeOptions {
  // The options as given. A gauge taken from the gauge table by name would fill spacing
  // and ball here, before ToGauge.
  std::string spacing, legCircle, legSpacing, ball, zero;
  std::string find = "spacing";  // the size a calibration finds, as --find names it
  bool internal = false;
  bool withSize = true;  // false where a calibration finds the size
  // The size options as added (none without a size), to tell which were given.
  const CLI::Option* sizeOptions[3] = {};

  MeasurementType Type() const {
    return internal ? MeasurementType::Internal : MeasurementType::External;
  }

  // The gauge as the formulas take it, converted as the gauge-reading panel converts its
  // boxes: the ball diameter first, kept extended, then the size, held as a double; then
  // the zero (0 when none is given). Without a size (a calibration) the size is 0 and its
  // kind the one --find names. Raises UsageError naming the size options unless exactly
  // one of them is given, and naming the option whose value is no number.
  Gauge ToGauge(const RegionalNumberFormat& format) const;
};

// The option that gives a gauge size ("--leg-circle"), and the size as a result column
// names it ("leg_circle") and as a message names it ("leg circle radius").
std::string_view SizeOption(GaugeSize kind);
std::string_view SizeColumn(GaugeSize kind);
std::string_view SizeWords(GaugeSize kind);

// Adds --spacing, --leg-circle and --leg-spacing (unless `withSize` is false: a
// calibration finds the size, and --find says which), --ball, --internal and --zero to a
// command.
void AddGaugeOptions(CLI::App& command, GaugeOptions& options, bool withSize = true);

}  // namespace sagitor::calc

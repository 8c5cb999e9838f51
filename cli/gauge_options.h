// The gauge a command works with: probe spacing, ball diameter, the kind of surface and
// the zero, the options shared by the commands that take gauge readings.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "core/gauge_radius.h"
#include "core/number_text.h"
#include "core/spherometer.h"

namespace sagitor::calc {

struct GaugeOptions {
  // The options as given. A gauge taken from the gauge table by name would fill spacing
  // and ball here, before ToGauge.
  std::string spacing, ball, zero;
  bool internal = false;
  bool withSpacing = true;  // false where a calibration finds the spacing

  MeasurementType Type() const {
    return internal ? MeasurementType::Internal : MeasurementType::External;
  }

  // The gauge as the formulas take it, converted as the gauge-reading panel converts its
  // boxes: the ball diameter first, kept extended, then the spacing, held as a double;
  // then the zero (0 when none is given); the size is 0 without a spacing. Raises UsageError naming
  // the option whose value is no number.
  Gauge ToGauge(const RegionalNumberFormat& format) const;
};

// Adds --spacing (unless `withSpacing` is false: a calibration finds it), --ball,
// --internal and --zero to a command.
void AddGaugeOptions(CLI::App& command, GaugeOptions& options, bool withSpacing = true);

}  // namespace sagitor::calc

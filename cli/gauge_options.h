// The gauge a command works with: probe spacing, ball diameter and the kind of surface,
// the options shared by the commands that take a gauge reading.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "core/calculations.h"
#include "core/gauge_radius.h"

namespace sagitor::calc {

struct GaugeOptions {
  std::string spacing, ball;
  bool internal = false;

  MeasurementType Type() const {
    return internal ? MeasurementType::Internal : MeasurementType::External;
  }

  // Spacing and ball diameter converted as the gauge-reading panel converts them.
  GaugeData Convert(const RegionalNumberFormat& format) const {
    return ConvertGaugeData(spacing, ball, format);
  }
};

// Adds --spacing, --ball and --internal to a command.
void AddGaugeOptions(CLI::App& command, GaugeOptions& options);

}  // namespace sagitor::calc

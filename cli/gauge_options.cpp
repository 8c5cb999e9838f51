#include "cli/gauge_options.h"

#include "cli/number_options.h"

namespace sagitor::calc {

Gauge GaugeOptions::ToGauge(const RegionalNumberFormat& format) const {
  Gauge gauge;
  gauge.kind = GaugeSize::Spacing;
  gauge.ball = OptionReal("--ball", ball, format);
  if (withSpacing) gauge.size = OptionDouble("--spacing", spacing, format);
  if (!zero.empty()) gauge.zero = OptionDouble("--zero", zero, format);
  return gauge;
}

void AddGaugeOptions(CLI::App& command, GaugeOptions& options, bool withSpacing) {
  options.withSpacing = withSpacing;
  if (withSpacing)
    command.add_option("--spacing", options.spacing, "probe spacing C")->required()->type_name("C");
  command.add_option("--ball", options.ball, "probe ball diameter D")->required()->type_name("D");
  command.add_flag("--internal", options.internal,
                   "concave surface: the ball radius is added (default: external, convex)");
  command
      .add_option("--zero", options.zero,
                  "the reading on a flat, subtracted from every reading (default 0)")
      ->type_name("S0");
}

}  // namespace sagitor::calc

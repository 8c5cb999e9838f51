#include "cli/gauge_options.h"

namespace sagitor::calc {

void AddGaugeOptions(CLI::App& command, GaugeOptions& options) {
  command.add_option("--spacing", options.spacing, "probe spacing C")->required()->type_name("C");
  command.add_option("--ball", options.ball, "probe ball diameter D")->required()->type_name("D");
  command.add_flag("--internal", options.internal,
                   "concave surface: the ball radius is added (default: external, convex)");
}

}  // namespace sagitor::calc

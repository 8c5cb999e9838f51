// What the user states about the uncertainty of the inputs: the options of the commands
// that print an uncertainty, and what they make of them.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "cli/gauge_options.h"
#include "core/float_env.h"
#include "core/number_text.h"
#include "core/uncertainty.h"

namespace sagitor::calc {

// The statements that hold for every line of a command. The readings' resolution is the
// line's own (half a unit of the last digit of its readings) unless --resolution gives
// one for all.
struct UncertaintySetup {
  Statements statements;
  std::optional<Real> resolution;
  Real k = 2;
};

struct UncertaintyOptions {
  // The options as given.
  bool requested = false;
  std::string resolution, spacingTolerance, ballTolerance, uDisplacement, uSpacing, uBall;
  std::string uRadius, kRadius;  // the master's certificate (calibration)
  std::string coverageFactor;

  // True when an uncertainty was asked for, by --uncertainty or by any statement.
  bool Wanted() const;

  // The statements converted: half-widths and standard uncertainties of 0 or more, k and
  // the master's k above 0; the zero's resolution that of the zero's text (or
  // --resolution) when a zero is given. Raises UsageError naming the option whose value
  // is refused.
  UncertaintySetup ToSetup(const GaugeOptions& gauge, const RegionalNumberFormat& format) const;
};

// The options for the uncertainty of a radius (--uncertainty, the tolerance and
// certificate of the gauge's size, whichever size is given) or of a calibrated size (the
// master's certificate), with those both share.
enum class UncertaintyOf { Radius, Calibration };
void AddUncertaintyOptions(CLI::App& command, UncertaintyOptions& options, UncertaintyOf of);

}  // namespace sagitor::calc

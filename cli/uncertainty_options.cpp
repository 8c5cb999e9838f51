/*
 * Registers the uncertainty options and converts their texts into an UncertaintySetup.
 * AddUncertaintyOptions binds each option to a string of UncertaintyOptions. After parsing, Wanted
 * says whether an uncertainty was asked for, and ToSetup converts only the non-empty texts with
 * the regional number format. Statements not given keep their defaults. Radius commands get
 * --uncertainty and the gauge-size options; calibration commands get the master's certificate pair
 * instead.
 */
#include "cli/uncertainty_options.h"

#include "cli/number_options.h"
#include "core/gauge_reading.h"

namespace sagitor::calc {

bool UncertaintyOptions::Wanted() const {
  // Giving any of these statements counts as asking, so a tolerance alone turns the uncertainty
  // output on.
  return requested || !resolution.empty() || !spacingTolerance.empty() || !ballTolerance.empty() ||
         !uDisplacement.empty() || !uSpacing.empty() || !uBall.empty() || !coverageFactor.empty();
}

UncertaintySetup UncertaintyOptions::ToSetup(const GaugeOptions& gauge,
                                             const RegionalNumberFormat& format) const {
  UncertaintySetup setup;
  Statements& st = setup.statements;
  const auto given = [&](const char* option, const std::string& text, Real& value) {
    // An empty text leaves the statement's default untouched.
    if (!text.empty()) value = OptionNonNegative(option, text, format);
  };
  // Left unset, the resolution stays nullopt, so each line uses the resolution of its own
  // readings.
  if (!resolution.empty()) setup.resolution = OptionNonNegative("--resolution", resolution, format);
  given("--spacing-tolerance", spacingTolerance, st.sizeTolerance);
  given("--ball-tolerance", ballTolerance, st.ballTolerance);
  given("--u-displacement", uDisplacement, st.uDisplacement);
  given("--u-spacing", uSpacing, st.uSize);
  given("--u-ball", uBall, st.uBall);
  if (!uRadius.empty()) {
    // A certificate states U and k; the standard uncertainty is U / k.
    const Real expanded = OptionNonNegative("--u-radius", uRadius, format);
    // For a certificate with U = 0.02 and k = 2, the standard uncertainty is 0.01. --k-radius is
    // required together with --u-radius, so its text is present here.
    st.uMasterRadius = Div(expanded, OptionPositive("--k-radius", kRadius, format));
  }
  if (!coverageFactor.empty())
    setup.k = OptionPositive("--coverage-factor", coverageFactor, format);
  if (!gauge.zero.empty())
    st.zeroResolution =
        setup.resolution ? *setup.resolution : DefaultResolution(gauge.zero, format);
  return setup;
}

void AddUncertaintyOptions(CLI::App& command, UncertaintyOptions& options, UncertaintyOf of) {
  const bool radius = of == UncertaintyOf::Radius;
  if (radius)
    command.add_flag("-u,--uncertainty", options.requested,
                     "print each radius's standard uncertainty u, expanded uncertainty U and "
                     "coverage factor k after it");
  // The suffix is appended to every help text added below, but only for radius commands, the only
  // ones that have --uncertainty.
  const char* implies = radius ? " (implies --uncertainty)" : "";
  const auto add = [&](const char* name, std::string& value, const char* type,
                       const std::string& help) {
    command.add_option(name, value, help + implies)->type_name(type);
  };
  add("--resolution", options.resolution, "A",
      "half-width of each reading and of the zero, rectangular (default: half a unit of "
      "the last digit written)");
  if (radius) {
    add("--spacing-tolerance", options.spacingTolerance, "T",
        "half-width of the gauge's size as given (C, A or L), rectangular");
    add("--u-spacing", options.uSpacing, "U",
        "standard uncertainty of the gauge's size as given (C, A or L), normal");
  }
  add("--ball-tolerance", options.ballTolerance, "T",
      "half-width of the ball diameter, rectangular");
  add("--u-ball", options.uBall, "U", "standard uncertainty of the ball diameter, normal");
  add("--u-displacement", options.uDisplacement, "U",
      "standard uncertainty of the indicator, normal");
  if (!radius) {
    // The two certificate options need each other, so the parser refuses one given without the
    // other.
    CLI::Option* k = command
                         .add_option("--k-radius", options.kRadius,
                                     "coverage factor of the master's certificate")
                         ->type_name("K");
    command
        .add_option("--u-radius", options.uRadius,
                    "expanded uncertainty of the master's radius from its certificate, normal "
                    "(u = U / K)")
        ->type_name("U")
        ->needs(k);
    k->needs("--u-radius");
  }
  // The option is registered for both kinds of command; ToSetup keeps k = 2 when it is absent.
  add("--coverage-factor", options.coverageFactor, "K",
      "coverage factor k of the expanded uncertainty U = k u (default 2: 95.45 % for a "
      "normal distribution)");
}

}  // namespace sagitor::calc

// One line of gauge readings and what the commands make of it: the radius of the surface
// with its uncertainty, or the spacing the gauge has on a master. Each is a plain
// function of the line's reading texts and the command's setup, so that every source of
// readings (arguments, standard input, an indicator) gets the same numbers, texts and
// errors.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/uncertainty_options.h"
#include "core/number_text.h"
#include "core/spherometer.h"
#include "core/uncertainty_statement.h"

namespace sagitor::calc {

// The readings of one surface, converted.
struct Readings {
  std::vector<double> values;
  Real resolution = 0;  // the largest half unit of the last digit written among them
};

// The readings' texts converted as the window converts its displacement box: the texts
// "0" and "0." are stopped by the displacement screen (Exception with
// kDisplacementMessage, as is no text at all), the others converted by TextToReal and
// rounded to doubles. Raises what the conversion raises. `readings` is filled afresh (its
// memory reused); their resolution is found only `withResolution`.
void ConvertReadings(std::span<const std::string_view> texts, const RegionalNumberFormat& format,
                     bool withResolution, Readings& readings);

// A radius command's gauge and statements.
struct RadiusSetup {
  Gauge gauge;
  MeasurementType type = MeasurementType::External;
  std::optional<UncertaintySetup> uncertainty;  // when an uncertainty is asked for
};

struct RadiusResult {
  double radius = 0;
  std::optional<StatedUncertainty> uncertainty;
};

// The radius from the readings of one surface: the gauge formula on the readings' mean
// less the zero (one reading and no zero: the window's radius, to the bit), and its
// uncertainty when asked, checked through `checker`. Raises what the formula raises.
RadiusResult RadiusFromReadings(const RadiusSetup& setup, const Readings& readings,
                                UncertaintyChecker& checker, std::string_view decimalSeparator);

// A calibration's gauge (ball and zero), master and statements.
struct CalibrationSetup {
  Gauge gauge;
  double masterRadius = 0;
  MeasurementType type = MeasurementType::External;
  UncertaintySetup uncertainty;
};

// The probe spacing for which the gauge formula gives the master's radius from the
// readings of it (their mean less the zero), with its uncertainty. Raises ENoSpacing for
// a reading no spacing gives, and what the formula raises.
StatedUncertainty SpacingFromReadings(const CalibrationSetup& setup, const Readings& readings,
                                      UncertaintyChecker& checker,
                                      std::string_view decimalSeparator);

// The fields of a result with its uncertainty: the estimate as the window shows numbers,
// u and U rounded up to two significant digits ("inf" for an infinite U), and k.
std::vector<std::string> StatedFields(const StatedUncertainty& stated,
                                      std::string_view decimalSeparator);

// What standard error says where the Monte Carlo's statement is made in place of the
// first order's; empty where the first order's stands. `name` is what was measured
// ("radius", "spacing").
std::string MonteCarloNote(const StatedUncertainty& stated, std::string_view name,
                           std::string_view decimalSeparator);

}  // namespace sagitor::calc

/*
 * Turns an input line's reading texts into numbers, and those into a spherometer radius or a
 * calibrated probe spacing. The uncertainty is stated through an UncertaintyChecker that the
 * commands keep from line to line. ConvertReadings fills the Readings that RadiusFromReadings or
 * SpacingFromReadings then take. StatedFields and MonteCarloNote turn the stated uncertainty into
 * the estimate, u, U and k columns and a warning text.
 */
#include "cli/gauge_lines.h"

#include <algorithm>

#include "core/calculations.h"
#include "core/errors.h"
#include "core/gauge_reading.h"

namespace sagitor::calc {

void ConvertReadings(std::span<const std::string_view> texts, const RegionalNumberFormat& format,
                     bool withResolution, Readings& readings) {
  // A Readings object is reused from line to line, so both parts are reset here. Resolution starts
  // at 0 so that the max below picks the coarsest text.
  readings.values.clear();
  readings.resolution = 0;
  // No reading at all is the empty box the screen stops.
  if (texts.empty()) throw Exception(kDisplacementMessage);
  for (std::string_view text : texts) {
    // A screened text throws before it is converted, and that ends the whole line.
    if (IsScreenedDisplacement(text)) throw Exception(kDisplacementMessage);
    readings.values.push_back(ToDouble(TextToReal(text, format)));
    if (withResolution)
      readings.resolution = std::max(readings.resolution, DefaultResolution(text, format));
  }
}

namespace {

// The statements of a line: the command's, with the readings' resolution where
// --resolution gave none.
Statements LineStatements(const UncertaintySetup& setup, const Readings& readings) {
  Statements st = setup.statements;
  // A --resolution given on the command line overrides what the readings' own digits give.
  st.resolution = setup.resolution ? *setup.resolution : readings.resolution;
  return st;
}

}  // namespace

RadiusResult RadiusFromReadings(const RadiusSetup& setup, const Readings& readings,
                                UncertaintyChecker& checker, std::string_view decimalSeparator) {
  RadiusResult result;
  // Without an uncertainty setup the radius comes straight from the mean. The gauge's zero goes to
  // MeanDisplacement, and the copy handed to SpherometerRadius carries zero 0, so the zero enters
  // only once.
  if (!setup.uncertainty) {
    Gauge atZero = setup.gauge;
    atZero.zero = 0;
    result.radius =
        SpherometerRadius(atZero, MeanDisplacement(readings.values, setup.gauge.zero), setup.type);
    return result;
  }
  const Model model = RadiusModel(setup.gauge, setup.type, readings.values,
                                  LineStatements(*setup.uncertainty, readings));
  result.uncertainty = checker.Check(model, setup.uncertainty->k, decimalSeparator);
  // The radius is the checker's estimate, so the radius and its uncertainty come from one model.
  result.radius = result.uncertainty->estimate;
  return result;
}

StatedUncertainty SpacingFromReadings(const CalibrationSetup& setup, const Readings& readings,
                                      UncertaintyChecker& checker,
                                      std::string_view decimalSeparator) {
  // A calibration always states an uncertainty, so its setup is not optional.
  const Model model = CalibrationModel(setup.gauge, setup.masterRadius, setup.type, readings.values,
                                       LineStatements(setup.uncertainty, readings));
  return checker.Check(model, setup.uncertainty.k, decimalSeparator);
}

std::vector<std::string> StatedFields(const StatedUncertainty& stated,
                                      std::string_view decimalSeparator) {
  return {RealToText(stated.estimate, decimalSeparator),
          UncertaintyText(stated.u, decimalSeparator),
          UncertaintyText(stated.expanded, decimalSeparator),
          RealToText(static_cast<double>(stated.k), decimalSeparator)};
}

std::string MonteCarloNote(const StatedUncertainty& stated, std::string_view name,
                           std::string_view sep) {
  // When the first-order result holds the note is empty; callers report only a note that is not
  // empty.
  if (stated.firstOrder) return {};
  std::string note =
      "The first-order uncertainty (u = " + UncertaintyText(stated.firstOrderU, sep) +
      ", U = " + UncertaintyText(stated.firstOrderExpanded, sep) +
      ") does not hold: by a Monte Carlo propagation ";
  if (stated.uFromMonteCarlo)
    note += "u = " + UncertaintyText(stated.u, sep) + " and ";
  else
    note += "the " + std::string(name) + " has no standard deviation (u is the first order's) and ";
  note += "the " + CoveragePercent(stated.coverage, sep) + " % interval runs " +
          IntervalInWords(stated, sep, name) + ", so U = " + UncertaintyText(stated.expanded, sep);
  // When the propagation has not settled, the trial count is added so the reader can judge the
  // figures.
  if (!stated.converged)
    note += "; the propagation had not settled after " + std::to_string(stated.trials) + " trials";
  return note;
}

}  // namespace sagitor::calc

// The gauge a command works with: its size (the probe spacing of a linear gauge, or the
// leg circle or leg spacing of a three-leg spherometer), ball diameter, the kind of
// surface and the zero, the options shared by the commands that take gauge readings. The
// size and the ball come from their options, or the probe spacing and the ball from a
// row of the gauge table chosen by name.
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/gauge_radius.h"
#include "core/number_text.h"
#include "core/spherometer.h"
#include "store/gauge_table.h"

namespace sagitor::calc {

// A gauge of the gauge table, found by its name in the first column: the table as read
// and the row. The name must be in exactly one row below the header row, as it is
// written there (no blanks trimmed, letter case as it is).
struct NamedGauge {
  std::filesystem::path file;
  std::string name;
  GaugeTable table;
  int row = 0;

  // Where messages about it start: `FILE, gauge "NAME"`.
  std::string Where() const;
};

// Reads the table file (`file`, or GaugeData.csv in the working directory when it is
// empty) and finds the gauge. Raises RunError, naming the file and the gauge, when the
// file cannot be read or the name is in no row or in more than one.
NamedGauge FindGauge(const std::string& name, const std::string& file);

// Reads the table again, writes `spacing` into the gauge's probe spacing cell and saves
// it with the store's safe save, so that rows changed by others since `gauge` was read
// are kept. Raises RunError, naming the file and the gauge, when the gauge is no longer
// there once, its ball diameter changed, or the table cannot be saved; the file is then
// as it was.
void SaveSpacing(NamedGauge& gauge, const std::string& spacing);

struct GaugeOptions {
  // The options as given.
  std::optional<std::string> spacing, legCircle, legSpacing, ball;  // unset when not given
  std::string zero;
  std::optional<std::string> gauge;  // --gauge NAME
  std::string table;                 // --table FILE
  std::string find = "spacing";      // the size a calibration finds, as --find names it
  bool internal = false;
  bool withSize = true;  // false where a calibration finds the size

  // The gauge chosen by --gauge, once ToGauge has read it.
  std::optional<NamedGauge> named;

  MeasurementType Type() const {
    return internal ? MeasurementType::Internal : MeasurementType::External;
  }

  // The gauge as the formulas take it, converted as the gauge-reading panel converts its
  // boxes: the ball diameter first, kept extended, then the size, held as a double; then
  // the zero (0 when none is given). Exactly one size is given, or --gauge: its ball and
  // probe spacing are the texts of the gauge's row, as the gauge table's Continue puts
  // them into those boxes. Without a size (a calibration) the size is 0 and its kind the
  // one --find names. Raises UsageError naming the option whose value is no number or
  // that is missing, and naming the size options for more than one size or none;
  // RunError for a table that cannot be read, a gauge not found once, or a row whose ball
  // or spacing is no number.
  Gauge ToGauge(const RegionalNumberFormat& format);
};

// The option that gives a gauge size ("--leg-circle"), and the size as a result column
// names it ("leg_circle") and as a message names it ("leg circle radius").
std::string_view SizeOption(GaugeSize kind);
std::string_view SizeColumn(GaugeSize kind);
std::string_view SizeWords(GaugeSize kind);

// Adds --spacing, --leg-circle and --leg-spacing (unless `withSize` is false: a
// calibration finds the size, and --find says which), --ball, --gauge, --table,
// --internal and --zero to a command; returns --gauge.
CLI::Option* AddGaugeOptions(CLI::App& command, GaugeOptions& options, bool withSize = true);

}  // namespace sagitor::calc

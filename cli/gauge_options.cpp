#include "cli/gauge_options.h"

#include <vector>

#include "cli/command.h"
#include "cli/number_options.h"
#include "cli/output.h"
#include "core/errors.h"
#include "store/gauge_file.h"

namespace sagitor::calc {

namespace {

// The gauge table's columns: name, ball diameter, probe spacing.
constexpr int kNameColumn = 0;
constexpr int kBallColumn = 1;
constexpr int kSpacingColumn = 2;

// A cell of the gauge's row as a number, converted as an option's value is (and as the
// window converts the box the row fills); RunError naming the gauge and the column.
template <typename Convert>
auto CellNumber(const NamedGauge& gauge, int column, const char* what, Convert convert) {
  const std::string text(gauge.table.Cell(column, gauge.row));
  try {
    return convert(text);
  } catch (const UsageError& e) {
    throw RunError(gauge.Where(), std::string(what) + ": " + e.Message());
  }
}

// Told once, as the window tells it, when a load or save found a save that had been cut
// off while it rewrote the file and put the table back as it was before that save.
void TellIfRestored(Recovery recovery, const NamedGauge& gauge) {
  if (recovery == Recovery::kRestored)
    Report(gauge.Where(),
           "The last save of the gauge table was interrupted. The table as it was before that "
           "save has been restored");
}

}  // namespace

std::string NamedGauge::Where() const { return file.string() + ", gauge \"" + name + "\""; }

NamedGauge FindGauge(const std::string& name, const std::string& file) {
  NamedGauge gauge;
  gauge.file = file.empty() ? std::filesystem::path(kGaugeFileName) : std::filesystem::path(file);
  gauge.name = name;
  try {
    TellIfRestored(LoadGaugeTableFile(gauge.file, gauge.table), gauge);
  } catch (const Exception& e) {
    throw RunError(gauge.Where(), e.Message());
  }
  std::vector<int> rows;
  const int columns = gauge.table.ColCount();
  for (int row = 1; row < gauge.table.RowCount(); ++row)
    if (columns > kNameColumn && gauge.table.Cell(kNameColumn, row) == name) rows.push_back(row);
  if (rows.empty()) throw RunError(gauge.Where(), "No gauge of that name in the table");
  if (rows.size() > 1)
    throw RunError(gauge.Where(), "The name is in " + std::to_string(rows.size()) +
                                      " rows of the table (gauges " + std::to_string(rows[0]) +
                                      " and " + std::to_string(rows[1]) +
                                      " from the top); it must be in one only");
  if (columns <= kSpacingColumn)
    throw RunError(gauge.Where(), "The table has no probe spacing column");
  gauge.row = rows[0];
  return gauge;
}

void SaveSpacing(NamedGauge& gauge, const std::string& spacing) {
  try {
    gauge.table.SetCell(kSpacingColumn, gauge.row, spacing);
    TellIfRestored(SaveGaugeTableFile(gauge.file, gauge.table), gauge);
  } catch (const Exception& e) {
    throw RunError(gauge.Where(), e.Message());
  }
}

Gauge GaugeOptions::ToGauge(const RegionalNumberFormat& format) {
  Gauge result;
  result.kind = GaugeSize::Spacing;
  if (gauge) {
    if (gauge->empty()) throw UsageError("--gauge", "A gauge name is not empty");
    named = FindGauge(*gauge, table);
    result.ball = CellNumber(*named, kBallColumn, "Ball diam", [&](const std::string& text) {
      return OptionReal("--ball", text, format);
    });
    if (withSpacing)
      result.size = CellNumber(
          *named, kSpacingColumn, "Probe spacing",
          [&](const std::string& text) { return OptionDouble("--spacing", text, format); });
  } else {
    if (!ball) throw UsageError("--ball", "Required, or --gauge NAME");
    if (withSpacing && !spacing) throw UsageError("--spacing", "Required, or --gauge NAME");
    result.ball = OptionReal("--ball", *ball, format);
    if (withSpacing) result.size = OptionDouble("--spacing", *spacing, format);
  }
  if (!zero.empty()) result.zero = OptionDouble("--zero", zero, format);
  return result;
}

CLI::Option* AddGaugeOptions(CLI::App& command, GaugeOptions& options, bool withSpacing) {
  options.withSpacing = withSpacing;
  CLI::Option* spacing = nullptr;
  if (withSpacing)
    spacing = command.add_option("--spacing", options.spacing, "probe spacing C")->type_name("C");
  CLI::Option* ball =
      command.add_option("--ball", options.ball, "probe ball diameter D")->type_name("D");
  CLI::Option* gauge =
      command
          .add_option("--gauge", options.gauge,
                      withSpacing ? "the ball diameter and probe spacing of this gauge of the "
                                    "gauge table, in place of --ball and --spacing"
                                  : "the ball diameter of this gauge of the gauge table, in "
                                    "place of --ball")
          ->type_name("NAME");
  gauge->excludes(ball);
  if (spacing != nullptr) gauge->excludes(spacing);
  command
      .add_option("--table", options.table,
                  "the gauge table file for --gauge (default GaugeData.csv in the working "
                  "directory)")
      ->type_name("FILE")
      ->needs(gauge);
  command.add_flag("--internal", options.internal,
                   "concave surface: the ball radius is added (default: external, convex)");
  command
      .add_option("--zero", options.zero,
                  "the reading on a flat, subtracted from every reading (default 0)")
      ->type_name("S0");
  return gauge;
}

}  // namespace sagitor::calc

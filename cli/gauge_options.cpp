/*
 * Turns a command's gauge options into the Gauge the formulas take, either from --ball and one
 * size option or from the ball and probe spacing cells of a named row of the gauge table, and
 * writes a calibrated spacing back into that row. FindGauge reads the table file and finds the one
 * row whose first column equals the name. ToGauge calls it, then converts the row's cells as
 * option values are converted, so a bad cell becomes a RunError naming the gauge. SaveSpacing
 * finds the gauge again in a fresh read before writing. The kSizes table ties each GaugeSize to
 * its option, its --find value, its result column and its message words.
 */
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
// Ball and spacing are read by index. FindGauge refuses a table with fewer than kSpacingColumn + 1
// columns, so both cells exist for any gauge it returns.
constexpr int kBallColumn = 1;
constexpr int kSpacingColumn = 2;

// A cell of the gauge's row as a number, converted as an option's value is (and as the
// window converts the box the row fills); RunError naming the gauge and the column.
template <typename Convert>
auto CellNumber(const NamedGauge& gauge, int column, const char* what, Convert convert) {
  // Cell takes the column first, then the row. Only the UsageError's message is kept, after
  // `what`; the option name passed to convert is dropped, and the location becomes the file and
  // the gauge.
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
  // Only kRestored is told; any other Recovery value passes silently.
  if (recovery == Recovery::kRestored)
    Report(gauge.Where(),
           "The last save of the gauge table was interrupted. The table as it was before that "
           "save has been restored");
}

// option is the command-line option, find the value --find takes, column the result column's name,
// and words the name used in messages.
struct SizeName {
  GaugeSize kind;
  const char* option;
  const char* find;  // the value of --find
  const char* column;
  const char* words;
};

// The order must match the texts array in ToGauge (spacing, legCircle, legSpacing), which pairs
// with kSizes by position.
constexpr SizeName kSizes[] = {
    {GaugeSize::Spacing, "--spacing", "spacing", "spacing", "spacing"},
    {GaugeSize::LegCircle, "--leg-circle", "leg-circle", "leg_circle", "leg circle radius"},
    {GaugeSize::LegSpacing, "--leg-spacing", "leg-spacing", "leg_spacing", "leg spacing"},
};

const SizeName& NameOf(GaugeSize kind) {
  for (const SizeName& s : kSizes)
    if (s.kind == kind) return s;
  // A kind that is not in the table falls back to the spacing entry instead of failing.
  return kSizes[0];
}

}  // namespace

std::string_view SizeOption(GaugeSize kind) { return NameOf(kind).option; }
std::string_view SizeColumn(GaugeSize kind) { return NameOf(kind).column; }
std::string_view SizeWords(GaugeSize kind) { return NameOf(kind).words; }

std::string NamedGauge::Where() const { return file.string() + ", gauge \"" + name + "\""; }

NamedGauge FindGauge(const std::string& name, const std::string& file) {
  NamedGauge gauge;
  // An empty name means kGaugeFileName as a relative path, so it is resolved against the working
  // directory.
  gauge.file = file.empty() ? std::filesystem::path(kGaugeFileName) : std::filesystem::path(file);
  gauge.name = name;
  try {
    // The restore notice is told before the name is looked up, so it appears even when the name is
    // then not found. Load failures become RunError with the file-and-gauge prefix.
    TellIfRestored(LoadGaugeTableFile(gauge.file, gauge.table), gauge);
  } catch (const Exception& e) {
    throw RunError(gauge.Where(), e.Message());
  }
  std::vector<int> rows;
  const int columns = gauge.table.ColCount();
  // Row 0 is the header and is skipped. Names are compared exactly, with no trimming or case
  // folding. Every match is collected so that duplicates can be counted, and the columns test
  // keeps Cell off a table with no columns.
  for (int row = 1; row < gauge.table.RowCount(); ++row)
    if (columns > kNameColumn && gauge.table.Cell(kNameColumn, row) == name) rows.push_back(row);
  if (rows.empty()) throw RunError(gauge.Where(), "No gauge of that name in the table");
  // For matches in rows 3, 7 and 9 the message reads "in 3 rows ... (gauges 3 and 7 from the
  // top)". Only the first two are named, and since the header is row 0 these are gauge counts.
  if (rows.size() > 1)
    throw RunError(gauge.Where(), "The name is in " + std::to_string(rows.size()) +
                                      " rows of the table (gauges " + std::to_string(rows[0]) +
                                      " and " + std::to_string(rows[1]) +
                                      " from the top); it must be in one only");
  // Checked after the name, so a missing or duplicated name is reported first.
  if (columns <= kSpacingColumn)
    throw RunError(gauge.Where(), "The table has no probe spacing column");
  gauge.row = rows[0];
  return gauge;
}

void SaveSpacing(NamedGauge& gauge, const std::string& spacing) {
  // The table as it is now, not as it was read before the readings came: rows that
  // another program (or the window) added or changed meanwhile stay. The gauge must
  // still be there once, with the ball the calibration was worked out with.
  NamedGauge now = FindGauge(gauge.name, gauge.file.string());
  // The ball cells are compared as texts, so "5" changed to "5.0" counts as a change. If the gauge
  // is now gone or duplicated, FindGauge has already thrown.
  if (now.table.Cell(kBallColumn, now.row) != gauge.table.Cell(kBallColumn, gauge.row))
    throw RunError(gauge.Where(),
                   "Nothing saved: the gauge's ball diameter changed in the table while it was "
                   "calibrated");
  try {
    // Both SetCell and the save are inside the try, so a store Exception gets the same location
    // prefix as the other errors.
    now.table.SetCell(kSpacingColumn, now.row, spacing);
    TellIfRestored(SaveGaugeTableFile(now.file, now.table), now);
  } catch (const Exception& e) {
    throw RunError(gauge.Where(), e.Message());
  }
}

Gauge GaugeOptions::ToGauge(const RegionalNumberFormat& format) {
  Gauge result;
  // Spacing stays the kind on the --gauge path, whose size cell is a probe spacing, and when
  // --find names spacing.
  result.kind = GaugeSize::Spacing;
  const std::string* size = nullptr;
  if (withSize) {
    // At most one size: a gauge is a linear gauge or a three-leg one, never both.
    const std::optional<std::string>* texts[] = {&spacing, &legCircle, &legSpacing};
    std::string names;
    int given = 0;
    // Each given size option sets the kind and the text, so the last one would win. More than one
    // is refused below, with all of them named, e.g. "--spacing, --leg-circle".
    for (std::size_t i = 0; i < std::size(kSizes); ++i) {
      if (!*texts[i]) continue;
      names += (names.empty() ? "" : ", ") + std::string(kSizes[i].option);
      ++given;
      result.kind = kSizes[i].kind;
      size = &**texts[i];
    }
    if (given > 1) throw UsageError(names, "A gauge has one size: give only one of them");
  } else {
    // CLI11's IsMember check limits --find to the three find values; its default is "spacing".
    for (const SizeName& s : kSizes)
      if (find == s.find) result.kind = s.kind;
  }
  // AddGaugeOptions makes --gauge exclude --ball and the size options at parse time, so here the
  // row's cells stand in for them. `named` is kept for a later SaveSpacing.
  if (gauge) {
    if (gauge->empty()) throw UsageError("--gauge", "The gauge name is empty");
    named = FindGauge(*gauge, table);
    result.ball = CellNumber(*named, kBallColumn, "Ball diam", [&](const std::string& text) {
      return OptionReal("--ball", text, format);
    });
    if (withSize)
      result.size = CellNumber(
          *named, kSpacingColumn, "Probe spacing",
          [&](const std::string& text) { return OptionDouble("--spacing", text, format); });
  } else {
    // Checked before the size, so a command missing both reports --ball.
    if (!ball) throw UsageError("--ball", "Required, or --gauge NAME");
    if (withSize && size == nullptr)
      throw UsageError("--spacing, --leg-circle, --leg-spacing",
                       "The gauge's size is missing: give the probe spacing C of a linear gauge, "
                       "the leg circle's radius A or the leg spacing L of a three-leg "
                       "spherometer, or --gauge NAME");
    result.ball = OptionReal("--ball", *ball, format);
    // SizeOption(result.kind) names the option the text came from, so a bad value is blamed on,
    // e.g., --leg-circle.
    if (size != nullptr) result.size = OptionDouble(SizeOption(result.kind), *size, format);
  }
  // An empty --zero and no --zero alike leave the Gauge's default zero.
  if (!zero.empty()) result.zero = OptionDouble("--zero", zero, format);
  return result;
}

// Returns --gauge so that the caller can relate its own options to it.
CLI::Option* AddGaugeOptions(CLI::App& command, GaugeOptions& options, bool withSize) {
  options.withSize = withSize;
  std::vector<CLI::Option*> sizes;
  if (withSize) {
    sizes.push_back(command
                        .add_option("--spacing", options.spacing,
                                    "probe spacing C of a linear gauge (one of C, A and L is "
                                    "required, or --gauge)")
                        ->type_name("C"));
    sizes.push_back(
        command
            .add_option("--leg-circle", options.legCircle,
                        "radius A of the circle through a three-leg spherometer's leg balls")
            ->type_name("A"));
    sizes.push_back(
        command
            .add_option("--leg-spacing", options.legSpacing,
                        "distance L between two legs of a three-leg spherometer (A = L / sqrt 3)")
            ->type_name("L"));
  } else {
    command
        .add_option("--find", options.find,
                    "the size to find: the probe spacing C of a linear gauge (default), or the "
                    "leg circle's radius A or the leg spacing L of a three-leg spherometer")
        ->check(CLI::IsMember({"spacing", "leg-circle", "leg-spacing"}).description(""))
        ->type_name("spacing|leg-circle|leg-spacing");
  }
  CLI::Option* ball =
      command.add_option("--ball", options.ball, "probe ball diameter D")->type_name("D");
  CLI::Option* gauge =
      command
          .add_option("--gauge", options.gauge,
                      withSize ? "the ball diameter and probe spacing of this gauge of the "
                                 "gauge table, in place of --ball and --spacing"
                               : "the ball diameter of this gauge of the gauge table, in "
                                 "place of --ball")
          ->type_name("NAME");
  // CLI11 then rejects --gauge together with --ball or any size option. The needs() below rejects
  // --table without --gauge.
  gauge->excludes(ball);
  for (CLI::Option* size : sizes) gauge->excludes(size);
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

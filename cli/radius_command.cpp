// sagitor-calc radius: the radius for the readings of each surface, from the arguments
// or one surface per line of standard input, with its uncertainty on request and, for a
// mirror of a given diameter, its focal length and focal ratio.
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/command.h"
#include "cli/gauge_lines.h"
#include "cli/gauge_options.h"
#include "cli/indicator_loop.h"
#include "cli/number_options.h"
#include "cli/output.h"
#include "cli/uncertainty_options.h"

namespace sagitor::calc {
namespace {

// Holds the option texts that CLI11 fills while parsing and converts them only in Run, once the
// number format is known. setup_, converted_ and checker_ outlive a single line.
class RadiusCommand final : public Command {
 public:
  CLI::App* AddTo(CLI::App& app) override {
    CLI::App* command = app.add_subcommand(
        "radius",
        "Radius of the surface from its displacement readings S (the arguments, or one "
        "surface per line of standard input, readings parted by blanks), as the window "
        "shows it; with --uncertainty the radius's u, U and k after it.");
    AddGaugeOptions(*command, gauge_);
    AddUncertaintyOptions(*command, uncertainty_, UncertaintyOf::Radius);
    command
        ->add_option("--diameter", diameter_,
                     "clear diameter M of a mirror: adds its focal length f = R / 2 and focal "
                     "ratio f / M after the radius's columns")
        ->type_name("M");
    AddOutputOptions(*command, output_);
    AddIndicatorOptions(*command, indicator_);
    command->add_option("S", readings_, "readings of one surface (their mean is taken)");
    command->footer(
        "A reading argument that begins with \"-.\" would be read as an option: put \"--\" "
        "before it.\n"
        "Examples: sagitor-calc radius --spacing 50 --ball 2 6\n"
        "          sagitor-calc radius --spacing 50 --ball 2 -u 0.347 0.348 0.346\n"
        "          sagitor-calc radius --spacing 50 --ball 2 --internal -- -.5\n"
        "          sagitor-calc radius --gauge G1 --table gauges.csv 0.347\n"
        "          sagitor-calc radius --leg-circle 40 --ball 5 --internal --diameter 150 "
        "0.667\n"
        "          sagitor-calc radius --spacing 50 --ball 2 --indicator /dev/ttyUSB0 --log "
        "run.csv");
    return command;
  }

  int Run(const RegionalNumberFormat& format) override {
    setup_.gauge = gauge_.ToGauge(format);
    setup_.type = gauge_.Type();
    if (uncertainty_.Wanted()) setup_.uncertainty = uncertainty_.ToSetup(gauge_, format);
    const bool mirror = !diameter_.empty();
    // The diameter stays 0 when --diameter is not given; FocalRatio is reached only when mirror is
    // true.
    const double diameter = mirror ? ToDouble(OptionPositive("--diameter", diameter_, format)) : 0;
    Output out(output_);
    // This is the width of each row, and the header's names match it: 1 for the radius, 4 with u,
    // U and k, and 2 more for a mirror. With -u and --diameter 150 it is 6.
    const std::size_t columns = std::size_t{setup_.uncertainty ? 4u : 1u} + (mirror ? 2u : 0u);
    if (setup_.uncertainty && mirror)
      out.Header({"radius", "u", "U", "k", "focal_length", "focal_ratio"});
    else if (setup_.uncertainty)
      out.Header({"radius", "u", "U", "k"});
    else if (mirror)
      out.Header({"radius", "focal_length", "focal_ratio"});
    else
      out.Header({"radius"});
    const std::string_view sep = format.decimalSeparator;
    // This is true only when an uncertainty is wanted and its setup has no resolution; the
    // readings are then converted with their resolution.
    const bool withResolution = setup_.uncertainty && !setup_.uncertainty->resolution;
    // The result fields of one surface's readings, with the mirror's columns after the
    // radius's (from the radius as shown); `where` names them in a note.
    const auto fields = [&](const Readings& readings, const std::string& where) {
      const RadiusResult r = RadiusFromReadings(setup_, readings, checker_, sep);
      std::vector<std::string> row;
      if (!r.uncertainty) {
        row = {RealToText(r.radius, sep)};
      } else {
        // A Monte Carlo note goes to standard error under the reading's or line's name, and the
        // row still holds the stated fields.
        if (const std::string note = MonteCarloNote(*r.uncertainty, "radius", sep); !note.empty())
          Report(where, note);
        row = StatedFields(*r.uncertainty, sep);
      }
      if (mirror) {
        row.push_back(RealToText(FocalLength(r.radius), sep));
        row.push_back(RealToText(FocalRatio(r.radius, diameter), sep));
      }
      return row;
    };
    // The header is still in the buffer below kFlushAt and Output has no flushing destructor, so a
    // UsageError raised here leaves standard output empty.
    indicator_.CheckNoneWithout();
    if (indicator_.Wanted()) {
      // The arguments and the indicator are exclusive sources of one surface's readings.
      if (!readings_.empty())
        throw UsageError("--indicator",
                         "The readings come from the indicator: give none as arguments");
      // These are the same names in the same order as the header above; with -u and --diameter the
      // log gets six of them.
      std::vector<std::string_view> names = {"radius"};
      if (setup_.uncertainty) names = {"radius", "u", "U", "k"};
      if (mirror) names.insert(names.end(), {"focal_length", "focal_ratio"});
      const int status = RunIndicator(indicator_, format, withResolution, names, out,
                                      [&](const Readings& readings, std::size_t number) {
                                        return fields(readings, ReadingName(number));
                                      });
      return out.Finish(status);
    }
    // Without --indicator, each surface's texts are converted into converted_, which is reused
    // from line to line, and the surface's row is written with out.Row.
    const int status = RunLines(readings_, FieldSeparators::Blanks, columns, out,
                                [&](std::span<const std::string_view> texts, std::size_t number) {
                                  ConvertReadings(texts, format, withResolution, converted_);
                                  out.Row(fields(converted_, LineName(number)));
                                });
    return out.Finish(status);
  }

 private:
  // The options as given.
  GaugeOptions gauge_;
  UncertaintyOptions uncertainty_;
  OutputOptions output_;
  IndicatorOptions indicator_;
  std::string diameter_;
  std::vector<std::string> readings_;

  // What Run makes of them, and what it keeps from line to line.
  RadiusSetup setup_;
  Readings converted_;
  UncertaintyChecker checker_;
};

}  // namespace

// AllCommands calls this first, so radius leads the help's list of commands.
std::unique_ptr<Command> MakeRadiusCommand() { return std::make_unique<RadiusCommand>(); }

}  // namespace sagitor::calc

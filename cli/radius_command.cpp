// sagitor-calc radius: the radius for the readings of each surface, from the arguments
// or one surface per line of standard input, with its uncertainty on request and, for a
// mirror of a given diameter, its focal length and focal ratio.
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/command.h"
#include "cli/gauge_lines.h"
#include "cli/gauge_options.h"
#include "cli/number_options.h"
#include "cli/output.h"
#include "cli/uncertainty_options.h"

namespace sagitor::calc {
namespace {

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
    command->add_option("S", readings_, "readings of one surface (their mean is taken)");
    command->footer(
        "A reading argument that begins with \"-.\" would be read as an option: put \"--\" "
        "before it.\n"
        "Examples: sagitor-calc radius --spacing 50 --ball 2 6\n"
        "          sagitor-calc radius --spacing 50 --ball 2 -u 0.347 0.348 0.346\n"
        "          sagitor-calc radius --spacing 50 --ball 2 --internal -- -.5\n"
        "          sagitor-calc radius --leg-circle 40 --ball 5 --internal --diameter 150 "
        "0.667");
    return command;
  }

  int Run(const RegionalNumberFormat& format) override {
    setup_.gauge = gauge_.ToGauge(format);
    setup_.type = gauge_.Type();
    if (uncertainty_.Wanted()) setup_.uncertainty = uncertainty_.ToSetup(gauge_, format);
    const bool mirror = !diameter_.empty();
    const double diameter = mirror ? ToDouble(OptionPositive("--diameter", diameter_, format)) : 0;
    Output out(output_);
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
    // The mirror's columns after the radius's, from the radius as shown.
    const auto withMirror = [&](std::vector<std::string> fields, double radius) {
      if (mirror) {
        fields.push_back(RealToText(FocalLength(radius), sep));
        fields.push_back(RealToText(FocalRatio(radius, diameter), sep));
      }
      return fields;
    };
    const int status = RunLines(
        readings_, FieldSeparators::Blanks, columns, out,
        [&](std::span<const std::string_view> texts, std::size_t number) {
          ConvertReadings(texts, format, setup_.uncertainty && !setup_.uncertainty->resolution,
                          converted_);
          const RadiusResult r = RadiusFromReadings(setup_, converted_, checker_, sep);
          if (!r.uncertainty && !mirror) {
            out.Row({RealToText(r.radius, sep)});
            return;
          }
          if (!r.uncertainty) {
            out.Row(withMirror({RealToText(r.radius, sep)}, r.radius));
            return;
          }
          out.Row(withMirror(StatedFields(*r.uncertainty, sep), r.radius));
          if (const std::string note = MonteCarloNote(*r.uncertainty, "radius", sep); !note.empty())
            Report(LineName(number), note);
        });
    return out.Finish(status);
  }

 private:
  // The options as given.
  GaugeOptions gauge_;
  UncertaintyOptions uncertainty_;
  OutputOptions output_;
  std::string diameter_;
  std::vector<std::string> readings_;

  // What Run makes of them, and what it keeps from line to line.
  RadiusSetup setup_;
  Readings converted_;
  UncertaintyChecker checker_;
};

}  // namespace

std::unique_ptr<Command> MakeRadiusCommand() { return std::make_unique<RadiusCommand>(); }

}  // namespace sagitor::calc

// sagitor-calc reading: the dial reading the gauge shows on a surface of a given radius,
// for --radius, for a mirror of a given focal ratio and diameter, or for each radius on a
// line of standard input.
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/command.h"
#include "cli/gauge_options.h"
#include "cli/number_options.h"
#include "cli/output.h"
#include "core/errors.h"
#include "core/spherometer.h"

namespace sagitor::calc {
namespace {

class ReadingCommand final : public Command {
 public:
  CLI::App* AddTo(CLI::App& app) override {
    CLI::App* command = app.add_subcommand(
        "reading",
        "The dial reading the gauge shows on a surface of radius R (the inverse of radius), "
        "for --radius, for a mirror of focal ratio N and diameter M (R = 2 N M), or for "
        "each radius on a line of standard input.");
    AddGaugeOptions(*command, gauge_);
    AddOutputOptions(*command, output_);
    CLI::Option* radius =
        command->add_option("--radius", radius_, "surface radius")->type_name("R");
    CLI::Option* focalRatio =
        command
            ->add_option("--focal-ratio", focalRatio_,
                         "focal ratio N of a mirror of diameter --diameter (N = f / M, f = R / 2)")
            ->type_name("N")
            ->excludes(radius);
    command->add_option("--diameter", diameter_, "clear diameter M of the mirror")
        ->type_name("M")
        ->needs(focalRatio);
    focalRatio->needs("--diameter");
    // An indicator gives displacements, which are what radius takes: named here only to
    // be refused with the command to use.
    command->add_option("--indicator", indicator_)->group("");
    command->footer(
        "Examples: sagitor-calc reading --spacing 50 --ball 2 --radius 64\n"
        "          sagitor-calc reading --gauge G1 --radius 64\n"
        "          sagitor-calc reading --leg-circle 40 --ball 5 --internal --focal-ratio 8 "
        "--diameter 150");
    return command;
  }

  int Run(const RegionalNumberFormat& format) override {
    if (!indicator_.empty())
      throw UsageError("--indicator",
                       "An indicator gives displacement readings, not radii: \"sagitor-calc "
                       "radius --indicator\" gives the radius of each reading");
    const Gauge gauge = gauge_.ToGauge(format);
    const MeasurementType type = gauge_.Type();
    const std::string_view sep = format.decimalSeparator;
    Output out(output_);
    out.Header({"displacement"});
    const auto reading = [&](double radius) {
      out.Row({RealToText(SpherometerReading(gauge, radius, type, sep), sep)});
    };
    if (!radius_.empty() || !focalRatio_.empty()) {
      const bool mirror = radius_.empty();
      // A focal ratio is above 0, as the diameter is; a radius is negative for a concave side.
      const double given = mirror ? ToDouble(OptionPositive("--focal-ratio", focalRatio_, format))
                                  : OptionDouble("--radius", radius_, format);
      const double diameter =
          mirror ? ToDouble(OptionPositive("--diameter", diameter_, format)) : 0;
      try {
        reading(mirror ? MirrorRadius(given, diameter) : given);
      } catch (const Exception& e) {
        Report("", e.Message());
        return kFailed;
      }
      return out.Finish(kSuccess);
    }
    const int status = RunLines({}, FieldSeparators::Blanks, 1, out,
                                [&](std::span<const std::string_view> texts, std::size_t) {
                                  if (texts.size() != 1)
                                    throw Exception("A line holds one radius; this one has " +
                                                    std::to_string(texts.size()) + " fields");
                                  reading(ToDouble(TextToReal(texts[0], format)));
                                });
    return out.Finish(status);
  }

 private:
  GaugeOptions gauge_;
  OutputOptions output_;
  std::string radius_, focalRatio_, diameter_;
  std::string indicator_;
};

}  // namespace

std::unique_ptr<Command> MakeReadingCommand() { return std::make_unique<ReadingCommand>(); }

}  // namespace sagitor::calc

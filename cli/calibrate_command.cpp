// sagitor-calc calibrate: the effective size of a gauge (the probe spacing of a linear
// gauge, the leg circle or leg spacing of a three-leg spherometer) from its readings on a
// master ring or sphere of known radius, with its uncertainty.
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

class CalibrateCommand final : public Command {
 public:
  CLI::App* AddTo(CLI::App& app) override {
    CLI::App* command = app.add_subcommand(
        "calibrate",
        "The effective probe spacing c from readings S on a master of radius R (the "
        "arguments, or one calibration per line of standard input, readings parted by "
        "blanks), with its u, U and k: c = 2 sqrt(s (2 Rc - s)), Rc the radius of the "
        "ball centres' circle; or with --find a three-leg spherometer's leg circle A = "
        "sqrt(s (2 Rc - s)) or leg spacing L = sqrt 3 A.");
    AddGaugeOptions(*command, gauge_, false);
    command->add_option("--radius", radius_, "radius of the master")->required()->type_name("R");
    AddUncertaintyOptions(*command, uncertainty_, UncertaintyOf::Calibration);
    AddOutputOptions(*command, output_);
    command->add_option("S", readings_, "readings on the master (their mean is taken)");
    command->footer(
        "--internal for a ring (the balls touch its inside), without it for a sphere or a "
        "plug.\n"
        "Examples: sagitor-calc calibrate --ball 2 --radius 900 --internal --u-radius 0.002 "
        "--k-radius 2 0.3466 0.3468 0.3467\n"
        "          sagitor-calc calibrate --find leg-circle --ball 5 --radius 100 8.1271");
    return command;
  }

  int Run(const RegionalNumberFormat& format) override {
    setup_.gauge = gauge_.ToGauge(format);
    setup_.masterRadius = OptionDouble("--radius", radius_, format);
    setup_.type = gauge_.Type();
    setup_.uncertainty = uncertainty_.ToSetup(gauge_, format);
    Output out(output_);
    const GaugeSize kind = setup_.gauge.kind;
    out.Header({SizeColumn(kind), "u", "U", "k"});
    const std::string_view sep = format.decimalSeparator;
    const int status = RunLines(
        readings_, FieldSeparators::Blanks, 4, out,
        [&](std::span<const std::string_view> texts, std::size_t number) {
          ConvertReadings(texts, format, !setup_.uncertainty.resolution, converted_);
          const StatedUncertainty stated = SpacingFromReadings(setup_, converted_, checker_, sep);
          out.Row(StatedFields(stated, sep));
          if (const std::string note = MonteCarloNote(stated, SizeWords(kind), sep); !note.empty())
            Report(LineName(number), note);
        });
    return out.Finish(status);
  }

 private:
  // The options as given. The gauge's size is what the command finds.
  GaugeOptions gauge_;
  UncertaintyOptions uncertainty_;
  OutputOptions output_;
  std::string radius_;
  std::vector<std::string> readings_;

  // What Run makes of them, and what it keeps from line to line.
  CalibrationSetup setup_;
  Readings converted_;
  UncertaintyChecker checker_;
};

}  // namespace

std::unique_ptr<Command> MakeCalibrateCommand() { return std::make_unique<CalibrateCommand>(); }

}  // namespace sagitor::calc

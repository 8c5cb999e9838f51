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
    CLI::Option* gauge = AddGaugeOptions(*command, gauge_, false);
    command
        ->add_flag("--save", save_,
                   "write the spacing found into the gauge's probe spacing cell of the gauge "
                   "table (one calibration only)")
        ->needs(gauge);
    command->add_option("--radius", radius_, "radius of the master")->required()->type_name("R");
    AddUncertaintyOptions(*command, uncertainty_, UncertaintyOf::Calibration);
    AddOutputOptions(*command, output_);
    command->add_option("S", readings_, "readings on the master (their mean is taken)");
    command->footer(
        "--internal for a ring (the balls touch its inside), without it for a sphere or a "
        "plug.\n"
        "Examples: sagitor-calc calibrate --ball 2 --radius 900 --internal --u-radius 0.002 "
        "--k-radius 2 0.3467\n"
        "          sagitor-calc calibrate --gauge G1 --radius 900 --internal --save 0.3467\n"
        "          sagitor-calc calibrate --find leg-circle --ball 5 --radius 100 8.1271");
    return command;
  }

  int Run(const RegionalNumberFormat& format) override {
    setup_.gauge = gauge_.ToGauge(format);
    setup_.masterRadius = OptionDouble("--radius", radius_, format);
    setup_.type = gauge_.Type();
    setup_.uncertainty = uncertainty_.ToSetup(gauge_, format);
    const GaugeSize kind = setup_.gauge.kind;
    // The gauge table holds the probe spacings of linear gauges.
    if (save_ && kind != GaugeSize::Spacing)
      throw UsageError("--save",
                       "The gauge table holds probe spacings: --save takes --find spacing");
    Output out(output_);
    out.Header({SizeColumn(kind), "u", "U", "k"});
    const std::string_view sep = format.decimalSeparator;
    std::size_t lines = 0;
    std::string spacing;  // of the last calibration, as written
    const int status = RunLines(
        readings_, FieldSeparators::Blanks, 4, out,
        [&](std::span<const std::string_view> texts, std::size_t number) {
          ConvertReadings(texts, format, !setup_.uncertainty.resolution, converted_);
          const StatedUncertainty stated = SpacingFromReadings(setup_, converted_, checker_, sep);
          std::vector<std::string> fields = StatedFields(stated, sep);
          out.Row(fields);
          ++lines;
          spacing = fields[0];
          if (const std::string note = MonteCarloNote(stated, SizeWords(kind), sep); !note.empty())
            Report(LineName(number), note);
        });
    if (save_) return out.Finish(Save(status, lines, spacing));
    return out.Finish(status);
  }

  // --save: the spacing of the one calibration into the gauge's row; the exit status.
  int Save(int status, std::size_t lines, const std::string& spacing) {
    if (status != kSuccess || lines != 1) {
      Report(gauge_.named->Where(),
             status != kSuccess
                 ? "Nothing saved: a calibration failed"
                 : "Nothing saved: --save takes one calibration, not " + std::to_string(lines));
      return kFailed;
    }
    try {
      SaveSpacing(*gauge_.named, spacing);
    } catch (const RunError& e) {
      Report(e.Where(), e.Message());
      return kFailed;
    }
    return kSuccess;
  }

 private:
  // The options as given. The gauge's size is what the command finds.
  GaugeOptions gauge_;
  UncertaintyOptions uncertainty_;
  OutputOptions output_;
  std::string radius_;
  std::vector<std::string> readings_;
  bool save_ = false;

  // What Run makes of them, and what it keeps from line to line.
  CalibrationSetup setup_;
  Readings converted_;
  UncertaintyChecker checker_;
};

}  // namespace

std::unique_ptr<Command> MakeCalibrateCommand() { return std::make_unique<CalibrateCommand>(); }

}  // namespace sagitor::calc

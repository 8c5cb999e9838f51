// sagitor-calc reading: the displacement the gauge shows on a surface of a given radius.
#include <string>

#include "cli/command.h"
#include "cli/gauge_options.h"
#include "cli/output.h"
#include "core/errors.h"
#include "core/gauge_reading.h"

namespace sagitor::calc {
namespace {

class ReadingCommand final : public Command {
 public:
  CLI::App* AddTo(CLI::App& app) override {
    CLI::App* command = app.add_subcommand(
        "reading", "The displacement the gauge shows on a surface of radius R (the inverse).");
    AddGaugeOptions(*command, gauge_);
    AddOutputOptions(*command, output_);
    command->add_option("--radius", radius_, "surface radius")->required()->type_name("R");
    command->footer("Example: sagitor-calc reading --spacing 50 --ball 2 --radius 64");
    return command;
  }

  int Run(const RegionalNumberFormat& format) override {
    Output out(output_);
    try {
      const GaugeData gauge = gauge_.Convert(format);
      const double radius = ToDouble(TextToReal(radius_, format));
      const double s = ReadingForRadius(gauge.spacing, gauge.ballDiameter, radius, gauge_.Type(),
                                        format.decimalSeparator);
      out.Header({"displacement"});
      out.Row({RealToText(s, format.decimalSeparator)});
    } catch (const Exception& e) {
      Report("", e.Message());
      return kFailed;
    }
    return out.Finish(kSuccess);
  }

 private:
  GaugeOptions gauge_;
  OutputOptions output_;
  std::string radius_;
};

}  // namespace

std::unique_ptr<Command> MakeReadingCommand() { return std::make_unique<ReadingCommand>(); }

}  // namespace sagitor::calc

// sagitor-calc radius: the radius for each displacement, from the arguments or one per
// line of standard input, with its uncertainty on request.
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/gauge_options.h"
#include "cli/line_reader.h"
#include "cli/output.h"
#include "core/calculations.h"
#include "core/errors.h"
#include "core/gauge_reading.h"

namespace sagitor::calc {
namespace {

class RadiusCommand final : public Command {
 public:
  CLI::App* AddTo(CLI::App& app) override {
    CLI::App* command = app.add_subcommand(
        "radius",
        "Radius for each displacement S (arguments, or one per line on standard input), as "
        "the window shows it; with --uncertainty the radius's uncertainty after it.");
    AddGaugeOptions(*command, gauge_);
    AddOutputOptions(*command, output_);
    command->add_flag("-u,--uncertainty", uncertainty_,
                      "print the first-order uncertainty of each radius after it");
    command
        ->add_option("--resolution", resolution_,
                     "how far a displacement may be off (implies --uncertainty; default: half a "
                     "unit of its last written digit)")
        ->type_name("U");
    command
        ->add_option("--spacing-tolerance", spacingTolerance_,
                     "how far the probe spacing may be off (implies --uncertainty; default 0)")
        ->type_name("T");
    command->add_option("S", displacements_, "displacements");
    command->footer(
        "A displacement argument that begins with \"-.\" would be read as an option: put "
        "\"--\" before it.\n"
        "Examples: sagitor-calc radius --spacing 50 --ball 2 6 5.5\n"
        "          sagitor-calc radius --spacing 50 --ball 2 --internal -- -.5");
    return command;
  }

  int Run(const RegionalNumberFormat& format) override {
    Output out(output_);
    try {
      gaugeData_ = gauge_.Convert(format);
      if (!resolution_.empty()) resolutionValue_ = TextToReal(resolution_, format);
      if (!spacingTolerance_.empty()) toleranceValue_ = TextToReal(spacingTolerance_, format);
    } catch (const Exception& e) {
      Report("", e.Message());
      return kFailed;
    }
    withUncertainty_ = uncertainty_ || !resolution_.empty() || !spacingTolerance_.empty();
    if (withUncertainty_)
      out.Header({"radius", "uncertainty"});
    else
      out.Header({"radius"});

    int status = kSuccess;
    if (!displacements_.empty()) {
      for (std::size_t i = 0; i < displacements_.size(); ++i)
        if (!One(displacements_[i], "argument", i + 1, format, out)) status = kFailed;
      return out.Finish(status);
    }
    LineReader in(STDIN_FILENO);
    std::string_view line;
    bool tooLong = false;
    for (std::size_t number = 1; in.Next(line, tooLong); ++number) {
      if (tooLong) {
        Report("line " + std::to_string(number), LineTooLongMessage());
        out.EmptyRow(Fields());
        status = kFailed;
      } else if (!One(line, "line", number, format, out)) {
        status = kFailed;
      }
    }
    if (in.Error() != 0) {
      Report("standard input", std::strerror(in.Error()));
      status = kFailed;
    }
    return out.Finish(status);
  }

 private:
  std::size_t Fields() const { return withUncertainty_ ? 2 : 1; }

  // One displacement text: its line of output, or an empty one and a message naming the
  // argument or line. False when it failed.
  bool One(std::string_view text, const char* kind, std::size_t number,
           const RegionalNumberFormat& format, Output& out) const {
    try {
      const std::optional<GaugeReading> reading =
          ReadGauge(gaugeData_, text, gauge_.Type(), format);
      if (!reading) throw Exception(kDisplacementMessage);
      const std::string radius = RealToText(reading->radius, format.decimalSeparator);
      if (!withUncertainty_) {
        out.Row({radius});
        return true;
      }
      const Real u = resolutionValue_ ? *resolutionValue_ : DefaultResolution(text, format);
      const std::optional<double> uncertainty =
          RadiusUncertainty(gaugeData_.spacing, reading->displacement, u, toleranceValue_);
      if (!uncertainty) throw EOverflow();
      out.Row({radius, UncertaintyText(*uncertainty, format.decimalSeparator)});
      return true;
    } catch (const Exception& e) {
      Report(std::string(kind) + " " + std::to_string(number), e.Message());
      out.EmptyRow(Fields());
      return false;
    }
  }

  // The options as given.
  GaugeOptions gauge_;
  OutputOptions output_;
  std::vector<std::string> displacements_;
  bool uncertainty_ = false;
  std::string resolution_, spacingTolerance_;

  // What Run makes of them.
  GaugeData gaugeData_;
  std::optional<Real> resolutionValue_;
  Real toleranceValue_ = 0;
  bool withUncertainty_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeRadiusCommand() { return std::make_unique<RadiusCommand>(); }

}  // namespace sagitor::calc

// sagitor-calc: the window's calculations from the command line, for batches of
// readings and scripts. Texts go through the same functions as the window's boxes
// (core/calculations.h) under the user's regional number format, results come out as
// tab-separated lines (or CSV fields quoted as the gauge file quotes them), messages go
// to standard error with the error box's texts. Exit status: 0 success, 1 when a
// computation failed (a batch goes on and reports every failing line), 2 usage error.
//
// This file builds the command line from the commands and runs the one chosen; each
// command, with its options, is a file of its own (command.h).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "cli/number_options.h"
#include "cli/output.h"
#include "core/float_env.h"
#include "core/regional_format.h"

namespace sagitor::calc {
namespace {

const char* const kExamples = R"(Examples:
  sagitor-calc radius --spacing 50 --ball 2 6
  sagitor-calc radius --spacing 50 --ball 2 --internal --uncertainty < readings.txt
  sagitor-calc radius --spacing 50 --ball 2 -u --zero 0.012 0.359 0.361 0.358
  sagitor-calc radius --spacing 50 --ball 2 --indicator /dev/ttyUSB0 --log run.csv
  sagitor-calc reading --spacing 50 --ball 2 --radius 64
  sagitor-calc calibrate --ball 2 --radius 900 --internal --u-radius 0.002 --k-radius 2 0.3467
  sagitor-calc radius --gauge G1 0.347
  sagitor-calc calibrate --gauge G1 --radius 900 --internal --save 0.3467
  sagitor-calc circle -- -10 20 0 15 10 20
  sagitor-calc fit --decimal-point , --columns 1,2 points.csv
  sagitor-calc fit --reference mz --residuals -u profile.txt
  sagitor-calc radius --leg-circle 40 --ball 5 --internal --diameter 150 0.667
  sagitor-calc reading --leg-circle 40 --ball 5 --internal --focal-ratio 8 --diameter 150
  sagitor-calc fit --sphere --columns 2,3,4 --residuals cmm.csv

Numbers are read and written in the regional format of LC_NUMERIC (LC_ALL=C: a decimal
point), or with the decimal separator of --decimal-point. An uncertainty is stated as
u (standard), U (expanded, U = k u) and k, checked by a Monte Carlo propagation: see
sagitor-calc(1). --gauge NAME reads the gauge table GaugeData.csv of the working
directory (or --table FILE). Exit status: 0 success, 1 a computation failed, 2 usage error.)";

// Every command, in the order the help lists them.
std::vector<std::unique_ptr<Command>> AllCommands() {
  std::vector<std::unique_ptr<Command>> commands;
  commands.push_back(MakeRadiusCommand());
  commands.push_back(MakeReadingCommand());
  commands.push_back(MakeCalibrateCommand());
  commands.push_back(MakeCircleCommand());
  commands.push_back(MakeFitCommand());
  return commands;
}

// --help and --version: their text is the result, and a failed write a failure.
int ShowHelpOrVersion(const CLI::App& app, const CLI::Success& e) {
  errno = 0;  // the text may already have been flushed, and failed, in app.exit
  app.exit(e);
  std::cout.flush();
  if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    Report("standard output", std::strerror(errno != 0 ? errno : EIO));
    return kFailed;
  }
  return kSuccess;
}

// The first argument that is no option names the command (the program's own options
// take no value); one that names none is told by its name.
bool NamesUnknownCommand(int argc, char** argv, const CLI::App& app) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg.starts_with('-')) continue;
    for (const CLI::App* command : app.get_subcommands({}))
      if (command->get_name() == arg) return false;
    Report("", "Unknown command \"" + std::string(arg) +
                   "\"; the commands are radius, reading, calibrate, circle and fit");
    return true;
  }
  return false;
}

int Run(int argc, char** argv) {
  CLI::App app(
      "The radius of a curved surface from a radius gauge or spherometer reading, from "
      "three points or from many points in a plane or in space.",
      "sagitor-calc");
  app.set_version_flag("--version", "sagitor-calc " SAGITOR_VERSION);
  app.require_subcommand(1, 1);
  app.footer(kExamples);

  const std::vector<std::unique_ptr<Command>> commands = AllCommands();
  std::vector<std::pair<CLI::App*, Command*>> chosen;
  std::string decimalPoint;
  for (const std::unique_ptr<Command>& command : commands) {
    CLI::App* subcommand = command->AddTo(app);
    AddDecimalPointOption(*subcommand, decimalPoint);
    chosen.emplace_back(subcommand, command.get());
  }

  if (NamesUnknownCommand(argc, argv, app)) return kUsage;
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return ShowHelpOrVersion(app, e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kUsage;
  }

  const RegionalNumberFormat format = NumberFormatFor(decimalPoint, CurrentNumberFormat());
  for (const auto& [subcommand, command] : chosen) {
    if (!*subcommand) continue;
    try {
      return command->Run(format);
    } catch (const UsageError& e) {
      Report(e.Option(), e.Message());
      return kUsage;
    } catch (const RunError& e) {
      Report(e.Where(), e.Message());
      return kFailed;
    }
  }
  return kUsage;  // require_subcommand has made sure one was chosen
}

}  // namespace
}  // namespace sagitor::calc

int main(int argc, char** argv) {
  sagitor::InitFloatEnvironment();
  sagitor::LoadRegionalNumberFormat();
  try {
    return sagitor::calc::Run(argc, argv);
  } catch (const std::bad_alloc&) {
    sagitor::calc::Report("", std::strerror(ENOMEM));
  } catch (const std::exception& e) {
    sagitor::calc::Report("", e.what());
  }
  return sagitor::calc::kFailed;
}

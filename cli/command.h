// The commands of sagitor-calc. Each is a file of its own: it adds itself with its
// options to the command line and runs when it is the one chosen. A new command is one
// more file and one more line in AllCommands (main.cpp).
#pragma once

#include <CLI/CLI.hpp>
#include <memory>

#include "core/number_text.h"

namespace sagitor::calc {

// Exit status.
inline constexpr int kSuccess = 0;
inline constexpr int kFailed = 1;  // a computation failed, an input or output failed
inline constexpr int kUsage = 2;

class Command {
 public:
  virtual ~Command() = default;

  // Adds the command, with its options bound to members of this object, to `app`.
  virtual CLI::App* AddTo(CLI::App& app) = 0;

  // Runs the command with its options as parsed; returns the exit status.
  virtual int Run(const RegionalNumberFormat& format) = 0;
};

std::unique_ptr<Command> MakeRadiusCommand();
std::unique_ptr<Command> MakeReadingCommand();
std::unique_ptr<Command> MakeCircleCommand();
std::unique_ptr<Command> MakeFitCommand();

}  // namespace sagitor::calc

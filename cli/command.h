// The commands of sagitor-calc. Each is a file of its own: it adds itself with its
// options to the command line and runs when it is the one chosen. A new command is one
// more file and one more line in AllCommands (main.cpp).
#pragma once

#include <CLI/CLI.hpp>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "core/number_text.h"

namespace sagitor::calc {

// Exit status.
inline constexpr int kSuccess = 0;
inline constexpr int kFailed = 1;  // a computation failed, an input or output failed
inline constexpr int kUsage = 2;

// A usage error found after the command line was parsed: an option's value that is no
// number of the kind it must be. It ends the command with kUsage and the message
// "sagitor-calc: OPTION: MESSAGE.".
class UsageError : public std::exception {
 public:
  UsageError(std::string option, std::string message)
      : option_(std::move(option)), message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Option() const noexcept { return option_; }
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string option_, message_;
};

// A failure found before any result line: the command ends with kFailed and the message
// "sagitor-calc: WHERE: MESSAGE.", such as a gauge table that cannot be read.
class RunError : public std::exception {
 public:
  RunError(std::string where, std::string message)
      : where_(std::move(where)), message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Where() const noexcept { return where_; }
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string where_, message_;
};

class Command {
 public:
  virtual ~Command() = default;

  // Adds the command, with its options bound to members of this object, to `app`.
  virtual CLI::App* AddTo(CLI::App& app) = 0;

  // Runs the command with its options as parsed, numbers read and written in `format`;
  // returns the exit status. Raises UsageError for an option's value that is no number
  // of its kind, before anything is written.
  virtual int Run(const RegionalNumberFormat& format) = 0;
};

std::unique_ptr<Command> MakeRadiusCommand();
std::unique_ptr<Command> MakeReadingCommand();
std::unique_ptr<Command> MakeCalibrateCommand();
std::unique_ptr<Command> MakeCircleCommand();
std::unique_ptr<Command> MakeFitCommand();

}  // namespace sagitor::calc

// A command fed live by a digital indicator on a serial device: one result line per
// reading, written at once, and optionally one row per reading appended to a log file.
// The command supplies what a reading gives (its result fields); this file reads the
// device, converts the unit, writes, logs and stops (after --count readings, at Ctrl+C
// or SIGTERM, at a hang-up).
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/gauge_lines.h"
#include "cli/output.h"
#include "core/number_text.h"

namespace sagitor::calc {

struct IndicatorOptions {
  // The options as given.
  std::string device;
  std::string baud, framing, request, interval, count, log, units;

  // The command the options belong to: its --decimal-point, when given, is the
  // indicator's decimal point too.
  const CLI::App* command = nullptr;

  // True when --indicator is given.
  bool Wanted() const;
  // Raises UsageError naming an option of the indicator given without --indicator.
  void CheckNoneWithout() const;
};

// Adds --indicator and the options that go with it (--baud, --framing, --request,
// --interval, --count, --log, --units) to a command.
void AddIndicatorOptions(CLI::App& command, IndicatorOptions& options);

// What one reading gives: the result row's fields (as many as the command's columns),
// computed from the reading converted to the gauge's unit. `number` counts the readings
// from 1. Raises Exception for a reading that fails.
using IndicatorFunction =
    std::function<std::vector<std::string>(const Readings& readings, std::size_t number)>;

// The name of reading `number` in messages: "reading 3".
std::string ReadingName(std::size_t number);

// Reads the indicator until --count readings have come, SIGINT or SIGTERM arrives, or
// the device hangs up; writes each reading's row to `out` at once (an empty row, and
// the message on standard error, for one that fails) and to the log. `columns` names
// the result fields, for the log's header. `withResolution`: the readings' resolution
// is wanted (an uncertainty without --resolution). Returns kSuccess, kFailed when a
// reading failed, the device hung up or failed, or the log could not be written;
// raises UsageError for an option's value that is refused, before the device is opened.
int RunIndicator(const IndicatorOptions& options, const RegionalNumberFormat& format,
                 bool withResolution, const std::vector<std::string_view>& columns, Output& out,
                 const IndicatorFunction& one);

}  // namespace sagitor::calc

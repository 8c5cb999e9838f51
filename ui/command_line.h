// The program's command line: which indicator to read from at start, and how to talk
// to indicators (also those picked later from the displacement box's menu). Read before
// the windowing layer starts, so that --help, --version and a mistyped option need no
// display; the toolkit's own options (-platform, -style, ...) are let through for it.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "instrument/serial_settings.h"

namespace sagitor {

struct StartOptions {
  std::optional<std::string> indicator;  // the device to read from at start
  instrument::ReaderSettings reader;
};

struct CommandLine {
  // Nothing: the program ends at once with `status` after writing `output` to standard
  // output and `error` to standard error (--help, --version, a usage error).
  std::optional<StartOptions> start;
  int status = 0;
  QString output;
  QString error;
};

inline constexpr int kUsageError = 2;

// `arguments` as the program got them, the program's name first.
CommandLine ParseCommandLine(const QStringList& arguments);

}  // namespace sagitor

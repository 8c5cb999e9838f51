// The errors of a serial indicator: each names the device (or the setting) it is about
// and says what went wrong in words a user can act on. `Fault` lets a caller tell a
// setting it was given wrongly (a usage error) from a device that failed.
#pragma once

#include <string>

#include "core/errors.h"

namespace sagitor::instrument {

enum class InstrumentFault {
  BadSetting,  // a baud rate, framing, decimal point, interval or request text not taken
  CannotOpen,  // no such device, no permission, or the device refused to open
  NotSerial,   // the path is no serial device (a file, a directory, /dev/null)
  Busy,        // another program has the device, or holds its lock
  Settings,    // the device does not take the baud rate or framing asked for
  HangUp,      // unplugged, switched off, or the other end closed
  Io,          // any other read or write error
};

class EInstrumentError : public Exception {
 public:
  EInstrumentError(InstrumentFault fault, std::string message)
      : Exception(std::move(message)), fault_(fault) {}
  InstrumentFault Fault() const noexcept { return fault_; }

 private:
  InstrumentFault fault_;
};

}  // namespace sagitor::instrument

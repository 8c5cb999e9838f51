// A digital indicator on a serial device (RS-232, a USB virtual COM port, or a
// pseudo-terminal standing in for one), read line by line. Bytes flow from the device
// through the line splitter to NumberInLine; what leaves is whole readings, never the
// part of a line: the tail of a line the indicator was already sending when the device
// was opened, and the start of a line cut by a hang-up, are dropped.
//
// There is no thread. A caller either waits in WaitForReadings (a command-line loop),
// or watches Descriptor() for reading on its own event loop and calls ReadAvailable
// when it is readable, and SendDueRequest at NextRequestDue when the indicator answers
// on request.
//
//   A command-line loop, Ctrl+C blocked except while waiting:
//     for (;;) {
//       for (const Reading& r : reader.WaitForReadings(std::nullopt, &maskWithoutSigint))
//         ... print, flush ...
//       if (interrupted) break;
//     }
//   An event loop: a read notifier on Descriptor() calls ReadAvailable; a single-shot
//   timer set to NextRequestDue calls SendDueRequest and is set again. After a HangUp
//   the descriptor stays readable: stop watching it and destroy the reader.
#pragma once

#include <signal.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "instrument/instrument_error.h"
#include "instrument/reading_line.h"
#include "instrument/serial_settings.h"

namespace sagitor::instrument {

struct Reading {
  std::string number;  // normalised text ('.' as the decimal point), see reading_line.h
  double value = 0;    // TextToReal of `number`, as a double
  Unit unit = Unit::None;
  std::string line;                                // the line as received, without its line end
  std::chrono::system_clock::time_point received;  // when its line end was read
};

// What the reader has seen besides readings, for a status line or a log.
struct ReaderCounts {
  std::uint64_t bytes = 0;
  std::uint64_t readings = 0;
  std::uint64_t linesWithoutReading = 0;  // no number, an ambiguous one, or out of range
  std::uint64_t garbledLines = 0;         // a byte with a parity or framing error (read as NUL)
  std::uint64_t longLines = 0;            // over the longest line held, dropped
  std::uint64_t cutLines = 0;             // begun before the open, or cut by a hang-up or close
  std::uint64_t requests = 0;             // requests sent whole
};

class IndicatorReader {
 public:
  // Opens `device` in raw mode (non-blocking, not as a controlling terminal, closed on
  // exec), locks it for this reader alone and sets baud rate and framing. Waits a moment
  // (50 ms and three characters' time) to learn whether the indicator is in the middle
  // of a line. Raises EInstrumentError: BadSetting, CannotOpen, NotSerial, Busy, Settings.
  IndicatorReader(std::string device, const ReaderSettings& settings);
  // Gives the device back with the settings it had.
  ~IndicatorReader();
  IndicatorReader(const IndicatorReader&) = delete;
  IndicatorReader& operator=(const IndicatorReader&) = delete;

  const std::string& Device() const { return device_; }
  const ReaderSettings& Settings() const { return settings_; }

  // The descriptor to watch for reading; it stays the same while the reader lives.
  int Descriptor() const { return fd_; }

  // Reads what the device has (at most 64 KiB, so an event loop stays responsive; the
  // descriptor stays readable while more is there) and returns the readings whose lines
  // it completed, in order. Never blocks. Raises EInstrumentError HangUp (once the
  // readings completed before the hang-up have been returned) or Io.
  std::vector<Reading> ReadAvailable();

  // When the next request is due; nothing when the reader only listens.
  std::optional<std::chrono::steady_clock::time_point> NextRequestDue() const;
  // Sends the request if it is due (the first one is due at once). Never blocks: what
  // the device cannot take now is sent at a later call. Raises HangUp or Io.
  void SendDueRequest();

  // Waits until at least one reading is there and returns the readings, sending
  // requests as they fall due. Returns nothing when `timeout` passes, or when a signal
  // arrives: with `signalMask`, the wait runs under that mask (ppoll), so a caller that
  // blocks SIGINT and passes a mask without it sees Ctrl+C here and nowhere else.
  // Raises HangUp or Io.
  std::vector<Reading> WaitForReadings(std::optional<std::chrono::milliseconds> timeout,
                                       const sigset_t* signalMask = nullptr);

  const ReaderCounts& Counts() const { return counts_; }

 private:
  void Open();
  void Configure();
  void HandleLine(std::string_view line, std::chrono::system_clock::time_point now,
                  std::vector<Reading>& out);
  [[noreturn]] void RaiseHangUp();
  [[noreturn]] void RaiseIo(const char* doing, int error);

  std::string device_;
  ReaderSettings settings_;
  int fd_ = -1;
  bool exclusive_ = false;  // this reader set the device's exclusive mode
  bool restoreTermios_ = false;
  termios saved_{};  // the device's settings before the open
  LineSplitter splitter_;
  ReaderCounts counts_;
  bool hungUp_ = false;
  std::chrono::steady_clock::time_point requestDue_;
  std::string unsent_;  // the rest of a request the device could not take at once
};

}  // namespace sagitor::instrument

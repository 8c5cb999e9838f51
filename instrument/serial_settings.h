// How an indicator is talked to: baud rate, framing, decimal point, and the request
// some indicators want before they answer. Parsed from the words a user types
// ("7E1", "\r", ",") and checked before any device is opened.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sagitor::instrument {

// Data bits, parity, stop bits.
enum class Framing { EightNoneOne, SevenEvenOne, SevenOddOne, EightNoneTwo };

struct ReaderSettings {
  unsigned baud = 9600;
  Framing framing = Framing::EightNoneOne;
  char decimalPoint = '.';  // '.' or ','
  // Bytes sent every `interval` to an indicator that answers on request; empty: the
  // reader only listens.
  std::string request;
  std::chrono::milliseconds interval{100};
  // The longest line held; longer ones are dropped and counted.
  std::size_t maxLineLength = 1024;
};

// "8N1", "7E1", "7O1", "8N2" (any case).
std::optional<Framing> ParseFraming(std::string_view text);
std::string_view FramingName(Framing framing);

// The rates a serial device can be set to, from 300 to 4,000,000 baud, ascending.
std::span<const unsigned> StandardBaudRates();

// A request as typed, with the C escapes \r \n \t \\ and \xHH (one or two hex digits),
// to the bytes sent. Raises EInstrumentError (BadSetting) naming a bad escape.
std::string ParseRequestText(std::string_view text);

// Raises EInstrumentError (BadSetting) for a baud rate not in StandardBaudRates, a
// decimal point other than '.' or ',', an interval under 1 ms with a request, or a
// maximum line length of 0.
void CheckSettings(const ReaderSettings& settings);

}  // namespace sagitor::instrument

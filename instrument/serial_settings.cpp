/*
 * Turns the words a user types into reader settings and checks them before use. ParseFraming
 * matches typed text against the names FramingName gives. ParseRequestText turns C-style escapes
 * into the raw bytes sent. CheckSettings tests a whole ReaderSettings against the baud table and
 * the other limits. Every rejection goes through BadSetting, which throws EInstrumentError with
 * the BadSetting fault.
 */
#include "instrument/serial_settings.h"

#include <algorithm>
#include <array>

#include "instrument/instrument_error.h"

namespace sagitor::instrument {

namespace {

// Ascending, as StandardBaudRates promises; CheckSettings accepts only an exact member, so 14400
// is refused.
constexpr std::array<unsigned, 22> kBaudRates = {
    300,    600,    1200,   1800,   2400,   4800,    9600,    19200,   38400,   57600,   115200,
    230400, 460800, 500000, 576000, 921600, 1000000, 1152000, 1500000, 2000000, 3000000, 4000000};

[[noreturn]] void BadSetting(std::string message) {
  throw EInstrumentError(InstrumentFault::BadSetting, std::move(message));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<Framing> ParseFraming(std::string_view text) {
  // Only ASCII letters are raised, so "7e1" and "7E1" both match the upper-case names below.
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (Framing f :
       {Framing::EightNoneOne, Framing::SevenEvenOne, Framing::SevenOddOne, Framing::EightNoneTwo})
    if (upper == FramingName(f)) return f;
  return std::nullopt;
}

std::string_view FramingName(Framing framing) {
  switch (framing) {
    case Framing::EightNoneOne:
      return "8N1";
    case Framing::SevenEvenOne:
      return "7E1";
    case Framing::SevenOddOne:
      return "7O1";
    case Framing::EightNoneTwo:
      return "8N2";
  }
  return "";
}

std::span<const unsigned> StandardBaudRates() { return kBaudRates; }

std::string ParseRequestText(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
      continue;
    }
    // The pre-increment moves onto the escape letter; a backslash as the last byte has none.
    if (++i == text.size()) BadSetting("The request ends in a lone \\");
    switch (text[i]) {
      case 'r':
        bytes += '\r';
        break;
      case 'n':
        bytes += '\n';
        break;
      case 't':
        bytes += '\t';
        break;
      case '\\':
        bytes += '\\';
        break;
      case 'x': {
        int value = 0, digits = 0;
        // Reads at most two hex digits and leaves the rest literal: "\x41B" gives 0x41 then 'B',
        // and "\x7z" gives 0x07 then 'z'.
        while (digits < 2 && i + 1 < text.size() && HexDigit(text[i + 1]) >= 0) {
          value = value * 16 + HexDigit(text[++i]);
          ++digits;
        }
        if (digits == 0) BadSetting("The request's \\x has no hexadecimal digit after it");
        bytes += static_cast<char>(value);
        break;
      }
      default:
        BadSetting(std::string("The request has an unknown escape \\") + text[i] +
                   "; use \\r, \\n, \\t, \\\\ or \\xHH");
    }
  }
  return bytes;
}

void CheckSettings(const ReaderSettings& settings) {
  if (std::find(kBaudRates.begin(), kBaudRates.end(), settings.baud) == kBaudRates.end()) {
    std::string rates;
    // Adds ", " only before the second and later rates, so the list has no leading separator.
    for (unsigned rate : kBaudRates) rates += (rates.empty() ? "" : ", ") + std::to_string(rate);
    BadSetting("A baud rate of " + std::to_string(settings.baud) + " is not one of " + rates);
  }
  if (settings.decimalPoint != '.' && settings.decimalPoint != ',')
    BadSetting("The decimal point is '.' or ','");
  // The interval matters only when a request is sent; a reader that only listens may have any
  // interval.
  if (!settings.request.empty() && settings.interval < std::chrono::milliseconds(1))
    BadSetting("The interval between requests is at least 1 ms");
  if (settings.maxLineLength == 0) BadSetting("The longest line is at least 1 byte");
}

}  // namespace sagitor::instrument

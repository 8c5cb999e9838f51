// What the fuzz targets share: the separator pairs they try, and how a broken property
// is reported (a message on standard error, then abort, which libFuzzer saves as a crash
// with the input that caused it).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/number_text.h"

namespace sagitor::fuzz {

// Decimal separators a user's regional settings give: full stop, comma, the Arabic
// decimal separator (two bytes in UTF-8) and a one-byte oddity.
inline const char* const kDecimalSeparators[] = {".", ",", "\xD9\xAB", "'"};
// Thousands separators: comma, full stop, none (the character 0), a no-break space and a
// narrow no-break space (two and three bytes), the apostrophe and a blank.
inline const char* const kThousandsSeparators[] = {",", ".", "", "\xC2\xA0", "\xE2\x80\xAF",
                                                   "'", " "};

// The separator pair a byte picks, equal pairs included.
inline RegionalNumberFormat FormatFromByte(unsigned char b) {
  constexpr unsigned nd = sizeof kDecimalSeparators / sizeof *kDecimalSeparators;
  constexpr unsigned nt = sizeof kThousandsSeparators / sizeof *kThousandsSeparators;
  RegionalNumberFormat f;
  f.decimalSeparator = kDecimalSeparators[b % nd];
  const char* t = kThousandsSeparators[(b / nd) % nt];
  f.thousandsSeparator = *t ? std::string(t) : std::string(1, '\0');
  return f;
}

[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "property broken: %s\n", what.c_str());
  std::abort();
}

// Printable form of bytes for the failure message.
inline std::string Shown(const std::string& bytes) {
  std::string out;
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace sagitor::fuzz

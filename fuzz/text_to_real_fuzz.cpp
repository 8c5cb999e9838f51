// TextToReal on any bytes under any separator pair. The first byte picks the pair, the
// rest is the text. Every expectation is worked out here, independently of core/:
// - the result is a finite value, or EConvertError whose message is the text exactly as
//   given in double quotes followed by " is an invalid float", or EOverflow with
//   "Floating point overflow"; nothing else escapes, nothing crashes;
// - the separators, blanks and length are checked with string operations and the number
//   form with a regular expression: the text is accepted exactly when its body matches,
//   except that the number at the start of the body overflows before anything left over
//   is looked at;
// - the value is held against the C library's strtold, which rounds the exact decimal
//   once. TextToReal rounds once too where its steps are exact: the digits make an
//   integer below 2^64 (exact in the 64-bit significand) and the power of ten is at most
//   10^27 (5^27 < 2^64, so every product of its chain is exact); there the two agree bit
//   for bit. Elsewhere every digit step beyond 2^64 rounds at most twice (times ten,
//   plus the digit) and every product of a power's chain beyond 10^27 once, each by at
//   most 2^-64 relatively, and the value must lie within that bound;
// - EOverflow exactly when the power of ten itself is beyond the range (more than 9862
//   of them: 10^4930, then at most 10^4932) or the value is clearly beyond it; either is
//   allowed where the bound above cannot tell.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "core/errors.h"
#include "core/float_env.h"
#include "core/number_text.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace sagitor;

enum class Kind { Value, Invalid, Overflow };

struct Outcome {
  Kind kind;
  Real value = 0;
};

Outcome Run(const std::string& text, const RegionalNumberFormat& format) {
  try {
    return {Kind::Value, TextToReal(text, format)};
  } catch (const EConvertError& e) {
    if (e.Message() != "\"" + text + "\" is an invalid float")
      fuzz::Fail("message " + fuzz::Shown(e.Message()) + " for " + fuzz::Shown(text));
    return {Kind::Invalid};
  } catch (const EOverflow& e) {
    if (e.Message() != "Floating point overflow") fuzz::Fail("overflow message " + e.Message());
    return {Kind::Overflow};
  }
  // Any other exception escapes and ends the run as a crash.
}

// The separators, the blanks at both ends and the length: false when they make the text
// invalid, else the body left for the number form, with the decimal separator read as a
// full stop.
bool Body(std::string text, const RegionalNumberFormat& f, std::string& body) {
  const std::string& d = f.decimalSeparator;
  const std::string& t = f.thousandsSeparator;
  const bool noThousands = t.empty() || t == std::string(1, '\0');
  if (t != d && !noThousands && text.find(t) != std::string::npos) return false;
  if (d != "." && text.find('.') != std::string::npos) return false;
  if (d != ".") {
    const std::size_t p = text.find(d);
    if (p != std::string::npos) text.replace(p, d.size(), ".");
  }
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  body = text.substr(b, e - b);
  std::size_t characters = 0;
  for (char c : body)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  return characters <= 255;
}

// The number at the start of a body: sign, all its mantissa digits, and the power of ten
// they are scaled by, value = digits * 10^powers.
struct Number {
  bool negative = false;
  std::string digits;
  long long powers = 0;  // saturated far beyond any range that matters
  bool wholeBody = false;
};

bool LeadingNumber(const std::string& body, Number& number) {
  static const std::regex form("([+-]?)([0-9]*)(?:\\.([0-9]*))?(?:([eE])([+-]?)([0-9]+))?");
  std::smatch m;
  if (!std::regex_search(body, m, form, std::regex_constants::match_continuous)) return false;
  number.negative = m.str(1) == "-";
  number.digits = m.str(2) + m.str(3);
  if (number.digits.empty()) return false;
  long long exponent = 0;
  for (char c : m.str(6)) exponent = std::min(exponent * 10 + (c - '0'), 1000000000000LL);
  if (m.str(5) == "-") exponent = -exponent;
  number.powers = exponent - static_cast<long long>(m.str(3).size());
  number.wholeBody = static_cast<std::size_t>(m.length(0)) == body.size();
  return true;
}

// The digits as an integer below 2^64 (the accumulation never rounds).
bool ExactDigits(const std::string& digits) {
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return true;
  const std::string significant = digits.substr(first);
  return significant.size() < 20 ||
         (significant.size() == 20 && significant <= "18446744073709551615");
}

long double StrToLd(const std::string& s) { return std::strtold(s.c_str(), nullptr); }

// The largest extended value divided by 10^4932, rounded once.
long double MaxOver10To4932() {
  static const long double value = [] {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.30Le", LDBL_MAX);
    std::string s = buf;
    return StrToLd(s.substr(0, s.find('e')));
  }();
  return value;
}

bool SameBits(Real a, Real b) { return std::memcmp(&a, &b, 10) == 0; }

void CheckValue(const Number& number, Real got, const std::string& text) {
  if (!std::isfinite(got)) fuzz::Fail("a value that is not finite from " + fuzz::Shown(text));
  const std::string decimal =
      (number.negative ? "-" : "") + number.digits + "E" + std::to_string(number.powers);
  const long double want = StrToLd(decimal);
  if (number.digits.find_first_not_of('0') == std::string::npos ||
      (ExactDigits(number.digits) && std::llabs(number.powers) <= 27)) {
    if (!SameBits(got, want)) fuzz::Fail("not the value rounded once: " + fuzz::Shown(text));
    return;
  }
  if (std::signbit(got) != std::signbit(want)) fuzz::Fail("the sign differs: " + fuzz::Shown(text));
  if (std::isinf(want)) return;  // just beyond the range; the caller allowed both
  const long double roundings = 2.0L * static_cast<long double>(number.digits.size()) +
                                static_cast<long double>(std::llabs(number.powers)) + 6;
  const long double bound = roundings * 0x1p-64L * std::fabs(want) + LDBL_TRUE_MIN;
  if (std::fabs(got - want) > bound) fuzz::Fail("too far from the value: " + fuzz::Shown(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 400) return 0;
  InitFloatEnvironment();
  const RegionalNumberFormat format = fuzz::FormatFromByte(data[0]);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const Outcome got = Run(text, format);

  std::string body;
  Number number;
  if (!Body(text, format, body) || !LeadingNumber(body, number)) {
    if (got.kind != Kind::Invalid) fuzz::Fail("accepted " + fuzz::Shown(text));
    return 0;
  }

  // Whether the number overflows: surely, surely not, or either within the bound.
  bool mustOverflow = false, mayOverflow = false;
  const bool zero = number.digits.find_first_not_of('0') == std::string::npos;
  if (std::llabs(number.powers) > 9862) {
    mustOverflow = true;
  } else if (number.powers > 0 && !zero) {
    const long double ratio =
        StrToLd(number.digits + "E" + std::to_string(number.powers - 4932)) / MaxOver10To4932();
    const long double bound = (2.0L * static_cast<long double>(number.digits.size()) +
                               static_cast<long double>(number.powers) + 8) *
                              0x1p-64L;
    mustOverflow = ratio > 1 + bound;
    mayOverflow = ratio >= 1 - bound;
  }

  if (mustOverflow) {
    if (got.kind != Kind::Overflow) fuzz::Fail("no overflow from " + fuzz::Shown(text));
    return 0;
  }
  if (got.kind == Kind::Overflow) {
    if (!mayOverflow) fuzz::Fail("overflow from " + fuzz::Shown(text));
    return 0;
  }
  if (!number.wholeBody) {
    if (got.kind != Kind::Invalid) fuzz::Fail("accepted " + fuzz::Shown(text));
    return 0;
  }
  if (got.kind != Kind::Value) fuzz::Fail("rejected " + fuzz::Shown(text));
  CheckValue(number, got.value, text);
  return 0;
}

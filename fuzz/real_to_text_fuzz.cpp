// RealToText on any double, then TextToReal on its text. The first byte picks the
// decimal separator, the next eight are the double's bits. Properties, each worked out
// here independently of core/:
// - NaN gives "Nan", the infinities "+Inf" and "-Inf", both zeros "0";
// - the digits are one of the two neighbours of the value among the numbers of fifteen
//   significant digits (found from snprintf "%.14Le", the exact value rounded once): the
//   upper one when the value reaches the half-way point after RealToText's upward
//   correction (the part still to write is raised by the factor 1 + eps, eps =
//   2.2204460493E-16, and a half rounds upwards); from 1E15 on the digits come from a
//   chain of rounded divisions by ten, so near the half-way point either neighbour
//   passes, as for any value within what such chains can move (3 parts in 10^17);
// - a value within eps (below 1: within 10 * eps) under the power of ten 10^k just above
//   it is written as if it had a leading digit 0 at the place of 10^k, so rounded at
//   fourteen digits: it is written as 10^k;
// - the layout: fixed notation when the exponent of the first digit is at least -5 and
//   less than the number of mantissa digits (16 when rounding carried into a new first
//   digit, that is for a power of ten reached from below outside the band just named,
//   15 otherwise), else exponent notation, trailing zeros and a bare separator dropped;
// - the text reads back with TextToReal under the same decimal separator, and the value
//   read, stored into a double, prints as the same text again. This is the round trip
//   that holds: fifteen significant digits cannot tell every pair of doubles apart, so
//   value -> text -> value is not the identity, but text -> value -> text is.
//   Three texts are exceptions, each made by the way the digits are formed:
//   * values from 1.797693134862315E308 up to the largest double round to
//     1.79769313486232E308, which lies beyond the double range, so storing it overflows;
//   * values just below 1E15 (999999999999999.5 to 1E15) round up into the guard digit;
//     their 16-digit mantissa keeps fixed notation, 1000000000000000, while 1E15 itself
//     has a 15-digit mantissa and is written 1E15. The same number, in the other layout;
//   * just below a power of ten under 1, the text 9.99999999999998E-14 (0.0999999999999998,
//     0.00999999999999998, ...) reads back as a double that prints as the power itself,
//     1E-13 (0.1, 0.01, ...): the fraction is scaled up by repeated rounded products and
//     raised by the factor 1 + eps before it is rounded, and right below a power of ten
//     that lifts the last digit over. A step of one unit in the last digit, upwards.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/float_env.h"
#include "core/number_text.h"
#include "fuzz/fuzz_support.h"

namespace {

using sagitor::Real;

long double StrToLd(const std::string& s) { return std::strtold(s.c_str(), nullptr); }

// Fifteen significant digits S and the exponent q of the first: S[0].S[1..] * 10^q.
struct Digits15 {
  std::string s;
  int q;
};

long double Value(const Digits15& d) {
  return StrToLd(d.s.substr(0, 1) + "." + d.s.substr(1) + "E" + std::to_string(d.q));
}

// One unit more or less in the fifteenth digit.
Digits15 Step(Digits15 d, int direction) {
  int i = 14;
  if (direction > 0) {
    while (i >= 0 && d.s[static_cast<std::size_t>(i)] == '9')
      d.s[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) return {"1" + std::string(14, '0'), d.q + 1};
  } else {
    while (d.s[static_cast<std::size_t>(i)] == '0') d.s[static_cast<std::size_t>(i--)] = '9';
    --d.s[static_cast<std::size_t>(i)];
    if (d.s[0] == '0') return {std::string(15, '9'), d.q - 1};
    return d;
  }
  ++d.s[static_cast<std::size_t>(i)];
  return d;
}

bool IsPowerOfTen(const Digits15& d) { return d.s == "1" + std::string(14, '0'); }

// The text of digits d with `mantissaDigits` in the mantissa: fixed notation when the
// exponent is at least -5 and below mantissaDigits, exponent notation otherwise, without
// trailing zeros after the separator or a separator with nothing after it.
std::string Layout(const Digits15& d, int mantissaDigits, bool negative, const std::string& sep) {
  std::string digits = d.s;
  digits.erase(digits.find_last_not_of('0') + 1);
  const int e = d.q;
  std::string text = negative ? "-" : "";
  if (e >= -5 && e < mantissaDigits) {
    if (e >= 0) {
      const auto whole = static_cast<std::size_t>(e + 1);
      std::string integer = digits.substr(0, whole);
      integer.resize(whole, '0');
      text += integer;
      if (digits.size() > whole) text += sep + digits.substr(whole);
    } else {
      text += "0" + sep + std::string(static_cast<std::size_t>(-e - 1), '0') + digits;
    }
  } else {
    text += digits.substr(0, 1);
    if (digits.size() > 1) text += sep + digits.substr(1);
    text += "E" + std::string(e < 0 ? "-" : "") + std::to_string(e < 0 ? -e : e);
  }
  return text;
}

// Every text RealToText may write for a non-zero finite value.
std::vector<std::string> AllowedTexts(double value, const std::string& sep) {
  constexpr long double eps = 2.2204460493E-16L;
  constexpr long double chain = 3E-17L;  // what rounded chains of tens can move, at most
  const bool negative = std::signbit(value);
  const long double x = std::fabs(static_cast<long double>(value));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14Le", x);
  const std::string c = buf;
  const Digits15 nearest{c.substr(0, 1) + c.substr(2, 14), std::atoi(c.c_str() + 17)};

  // The two neighbours on the grid of fifteen digits around the value, and which of
  // them is written: the upper one when the value, raised by the correction, reaches
  // the half-way point. The raise is eps times the part still to write: the whole value
  // below 1, its fraction from 1 on, nothing from 1E15 on (those digits are cut from the
  // chain of divisions, a half rounding upwards). Within what the chains can move, both.
  const Digits15 lower = Value(nearest) <= x ? nearest : Step(nearest, -1);
  const Digits15 upper = Step(lower, +1);
  const long double half = (Value(lower) + Value(upper)) / 2;
  const long double raise = x >= 1E15L ? 0 : (x < 1 ? x : x - std::floor(x)) * eps;
  std::vector<Digits15> candidates;
  if (x + raise >= half - chain * x) candidates.push_back(upper);
  if (x + raise < half + chain * x) candidates.push_back(lower);

  std::vector<std::string> texts;
  for (int k : {nearest.q, nearest.q + 1}) {
    const Digits15 power{"1" + std::string(14, '0'), k};
    const long double band = k >= 0 ? eps : 10 * eps;
    const long double p = Value(power);
    if (x < p && x >= p * (1 - band + chain)) return {Layout(power, 15, negative, sep)};
    if (x < p && x >= p * (1 - band - chain)) texts.push_back(Layout(power, 15, negative, sep));
  }
  for (const Digits15& d : candidates) {
    const long double p = Value(d);
    const long double band = d.q >= 0 ? eps : 10 * eps;
    // A power of ten reached from below outside the band carries into the guard digit.
    if (IsPowerOfTen(d) && x < p && x < p * (1 - band + chain))
      texts.push_back(Layout(d, 16, negative, sep));
    if (!IsPowerOfTen(d) || x >= p || x >= p * (1 - band - chain))
      texts.push_back(Layout(d, 15, negative, sep));
  }
  return texts;
}

// The significant digits of a text RealToText wrote: no sign, separator, exponent or
// leading and trailing zeros.
std::string SignificantDigits(std::string_view text) {
  std::string digits;
  for (char c : text.substr(0, text.find('E')))
    if (c >= '0' && c <= '9') digits.push_back(c);
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return "";
  digits.erase(0, first);
  digits.erase(digits.find_last_not_of('0') + 1);
  return digits;
}

// 99...98 printed again as the power of ten just above it.
bool StepsUpToPowerOfTen(const std::string& text, const std::string& again, Real textValue,
                         Real againValue) {
  const std::string digits = SignificantDigits(text);
  return digits.size() >= 2 && digits.find_first_not_of('9') == digits.size() - 1 &&
         digits.back() == '8' && SignificantDigits(again) == "1" &&
         std::fabs(againValue) > std::fabs(textValue) && std::fabs(textValue) < 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sagitor;
  if (size != 9) return 0;
  InitFloatEnvironment();
  RegionalNumberFormat format;
  format.decimalSeparator = fuzz::kDecimalSeparators[data[0] % 4];
  format.thousandsSeparator = std::string(1, '\0');
  double value;
  std::memcpy(&value, data + 1, sizeof value);

  const std::string text = RealToText(value, format.decimalSeparator);
  if (std::isnan(value)) {
    if (text != "Nan") fuzz::Fail("NaN gives " + text);
    return 0;
  }
  if (std::isinf(value)) {
    if (text != (value > 0 ? "+Inf" : "-Inf")) fuzz::Fail("infinity gives " + text);
    return 0;
  }
  if (value == 0) {
    if (text != "0") fuzz::Fail("zero gives " + fuzz::Shown(text));
  } else {
    bool allowed = false;
    for (const std::string& t : AllowedTexts(value, format.decimalSeparator))
      allowed = allowed || t == text;
    if (!allowed) fuzz::Fail("digits or layout not allowed: " + fuzz::Shown(text));
  }

  Real back;
  try {
    back = TextToReal(text, format);
  } catch (const Exception& e) {
    fuzz::Fail(fuzz::Shown(text) + " does not read back: " + e.Message());
  }
  if (std::fabs(back) > DBL_MAX) {
    const std::string largest = "1" + format.decimalSeparator + "79769313486232E308";
    if (text != largest && text != "-" + largest)
      fuzz::Fail(fuzz::Shown(text) + " reads back beyond the double range");
    return 0;
  }
  const std::string again = RealToText(ToDouble(back), format.decimalSeparator);
  const std::string sign = std::signbit(value) ? "-" : "";
  if (again == text || (text == sign + "1000000000000000" && again == sign + "1E15")) return 0;
  if (StepsUpToPowerOfTen(text, again, back, TextToReal(again, format))) return 0;
  fuzz::Fail(fuzz::Shown(text) + " prints again as " + fuzz::Shown(again));
  return 0;
}

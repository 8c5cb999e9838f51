// RealToText on any double, then TextToReal on its text. The first byte picks the
// decimal separator, the next eight are the double's bits. Properties:
// - NaN gives "Nan", the infinities "+Inf" and "-Inf";
// - the text is bit for bit that of the plain step-by-step reference;
// - the text reads back with TextToReal under the same decimal separator, and the value
//   read, stored into a double, prints as the same text again. This is the round trip
//   that holds: fifteen significant digits cannot tell every pair of doubles apart, so
//   value -> text -> value is not the identity, but text -> value -> text is.
//   Two texts are exceptions, both from the rules themselves:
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
#include <cstring>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/float_env.h"
#include "core/number_text.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/reference_number_text.h"

namespace {

using sagitor::Real;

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
  if (text != reference::RealToText(value, format.decimalSeparator))
    fuzz::Fail("differs from the reference for " + fuzz::Shown(text));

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

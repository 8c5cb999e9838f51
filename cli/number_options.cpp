/*
 * Turns option texts into numbers under the command's number format, and turns each conversion
 * Exception into a UsageError that names the option. OptionReal does the conversion. The other
 * functions call it, check the double range through InDoubleRange, and OptionNonNegative and
 * OptionPositive then keep the extended value and check its sign.
 */
#include "cli/number_options.h"

#include "cli/command.h"
#include "core/errors.h"

namespace sagitor::calc {

void AddDecimalPointOption(CLI::App& command, std::string& decimalPoint) {
  command
      .add_option("--decimal-point", decimalPoint,
                  "decimal separator of the numbers read and written, in place of LC_NUMERIC's")
      ->check(CLI::IsMember({".", ","}).description(""))
      ->type_name(".|,");
}

RegionalNumberFormat NumberFormatFor(const std::string& decimalPoint,
                                     const RegionalNumberFormat& regional) {
  // Each separator pairs with the other mark as thousands separator; the IsMember check leaves
  // only the empty default for any other value, and that means the regional format.
  if (decimalPoint == ".") return {".", ","};
  if (decimalPoint == ",") return {",", "."};
  return regional;
}

Real OptionReal(std::string_view option, const std::string& text,
                const RegionalNumberFormat& format) {
  try {
    return TextToReal(text, format);
  } catch (const Exception& e) {
    throw UsageError(std::string(option), e.Message());
  }
}

namespace {

// The value rounded to a double; UsageError beyond the double range.
double InDoubleRange(std::string_view option, Real value) {
  try {
    return ToDouble(value);
  } catch (const Exception& e) {
    throw UsageError(std::string(option), e.Message());
  }
}

}  // namespace

double OptionDouble(std::string_view option, const std::string& text,
                    const RegionalNumberFormat& format) {
  return InDoubleRange(option, OptionReal(option, text, format));
}

Real OptionNonNegative(std::string_view option, const std::string& text,
                       const RegionalNumberFormat& format) {
  // Kept extended, as converted, once it is known to fit a double.
  const Real value = OptionReal(option, text, format);
  InDoubleRange(option, value);
  // The range check runs first, so a huge negative value is refused as beyond the double range,
  // not as negative.
  if (value < 0) throw UsageError(std::string(option), "\"" + text + "\" is negative");
  return value;
}

Real OptionPositive(std::string_view option, const std::string& text,
                    const RegionalNumberFormat& format) {
  const Real value = OptionReal(option, text, format);
  InDoubleRange(option, value);
  // The negated comparison refuses 0 and also any value for which every comparison is false, such
  // as a NaN.
  if (!(value > 0)) throw UsageError(std::string(option), "\"" + text + "\" is not above 0");
  return value;
}

}  // namespace sagitor::calc

// TextToReal on any bytes under any separator pair. The first byte picks the pair, the
// rest is the text. Properties:
// - the result is a finite value, or EConvertError whose message is the text exactly as
//   given in double quotes followed by " is an invalid float", or EOverflow with
//   "Floating point overflow"; nothing else escapes, nothing crashes;
// - the text is accepted exactly when it has the form the steps describe (checked here
//   independently with a regular expression), except that an overflow may come first;
// - the value and the error are bit for bit those of the plain step-by-step reference.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <regex>
#include <string>

#include "core/errors.h"
#include "core/float_env.h"
#include "core/number_text.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/reference_number_text.h"

namespace {

using namespace sagitor;

enum class Kind { Value, Invalid, Overflow };

struct Outcome {
  Kind kind;
  Real value = 0;
};

template <typename Convert>
Outcome Run(Convert convert, const std::string& text, const RegionalNumberFormat& format) {
  try {
    return {Kind::Value, convert(text, format)};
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

// Steps 1 to 6 of the conversion, written as string operations and one pattern.
bool HasNumberForm(std::string text, const RegionalNumberFormat& f) {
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
  text = text.substr(b, e - b);
  std::size_t characters = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  if (characters > 255) return false;
  static const std::regex form("[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?");
  return std::regex_match(text, form);
}

bool SameBits(Real a, Real b) { return std::memcmp(&a, &b, 10) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 400) return 0;
  InitFloatEnvironment();
  const RegionalNumberFormat format = fuzz::FormatFromByte(data[0]);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  const Outcome got = Run([](auto& t, auto& f) { return TextToReal(t, f); }, text, format);
  const Outcome want =
      Run([](auto& t, auto& f) { return reference::TextToReal(t, f); }, text, format);
  if (got.kind != want.kind || (got.kind == Kind::Value && !SameBits(got.value, want.value)))
    fuzz::Fail("differs from the reference on " + fuzz::Shown(text));
  if (got.kind == Kind::Value && !std::isfinite(got.value))
    fuzz::Fail("a value that is not finite from " + fuzz::Shown(text));
  const bool form = HasNumberForm(text, format);
  if (got.kind == Kind::Value && !form) fuzz::Fail("accepted " + fuzz::Shown(text));
  if (got.kind == Kind::Invalid && form) fuzz::Fail("rejected " + fuzz::Shown(text));
  return 0;
}

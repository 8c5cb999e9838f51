/*
 * Tests conversion of text to an extended-precision number and of a double back to text, under a
 * stop or a comma as decimal separator. Each ReadCase gives the expected outcome for both formats,
 * and ExpectRead checks one outcome: an exact value, a negative zero, or the exception type with
 * its exact message. TenTimesOver rebuilds the powers of ten by repeated rounded products, so that
 * large and small exponents can be compared for exact equality. The RealToText cases fix the
 * digits, the switch to exponent form, the special values and the separator written.
 */
#include "core/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/errors.h"

namespace sagitor {
namespace {

// The first string is the decimal separator and the second the grouping symbol, so the two formats
// swap roles.
const RegionalNumberFormat kStop{".", ","};
const RegionalNumberFormat kComma{",", "."};

// Value compares exactly; NegativeZero also checks the sign, since -0 equals 0; Invalid expects
// EConvertError and Overflow expects EOverflow.
enum class Kind { Value, NegativeZero, Invalid, Overflow };

// 10^j as the conversion forms it: 1.0 multiplied by 10, j times over, each product
// rounded to 80 bits (from 10^28 on that is not the nearest value to 10^j).
long double TenTimesOver(int j) {
  long double p = 1.0L;
  for (int i = 0; i < j; ++i) p = p * 10;
  return p;
}

// The expected outcome of one text under each format; a value is read only when its kind is Value.
struct ReadCase {
  const char* name;
  std::string text;
  Kind stop;
  long double stopValue;
  Kind comma;
  long double commaValue;
};

void ExpectRead(const std::string& text, const RegionalNumberFormat& f, Kind kind,
                long double expected, const char* name) {
  // Each case runs once per format, so the trace names the separator to tell the two runs apart.
  SCOPED_TRACE(std::string(name) + " under decimal '" + f.decimalSeparator + "'");
  switch (kind) {
    case Kind::Value:
      EXPECT_EQ(TextToReal(text, f), expected);
      break;
    // EXPECT_EQ alone cannot tell -0 from +0, so the sign bit is checked separately.
    case Kind::NegativeZero: {
      const long double v = TextToReal(text, f);
      EXPECT_EQ(v, 0.0L);
      EXPECT_TRUE(std::signbit(v));
      break;
    }
    case Kind::Invalid:
      // A returned value is itself a failure; the message must quote the text exactly as passed,
      // blanks included.
      try {
        TextToReal(text, f);
        ADD_FAILURE() << "accepted";
      } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "\"" + text + "\" is an invalid float");
      }
      break;
    case Kind::Overflow:
      try {
        TextToReal(text, f);
        ADD_FAILURE() << "accepted";
      } catch (const EOverflow& e) {
        EXPECT_EQ(e.Message(), "Floating point overflow");
      }
      break;
  }
}

TEST(TextToReal, UnderBothSeparatorSettings) {
  constexpr Kind V = Kind::Value, I = Kind::Invalid, O = Kind::Overflow, Z = Kind::NegativeZero;
  // 255 characters are accepted, while the 256-character cases below are invalid whatever they
  // hold, even text that would otherwise overflow.
  const std::string digits255 = std::string(254, '1') + "2";
  // The grouping symbol is never accepted, so "1,000" reads as 1 under the comma format. The
  // 255-digit value is taken from the conversion itself: that case checks only acceptance and that
  // both formats agree.
  const ReadCase cases[] = {
      {"plain", "12.5", V, 12.5L, I, 0},
      {"comma", "12,5", I, 0, V, 12.5L},
      {"blanks around", " 12.5 ", V, 12.5L, I, 0},
      {"tab after", "12.5\t", V, 12.5L, I, 0},
      {"comma with blanks", " 12,5 ", I, 0, V, 12.5L},
      {"plus", "+3", V, 3, V, 3},
      {"leading zeros", "007", V, 7, V, 7},
      {"no integer digits", ".5", V, 0.5L, I, 0},
      {"no integer digits comma", ",5", I, 0, V, 0.5L},
      {"no fraction digits", "5.", V, 5, I, 0},
      {"minus fraction", "-.5", V, -0.5L, I, 0},
      {"exp", "1e3", V, 1000, V, 1000},
      {"Exp", "1E3", V, 1000, V, 1000},
      {"Exp plus", "1E+3", V, 1000, V, 1000},
      {"exp minus", "2.5E-3", V, 25.0L / 10000.0L, I, 0},
      {"exp minus comma", "2,5E-3", I, 0, V, 25.0L / 10000.0L},
      {"one point zero", "1.000", V, 1, I, 0},
      {"one comma zero", "1,000", I, 0, V, 1},
      {"grouped", "1,000.5", I, 0, I, 0},
      {"two points", "1.2.3", I, 0, I, 0},
      {"inner blank", "1 000", I, 0, I, 0},
      {"E without digits", "1E", I, 0, I, 0},
      {"E sign without digits", "1E+", I, 0, I, 0},
      {"no mantissa", "E3", I, 0, I, 0},
      {"fractional exponent", "1E3.5", I, 0, I, 0},
      {"empty", "", I, 0, I, 0},
      {"lone stop", ".", I, 0, I, 0},
      {"lone plus", "+", I, 0, I, 0},
      {"lone minus", "-", I, 0, I, 0},
      {"hex", "0x10", I, 0, I, 0},
      {"Inf", "Inf", I, 0, I, 0},
      {"NaN", "NaN", I, 0, I, 0},
      {"no-break space stays", "\u00A05", I, 0, I, 0},
      {"negative zero", "-0", Z, 0, Z, 0},
      {"beyond double", "1E400", V, TenTimesOver(400), V, TenTimesOver(400)},
      {"underflow to zero", "1E-9862", V, 0, V, 0},
      {"beyond extended", "1E5000", O, 0, O, 0},
      {"overflow before trailing text", "1E5000x", O, 0, O, 0},
      {"power of ten overflows", "1E-9863", O, 0, O, 0},
      {"zero times huge power", "0E9863", O, 0, O, 0},
      {"saturated exponent", "1E99999999999999999999", O, 0, O, 0},
      {"255 digits", digits255, V, TextToReal(digits255, kStop), V, TextToReal(digits255, kStop)},
      {"256 characters", "1" + std::string(255, '0'), I, 0, I, 0},
      {"256 characters overflowing", "1E5000" + std::string(250, 'x'), I, 0, I, 0},
  };
  // Every text is read under both formats.
  for (const auto& c : cases) {
    ExpectRead(c.text, kStop, c.stop, c.stopValue, c.name);
    ExpectRead(c.text, kComma, c.comma, c.commaValue, c.name);
  }
}

TEST(TextToReal, FormsTheValueByRepeatedPowersOfTen) {
  // 10^4930 is a chain of 4930 rounded products, not the nearest value to 1E4930;
  // dividing by it shows the chain's rounding.
  EXPECT_EQ(TextToReal("1E4930", kStop), TenTimesOver(4930));
  // A negative exponent divides by the positive power rather than multiplying by a negative one.
  EXPECT_EQ(TextToReal("1E-400", kStop), 1.0L / TenTimesOver(400));
  EXPECT_EQ(TextToReal("0.1", kStop), 1.0L / 10.0L);
  // Expected as the integer 123456 over 10, the exponent 2 less the three fraction digits.
  EXPECT_EQ(TextToReal("123.456e2", kStop), 123456.0L / 10.0L);
  EXPECT_EQ(TextToReal("5e-1", kStop), 0.5L);
  // 10^4933 itself overflows, whatever it multiplies or divides: zero too.
  EXPECT_THROW(TextToReal("0E-9863", kStop), EOverflow);
  // -9862 is the last exponent accepted with a zero mantissa; one more throws, as the line above
  // shows.
  EXPECT_EQ(TextToReal("0E-9862", kStop), 0.0L);
  // 1E-400 is representable in the extended format and only becomes zero as a double.
  EXPECT_GT(TextToReal("1E-400", kStop), 0.0L);
  // Converting to double flushes the value to zero.
  EXPECT_EQ(static_cast<double>(TextToReal("1E-400", kStop)), 0.0);
  // PowerOfTen is that chain: every power the text "1E<j>" reads as, up to the largest.
  for (long long j = 0; j <= kMaxPowerOfTen; ++j)
    ASSERT_EQ(PowerOfTen(j), TextToReal("1E" + std::to_string(j), kStop)) << j;
  EXPECT_THROW(PowerOfTen(kMaxPowerOfTen + 1), EOverflow);
}

TEST(TextToReal, MessageQuotesTheTextAsPassed) {
  try {
    // The comma is no decimal under the stop format, and the message keeps the blanks around the
    // text.
    TextToReal(" 12,5 ", kStop);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "\" 12,5 \" is an invalid float");
  }
  try {
    TextToReal("", kStop);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "\"\" is an invalid float");
  }
}

TEST(TextToReal, MultiByteSeparatorsMatchWholeCharacters) {
  // The UTF-8 no-break space is two bytes, so a match has to take both.
  const std::string nbsp = "\xC2\xA0";
  const RegionalNumberFormat czech{",", nbsp};
  EXPECT_EQ(TextToReal("12,5", czech), 12.5L);
  // A multi-byte grouping symbol is rejected just as a comma is.
  ExpectRead("1" + nbsp + "000", czech, Kind::Invalid, 0, "grouped with no-break space");
  // A lone byte of the separator is not the separator.
  ExpectRead("1\xC2", czech, Kind::Invalid, 0, "half a separator");
  // An empty grouping symbol (character 0) rejects nothing by itself.
  const RegionalNumberFormat none{".", std::string(1, '\0')};
  EXPECT_EQ(TextToReal("2.5", none), 2.5L);
  // A decimal separator that is not ASCII is replaced once.
  const RegionalNumberFormat arabic{"\xD9\xAB", "\xD9\xAC"};
  // The literal must encode to the separator's bytes, which holds where the execution character
  // set is UTF-8.
  EXPECT_EQ(TextToReal("2\u066B5", arabic), 2.5L);
  // Only one decimal separator is allowed, so a second one makes the text invalid.
  ExpectRead("2\u066B5\u066B", arabic, Kind::Invalid, 0, "second decimal separator");
}

// A double and the exact text expected with a stop as decimal separator.
struct WriteCase {
  double value;
  const char* text;
};

TEST(RealToText, Examples) {
  // At most 15 significant digits, trailing zeros dropped, negative zero written as "0". Plain
  // notation runs from 1E-5 to below 1E15; the form is chosen before rounding, so
  // 999999999999999.8 rounds up to a sixteen-digit plain "1000000000000000".
  const WriteCase cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-1, "-1"},
      {0.5, "0.5"},
      {-0.5, "-0.5"},
      {100, "100"},
      {250, "250"},
      {12.5, "12.5"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {22.0 / 7, "3.14285714285714"},
      {1.4142135623730951, "1.4142135623731"},
      {123456789012345.0, "123456789012345"},
      {123456789012345.6, "123456789012346"},
      {1e15, "1E15"},
      {999999999999999.8, "1000000000000000"},
      {9999999999999998.0, "1E16"},
      {1234567890123456.8, "1.23456789012346E15"},
      {0.00001, "0.00001"},
      {0.000015, "0.000015"},
      {0.0000123456789012345678, "0.0000123456789012346"},
      {0.000001, "1E-6"},
      {0.0000015, "1.5E-6"},
      {1.7976931348623157E308, "1.79769313486232E308"},
      {2.2250738585072014E-308, "2.2250738585072E-308"},
      {4.9406564584124654E-324, "4.94065645841247E-324"},
      // Where the digits differ from a plain rounding to 15 significant digits.
      {0.9056162349075894, "0.90561623490759"},
      {0.0999999999999999, "0.1"},
      // Results the geometry produces.
      {3.4481879299133333, "3.44818792991333"},
      {2279017295168587.5, "2.27901729516859E15"},
      {-2162065643894696.5, "-2.1620656438947E15"},
      {720688547964899.4, "720688547964899"},
      {31250.005, "31250.005"},
      {-50, "-50"},
  };
  for (const auto& c : cases) EXPECT_EQ(RealToText(c.value, "."), c.text) << c.value;
}

TEST(RealToText, SpecialValuesAndSeparator) {
  // These spellings are fixed and take no separator.
  EXPECT_EQ(RealToText(std::nan(""), "."), "Nan");
  EXPECT_EQ(RealToText(HUGE_VAL, "."), "+Inf");
  EXPECT_EQ(RealToText(-HUGE_VAL, "."), "-Inf");
  EXPECT_EQ(RealToText(12.5, ","), "12,5");
  EXPECT_EQ(RealToText(0.0000015, ","), "1,5E-6");
  EXPECT_EQ(RealToText(0.00001, ","), "0,00001");
  EXPECT_EQ(RealToText(1e15, ","), "1E15");
  // A multi-byte separator replaces the point whole in the output.
  EXPECT_EQ(RealToText(-1234.5, "\xD9\xAB"), "-1234\u066B5");
}

}  // namespace
}  // namespace sagitor

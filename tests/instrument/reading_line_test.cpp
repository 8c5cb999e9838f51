// The reading in a line, the splitting of a stream into lines, and the settings as a
// user types them.
#include "instrument/reading_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/number_text.h"
#include "instrument/instrument_error.h"
#include "instrument/serial_settings.h"

namespace sagitor::instrument {
namespace {

// One row of the table: the line, the decimal point the reader is set to, and what NumberInLine
// must give. `value` and `unit` are checked only when `number` holds text.
struct LineCase {
  const char* name;
  std::string line;
  char decimalPoint;
  std::optional<std::string> number;  // nothing: no reading
  double value;
  Unit unit;
};

// Indicator framings, noise, and the lines whose last number is not safe to take.
const LineCase kLines[] = {
    {"SignedWithZeros", "+000.347", '.', "0.347", 0.347, Unit::None},
    {"HeaderThenValue", "01A+00000.347", '.', "0.347", 0.347, Unit::None},
    {"PaddedWithMillimetres", "  0.347 mm", '.', "0.347", 0.347, Unit::Millimetre},
    {"NegativeInches", "-0.0137 in", '.', "-0.0137", -0.0137, Unit::Inch},
    {"UnitJoinedAnyCase", "0.347MM", '.', "0.347", 0.347, Unit::Millimetre},
    {"UnitInch", "-0.0137 Inch", '.', "-0.0137", -0.0137, Unit::Inch},
    {"WordThatIsNoUnit", "0.347 min", '.', "0.347", 0.347, Unit::None},
    {"TrailingZerosKept", "+012.3400", '.', "12.3400", 12.34, Unit::None},
    {"SignApartFromDigits", "-    0.347", '.', "-0.347", -0.347, Unit::None},
    {"NegativeZeroIsZero", "-000.000", '.', "0.000", 0.0, Unit::None},
    {"PointFirst", "-.5", '.', "-0.5", -0.5, Unit::None},
    {"PointLast", "5.", '.', "5", 5.0, Unit::None},
    {"LastNumberCounts", "T=21.5 0.347 mm", '.', "0.347", 0.347, Unit::Millimetre},
    {"UnitOfAnEarlierNumber", "0.347 mm 2", '.', "2", 2.0, Unit::None},
    {"DecimalComma", "  0,347 mm", ',', "0.347", 0.347, Unit::Millimetre},
    {"DecimalCommaHeader", "01A-00000,347", ',', "-0.347", -0.347, Unit::None},
    {"Exponent", "+3.47000E-01", '.', "3.47000E-1", 0.347, Unit::None},
    {"HeaderLetterE", "01E-00000.347", '.', "-0.347", -0.347, Unit::None},
    {"SignedAfterComma", "01,+000.347", '.', "0.347", 0.347, Unit::None},
    {"NoNumber", "ERR", '.', std::nullopt, 0, Unit::None},
    {"OnlySigns", "+-.", '.', std::nullopt, 0, Unit::None},
    {"ThousandsGroup", "1,234.5", '.', std::nullopt, 0, Unit::None},
    {"PointUnderComma", "0.347", ',', std::nullopt, 0, Unit::None},
    {"GroupUnderComma", "12.345,6", ',', std::nullopt, 0, Unit::None},
    {"TwoPoints", "1.2.3", '.', std::nullopt, 0, Unit::None},
    {"BeyondDouble", "1E400", '.', std::nullopt, 0, Unit::None},
    {"TooManyDigits", std::string(300, '7'), '.', std::nullopt, 0, Unit::None},
};

class NumberInLineTest : public ::testing::TestWithParam<LineCase> {};

// The ASSERT stops the test when the presence of a reading differs, so the dereferences below
// never touch an empty optional. The number text is compared as normalized, so "+012.3400" must
// give "12.3400" with its trailing zeros.
TEST_P(NumberInLineTest, ReadsTheLastNumber) {
  const LineCase& c = GetParam();
  const std::optional<LineNumber> n = NumberInLine(c.line, c.decimalPoint);
  ASSERT_EQ(n.has_value(), c.number.has_value()) << "line \"" << c.line << "\"";
  if (!n) return;
  EXPECT_EQ(n->number, *c.number);
  // The doubles are compared with ==, not within a tolerance, so the reader's conversion must give
  // the same double the compiler gives for the literal.
  EXPECT_EQ(n->value, c.value);
  EXPECT_EQ(n->unit, c.unit);
}

// Each instance is named after its row, so row names must be unique and made only of letters,
// digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Lines, NumberInLineTest, ::testing::ValuesIn(kLines),
                         [](const auto& p) { return std::string(p.param.name); });

// The number shown in the user's format reads back as the reading's value.
TEST(NumberInLineTest, ShownInTheRegionalFormat) {
  // The third pair uses the Arabic decimal and thousands separators, each several bytes in UTF-8,
  // so formatting and reading back cannot assume a one-byte separator.
  const RegionalNumberFormat formats[] = {{".", ","}, {",", "."}, {"\u066B", "\u066C"}};
  for (const char* line : {"+000.347", "-0.0137 in", "+3.47000E-01", "12", "-.5"}) {
    const std::optional<LineNumber> n = NumberInLine(line, '.');
    ASSERT_TRUE(n.has_value()) << line;
    for (const RegionalNumberFormat& format : formats) {
      // Only the decimal separator of the normalized text is swapped: "-0.0137" with "," gives
      // "-0,0137", and an exponent keeps its "E", as the checks below show.
      const std::string text = InRegionalFormat(n->number, format.decimalSeparator);
      EXPECT_EQ(ToDouble(TextToReal(text, format)), n->value) << line << " as " << text;
    }
  }
  EXPECT_EQ(InRegionalFormat("-0.0137", ","), "-0,0137");
  EXPECT_EQ(InRegionalFormat("1.5E-3", ","), "1,5E-3");
}

// Feeds `pieces` in turn and records each line handed out.
std::vector<std::string> Split(LineSplitter& splitter, const std::vector<std::string>& pieces) {
  std::vector<std::string> lines;
  for (const std::string& piece : pieces)
    splitter.Feed(piece, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

TEST(LineSplitterTest, HoldsNoLineOverTheLimit) {
  LineSplitter splitter(8);
  // 8 bytes is a line; 9 is dropped whole, also when it arrives in pieces, and the line
  // after it is read.
  EXPECT_EQ(Split(splitter, {"12345678\r", "1234", "56789", "0\r\n", "0.5\n"}),
            (std::vector<std::string>{"12345678", "0.5"}));
  EXPECT_EQ(splitter.LongLines(), 1u);
  // A device that never ends its line: nothing held, one long line counted.
  for (int i = 0; i < 1000; ++i) Split(splitter, {std::string(1000, '7')});
  EXPECT_FALSE(splitter.DropPartial());
  EXPECT_EQ(splitter.LongLines(), 2u);
}

struct EscapeCase {
  const char* name;
  const char* text;
  std::string bytes;
};

// A hex escape takes one or two digits: "\\x5" is 0x05, and "\\x0D0" is a carriage return followed
// by "0". The strings with a NUL are built from a pointer and a length, because a plain literal
// would end at the NUL.
const EscapeCase kEscapes[] = {
    {"Plain", "?", "?"},
    {"CarriageReturn", "?\\r", "?\r"},
    {"AllEscapes", "\\r\\n\\t\\\\", "\r\n\t\\"},
    {"Hex", "\\x1B\\x5", std::string("\x1b\x05", 2)},
    {"HexStopsAtTwoDigits", "\\x0D0", "\r0"},
    {"HexZero", "\\x00R", std::string("\0R", 2)},
};

class RequestTextTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(RequestTextTest, ResolvesEscapes) {
  EXPECT_EQ(ParseRequestText(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Escapes, RequestTextTest, ::testing::ValuesIn(kEscapes),
                         [](const auto& p) { return std::string(p.param.name); });

// Each text must throw EInstrumentError with BadSetting: a trailing backslash, an unknown escape,
// "\\x" without a hex digit, and "\\0". Any other exception escapes and fails the test.
TEST(RequestTextTest, RefusesBadEscapes) {
  for (const char* text : {"?\\", "\\q", "\\x", "\\xG1", "\\0"}) {
    try {
      ParseRequestText(text);
      ADD_FAILURE() << text << " was taken";
    } catch (const EInstrumentError& e) {
      EXPECT_EQ(e.Fault(), InstrumentFault::BadSetting) << text;
    }
  }
}

// Letters are taken in either case. "8E1" is not one of the four framings, so it gives nothing.
TEST(SettingsTest, FramingNames) {
  EXPECT_EQ(ParseFraming("8n1"), Framing::EightNoneOne);
  EXPECT_EQ(ParseFraming("7E1"), Framing::SevenEvenOne);
  EXPECT_EQ(ParseFraming("7o1"), Framing::SevenOddOne);
  EXPECT_EQ(ParseFraming("8N2"), Framing::EightNoneTwo);
  EXPECT_EQ(ParseFraming("8E1"), std::nullopt);
  EXPECT_EQ(ParseFraming(""), std::nullopt);
}

TEST(SettingsTest, RefusesWhatNoDeviceTakes) {
  ReaderSettings good;
  EXPECT_NO_THROW(CheckSettings(good));
  // Each copy differs from the default in one field. The interval case also sets a request along
  // with the zero interval. The defaults are checked above to pass, so each throw comes from the
  // changed field.
  ReaderSettings baud, point, interval, length;
  baud.baud = 9601;
  point.decimalPoint = ';';
  interval.request = "?";
  interval.interval = std::chrono::milliseconds(0);
  length.maxLineLength = 0;
  for (const ReaderSettings& s : {baud, point, interval, length}) {
    try {
      CheckSettings(s);
      ADD_FAILURE() << "taken";
    } catch (const EInstrumentError& e) {
      EXPECT_EQ(e.Fault(), InstrumentFault::BadSetting);
    }
  }
}

}  // namespace
}  // namespace sagitor::instrument

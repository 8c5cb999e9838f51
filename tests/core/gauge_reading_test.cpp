// The numbers the tool adds to a reading: the inverse reading and the default resolution
// of a reading's text.
#include "core/gauge_reading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/calculations.h"
#include "core/errors.h"

namespace sagitor {
namespace {

const RegionalNumberFormat kPoint{".", ","};
const RegionalNumberFormat kComma{",", "."};

TEST(ReadingForRadius, RoundTripsToTheLastPrintedDigit) {
  // Radius text -> reading -> radius as the window computes it -> text: the same text.
  // Within the gauge's range (q = c / 2s up to 10^4, where GaugeRadius is exact to the 15
  // digits shown).
  const char* const spacings[] = {"50", "25.4", "12.5", "100", "40"};
  const char* const balls[] = {"0", "2", "6.35", "0.5"};
  const char* const radii[] = {"64",    "-66",     "398.25", "1000", "12.7",  "25",
                               "-80.5", "123.456", "0.75E3", "2500", "60.125"};
  int checked = 0;
  for (const char* spacing : spacings)
    for (const char* ball : balls)
      for (MeasurementType type : {MeasurementType::External, MeasurementType::Internal})
        for (const char* radius : radii) {
          const GaugeData gauge = ConvertGaugeData(spacing, ball, kPoint);
          const double r = ToDouble(TextToReal(radius, kPoint));
          double s = 0;
          try {
            s = ReadingForRadius(gauge.spacing, gauge.ballDiameter, r, type, ".");
          } catch (const ENoReading&) {
            // Only where the ball-centre circle is shorter than half the spacing.
            const double rc = r + (type == MeasurementType::External ? 1 : -1) *
                                      static_cast<double>(gauge.ballDiameter) / 2;
            EXPECT_LT(std::fabs(rc), gauge.spacing / 2) << spacing << " " << ball << " " << radius;
            continue;
          }
          const std::string trace = std::string("spacing ") + spacing + " ball " + ball +
                                    " radius " + radius +
                                    (type == MeasurementType::External ? " external" : " internal");
          const double back = GaugeRadius(gauge.spacing, gauge.ballDiameter, s, type);
          EXPECT_EQ(RealToText(back, "."), RealToText(r, ".")) << trace;
          // The sagitta, not the displacement beyond the half circle.
          EXPECT_LE(std::fabs(s), gauge.spacing / 2) << trace;
          // Through the reading's own 15-digit text the radius comes back as near as those
          // digits tell: R is about c^2 / 8s, so it carries the text's relative rounding.
          const std::string text = RealToText(s, ".");
          const auto fromText = GaugeRadiusFromTexts(spacing, ball, text, type, kPoint);
          ASSERT_TRUE(fromText.has_value());
          const double rounding = 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(s))) - 14);
          EXPECT_LE(std::fabs(fromText->radius - r),
                    std::fabs(r) * (rounding / std::fabs(s)) * 1.01 + 1e-12 * std::fabs(r))
              << trace << " reading " << text;
          ++checked;
        }
  EXPECT_GT(checked, 300);
}

TEST(ReadingForRadius, NoReadingNamesBothNumbers) {
  try {
    ReadingForRadius(50, 2, 10, MeasurementType::External, ",");
    FAIL();
  } catch (const ENoReading& e) {
    EXPECT_EQ(e.Message(),
              "No reading: the ball centres lie on a circle of radius 11, less than half the "
              "probe spacing, 25");
  }
  try {
    ReadingForRadius(25.5, 1, 13, MeasurementType::Internal, ",");
    FAIL();
  } catch (const ENoReading& e) {
    EXPECT_EQ(e.Message(),
              "No reading: the ball centres lie on a circle of radius 12,5, less than half the "
              "probe spacing, 12,75");
  }
  EXPECT_THROW(ReadingForRadius(0, 2, 10, MeasurementType::External, "."), ENoReading);
  // A half circle exactly: the plunger at the centre's height, reading half the spacing.
  EXPECT_EQ(ReadingForRadius(20, 0, 10, MeasurementType::External, "."), 10);
}

TEST(DefaultResolution, HalfAUnitOfTheLastWrittenDigit) {
  struct Case {
    const char* text;
    const RegionalNumberFormat* format;
    const char* expected;
  };
  const Case cases[] = {
      {"0.347", &kPoint, "0.0005"}, {"5", &kPoint, "0.5"},          {"5.", &kPoint, "0.5"},
      {"-0.25", &kPoint, "0.005"},  {" 0.10 ", &kPoint, "0.005"},   {"1.5E-3", &kPoint, "0.00005"},
      {"1e3", &kPoint, "500"},      {"2.5e+2", &kPoint, "5"},       {"0,347", &kComma, "0.0005"},
      {".5", &kPoint, "0.05"},      {"12E-400", &kPoint, "5E-401"},
  };
  for (const Case& c : cases) {
    const Real u = DefaultResolution(c.text, *c.format);
    if (std::string(c.expected) == "5E-401") {
      EXPECT_NEAR(static_cast<double>(u / 1e-401L), 5, 1e-12) << c.text;
      continue;
    }
    EXPECT_EQ(RealToText(static_cast<double>(u), "."), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace sagitor

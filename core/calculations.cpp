// The panels' calculations, step for step in the order the window runs them.
#include "core/calculations.h"

#include "core/circle.h"
#include "core/gauge_reading.h"

namespace sagitor {

bool IsScreenedDisplacement(std::string_view text) {
  // The test is on raw bytes, so " 0" or "0,0" pass the screen and reach the conversion.
  return text.empty() || text == "0" || text == "0.";
}

GaugeData ConvertGaugeData(std::string_view spacingText, std::string_view ballDiameterText,
                           const RegionalNumberFormat& format) {
  // The ball diameter is converted first, so its error wins over the spacing's.
  GaugeData gauge;
  // When both texts are bad, the ball diameter's exception is the one raised.
  gauge.ballDiameter = TextToReal(ballDiameterText, format);
  // The spacing is rounded to a double at once, while the ball diameter stays extended.
  gauge.spacing = ToDouble(TextToReal(spacingText, format));
  return gauge;
}

std::optional<GaugeReading> ReadGauge(const GaugeData& gauge, std::string_view displacementText,
                                      MeasurementType type, const RegionalNumberFormat& format) {
  // The screen runs before any conversion, so "" or "0" return nullopt instead of raising.
  if (IsScreenedDisplacement(displacementText)) return std::nullopt;
  GaugeReading reading;
  reading.spacing = gauge.spacing;
  reading.ballDiameter = gauge.ballDiameter;
  reading.displacement = ToDouble(TextToReal(displacementText, format));
  reading.radius = GaugeRadius(gauge.spacing, gauge.ballDiameter, reading.displacement, type);
  return reading;
}

std::optional<GaugeReading> GaugeRadiusFromTexts(std::string_view spacingText,
                                                 std::string_view ballDiameterText,
                                                 std::string_view displacementText,
                                                 MeasurementType type,
                                                 const RegionalNumberFormat& format) {
  // Spacing and ball diameter before the screen: their errors win over its message.
  const GaugeData gauge = ConvertGaugeData(spacingText, ballDiameterText, format);
  return ReadGauge(gauge, displacementText, type, format);
}

std::string ReadingUncertaintyTooltip(const GaugeReading& reading, MeasurementType type,
                                      std::string_view displacementText,
                                      const RegionalNumberFormat& format,
                                      UncertaintyChecker& checker) {
  Statements statements;
  // Only the displacement is uncertain, read to the resolution of its own text.
  statements.resolution = DefaultResolution(displacementText, format);
  const double readings[] = {reading.displacement};
  const Model model = RadiusModel({GaugeSize::Spacing, reading.spacing, reading.ballDiameter, 0},
                                  type, readings, statements);
  // The coverage factor is fixed at 2 for the tooltip.
  const StatedUncertainty stated = checker.Check(model, 2, format.decimalSeparator);
  return UncertaintyTooltip(stated, statements.resolution, format.decimalSeparator);
}

std::optional<CircleResult> CircleFromTexts(const std::array<std::string_view, 6>& texts,
                                            const RegionalNumberFormat& format) {
  std::array<double, 6> v{};
  // All six texts are converted before the circle is computed, so the first bad text raises the
  // error.
  for (std::size_t i = 0; i < texts.size(); ++i) v[i] = ToDouble(TextToReal(texts[i], format));
  const std::optional<ThreePointCircle> circle =
      CircleFrom3Points(v[0], v[1], v[2], v[3], v[4], v[5]);
  if (!circle) return std::nullopt;
  // Only the radius needs rounding; the centre already comes back as doubles.
  return CircleResult{ToDouble(circle->radius), circle->x0, circle->y0};
}

std::string ErrorSentence(std::string_view message) {
  std::string sentence(message);
  // "Bad value" becomes "Bad value."; an empty message stays empty.
  if (!sentence.empty() && sentence.back() != '.') sentence += '.';
  return sentence;
}

}  // namespace sagitor

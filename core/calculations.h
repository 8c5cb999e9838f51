// The calculations of the window's two panels on the texts of their boxes. The window
// and sagitor-calc both call these, so they give the same numbers, the same texts and
// the same errors for the same input.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/float_env.h"
#include "core/gauge_radius.h"
#include "core/number_text.h"
#include "core/uncertainty_statement.h"

namespace sagitor {

// What the window tells when the displacement screen stops a text.
inline constexpr const char* kDisplacementMessage = "Gauge displacement must be a non-zero number.";

// The displacement screen: the texts "", "0" and "0." never reach the conversion. The
// comparison is byte for byte: no trimming, no regard to the decimal separator.
bool IsScreenedDisplacement(std::string_view text);

// Probe spacing and ball diameter as the gauge-reading panel converts them: the ball
// diameter first, kept extended; then the spacing, held as a double.
struct GaugeData {
  double spacing = 0;
  Real ballDiameter = 0;
};
GaugeData ConvertGaugeData(std::string_view spacingText, std::string_view ballDiameterText,
                           const RegionalNumberFormat& format);

// One reading of the gauge: spacing and displacement as doubles, the ball diameter as
// converted, and the radius they give.
struct GaugeReading {
  double spacing = 0;
  Real ballDiameter = 0;
  double displacement = 0;
  double radius = 0;
};

// The radius for one displacement text on a converted gauge, or nullopt when the
// displacement screen stops the text (the caller tells kDisplacementMessage). Raises
// what TextToReal and GaugeRadius raise.
std::optional<GaugeReading> ReadGauge(const GaugeData& gauge, std::string_view displacementText,
                                      MeasurementType type, const RegionalNumberFormat& format);

// The whole Calculate of the gauge-reading panel: ConvertGaugeData, then ReadGauge.
std::optional<GaugeReading> GaugeRadiusFromTexts(std::string_view spacingText,
                                                 std::string_view ballDiameterText,
                                                 std::string_view displacementText,
                                                 MeasurementType type,
                                                 const RegionalNumberFormat& format);

// The uncertainty of a reading's radius as the window's radius box tells it in its
// tooltip (UncertaintyTooltip): the displacement read to half a unit of the last digit
// of its text (rectangular), nothing else uncertain, k = 2, the first-order result
// checked by the Monte Carlo propagation through `checker`. Raises what the evaluation
// raises.
std::string ReadingUncertaintyTooltip(const GaugeReading& reading, MeasurementType type,
                                      std::string_view displacementText,
                                      const RegionalNumberFormat& format,
                                      UncertaintyChecker& checker);

// The three-point panel's result: the radius as a double and the centre.
struct CircleResult {
  double radius = 0;
  double x0 = 0;
  double y0 = 0;
};

// The Calculate of the three-point panel on the texts X1, Y1, X2, Y2, X3, Y3: all six
// converted (the first bad text decides the error), then the circle computed; nullopt
// when the points give no circle (see CircleFrom3Points).
std::optional<CircleResult> CircleFromTexts(const std::array<std::string_view, 6>& texts,
                                            const RegionalNumberFormat& format);

// The first line of the error box for an error's message: the message with a full stop
// at its end, unless it is empty or ends in one already.
std::string ErrorSentence(std::string_view message);

}  // namespace sagitor

// sagitor-calc circle: the circle through three points, as the three-point panel
// computes it.
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/output.h"
#include "cli/straight_points.h"
#include "core/calculations.h"
#include "core/errors.h"
#include "core/gauge_reading.h"

namespace sagitor::calc {
namespace {

// Told when the three points give no circle.
constexpr const char* kNoCircleMessage =
    "The three points lie on one straight line: no circle passes through them";

class CircleCommand final : public Command {
 public:
  CLI::App* AddTo(CLI::App& app) override {
    CLI::App* command = app.add_subcommand(
        "circle",
        "Radius, centre X and centre Y of the circle through three points, as the "
        "three-point panel shows them; points that give no circle, or lie on a straight "
        "line within the precision of their digits, are told on standard error.");
    command->add_option("coordinates", coordinates_, "X1 Y1 X2 Y2 X3 Y3")->expected(6)->required();
    AddOutputOptions(*command, output_);
    command->footer("Example: sagitor-calc circle -- -10 20 0 15 10 20");
    return command;
  }

  int Run(const RegionalNumberFormat& format) override {
    Output out(output_);
    const std::vector<std::string>& t = coordinates_;
    std::optional<CircleResult> circle;
    try {
      circle = CircleFromTexts({t[0], t[1], t[2], t[3], t[4], t[5]}, format);
    } catch (const Exception& e) {
      Report("", e.Message());
      return kFailed;
    }
    out.Header({"radius", "x0", "y0"});
    // The window shows -50 where no circle passes, a number a real circle can have too:
    // the tool says so instead and leaves the result line empty. So it does for points
    // whose digits cannot tell a circle from a straight line.
    const char* refused = !circle            ? kNoCircleMessage
                          : Straight(format) ? kStraightThreePointsMessage
                                             : nullptr;
    if (refused != nullptr) {
      Report("", refused);
      out.EmptyRow(3);
      return out.Finish(kFailed);
    }
    const std::string_view sep = format.decimalSeparator;
    out.Row({RealToText(circle->radius, sep), RealToText(circle->x0, sep),
             RealToText(circle->y0, sep)});
    return out.Finish(kSuccess);
  }

 private:
  // Whether the points lie on a straight line within the finest digits of their X and
  // of their Y texts (they converted, so they are numbers).
  bool Straight(const RegionalNumberFormat& format) const {
    std::array<FitPoint, 3> points;
    std::array<long long, 2> finest{std::numeric_limits<long long>::max(),
                                    std::numeric_limits<long long>::max()};
    for (std::size_t i = 0; i < 3; ++i) {
      points[i] = {ToDouble(TextToReal(coordinates_[2 * i], format)),
                   ToDouble(TextToReal(coordinates_[2 * i + 1], format))};
      for (std::size_t axis = 0; axis < 2; ++axis)
        finest[axis] =
            std::min(finest[axis], LastDigitExponent(coordinates_[2 * i + axis], format));
    }
    return StraightWithinDigits(points, finest);
  }

  std::vector<std::string> coordinates_;
  OutputOptions output_;
};

}  // namespace

std::unique_ptr<Command> MakeCircleCommand() { return std::make_unique<CircleCommand>(); }

}  // namespace sagitor::calc

#include "cli/gauge_options.h"

#include <vector>

#include "cli/command.h"
#include "cli/number_options.h"

namespace sagitor::calc {

namespace {

struct SizeName {
  GaugeSize kind;
  const char* option;
  const char* find;  // the value of --find
  const char* column;
  const char* words;
};

constexpr SizeName kSizes[] = {
    {GaugeSize::Spacing, "--spacing", "spacing", "spacing", "spacing"},
    {GaugeSize::LegCircle, "--leg-circle", "leg-circle", "leg_circle", "leg circle radius"},
    {GaugeSize::LegSpacing, "--leg-spacing", "leg-spacing", "leg_spacing", "leg spacing"},
};

const SizeName& NameOf(GaugeSize kind) {
  for (const SizeName& s : kSizes)
    if (s.kind == kind) return s;
  return kSizes[0];
}

}  // namespace

std::string_view SizeOption(GaugeSize kind) { return NameOf(kind).option; }
std::string_view SizeColumn(GaugeSize kind) { return NameOf(kind).column; }
std::string_view SizeWords(GaugeSize kind) { return NameOf(kind).words; }

Gauge GaugeOptions::ToGauge(const RegionalNumberFormat& format) const {
  Gauge gauge;
  gauge.kind = GaugeSize::Spacing;
  const std::string* size = nullptr;
  if (withSize) {
    // Exactly one size: a gauge is a linear gauge or a three-leg one, never both.
    const std::string* texts[] = {&spacing, &legCircle, &legSpacing};
    std::vector<std::string_view> given;
    for (std::size_t i = 0; i < std::size(kSizes); ++i) {
      // Given, even as "" (which is no number), or filled in before.
      const bool givenHere = sizeOptions[i] != nullptr && sizeOptions[i]->count() > 0;
      if (!givenHere && texts[i]->empty()) continue;
      given.push_back(kSizes[i].option);
      gauge.kind = kSizes[i].kind;
      size = texts[i];
    }
    if (given.empty())
      throw UsageError("--spacing, --leg-circle, --leg-spacing",
                       "The gauge's size is missing: give the probe spacing C of a linear gauge, "
                       "or the leg circle's radius A or the leg spacing L of a three-leg "
                       "spherometer");
    if (given.size() > 1) {
      std::string names;
      for (std::string_view name : given) names += (names.empty() ? "" : ", ") + std::string(name);
      throw UsageError(names, "A gauge has one size: give only one of them");
    }
  } else {
    for (const SizeName& s : kSizes)
      if (find == s.find) gauge.kind = s.kind;
  }
  gauge.ball = OptionReal("--ball", ball, format);
  if (size != nullptr) gauge.size = OptionDouble(SizeOption(gauge.kind), *size, format);
  if (!zero.empty()) gauge.zero = OptionDouble("--zero", zero, format);
  return gauge;
}

void AddGaugeOptions(CLI::App& command, GaugeOptions& options, bool withSize) {
  options.withSize = withSize;
  if (withSize) {
    options.sizeOptions[0] =
        command
            .add_option("--spacing", options.spacing,
                        "probe spacing C of a linear gauge (one of C, A and L is required)")
            ->type_name("C");
    options.sizeOptions[1] =
        command
            .add_option("--leg-circle", options.legCircle,
                        "radius A of the circle through a three-leg spherometer's leg balls")
            ->type_name("A");
    options.sizeOptions[2] =
        command
            .add_option("--leg-spacing", options.legSpacing,
                        "distance L between two legs of a three-leg spherometer (A = L / sqrt 3)")
            ->type_name("L");
  } else {
    command
        .add_option("--find", options.find,
                    "the size to find: the probe spacing C of a linear gauge (default), or the "
                    "leg circle's radius A or the leg spacing L of a three-leg spherometer")
        ->check(CLI::IsMember({"spacing", "leg-circle", "leg-spacing"}).description(""))
        ->type_name("spacing|leg-circle|leg-spacing");
  }
  command.add_option("--ball", options.ball, "probe ball diameter D")->required()->type_name("D");
  command.add_flag("--internal", options.internal,
                   "concave surface: the ball radius is added (default: external, convex)");
  command
      .add_option("--zero", options.zero,
                  "the reading on a flat, subtracted from every reading (default 0)")
      ->type_name("S0");
}

}  // namespace sagitor::calc

// The rule between the first-order and the Monte Carlo statement, the memory of checked
// models, and the texts that state the result.
#include "core/uncertainty_statement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/coverage.h"
#include "core/number_text.h"

namespace sagitor {

namespace {

// The bytes of a value, for the memory's key. An extended value has 10 bytes of its own;
// the rest of its storage is padding whose contents are undefined.
template <typename T>
void AppendBytes(std::string& key, const T& value) {
  constexpr std::size_t size = std::is_same_v<T, Real> ? 10 : sizeof(T);
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  key.append(bytes, size);
}

std::string KeyOf(const Model& m, Real k) {
  std::string key;
  key.reserve(64 + 32 * m.components.size());
  AppendBytes(key, static_cast<int>(m.measurand));
  AppendBytes(key, static_cast<int>(m.kind));
  AppendBytes(key, static_cast<int>(m.type));
  AppendBytes(key, m.size);
  AppendBytes(key, m.masterRadius);
  AppendBytes(key, m.ball);
  AppendBytes(key, m.displacement);
  AppendBytes(key, k);
  for (const Component& c : m.components) {
    AppendBytes(key, static_cast<int>(c.input));
    AppendBytes(key, static_cast<int>(c.source));
    AppendBytes(key, static_cast<int>(c.distribution));
    AppendBytes(key, c.u);
    AppendBytes(key, c.dof);
  }
  return key;
}

const char* MeasurandName(Measurand m) { return m == Measurand::Radius ? "radius" : "size"; }

}  // namespace

StatedUncertainty StateUncertainty(const CheckedUncertainty& checked) {
  const FirstOrderResult& first = checked.firstOrder;
  const MonteCarloResult& mc = checked.monteCarlo;
  const Validation& v = checked.validation;
  StatedUncertainty s;
  s.measurand = first.measurand;
  s.estimate = first.estimate;
  s.k = first.k;
  s.coverage = mc.coverage;
  s.firstOrderU = first.u;
  s.firstOrderExpanded = first.expanded;
  s.below = v.below;
  s.above = v.above;
  s.converged = mc.converged;
  s.trials = mc.trials;
  // The Monte Carlo interval within y +- U, up to the tolerance of u.
  const Real reach = static_cast<Real>(first.expanded) + v.tolerance;
  const bool within = v.below <= reach && v.above <= reach;
  s.firstOrder = v.uAgrees && within;
  if (s.firstOrder) {
    s.u = first.u;
    s.expanded = first.expanded;
    return s;
  }
  s.uFromMonteCarlo = mc.u.has_value();
  s.u = mc.u ? *mc.u : first.u;
  s.expanded = std::max(v.below, v.above);  // infinite for an infinite end
  return s;
}

StatedUncertainty UncertaintyChecker::Check(const Model& model, Real k,
                                            std::string_view decimalSeparator) {
  std::string key = KeyOf(model, k);
  if (const auto found = memory_.find(key); found != memory_.end()) return found->second;
  const StatedUncertainty stated = StateUncertainty(CheckFirstOrder(model, k, decimalSeparator));
  if (memory_.size() >= capacity_) memory_.clear();
  memory_.emplace(std::move(key), stated);
  return stated;
}

std::string IntervalInWords(const StatedUncertainty& stated, std::string_view sep,
                            std::string_view named) {
  const std::string name = named.empty() ? MeasurandName(stated.measurand) : std::string(named);
  const std::string beyond =
      stated.measurand == Measurand::Radius ? "a flat surface" : "readings that give no " + name;
  // A distance widened outwards to two significant digits: rounded up where the end lies
  // on its own side of the value, towards zero where it lies beyond it.
  const auto end = [&](double d, const char* side, const char* other) {
    return d >= 0 ? RealToText(RoundedUp(d), sep) + " " + side
                  : RealToText(RoundedDown(-d), sep) + " " + other;
  };
  std::string low = std::isinf(stated.below) ? beyond : end(stated.below, "below", "above");
  std::string high = std::isinf(stated.above) ? beyond : end(stated.above, "above", "below");
  // Each end named against the value once: "from 11000 below the radius to 29000 above
  // it".
  if (!std::isinf(stated.below))
    low += " the " + name;
  else if (!std::isinf(stated.above))
    high += " the " + name;
  if (!std::isinf(stated.below) && !std::isinf(stated.above)) high += " it";
  return "from " + low + " to " + high;
}

std::string UncertaintyTooltip(const StatedUncertainty& stated, Real resolution,
                               std::string_view sep) {
  const auto text = [&](double x) { return RealToText(x, sep); };
  const std::string k = text(static_cast<double>(stated.k));
  const std::string name = MeasurandName(stated.measurand);
  std::string tip = "U = " + UncertaintyText(stated.expanded, sep) + " (k = " + k + "): ";
  if (stated.firstOrder) {
    tip += "expanded uncertainty of the " + name +
           ", U = k·u with standard uncertainty u = " + UncertaintyText(stated.u, sep);
  } else {
    tip += "by a Monte Carlo propagation the " + CoveragePercent(stated.coverage, sep) +
           " % interval runs " + IntervalInWords(stated, sep);
    if (stated.uFromMonteCarlo)
      tip += "; standard uncertainty u = " + UncertaintyText(stated.u, sep);
  }
  if (resolution > 0) tip += "; displacement read to ± " + text(static_cast<double>(resolution));
  return tip;
}

std::string CoveragePercent(Real coverage, std::string_view sep) {
  return RealToText(std::nearbyint(static_cast<double>(coverage) * 10000) / 100, sep);
}

std::string UncertaintyText(double value, std::string_view sep) {
  if (std::isinf(value)) return "inf";
  return RealToText(RoundedUp(value), sep);
}

}  // namespace sagitor

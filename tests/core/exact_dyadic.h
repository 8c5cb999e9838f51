// Exact arithmetic on dyadic rationals, m * 2^e with m a signed integer of any size, for
// checking floating-point results against closed forms without any rounding of the
// check's own. Every finite double and extended value is such a number, and sums,
// differences and products of them stay exact.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sagitor::test {

class Dyadic {
 public:
  Dyadic() = default;

  // The exact value of a finite extended (or double) number.
  static Dyadic Of(long double x) {
    Dyadic d;
    if (x == 0) return d;
    d.negative_ = x < 0;
    int e = 0;
    const long double f = std::frexp(std::fabs(x), &e);  // x = f 2^e, f in [0.5, 1)
    const auto m = static_cast<std::uint64_t>(std::ldexp(f, 64));
    d.magnitude_ = {static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(m >> 32)};
    d.exponent_ = e - 64;
    d.Trim();
    return d;
  }

  friend Dyadic operator*(const Dyadic& a, const Dyadic& b) {
    Dyadic d;
    d.magnitude_.assign(a.magnitude_.size() + b.magnitude_.size(), 0);
    for (std::size_t i = 0; i < a.magnitude_.size(); ++i) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < b.magnitude_.size(); ++j) {
        const std::uint64_t t =
            std::uint64_t{a.magnitude_[i]} * b.magnitude_[j] + d.magnitude_[i + j] + carry;
        d.magnitude_[i + j] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
      }
      d.magnitude_[i + b.magnitude_.size()] = static_cast<std::uint32_t>(carry);
    }
    d.negative_ = a.negative_ != b.negative_;
    d.exponent_ = a.exponent_ + b.exponent_;
    d.Trim();
    return d;
  }

  friend Dyadic operator+(const Dyadic& a, const Dyadic& b) {
    Dyadic x = a, y = b;
    Align(x, y);
    Dyadic d;
    d.exponent_ = x.exponent_;
    if (x.negative_ == y.negative_) {
      d.magnitude_ = Add(x.magnitude_, y.magnitude_);
      d.negative_ = x.negative_;
    } else if (CompareMagnitudes(x.magnitude_, y.magnitude_) >= 0) {
      d.magnitude_ = Subtract(x.magnitude_, y.magnitude_);
      d.negative_ = x.negative_;
    } else {
      d.magnitude_ = Subtract(y.magnitude_, x.magnitude_);
      d.negative_ = y.negative_;
    }
    d.Trim();
    return d;
  }

  friend Dyadic operator-(const Dyadic& a, const Dyadic& b) { return a + b.Negated(); }

  Dyadic Negated() const {
    Dyadic d = *this;
    if (!d.magnitude_.empty()) d.negative_ = !d.negative_;
    return d;
  }

  Dyadic Abs() const {
    Dyadic d = *this;
    d.negative_ = false;
    return d;
  }

  // -1, 0 or 1 as a is less than, equal to or greater than b.
  friend int Compare(const Dyadic& a, const Dyadic& b) {
    const Dyadic d = a - b;
    if (d.magnitude_.empty()) return 0;
    return d.negative_ ? -1 : 1;
  }

 private:
  using Digits = std::vector<std::uint32_t>;  // base 2^32, least significant first

  void Trim() {
    while (!magnitude_.empty() && magnitude_.back() == 0) magnitude_.pop_back();
    if (magnitude_.empty()) {
      negative_ = false;
      exponent_ = 0;
    }
  }

  // Brings both to the smaller exponent by shifting the other's digits up.
  static void Align(Dyadic& x, Dyadic& y) {
    if (x.magnitude_.empty()) x.exponent_ = y.exponent_;
    if (y.magnitude_.empty()) y.exponent_ = x.exponent_;
    Dyadic& high = x.exponent_ > y.exponent_ ? x : y;
    const int low = std::min(x.exponent_, y.exponent_);
    const int shift = high.exponent_ - low;
    Digits shifted(static_cast<std::size_t>(shift / 32), 0);
    std::uint32_t carry = 0;
    const int bits = shift % 32;
    for (std::uint32_t digit : high.magnitude_) {
      shifted.push_back(bits == 0 ? digit : (digit << bits) | carry);
      carry = bits == 0 ? 0 : digit >> (32 - bits);
    }
    shifted.push_back(carry);
    high.magnitude_ = shifted;
    high.exponent_ = low;
  }

  static int CompareMagnitudes(Digits a, Digits b) {
    while (!a.empty() && a.back() == 0) a.pop_back();
    while (!b.empty() && b.back() == 0) b.pop_back();
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;)
      if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
  }

  static Digits Add(const Digits& a, const Digits& b) {
    Digits r(std::max(a.size(), b.size()) + 1, 0);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
      const std::uint64_t t = carry + (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0);
      r[i] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    return r;
  }

  // a - b for a >= b.
  static Digits Subtract(const Digits& a, const Digits& b) {
    Digits r(a.size(), 0);
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      std::int64_t t = std::int64_t{a[i]} - (i < b.size() ? b[i] : 0) - borrow;
      borrow = t < 0 ? 1 : 0;
      if (t < 0) t += std::int64_t{1} << 32;
      r[i] = static_cast<std::uint32_t>(t);
    }
    return r;
  }

  bool negative_ = false;
  Digits magnitude_;
  int exponent_ = 0;
};

}  // namespace sagitor::test

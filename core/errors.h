// The program's error kinds. Every failure that reaches the user travels as one of
// these, carrying the exact text the error box shows (without a final full stop).
// Nothing in core/ or store/ catches them; the application's error report does. The
// gauge table's and its file's kinds are in store/errors.h.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace sagitor {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string message_;
};

// A text that is not a number. The message quotes the text exactly as it was given.
class EConvertError : public Exception {
 public:
  explicit EConvertError(const std::string& text)
      : Exception("\"" + text + "\" is an invalid float") {}
};

// Faults of the floating-point arithmetic.
class EExternal : public Exception {
 protected:
  using Exception::Exception;
};

class EInterror : public EExternal {
 protected:
  using EExternal::EExternal;
};

class EMathError : public EExternal {
 protected:
  using EExternal::EExternal;
};

class EDivByZero : public EInterror {
 public:
  EDivByZero() : EInterror("Division by zero") {}
};

class EInvalidOp : public EMathError {
 public:
  EInvalidOp() : EMathError("Invalid floating point operation") {}
};

class EOverflow : public EMathError {
 public:
  EOverflow() : EMathError("Floating point overflow") {}
};

// A surface radius no gauge reading gives: the circle of the ball centres is shorter
// than the gauge's reach, half the probe spacing of a linear gauge or the leg-circle
// radius of a three-leg one (both lengths named, as display texts), or that reach is 0.
class ENoReading : public Exception {
 public:
  ENoReading(const std::string& centreRadius, const std::string& reach,
             std::string_view reachName = "half the probe spacing")
      : Exception("No reading: the ball centres lie on a circle of radius " + centreRadius +
                  ", less than " + std::string(reachName) + ", " + reach),
        centreRadius_(centreRadius),
        reach_(reach) {}
  explicit ENoReading(std::string_view zeroSize = "a probe spacing of 0")
      : Exception("No reading: with " + std::string(zeroSize) +
                  " every reading gives the same radius") {}
  const std::string& CentreRadius() const noexcept { return centreRadius_; }
  const std::string& Reach() const noexcept { return reach_; }

 private:
  std::string centreRadius_, reach_;
};

// A reading that no gauge of any size gives on the master: the displacement must lie
// strictly between 0 and the diameter of the circle of the ball centres. Both numbers
// are named as display texts.
class ENoSpacing : public Exception {
 public:
  ENoSpacing(const std::string& displacement, const std::string& diameter)
      : Exception("No spacing: the displacement " + displacement + " does not lie between 0 and " +
                  diameter + ", the diameter of the circle of the ball centres") {}
};

// Points that no circle fits: fewer than three different points, or all on one line.
class ENoCircle : public Exception {
 public:
  using Exception::Exception;
};

// Points that no sphere fits: fewer than four different points, or all in one plane.
class ENoSphere : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace sagitor

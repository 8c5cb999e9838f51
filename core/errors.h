// The program's error kinds. Every failure that reaches the user travels as one of
// these, carrying the exact text the error box shows (without a final full stop).
// Nothing in core/ or store/ catches them; the application's error report does. The
// gauge table's and its file's kinds are in store/errors.h.
#pragma once

#include <exception>
#include <string>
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
// than half the probe spacing (both named, as display texts), or the spacing is zero.
class ENoReading : public Exception {
 public:
  ENoReading(const std::string& centreRadius, const std::string& halfSpacing)
      : Exception("No reading: the ball centres lie on a circle of radius " + centreRadius +
                  ", less than half the probe spacing, " + halfSpacing) {}
  ENoReading()
      : Exception("No reading: with a probe spacing of 0 every reading gives the same radius") {}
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

// What the store and fault tests share about the store: the outcome of a call as a
// text, and watching the store's system calls: count them, fail one of them with an
// error of the test's choice, or end the process at one as a kill would.
#pragma once

#include <signal.h>

#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "store/errors.h"
#include "store/posix.h"

namespace sagitor::testing {

// "ok", or the error kind and its message, e.g. "EWriteError: Stream write error".
inline std::string Outcome(const std::function<void()>& run) {
  try {
    run();
    return "ok";
  } catch (const EFCreateError& e) {
    return "EFCreateError: " + e.Message();
  } catch (const EFOpenError& e) {
    return "EFOpenError: " + e.Message();
  } catch (const EWriteError& e) {
    return "EWriteError: " + e.Message();
  } catch (const EFlushError& e) {
    return "EFlushError: " + e.Message();
  } catch (const Exception& e) {
    return "Exception: " + e.Message();
  } catch (const std::exception& e) {
    return std::string("std::exception: ") + e.what();
  }
}

inline const std::string kCreateError = "EFCreateError: Unable to create file \"GaugeData.csv\"";
inline const std::string kOpenError = "EFOpenError: Unable to open file \"GaugeData.csv\"";
inline const std::string kWriteError = "EWriteError: Stream write error";
inline const std::string kFlushError =
    "EFlushError: The table was saved to \"GaugeData.csv\", but the disk reported an error: "
    "it may not be kept if the power fails";

// Counts the store's calls from 1 while it is installed and, at call number `at` (0:
// never), either fails it with `error` or, when `error` is 0, ends the process with
// SIGKILL before it is made.
class CallScript : public posix::CallObserver {
 public:
  explicit CallScript(long at = 0, int error = 0) : at_(at), error_(error) {
    previous_ = posix::SetCallObserver(this);
  }
  ~CallScript() override { posix::SetCallObserver(previous_); }
  CallScript(const CallScript&) = delete;
  CallScript& operator=(const CallScript&) = delete;

  int Before(const posix::CallInfo& call) override {
    if (++count_ != at_) return 0;
    hit_ = call.call;
    hitName_ = call.name != nullptr ? call.name : "";
    if (error_ == 0) ::raise(SIGKILL);
    return error_;
  }
  void After(const posix::CallInfo&, long) override {}

  long Count() const { return count_; }
  // The call that was failed, once it was.
  posix::Call Hit() const { return hit_; }
  const std::string& HitName() const { return hitName_; }

 private:
  long at_;
  int error_;
  long count_ = 0;
  posix::Call hit_ = posix::Call::kOpen;
  std::string hitName_;
  posix::CallObserver* previous_ = nullptr;
};

// Fails the first of the store's calls that `match` picks, with `error`, while it is
// installed, or with no error ends the process with SIGKILL before it is made; `match`
// sees every call in order.
class FailFirst : public posix::CallObserver {
 public:
  FailFirst(std::function<bool(const posix::CallInfo&)> match, int error)
      : match_(std::move(match)), error_(error) {
    previous_ = posix::SetCallObserver(this);
  }
  ~FailFirst() override { posix::SetCallObserver(previous_); }
  FailFirst(const FailFirst&) = delete;
  FailFirst& operator=(const FailFirst&) = delete;

  int Before(const posix::CallInfo& call) override {
    if (failed_ || !match_(call)) return 0;
    failed_ = true;
    if (error_ == 0) ::raise(SIGKILL);
    return error_;
  }
  void After(const posix::CallInfo&, long) override {}
  bool Failed() const { return failed_; }

 private:
  std::function<bool(const posix::CallInfo&)> match_;
  int error_;
  bool failed_ = false;
  posix::CallObserver* previous_ = nullptr;
};

// The store's clock moved `seconds` ahead while it is installed.
class ClockAhead : public posix::CallObserver {
 public:
  explicit ClockAhead(std::time_t seconds) : seconds_(seconds) {
    previous_ = posix::SetCallObserver(this);
  }
  ~ClockAhead() override { posix::SetCallObserver(previous_); }
  ClockAhead(const ClockAhead&) = delete;
  ClockAhead& operator=(const ClockAhead&) = delete;

  int Before(const posix::CallInfo&) override { return 0; }
  void After(const posix::CallInfo&, long) override {}
  std::time_t Now(std::time_t real) override { return real + seconds_; }

 private:
  std::time_t seconds_;
  posix::CallObserver* previous_ = nullptr;
};

// How many store calls `run` makes.
inline long CountCalls(const std::function<void()>& run) {
  CallScript count;
  run();
  return count.Count();
}

}  // namespace sagitor::testing

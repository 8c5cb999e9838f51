/*
 * Runs a command live on a digital indicator. Each reading the device sends becomes one result row
 * on the output at once and, with --log, one CSV row appended to a file. ToLiveSettings checks
 * every option text before anything is opened. RunIndicator then checks the log file, blocks the
 * stop signals, opens the reader and the log, and waits with poll on the device and a signalfd
 * together. Live::Take converts each reading to the gauge data's unit, calls the command's
 * IndicatorFunction and writes the row; a failed reading leaves an empty row and a failed status.
 * The run ends after --count readings, after the readings already received when SIGINT or SIGTERM
 * comes, or on an error.
 */
#include "cli/indicator_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <utility>

#include "cli/command.h"
#include "cli/reading_log.h"
#include "core/calculations.h"
#include "core/errors.h"
#include "core/gauge_reading.h"
#include "instrument/indicator_reader.h"
#include "store/gauge_csv.h"

namespace sagitor::calc {

using instrument::EInstrumentError;
using instrument::IndicatorReader;
using instrument::ReaderSettings;
using instrument::Reading;
using instrument::Unit;

// The command is kept so that Wanted, CheckNoneWithout and ToLiveSettings can ask whether an
// option was given. A value given as an empty text cannot be told from one not given by the string
// alone.
void AddIndicatorOptions(CLI::App& command, IndicatorOptions& o) {
  o.command = &command;
  command
      .add_option("--indicator", o.device,
                  "read the readings live from the digital indicator on the serial device "
                  "DEVICE: one result line per reading, at once")
      ->type_name("DEVICE");
  command.add_option("--baud", o.baud, "the indicator's baud rate (default 9600)")->type_name("N");
  command
      .add_option("--framing", o.framing,
                  "the indicator's data bits, parity and stop bits (default 8N1)")
      ->type_name("8N1|7E1|7O1|8N2");
  command
      .add_option("--request", o.request,
                  "send TEXT to an indicator that answers on request (escapes \\r \\n \\t "
                  "\\\\ \\xHH); without it, listen")
      ->type_name("TEXT");
  command.add_option("--interval", o.interval, "milliseconds between requests (default 100)")
      ->type_name("MS");
  command.add_option("--count", o.count, "stop after N readings")->type_name("N");
  command
      .add_option("--log", o.log,
                  "append one CSV row per reading to FILE: the time (UTC), the reading as "
                  "received, its unit and the result; a FILE begun with another header is "
                  "refused")
      ->type_name("FILE");
  command
      .add_option("--units", o.units,
                  "the unit of the gauge data: readings in the other unit are converted")
      ->check(CLI::IsMember({"mm", "in"}).description(""))
      ->type_name("mm|in");
}

// A null command, when the options were never added, means no indicator run.
bool IndicatorOptions::Wanted() const { return command && command->count("--indicator") > 0; }

// The first indicator option given, in the listed order, is the one named in the error.
void IndicatorOptions::CheckNoneWithout() const {
  if (Wanted() || !command) return;
  for (const char* option :
       {"--baud", "--framing", "--request", "--interval", "--count", "--log", "--units"})
    if (command->count(option) > 0)
      throw UsageError(option, "It goes with --indicator, which is not given");
}

std::string ReadingName(std::size_t number) { return "reading " + std::to_string(number); }

namespace {

using Clock = std::chrono::steady_clock;

// A whole number written with digits only, within [low, high].
std::optional<unsigned long long> WholeNumber(const std::string& text, unsigned long long low,
                                              unsigned long long high) {
  // At most 18 digits, so the value fits in unsigned long long and stoull cannot overflow. Signs
  // and blanks fail the digit test, and leading zeros pass: "0096" gives 96.
  if (text.empty() || text.size() > 18) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), IsDigit)) return std::nullopt;
  const unsigned long long value = std::stoull(text);
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The options converted and checked, before anything is opened.
struct LiveSettings {
  ReaderSettings reader;
  std::size_t count = 0;  // 0: no end but a signal or a hang-up
  std::optional<Unit> gaugeUnit;
};

LiveSettings ToLiveSettings(const IndicatorOptions& o) {
  LiveSettings s;
  if (o.device.empty()) throw UsageError("--indicator", "The device name is empty");
  // --request is not listed here; an empty --request is refused further down.
  const std::pair<const char*, const std::string*> texts[] = {
      {"--baud", &o.baud},   {"--framing", &o.framing}, {"--interval", &o.interval},
      {"--count", &o.count}, {"--log", &o.log},
  };
  for (const auto& [option, text] : texts)
    if (o.command && o.command->count(option) > 0 && text->empty())
      throw UsageError(option, "The value is empty");
  if (!o.baud.empty()) {
    const auto rates = instrument::StandardBaudRates();
    // Anything outside StandardBaudRates is refused, and the message lists every standard rate.
    const auto value = WholeNumber(o.baud, 0, UINT_MAX);
    if (!value || std::find(rates.begin(), rates.end(), *value) == rates.end()) {
      std::string names;
      for (unsigned rate : rates) names += (names.empty() ? "" : ", ") + std::to_string(rate);
      throw UsageError("--baud", Quoted(o.baud) + " is not one of the baud rates " + names);
    }
    s.reader.baud = static_cast<unsigned>(*value);
  }
  if (!o.framing.empty()) {
    const auto framing = instrument::ParseFraming(o.framing);
    if (!framing)
      throw UsageError("--framing", Quoted(o.framing) + " is not one of 8N1, 7E1, 7O1, 8N2");
    s.reader.framing = *framing;
  }
  if (o.command) {
    const CLI::Option* point = o.command->get_option_no_throw("--decimal-point");
    // If the command has a --decimal-point option and it is given, its first character becomes the
    // reader's decimal character.
    if (point && point->count() > 0) s.reader.decimalPoint = point->as<std::string>().at(0);
  }
  try {
    if (!o.request.empty()) s.reader.request = instrument::ParseRequestText(o.request);
  } catch (const EInstrumentError& e) {
    throw UsageError("--request", e.Message());
  }
  // Catches a --request given with an empty value, and any text that ParseRequestText turns into
  // no bytes.
  if (o.command && o.command->count("--request") > 0 && s.reader.request.empty())
    throw UsageError("--request", "The request text is empty");
  // The interval only spaces requests, so it is refused when no request is sent.
  if (o.command && o.command->count("--interval") > 0 && o.command->count("--request") == 0)
    throw UsageError("--interval", "Requests are sent only with --request");
  if (!o.interval.empty()) {
    const auto ms = WholeNumber(o.interval, 1, INT_MAX);
    if (!ms)
      throw UsageError("--interval", Quoted(o.interval) +
                                         " is not a whole number of milliseconds from 1 to " +
                                         std::to_string(INT_MAX));
    s.reader.interval = std::chrono::milliseconds(*ms);
  }
  if (!o.count.empty()) {
    // The upper bound is the largest 18-digit number, so any text WholeNumber accepts fits. 0 is
    // refused because a count of 0 means no end.
    const auto count = WholeNumber(o.count, 1, 999999999999999999ULL);
    if (!count)
      throw UsageError("--count", Quoted(o.count) + " is not a whole number of 1 or more");
    s.count = static_cast<std::size_t>(*count);
  }
  if (o.units == "mm") s.gaugeUnit = Unit::Millimetre;
  if (o.units == "in") s.gaugeUnit = Unit::Inch;
  try {
    instrument::CheckSettings(s.reader);
  } catch (const EInstrumentError& e) {
    // The option name is empty because CheckSettings judges the settings together, not one option.
    throw UsageError("", e.Message());
  }
  return s;
}

// SIGINT and SIGTERM, blocked and read from a descriptor the loop watches beside the
// device: no handler runs, so nothing is cut short. A signal the program was started
// with ignored (as "nohup" does) stays ignored. The signals stay blocked to the end: a
// later one waits until the program has finished its output and exited.
class StopSignals {
 public:
  // A signal whose disposition is already SIG_IGN is left out of the set, so it is neither blocked
  // nor watched. If both are ignored the set is empty, and the descriptor never becomes readable.
  StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM}) {
      struct sigaction current {};
      if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
      sigaddset(&set, sig);
    }
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
    // The mask is set before the signalfd is made, so a signal arriving in between stays pending
    // and is seen on fd_ instead of ending the program.
    fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0) throw Exception(std::string("Cannot watch for Ctrl+C: ") + std::strerror(errno));
  }
  ~StopSignals() { ::close(fd_); }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  int Descriptor() const { return fd_; }

 private:
  int fd_ = -1;
};

std::string_view UnitWords(Unit unit) {
  return unit == Unit::Inch ? "inches" : unit == Unit::Millimetre ? "millimetres" : "no unit";
}

// One run of the loop: the readings taken so far and where they go.
class Live {
 public:
  Live(const LiveSettings& settings, const RegionalNumberFormat& format, bool withResolution,
       std::size_t columns, Output& out, Log* log, const std::string& logPath,
       const IndicatorFunction& one)
      : settings_(settings),
        format_(format),
        withResolution_(withResolution),
        columns_(columns),
        out_(out),
        log_(log),
        logPath_(logPath),
        one_(one),
        gaugeUnit_(settings.gaugeUnit) {}

  // Writes and logs one reading. Returns a status when the run is over.
  std::optional<int> Take(const Reading& reading) {
    ++number_;
    // The number is written with the regional decimal separator, so it is converted and logged as
    // a typed reading would be.
    const std::string text = instrument::InRegionalFormat(reading.number, format_.decimalSeparator);
    std::vector<std::string> fields;
    try {
      // Any Exception from the unit step, the conversion or the command's function is reported
      // under the reading's number. The run goes on with an empty row of columns_ fields so the
      // columns stay aligned, and the final status becomes failed.
      ToGaugeUnit(text, reading.unit);
      fields = one_(readings_, number_);
      out_.Row(fields);
    } catch (const Exception& e) {
      Report(ReadingName(number_), e.Message());
      failed_ = true;
      fields.clear();
      out_.EmptyRow(columns_);
    }
    // A failed flush ends the run at once, without logging this reading.
    if (!out_.Flush()) return kFailed;  // told by the output's Finish
    if (log_) {
      // The log row is the UTC time, the reading text and the unit name, then exactly columns_
      // result fields to match the header. Fields are left empty where the reading failed, and any
      // beyond columns_ are dropped.
      std::string row = UtcTime(reading.received);
      for (std::string_view field : {std::string_view(text), UnitName(reading.unit)}) {
        row += ',';
        AppendGaugeFileField(row, field);
      }
      for (std::size_t i = 0; i < columns_; ++i) {
        row += ',';
        if (i < fields.size()) AppendGaugeFileField(row, fields[i]);
      }
      if (!log_->Write(std::move(row))) {
        Report(logPath_, std::strerror(errno));
        return kFailed;
      }
    }
    // With --count 3 the third Take returns the status, which ends RunIndicator even if later
    // readings arrived in the same batch.
    if (settings_.count != 0 && number_ == settings_.count) return Status();
    return std::nullopt;
  }

  int Status() const { return failed_ ? kFailed : kSuccess; }

 private:
  // The reading's text, in the unit the gauge data use, into readings_.
  void ToGaugeUnit(const std::string& text, Unit unit) {
    // Without --units, the first reading that names a unit fixes gaugeUnit_ for the rest of the
    // run. A reading with no unit is taken as it is.
    if (unit != Unit::None && !gaugeUnit_) {  // the first unit named: told, as a guess
      gaugeUnit_ = unit;
      const std::string words(UnitWords(unit));
      Report(ReadingName(number_), "It is in " + words + ": the gauge data are taken to be in " +
                                       words + " too (give --units if they are not)");
    }
    if (unit == Unit::None || unit == *gaugeUnit_) {
      const std::string_view texts[] = {text};
      ConvertReadings(texts, format_, withResolution_, readings_);
      return;
    }
    // Without --units there is nothing to say which of the two units is right, so only this
    // reading fails. The guessed unit stays.
    if (!settings_.gaugeUnit)
      throw Exception("The reading is in " + std::string(UnitWords(unit)) +
                      ", the readings before it in " + std::string(UnitWords(*gaugeUnit_)) +
                      ": give --units to say which unit the gauge data use");
    // ConvertReadings is not used on this path, so its displacement screen is applied here to the
    // text as received.
    if (IsScreenedDisplacement(text)) throw Exception(kDisplacementMessage);
    // 1 in = 25.4 mm exactly: times 254, divided by 10 (or the reverse), each step in
    // extended precision.
    const bool toMillimetres = unit == Unit::Inch;
    const auto convert = [&](Real v) {
      // 0.1 in gives 0.1 × 254 / 10 = 2.54 mm, and 2.54 mm gives 2.54 × 10 / 254 = 0.1 in.
      return toMillimetres ? Div(Mul(v, 254), 10) : Div(Mul(v, 10), 254);
    };
    // Each Take holds one reading: values is replaced, not appended to, and the resolution is
    // scaled the same way.
    readings_.values.assign(1, ToDouble(convert(TextToReal(text, format_))));
    readings_.resolution = withResolution_ ? convert(DefaultResolution(text, format_)) : 0;
  }

  const LiveSettings& settings_;
  const RegionalNumberFormat& format_;
  bool withResolution_;
  std::size_t columns_;
  Output& out_;
  Log* log_;
  const std::string& logPath_;
  const IndicatorFunction& one_;
  std::optional<Unit> gaugeUnit_;
  Readings readings_;
  std::size_t number_ = 0;
  bool failed_ = false;
};

// -1 (wait without end) when no request is due, as when listening. Otherwise it is the
// milliseconds left, rounded up so poll does not wake just before the request is due, and clamped
// to 0 when the request is overdue.
int PollTimeout(const IndicatorReader& reader) {
  const auto due = reader.NextRequestDue();
  if (!due) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

}  // namespace

int RunIndicator(const IndicatorOptions& options, const RegionalNumberFormat& format,
                 bool withResolution, const std::vector<std::string_view>& columns, Output& out,
                 const IndicatorFunction& one) {
  const LiveSettings settings = ToLiveSettings(options);
  std::vector<std::string_view> header = {"time", "reading", "unit"};
  header.insert(header.end(), columns.begin(), columns.end());
  const std::string headerRow = HeaderRow(header);
  LogStart logStart;
  if (!options.log.empty()) {
    // The log is checked before the signals and the device, so a refused log fails the run without
    // opening the indicator.
    logStart = LookAtLog(options.log, headerRow);
    if (logStart.refusal) {
      Report(options.log, *logStart.refusal);
      return kFailed;
    }
  }
  // Set up before the reader is opened, so a Ctrl+C during opening stays pending instead of ending
  // the program.
  StopSignals stop;
  std::unique_ptr<IndicatorReader> reader;
  try {
    reader = std::make_unique<IndicatorReader>(options.device, settings.reader);
  } catch (const EInstrumentError& e) {
    Report("", e.Message());
    return kFailed;
  }
  std::unique_ptr<Log> log;
  if (!options.log.empty()) {
    log = std::make_unique<Log>();
    if (!log->Open(options.log, headerRow, logStart.endsMidLine)) {
      Report(options.log, std::strerror(errno));
      return kFailed;
    }
  }
  // The header row goes out before the first reading, so a reader of the output sees the columns
  // at once.
  if (!out.Flush()) return kFailed;  // the CSV header

  Live live(settings, format, withResolution, columns.size(), out, log.get(), options.log, one);
  pollfd fds[2] = {{reader->Descriptor(), POLLIN, 0}, {stop.Descriptor(), POLLIN, 0}};
  for (;;) {
    // An interrupted wait is simply started again.
    if (::poll(fds, 2, PollTimeout(*reader)) < 0) {
      if (errno == EINTR) continue;
      Report("", std::string("Cannot wait for the indicator: ") + std::strerror(errno));
      return kFailed;
    }
    // The signal is only noted, not read. The readings already waiting are taken first, and then
    // the run ends.
    const bool stopping = fds[1].revents != 0;
    // What the device has (a request due goes out too); at a signal, what came before it.
    try {
      // A zero wait only collects what the device already has, so the loop blocks only in poll.
      for (const Reading& reading : reader->WaitForReadings(std::chrono::milliseconds(0)))
        if (const std::optional<int> status = live.Take(reading)) return *status;
    } catch (const EInstrumentError& e) {
      Report("", e.Message());
      return kFailed;
    }
    if (stopping) return live.Status();
  }
}

}  // namespace sagitor::calc

// The log of live readings: a CSV file that rows are appended to, one per reading, under
// a header written when the file is new.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sagitor::calc {

// "2026-12-16T18:20:00.123Z": the time in UTC with milliseconds.
std::string UtcTime(std::chrono::system_clock::time_point t);

// The log's header as a line, without its line end: the names as CSV fields.
std::string HeaderRow(const std::vector<std::string_view>& header);

// What an existing log file holds, as far as the rows to be appended care.
struct LogStart {
  std::optional<std::string> refusal;  // why its rows would not fit: the run must not start
  bool endsMidLine = false;            // its last byte is no line feed
};

// Looks at the log file `path` before anything is appended: a file that holds rows under
// another header (other columns: another -u or --diameter) is refused. A missing or empty
// file, and one that is not a regular file (a terminal, a pipe), are left to the opening.
// The first line is compared without a CR before its line feed and without a byte order
// mark before it; no more than the header's length and a few bytes are read.
LogStart LookAtLog(const std::string& path, const std::string& headerRow);

// The log file: rows appended, each with one write, so that rows from two programs
// appending to the same file never mix.
class Log {
 public:
  Log() = default;
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // Opens (creates, mode 0666 less the umask) `path` and writes `headerRow` when the
  // file is empty; ends the file's last line first when `endsMidLine`. errno is kept on
  // failure.
  bool Open(const std::string& path, const std::string& headerRow, bool endsMidLine);

  // Appends `row` and its line end; errno is kept on failure.
  bool Write(std::string row);

 private:
  int fd_ = -1;
};

}  // namespace sagitor::calc

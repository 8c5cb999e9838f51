/*
 * Appends the CSV rows of live readings to a log file. LookAtLog runs first on an existing file:
 * it checks that the file's first line equals the header line HeaderRow builds, and it notes
 * whether the last byte is a line feed. Log::Open takes that endsMidLine flag, writes the header
 * only into an empty file, and then each Write appends one row with its line feed. The Log owns
 * its descriptor fd_ and closes it in its destructor. UtcTime formats the time stamps.
 */
#include "cli/reading_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "store/gauge_csv.h"

namespace sagitor::calc {

namespace {

// Reads up to `size` bytes of `fd` from `offset` (fewer at its end); -1 with errno on failure.
ssize_t ReadAt(int fd, char* to, std::size_t size, off_t offset) {
  // pread can return fewer bytes than asked, so it is called again until `size` bytes arrive. A
  // call interrupted by a signal is repeated, and a return of 0 means end of file, which ends the
  // loop with a short count.
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, to + got, size - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

std::string UtcTime(std::chrono::system_clock::time_point t) {
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
  // The floor keeps the seconds below the time for times before the epoch. For ms = -1500, ms /
  // 1000 is -1 and ms % 1000 is -500, so seconds = -2 and milli = 500, which gives -1.5 s.
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  const long long milli = ((ms % 1000) + 1000) % 1000;
  std::tm tm{};
  ::gmtime_r(&seconds, &tm);
  char text[48];
  // strftime returns the length without its terminator, so the milliseconds and "Z" are written
  // from there.
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  std::snprintf(text + n, sizeof text - n, ".%03lldZ", milli);
  return text;
}

std::string HeaderRow(const std::vector<std::string_view>& header) {
  std::string row;
  for (std::string_view name : header) {
    if (!row.empty()) row += ',';
    AppendGaugeFileField(row, name);
  }
  return row;
}

LogStart LookAtLog(const std::string& path, const std::string& headerRow) {
  LogStart start;
  struct stat st;
  // A missing, non-regular or empty file leaves the result empty: no refusal, endsMidLine false.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return start;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    start.refusal =
        std::string("Cannot read its first line to check its columns: ") + std::strerror(errno);
    return start;
  }
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // Enough for the mark, the header and CR LF: a longer first line is another one.
  std::string first(kByteOrderMark.size() + headerRow.size() + 2, '\0');
  char last = '\n';
  const ssize_t got = ReadAt(fd, first.data(), first.size(), 0);
  const bool failed = got < 0 || ReadAt(fd, &last, 1, st.st_size - 1) < 0;
  // errno is saved before close, which could overwrite it.
  const int readError = errno;
  ::close(fd);
  if (failed) {
    start.refusal =
        std::string("Cannot read its first line to check its columns: ") + std::strerror(readError);
    return start;
  }
  first.resize(static_cast<std::size_t>(got));
  std::string_view line = first;
  if (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  // With no line feed in the bytes read, find gives npos and the whole buffer is kept.
  line = line.substr(0, line.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (line != headerRow)
    start.refusal = "Its first line is not the header of this run's rows (" + headerRow +
                    "): the file holds rows of other columns; give --log another file";
  // This is set even when the file is refused; `last` starts as '\n' so that a failed check cannot
  // claim a missing line end.
  start.endsMidLine = last != '\n';
  return start;
}

Log::~Log() {
  if (fd_ >= 0) ::close(fd_);
}

bool Log::Open(const std::string& path, const std::string& headerRow, bool endsMidLine) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  // A non-empty file gets no header. Writing an empty row adds only a line feed, which ends a last
  // line left unfinished.
  if (st.st_size != 0) return !endsMidLine || Write("");
  return Write(headerRow);
}

bool Log::Write(std::string row) {
  // The row takes its line end here, so row and newline go out in one buffer.
  row += '\n';
  std::size_t done = 0;
  while (done < row.size()) {
    const ssize_t n = ::write(fd_, row.data() + done, row.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      // A write of zero bytes would loop forever, so it is reported as an I/O error.
      errno = EIO;
      return false;
    }
    // Short only when the file is full or at its size limit: the next write tells why.
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace sagitor::calc

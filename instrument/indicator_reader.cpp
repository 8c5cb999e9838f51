// Opening, setting up and reading a serial indicator with termios and poll.
#include "instrument/indicator_reader.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace sagitor::instrument {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 4096;
constexpr std::size_t kMostPerCall = 64 * 1024;
// A request the device could not take whole is sent on after this pause.
constexpr milliseconds kRequestRetry{10};

constexpr std::pair<unsigned, speed_t> kSpeeds[] = {
    {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},
    {38400, B38400},     {57600, B57600},     {115200, B115200},   {230400, B230400},
    {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    {3000000, B3000000}, {4000000, B4000000},
};

// CheckSettings lets no rate through that is not in the table.
speed_t SpeedOf(unsigned baud) {
  for (const auto& [rate, speed] : kSpeeds)
    if (rate == baud) return speed;
  return B0;
}

tcflag_t FramingFlags(Framing framing) {
  switch (framing) {
    case Framing::EightNoneOne:
      return CS8;
    case Framing::SevenEvenOne:
      return CS7 | PARENB;
    case Framing::SevenOddOne:
      return CS7 | PARENB | PARODD;
    case Framing::EightNoneTwo:
      return CS8 | CSTOPB;
  }
  return CS8;
}

constexpr tcflag_t kFramingMask = CSIZE | PARENB | PARODD | CSTOPB;

// Pseudo-terminal slaves (majors 136 to 143) keep 8 data bits and no parity whatever
// they are told: there is no line whose framing could differ.
bool IsPseudoTerminal(const struct stat& st) {
  return major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

std::string Quoted(const std::string& device) { return "\"" + device + "\""; }

[[noreturn]] void Raise(InstrumentFault fault, std::string message) {
  throw EInstrumentError(fault, std::move(message));
}

[[noreturn]] void RaiseCannotOpen(const std::string& device, int error) {
  std::string message = "Cannot open " + Quoted(device) + ": " + std::strerror(error);
  struct stat st;
  if (error == EACCES && ::stat(device.c_str(), &st) == 0) {
    if (const group* g = ::getgrgid(st.st_gid))
      message += " (the device belongs to group \"" + std::string(g->gr_name) + "\")";
  }
  Raise(InstrumentFault::CannotOpen, message);
}

[[noreturn]] void RaiseBusy(const std::string& device) {
  Raise(InstrumentFault::Busy, Quoted(device) + " is busy: another program is using it");
}

[[noreturn]] void RaiseNotSerial(const std::string& device) {
  Raise(InstrumentFault::NotSerial, Quoted(device) + " is not a serial device");
}

// The time the device takes for `characters` characters, at 10 or 11 bits each.
milliseconds CharacterTime(const ReaderSettings& s, unsigned characters) {
  const unsigned bits = s.framing == Framing::EightNoneTwo ? 11 : 10;
  return milliseconds((1000ull * bits * characters + s.baud - 1) / s.baud);
}

int PollTimeout(std::optional<steady_clock::time_point> until) {
  if (!until) return -1;
  const auto left = std::chrono::ceil<milliseconds>(*until - steady_clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60 * 60 * 1000));
}

}  // namespace

IndicatorReader::IndicatorReader(std::string device, const ReaderSettings& settings)
    : device_(std::move(device)), settings_(settings), splitter_(settings.maxLineLength) {
  CheckSettings(settings_);
  try {
    Open();
    Configure();
  } catch (...) {
    if (fd_ >= 0) {
      if (restoreTermios_) ::tcsetattr(fd_, TCSANOW, &saved_);
      if (exclusive_) ::ioctl(fd_, TIOCNXCL);
      ::close(fd_);
    }
    throw;
  }
  requestDue_ = steady_clock::now();
}

IndicatorReader::~IndicatorReader() {
  if (splitter_.DropPartial()) ++counts_.cutLines;
  if (restoreTermios_) ::tcsetattr(fd_, TCSANOW, &saved_);
  ::ioctl(fd_, TIOCNXCL);  // a pseudo-terminal would keep it after the close
  ::close(fd_);
}

void IndicatorReader::Open() {
  // Only a character device is opened at all: opening a FIFO or a tape has effects.
  struct stat st;
  if (::stat(device_.c_str(), &st) != 0) RaiseCannotOpen(device_, errno);
  if (!S_ISCHR(st.st_mode)) RaiseNotSerial(device_);

  fd_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    if (errno == EBUSY) RaiseBusy(device_);  // another opener set exclusive mode
    RaiseCannotOpen(device_, errno);
  }
  if (::fstat(fd_, &st) != 0 || !S_ISCHR(st.st_mode)) RaiseNotSerial(device_);
  if (::tcgetattr(fd_, &saved_) != 0) {
    if (errno == ENOTTY || errno == EINVAL) RaiseNotSerial(device_);
    RaiseCannotOpen(device_, errno);
  }

  // Busy: another reader holds the lock, or another program set exclusive mode (which
  // keeps out everyone but the superuser, so the superuser asks for it).
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) RaiseBusy(device_);
    RaiseCannotOpen(device_, errno);
  }
  int exclusive = 0;
  if (::ioctl(fd_, TIOCGEXCL, &exclusive) == 0 && exclusive) RaiseBusy(device_);
  if (::ioctl(fd_, TIOCEXCL) != 0) RaiseCannotOpen(device_, errno);
  exclusive_ = true;
}

void IndicatorReader::Configure() {
  termios t = saved_;
  ::cfmakeraw(&t);
  t.c_cflag &= ~(kFramingMask | static_cast<tcflag_t>(CRTSCTS));
  t.c_cflag |= FramingFlags(settings_.framing) | CLOCAL | CREAD;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | IGNPAR | PARMRK);
  // A character received wrongly (a framing error, or a parity error with parity on)
  // is read as a NUL byte, which no reading holds: its line is dropped, not read with a
  // wrong digit. Without INPCK the driver would pass the damaged character on as it
  // came. The eighth bit of a 7-bit character is stripped.
  t.c_iflag |= INPCK;
  if (settings_.framing == Framing::SevenEvenOne || settings_.framing == Framing::SevenOddOne)
    t.c_iflag |= ISTRIP;
  t.c_cc[VMIN] = 1;  // so that a read of 0 bytes means a hang-up, not "nothing yet"
  t.c_cc[VTIME] = 0;
  const speed_t speed = SpeedOf(settings_.baud);
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
  if (::tcsetattr(fd_, TCSANOW, &t) != 0) RaiseCannotOpen(device_, errno);
  restoreTermios_ = true;

  // tcsetattr succeeds when any part was taken: read back what the device took.
  termios took;
  struct stat st;
  if (::tcgetattr(fd_, &took) != 0 || ::fstat(fd_, &st) != 0) RaiseCannotOpen(device_, errno);
  const bool framingTaken =
      IsPseudoTerminal(st) || (took.c_cflag & kFramingMask) == (t.c_cflag & kFramingMask);
  if (::cfgetispeed(&took) != speed || ::cfgetospeed(&took) != speed || !framingTaken)
    Raise(InstrumentFault::Settings, Quoted(device_) + " does not take " +
                                         std::to_string(settings_.baud) + " baud " +
                                         std::string(FramingName(settings_.framing)));

  // Whatever came before is stale. Anything arriving in the next moments is the rest of
  // a line the indicator was sending: within a line the characters follow each other
  // closely, so a quiet moment means the next byte begins a line.
  ::tcflush(fd_, TCIFLUSH);
  pollfd p{fd_, POLLIN, 0};
  const milliseconds quiet = milliseconds(50) + CharacterTime(settings_, 3);
  if (::poll(&p, 1, static_cast<int>(quiet.count())) != 0) {
    splitter_.SkipToLineEnd();
    ++counts_.cutLines;
  }
}

void IndicatorReader::RaiseHangUp() {
  hungUp_ = true;
  if (splitter_.DropPartial()) ++counts_.cutLines;
  Raise(InstrumentFault::HangUp,
        "Lost the connection to " + Quoted(device_) + ": it hung up (unplugged or switched off)");
}

void IndicatorReader::RaiseIo(const char* doing, int error) {
  Raise(InstrumentFault::Io,
        std::string("Cannot ") + doing + " " + Quoted(device_) + ": " + std::strerror(error));
}

void IndicatorReader::HandleLine(std::string_view line, std::chrono::system_clock::time_point now,
                                 std::vector<Reading>& out) {
  if (line.find('\0') != std::string_view::npos) {
    ++counts_.garbledLines;
    return;
  }
  if (std::all_of(line.begin(), line.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= ' '; }))
    return;  // an empty line between line ends such as LF CR
  std::optional<LineNumber> n = NumberInLine(line, settings_.decimalPoint);
  if (!n) {
    ++counts_.linesWithoutReading;
    return;
  }
  ++counts_.readings;
  out.push_back(Reading{std::move(n->number), n->value, n->unit, std::string(line), now});
}

std::vector<Reading> IndicatorReader::ReadAvailable() {
  if (hungUp_) RaiseHangUp();
  std::vector<Reading> out;
  char buffer[kReadChunk];
  std::size_t taken = 0;
  while (taken < kMostPerCall) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      const auto now = std::chrono::system_clock::now();
      counts_.bytes += static_cast<std::uint64_t>(n);
      taken += static_cast<std::size_t>(n);
      splitter_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)),
                     [&](std::string_view line) { HandleLine(line, now, out); });
      counts_.longLines = splitter_.LongLines();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // A hung-up terminal reads 0 bytes; an unplugged one or a closed pseudo-terminal
    // gives EIO. Readings completed before it go out first.
    if (n == 0 || errno == EIO) {
      if (!out.empty()) {
        hungUp_ = true;
        if (splitter_.DropPartial()) ++counts_.cutLines;
        break;
      }
      RaiseHangUp();
    }
    RaiseIo("read from", errno);
  }
  return out;
}

std::optional<steady_clock::time_point> IndicatorReader::NextRequestDue() const {
  if (settings_.request.empty()) return std::nullopt;
  return requestDue_;
}

void IndicatorReader::SendDueRequest() {
  if (settings_.request.empty() || hungUp_) return;
  const auto now = steady_clock::now();
  if (now < requestDue_) return;
  if (unsent_.empty()) unsent_ = settings_.request;
  const ssize_t n = ::write(fd_, unsent_.data(), unsent_.size());
  if (n < 0) {
    if (errno == EIO) RaiseHangUp();
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) RaiseIo("write to", errno);
  } else {
    unsent_.erase(0, static_cast<std::size_t>(n));
  }
  if (!unsent_.empty()) {
    requestDue_ = now + kRequestRetry;
    return;
  }
  ++counts_.requests;
  // The next one an interval after this one was due; after a long pause (a modal box
  // in a window) an interval from now, not a burst of requests to catch up.
  requestDue_ += settings_.interval;
  if (requestDue_ <= now) requestDue_ = now + settings_.interval;
}

std::vector<Reading> IndicatorReader::WaitForReadings(std::optional<milliseconds> timeout,
                                                      const sigset_t* signalMask) {
  std::optional<steady_clock::time_point> deadline;
  if (timeout) deadline = steady_clock::now() + *timeout;
  for (;;) {
    if (hungUp_) RaiseHangUp();
    SendDueRequest();
    std::optional<steady_clock::time_point> wake = deadline;
    if (const auto due = NextRequestDue(); due && (!wake || *due < *wake)) wake = due;
    const int ms = PollTimeout(wake);
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    pollfd p{fd_, POLLIN, 0};
    const int r = ::ppoll(&p, 1, ms < 0 ? nullptr : &ts, signalMask);
    if (r < 0) {
      if (errno == EINTR) return {};
      RaiseIo("wait for", errno);
    }
    if (r > 0) {
      std::vector<Reading> readings = ReadAvailable();
      if (!readings.empty()) return readings;
      if (p.revents & POLLNVAL) RaiseIo("wait for", EBADF);
      if (p.revents & (POLLHUP | POLLERR)) RaiseHangUp();
    }
    if (deadline && steady_clock::now() >= *deadline) return {};
  }
}

}  // namespace sagitor::instrument

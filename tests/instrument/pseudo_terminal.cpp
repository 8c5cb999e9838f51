/*
 * Plays the indicator's side of a serial line through a pseudo-terminal: the test keeps the master
 * end and hands the slave path to the reader under test. Bytes the test writes to the master
 * arrive at the reader as if from the device, and bytes the reader sends are read back from the
 * master. Closing the master is what the reader sees as the indicator being unplugged.
 * FeedInPieces writes pieces one at a time and polls ReadAvailable until the reader's byte count
 * has caught up with each piece.
 */
#include "tests/instrument/pseudo_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sagitor::testing {

PseudoTerminal::PseudoTerminal() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // The slave cannot be opened until grantpt and unlockpt succeed; on failure path_ stays empty
  // and the test fails in the reader's constructor instead.
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    return;
  }
  path_ = ::ptsname(master_);
}

PseudoTerminal::~PseudoTerminal() { HangUp(); }

void PseudoTerminal::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    // A write cut short by a signal is retried, and a partial write just loops on with the
    // remaining bytes.
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0) << "writing to the pseudo-terminal: " << std::strerror(errno);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string PseudoTerminal::Read(std::size_t count, std::chrono::milliseconds timeout) {
  std::string bytes;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (bytes.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{master_, POLLIN, 0};
    // The time left is recomputed on each round so the whole call never waits much past the
    // timeout; a timed-out or failed poll ends it with whatever bytes have arrived.
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[256];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

// Closing the master hangs up the slave. Setting master_ to -1 keeps the destructor from closing
// the descriptor a second time after an explicit HangUp.
void PseudoTerminal::HangUp() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

void ReadUntilTaken(instrument::IndicatorReader& reader, std::uint64_t bytes,
                    std::vector<instrument::Reading>& readings) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Waits on the byte count rather than on readings, so a piece with no line end still counts as
  // taken.
  while (reader.Counts().bytes < bytes) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline)
        << "the reader took " << reader.Counts().bytes << " of " << bytes << " bytes";
    pollfd p{reader.Descriptor(), POLLIN, 0};
    ::poll(&p, 1, 100);
    for (auto& r : reader.ReadAvailable()) readings.push_back(std::move(r));
  }
}

std::vector<instrument::Reading> FeedInPieces(PseudoTerminal& pty,
                                              instrument::IndicatorReader& reader,
                                              const std::vector<std::string>& pieces) {
  std::vector<instrument::Reading> readings;
  // Starts from the reader's current count, so bytes taken in earlier calls are not waited for
  // again.
  std::uint64_t written = reader.Counts().bytes;
  for (const std::string& piece : pieces) {
    pty.Write(piece);
    written += piece.size();
    ReadUntilTaken(reader, written, readings);
  }
  return readings;
}

}  // namespace sagitor::testing

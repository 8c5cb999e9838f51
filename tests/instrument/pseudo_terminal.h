// A pseudo-terminal playing the indicator: the test writes the indicator's bytes to the
// master side and the reader opens the slave side as it would open a serial port.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "instrument/indicator_reader.h"

namespace sagitor::testing {

class PseudoTerminal {
 public:
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // The slave's name, what the reader opens ("/dev/pts/N").
  const std::string& Path() const { return path_; }
  int Master() const { return master_; }

  // The indicator sends.
  void Write(std::string_view bytes);
  // What the reader sent, waiting up to `timeout` for at least `count` bytes.
  std::string Read(std::size_t count, std::chrono::milliseconds timeout);
  // The indicator is unplugged: the master closes and the slave hangs up.
  void HangUp();

 private:
  int master_ = -1;
  std::string path_;
};

// Writes each piece in turn and lets the reader read until it has taken the whole
// piece before the next one is written, so that every piece ends a read of its own.
// Returns the readings handed out, in order.
std::vector<instrument::Reading> FeedInPieces(PseudoTerminal& pty,
                                              instrument::IndicatorReader& reader,
                                              const std::vector<std::string>& pieces);

// Reads until the reader has taken `bytes` bytes in all (or 5 s pass).
void ReadUntilTaken(instrument::IndicatorReader& reader, std::uint64_t bytes,
                    std::vector<instrument::Reading>& readings);

}  // namespace sagitor::testing

// The bytes of GaugeData.csv and the table they stand for, without any file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "store/gauge_table.h"

namespace sagitor {

// The whole file content for a table (CRLF line ends, fields quoted where needed).
std::string FormatGaugeTable(const GaugeTable& table);

// Receives the file content a piece at a time; false stops the writing.
using GaugeContentSink = std::function<bool(std::string_view piece)>;

// Hands the file content for a table to `write` in pieces of about 1 MiB, in order,
// without ever holding more of it. False when `write` returned false.
bool WriteGaugeContent(const GaugeTable& table, const GaugeContentSink& write);

// The size in bytes of the file content for a table, without writing it.
std::uint64_t GaugeContentSize(const GaugeTable& table);

// Appends one field as the file writes it: as it is, or quoted with its quotes doubled
// when it holds a blank, a control character, a quote or a comma.
void AppendGaugeFileField(std::string& out, std::string_view text);

// Replaces the table with what the content reads as; content without any non-blank
// line leaves the table as it was. Every content reads as some table.
void ParseGaugeTable(std::string_view content, GaugeTable& table);

// Reads content piece by piece, as it comes from the disk, into the table that
// ParseGaugeTable gives for the whole of it, without holding the whole content: only
// the start of a line that a piece has not ended yet is kept.
class GaugeContentReader {
 public:
  void Add(std::string_view piece);
  // Replaces the table with what the content read as; without any line that holds more
  // than blanks, the table stays as it was.
  void Finish(GaugeTable& table);

 private:
  void ReadLine(std::string_view line);

  std::string partial_;
  std::unique_ptr<GaugeTable::RowWriter> rows_;  // from the header line on
  std::size_t rowCount_ = 0;
};

}  // namespace sagitor

// The gauge table file GaugeData.csv: the bytes written and the table read back.
#pragma once

#include <string>
#include <string_view>

#include "store/gauge_table.h"

namespace sagitor {

inline constexpr const char* kGaugeFileName = "GaugeData.csv";

// The whole file content for a table (CRLF line ends, fields quoted where needed).
std::string FormatGaugeTable(const GaugeTable& table);

// Appends one field as the file writes it: as it is, or quoted with its quotes doubled
// when it holds a blank, a control character, a quote or a comma.
void AppendGaugeFileField(std::string& out, std::string_view text);

// Replaces the table with what the content reads as; content without any non-blank
// line leaves the table as it was.
void ParseGaugeTable(std::string_view content, GaugeTable& table);

// Whether GaugeData.csv exists in the working directory and is not a directory.
bool GaugeFileExists();

// Writes the table to GaugeData.csv in the working directory without ever leaving a
// partial file behind. EFCreateError / EWriteError on failure, old file untouched.
// EFCreateError also while another process holds a lock on the file (loading or saving).
void SaveGaugeTable(const GaugeTable& table);

// Replaces the table with GaugeData.csv's content. EFOpenError, with the table unchanged,
// when it cannot be opened or another process is saving it. A read error ends the
// reading; what was read is used.
void LoadGaugeTable(GaugeTable& table);

}  // namespace sagitor

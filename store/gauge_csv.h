// The bytes of GaugeData.csv and the table they stand for, without any file.
#pragma once

#include <string>
#include <string_view>

#include "store/gauge_table.h"

namespace sagitor {

// The whole file content for a table (CRLF line ends, fields quoted where needed).
std::string FormatGaugeTable(const GaugeTable& table);

// Replaces the table with what the content reads as; content without any non-blank
// line leaves the table as it was. Every content reads as some table.
void ParseGaugeTable(std::string_view content, GaugeTable& table);

}  // namespace sagitor

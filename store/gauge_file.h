// The gauge table file GaugeData.csv: the bytes written and the table read back.
#pragma once

#include "store/gauge_csv.h"
#include "store/gauge_table.h"

namespace sagitor {

inline constexpr const char* kGaugeFileName = "GaugeData.csv";

// Whether GaugeData.csv exists in the working directory and is not a directory.
bool GaugeFileExists();

// Writes the table to GaugeData.csv in the working directory without ever leaving a
// partial file behind, and keeping the file's owner, group, mode, ACL, extended
// attributes and links. EFCreateError / EWriteError on failure, old file untouched.
// EFCreateError also while another process holds a lock on the file (loading or saving).
void SaveGaugeTable(const GaugeTable& table);

// Replaces the table with GaugeData.csv's content. EFOpenError, with the table unchanged,
// when it cannot be opened or another process is saving it. A read error ends the
// reading; what was read is used.
void LoadGaugeTable(GaugeTable& table);

}  // namespace sagitor

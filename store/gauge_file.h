// The gauge table file GaugeData.csv in a directory the caller names: the bytes written
// and the table read back.
#pragma once

#include <filesystem>

#include "store/errors.h"
#include "store/gauge_csv.h"
#include "store/gauge_table.h"

namespace sagitor {

inline constexpr const char* kGaugeFileName = "GaugeData.csv";

// Whether GaugeData.csv exists in `dir` and is not a directory.
bool GaugeFileExists(const std::filesystem::path& dir);

// Writes the table to GaugeData.csv in `dir` without ever leaving a partial file behind,
// and keeping the file's owner, group, mode, ACL, extended attributes and links.
// EFCreateError / EWriteError on failure, old file untouched. EFCreateError also while
// another process holds a lock on the file (loading or saving).
void SaveGaugeTable(const std::filesystem::path& dir, const GaugeTable& table);

// Replaces the table with the content of GaugeData.csv in `dir`. EFOpenError, with the
// table unchanged, when it cannot be opened or another process is saving it. A read error
// ends the reading; what was read is used.
void LoadGaugeTable(const std::filesystem::path& dir, GaugeTable& table);

}  // namespace sagitor

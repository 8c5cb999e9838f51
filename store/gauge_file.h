// The gauge table file GaugeData.csv in a directory the caller names, or a gauge table
// file of any name at a path the caller names: the bytes written and the table read back.
#pragma once

#include <filesystem>

#include "store/errors.h"
#include "store/gauge_csv.h"
#include "store/gauge_table.h"

namespace sagitor {

inline constexpr const char* kGaugeFileName = "GaugeData.csv";

// What a load or save found before its own work: nothing to put right, or a save that
// was interrupted while it rewrote the file, whose table as it was before that save it
// restored into the file. The user is told of a restore once: nothing of it is left.
enum class Recovery { kNone, kRestored };

// Whether GaugeData.csv exists in `dir` and is not a directory.
bool GaugeFileExists(const std::filesystem::path& dir);

// Writes the table to GaugeData.csv in `dir`, a piece at a time, without ever leaving a
// partial file behind, and keeping the file's owner, group, mode, ACL, extended
// attributes and links. EFCreateError or EWriteError on failure, with the old file as it
// was (or, after a rewrite in place that could not be undone at once, its old table in a
// copy the next load or save puts back); EFCreateError also while another process holds
// a lock on the file. EFlushError when the new table is in the file but the disk failed
// to confirm it.
Recovery SaveGaugeTable(const std::filesystem::path& dir, const GaugeTable& table);

// Replaces the table with the content of GaugeData.csv in `dir`. EFOpenError, with the
// table unchanged, when it cannot be opened or read in full, when the table does not fit
// in memory, or while another process is saving it.
Recovery LoadGaugeTable(const std::filesystem::path& dir, GaugeTable& table);

// The same for the file at `file`, of any name: the hidden files a save makes beside it
// are named after it, and the errors name it by its name without its directory. A path
// without a file name (ending in a slash) is a file that cannot be created or opened.
Recovery SaveGaugeTableFile(const std::filesystem::path& file, const GaugeTable& table);
Recovery LoadGaugeTableFile(const std::filesystem::path& file, GaugeTable& table);

}  // namespace sagitor

// The kinds of save the fault tests put through their faults, each set up in a
// directory of its own: the usual save over an existing file, the first save, the first
// save through a link to a file that does not exist yet, and the rewrite in place that a
// file with a second hard link gets.
#pragma once

#include <filesystem>
#include <string>

#include "store/gauge_file.h"
#include "tests/support/files.h"

namespace sagitor::faults {

struct SaveKind {
  const char* name;
  bool hasOldFile;
  bool throughLink;
  bool secondLink;
};

inline const SaveKind kSaveKinds[] = {
    {"NewFileSave", true, false, false},
    {"FirstSave", false, false, false},
    {"FirstSaveThroughALink", false, true, false},
    {"RewriteInPlace", true, false, true},
};

inline void PrintTo(const SaveKind& kind, std::ostream* out) { *out << kind.name; }

// A table whose file spans several blocks of 4096 bytes, its cells marked with `tag`.
inline GaugeTable TaggedTable(const std::string& tag, int rows) {
  GaugeTable table(3, rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 3; ++c)
      table.SetCell(c, r, tag + " row " + std::to_string(r) + ", col " + std::to_string(c));
  return table;
}

// The two tables of every save: the one on disk before, and the one saved.
inline const GaugeTable& OldTable() {
  static const GaugeTable table = TaggedTable("old", 300);
  return table;
}
inline const GaugeTable& NewTable() {
  static const GaugeTable table = TaggedTable("new", 200);
  return table;
}

// Where the table's bytes live once saved: GaugeData.csv, or the file its link names.
inline std::filesystem::path ContentPath(const SaveKind& kind, const std::filesystem::path& dir) {
  return kind.throughLink ? dir / "shared" / "gauges.csv" : dir / kGaugeFileName;
}

// Sets up `dir` (empty) for a save of this kind; the old file, if any, holds OldTable().
inline void PrepareSave(const SaveKind& kind, const std::filesystem::path& dir) {
  if (kind.throughLink) {
    std::filesystem::create_directory(dir / "shared");
    std::filesystem::create_symlink("shared/gauges.csv", dir / kGaugeFileName);
  }
  if (kind.hasOldFile) testing::WriteBytes(ContentPath(kind, dir), FormatGaugeTable(OldTable()));
  if (kind.secondLink)
    std::filesystem::create_hard_link(dir / kGaugeFileName, dir / "second-link.csv");
}

}  // namespace sagitor::faults

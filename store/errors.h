// The gauge table's and its file's error kinds, each carrying the exact text the error
// box shows (without a final full stop). Nothing in store/ catches them; the
// application's error report does.
#pragma once

#include <string>

#include "core/errors.h"

namespace sagitor {

// The file cannot be created or replaced; the existing file is unchanged.
class EFCreateError : public Exception {
 public:
  explicit EFCreateError(const std::string& fileName)
      : Exception("Unable to create file \"" + fileName + "\"") {}
};

// The file cannot be opened or read in full; the table is unchanged.
class EFOpenError : public Exception {
 public:
  explicit EFOpenError(const std::string& fileName)
      : Exception("Unable to open file \"" + fileName + "\"") {}
};

// Writing the new table failed; the existing file is unchanged.
class EWriteError : public Exception {
 public:
  EWriteError() : Exception("Stream write error") {}
};

// The new table is in the file, but the disk reported an error on the step that makes
// the save last through a power cut.
class EFlushError : public Exception {
 public:
  explicit EFlushError(const std::string& fileName)
      : Exception("The table was saved to \"" + fileName +
                  "\", but the disk reported an error: it may not be kept if the power fails") {}
};

// A cell outside the table.
class EGridException : public Exception {
 public:
  EGridException(int col, int row)
      : Exception("Index Out of range Cell[Col=" + std::to_string(col) +
                  " Row=" + std::to_string(row) + "]") {}
};

}  // namespace sagitor
